// The display guard while its display is there (a platform that needs no
// server): a fault is a real one, for the handler there was before, and the
// guard's start-up part ends with StartUpDone. Each case runs in a child
// process, since it faults.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/display_guard.h"

namespace {

// The crash report in the test's place: ends the process with status 5.
void Reported(int) { _exit(5); }

// Runs `body` in a child whose SIGSEGV handler is Reported, under a guard
// taken on the offscreen platform; the child's exit status.
template <typename Body>
int InAGuardedChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    struct sigaction report {};
    report.sa_handler = Reported;
    sigemptyset(&report.sa_mask);
    sigaction(SIGSEGV, &report, nullptr);
    platform::DisplayGuard guard("test", "", [] { _exit(7); });
    if (!guard.Reachable()) _exit(9);
    body(guard);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(DisplayGuard, AFaultWithTheDisplayThereIsTheHandlerBeforesAndTheStartUpPartEnds) {
  // During the start-up: the guard passes the fault on.
  EXPECT_EQ(5, InAGuardedChild([](platform::DisplayGuard&) { raise(SIGSEGV); }));
  // After it: the handler before is the one in place again.
  EXPECT_EQ(5, InAGuardedChild([](platform::DisplayGuard& guard) {
              guard.StartUpDone();
              struct sigaction now {};
              sigaction(SIGSEGV, nullptr, &now);
              _exit(now.sa_handler == Reported ? 5 : 6);
            }));
}

TEST(DisplayGuard, OnlyANoteOfABrokenConnectionEndsTheProgramWhileTheDisplayIsThere) {
  // Fatal notes with the display there (no X server to be gone) are the
  // program's own to show; the broken connection's note ends it.
  const struct {
    const char* note;
    bool fatal;
    int status;
  } cases[] = {
      {"This application failed to start because no Qt platform plugin could be initialized.", true, 0},
      {"qt.qpa.xcb: could not connect to display :99", false, 0},
      {"The X11 connection broke (error 1). Did the X11 server die?", false, 7},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.status, InAGuardedChild([&c](platform::DisplayGuard&) {
                platform::DisplayGuard::TakeNote(c.note, c.fatal);
              }))
        << c.note;
}

}  // namespace
