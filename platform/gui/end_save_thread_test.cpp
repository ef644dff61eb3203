// The bound that ends a program stuck after an end signal, and the
// program's own save at its end: the bound never cuts that save halfway,
// and an end save the program replaced is not run as well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/end_watch.h"
#include "platform/folders.h"

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Append(const std::string& path, const char* text) {
  std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

void SleepMs(int ms) {
  timespec pause{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0) {
  }
}

// Runs `body` in a child process (the bound ends a process) and returns
// how it ended: its exit status, or 128 + the signal that ended it.
template <typename Body>
int InChild(Body body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  // The bound and room for a loaded machine: a child that never ends fails
  // the test instead of holding it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(platform::kEndBoundMs + 30000);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    SleepMs(20);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class EndSave : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::MakePrivateTempFolder("vistell_end_save");
    ASSERT_FALSE(folder_.empty());
    log_ = folder_ + "/log";
  }
  void TearDown() override { platform::RemoveTree(folder_); }
  std::string folder_, log_;
};

// The program's own save began before the bound and lasts past it (a slow
// disk, a loaded machine): the bound waits for it, so the save is whole,
// and then ends the program with the signal's status without saving again.
TEST_F(EndSave, TheBoundWaitsForTheOwnSaveThatRunsAndDoesNotSaveAgain) {
  const std::string log = log_;
  const int status = InChild([&log] {
    platform::InstallEndSignals("test");
    platform::SetEndSave([&log] { Append(log, "end save;"); });
    kill(getpid(), SIGTERM);
    platform::SaveAtEnd([&log] {
      Append(log, "own save begun;");
      SleepMs(platform::kEndBoundMs + 1500);
      Append(log, "own save whole;");
    });
    // Still running after the save: the bound, which waited, ends it now.
    SleepMs(platform::kEndBoundMs + 20000);
  });
  EXPECT_EQ(128 + SIGTERM, status);
  EXPECT_EQ("own save begun;own save whole;", ReadWhole(log_));
}

// Stuck before its own save (its windows wait on a display that never
// answers): the bound keeps what the end save keeps.
TEST_F(EndSave, AProgramStuckBeforeItsOwnSaveIsEndedWithTheEndSave) {
  const std::string log = log_;
  const int status = InChild([&log] {
    platform::InstallEndSignals("test");
    platform::SetEndSave([&log] { Append(log, "end save;"); });
    kill(getpid(), SIGHUP);
    SleepMs(platform::kEndBoundMs + 20000);
    platform::SaveAtEnd([&log] { Append(log, "own save;"); });
  });
  EXPECT_EQ(128 + SIGHUP, status);
  EXPECT_EQ("end save;", ReadWhole(log_));
}

// A program that keeps nothing still says why the bound ended it.
TEST_F(EndSave, WithoutAnEndSaveTheBoundSaysItsLine) {
  const std::string log = log_;
  const int status = InChild([&log] {
    const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(file, STDERR_FILENO);
    platform::InstallEndSignals("test");
    kill(getpid(), SIGTERM);
    SleepMs(platform::kEndBoundMs + 20000);
  });
  EXPECT_EQ(128 + SIGTERM, status);
  EXPECT_EQ(platform::BoundEndingText("test") + "\n", ReadWhole(log_));
}

// An end the program asks for itself (File > Exit, its window destroyed) goes
// its own way: no bound ends it, and the end save is not run.
TEST_F(EndSave, AnEndAskedForWithoutASignalStartsNoBound) {
  const std::string log = log_;
  const int status = InChild([&log] {
    platform::InstallEndSignals("test");
    platform::SetEndSave([&log] { Append(log, "end save;"); });
    platform::RequestEnd();
    SleepMs(platform::kEndBoundMs + 3000);
  });
  EXPECT_EQ(0, status) << "ended by the bound";
  EXPECT_EQ("", ReadWhole(log_));
}

}  // namespace
