// The ending of a program whose display went away, run in a child process
// (it ends the process): the orderly part first, bounded; the last step
// always; the status given; once, however many threads ask.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/display.h"

namespace {

TEST(DisplayLossNote, OnlyTheNotesOfABrokenConnectionToTheXServer) {
  const struct {
    const char* note;
    bool lost;
  } cases[] = {
      {"The X11 connection broke (error 1). Did the X11 server die?", true},
      {"The X11 connection broke: I/O error (code 1)", true},
      {"qt.qpa.xcb: could not connect to display :99", false},
      {"QXcbConnection: XCB error: 3 (BadWindow)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.lost, platform::IsDisplayLossNote(c.note)) << c.note;
}

TEST(DisplayLossEnding, TheOrderlyPartIsBoundedAndTheLastStepRunsOnce) {
  const struct {
    const char* name;
    bool orderlyHangs;
    // The orderly part asks for an ending of its own (orderly "O", last "L",
    // status 8), as a second thread noticing the loss would: it waits for the
    // first ending, whose bound runs out.
    bool secondEnding;
    const char* written;
    int boundMs;
  } cases[] = {
      {"orderly part ends", false, false, "ol", 300},
      {"orderly part hangs", true, false, "ol", 300},
      {"a second ending while the first is under way", false, true, "ol", 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      const int out = fds[1];
      const auto write1 = [out](const char* byte) { [[maybe_unused]] ssize_t n = write(out, byte, 1); };
      platform::EndAfterDisplayLoss(
          [&] {
            write1("o");
            // Without the first ending's guard this one would run its own
            // parts and end the process (status 8) within the first's bound.
            if (c.secondEnding)
              platform::EndAfterDisplayLoss([&] { write1("O"); }, 0, [&] { write1("L"); }, 8);
            while (c.orderlyHangs) pause();
          },
          c.boundMs, [&] { write1("l"); }, 7);
    }
    close(fds[1]);
    std::string written;
    pollfd wait{fds[0], POLLIN, 0};
    char byte = 0;
    while (poll(&wait, 1, 10000) == 1 && read(fds[0], &byte, 1) == 1) written += byte;
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(c.written, written);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(7, WEXITSTATUS(status));
    // The bound is at most 1 s; the rest is room for a loaded machine.
    EXPECT_LT(ms, 6000);
  }
}

}  // namespace
