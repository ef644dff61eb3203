// The words a launcher hands its program, through a pipe as a started
// program finds it: its descriptor named in the environment.
#include "vistell/core/handed_arguments.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Any bytes but the NUL, a word as long as a launcher's longest command
// line, and empty words keep their places.
TEST(HandedArguments, EveryWordArrivesWholeAndOnlyOnce) {
  const std::vector<std::vector<std::string>> cases = {
      {"127.0.0.1", "6020", "pass word", "-lUnlock9", "-FullScr"},
      {"", "p\xE9", "\xB1\x4B\xBD\x58", "", "\"quoted\" \\ \n\t"},
      {std::string(200000, 'x'), "last"},
      {},
  };
  for (const auto& words : cases) {
    const int fd = HandArgumentsOver(words);
    ASSERT_GT(fd, 2);
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "only the program it is handed to inherits it";
    ::setenv(kHandedArgumentsVariable, std::to_string(fd).c_str(), 1);
    std::string failure;
    const auto taken = TakeHandedArguments(failure);
    ASSERT_TRUE(taken) << failure;
    EXPECT_EQ(*taken, words);
    EXPECT_EQ(std::getenv(kHandedArgumentsVariable), nullptr) << "a program started later would take it";
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor stays open";
    std::string again;
    EXPECT_FALSE(TakeHandedArguments(again));
    EXPECT_EQ(again, "");
  }
}

// What names no pipe, or a pipe whose words end cut, hands over nothing
// and says so: a refusal, never a start with other words.
TEST(HandedArguments, WhatIsNoWholeHandingOverIsRefused) {
  int cut[2];
  ASSERT_EQ(::pipe2(cut, O_CLOEXEC), 0);
  ASSERT_EQ(::write(cut[1], "127.0.0.1\0pass", 14), 14);
  ::close(cut[1]);
  const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GT(file, 2);
  const struct {
    std::string value;
    const char* said;
  } cases[] = {
      {std::to_string(cut[0]), "end cut"},
      {std::to_string(file), "names no pipe"},
      {"0", "names no pipe"},
      {"", "names no pipe"},
      {"3x", "names no pipe"},
      {"99999999999", "names no pipe"},
      // A terminal shows the value, never obeys it.
      {"3\x1b[2J\x1b[H", "=3\\x1b[2J\\x1b[H names no pipe"},
      {"\t5\n\x7f", "=\\x095\\x0a\\x7f names no pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ::setenv(kHandedArgumentsVariable, c.value.c_str(), 1);
    std::string failure;
    EXPECT_FALSE(TakeHandedArguments(failure));
    EXPECT_NE(failure.find(c.said), std::string::npos) << failure;
    EXPECT_TRUE(std::none_of(failure.begin(), failure.end(),
                             [](char b) { return static_cast<unsigned char>(b) < 0x20 || b == 0x7F; }))
        << failure;
    EXPECT_EQ(std::getenv(kHandedArgumentsVariable), nullptr);
  }
  ::close(file);
}

}  // namespace

namespace {

// A launcher run with its standard streams closed (from a desktop entry, a
// service) gets the lowest descriptors for its pipe: the program it starts
// must still find the words on a descriptor past the streams.
TEST(HandedArguments, ArriveWithTheStandardStreamsClosed) {
  const std::vector<std::string> words = {"127.0.0.1", "6020", "secret"};
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int stream = 0; stream <= STDERR_FILENO; ++stream) ::close(stream);
    const int fd = HandArgumentsOver(words);
    if (fd <= STDERR_FILENO) ::_exit(1);
    ::setenv(kHandedArgumentsVariable, std::to_string(fd).c_str(), 1);
    std::string failure;
    const auto taken = TakeHandedArguments(failure);
    ::_exit(taken && *taken == words ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: handed on a standard stream; 2: the words did not arrive";
}

}  // namespace
