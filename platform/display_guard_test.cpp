// The display guard while its display is there: a fault is a real one, for the
// handler there was before, and StartUpDone ends the start-up part. Each case
// runs in a child process, since it faults.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/display.h"
#include "platform/display_guard.h"
#include "platform/folders.h"
#include "platform/testing/x_display.h"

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

TEST(DisplayGuard, AfterTheStartUpAFatalNoteIsTheProgramsOwn) {
  // A connection that failed in the start-up's way, then a fatal note once
  // the windows are built: the program's to show, not the start-up's line.
  EXPECT_EQ(0, InAGuardedChild([](platform::DisplayGuard& guard) {
              guard.StartUpDone();
              platform::DisplayGuard::TakeNote("could not connect to display :99", false);
              platform::DisplayGuard::TakeNote("This plugin does not support createPlatformOpenGLContext!", true);
            }));
}

// An X server of the test's at display :N in the abstract namespace (the
// tests run in a network namespace of their own): a connection that
// speaks first is answered, as a live server answers even a client it
// refuses; one that does not is closed, as a server that reset closes
// its clients. Runs in the child, on a thread.
class StandInServer {
 public:
  explicit StandInServer(int display) {
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(display);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&address),
             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0 ||
        listen(listener_, 16) != 0)
      _exit(10);
    std::thread([fd = listener_] {
      for (;;) {
        const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        pollfd speaks{client, POLLIN, 0};
        if (poll(&speaks, 1, 200) == 1) {
          char opening[12];
          if (read(client, opening, sizeof opening) > 0) {
            [[maybe_unused]] const ssize_t sent = send(client, "\0", 1, MSG_NOSIGNAL);
          }
        }
        close(client);
      }
    }).detach();
  }
  // A connection of the program's to it, once the server closed it.
  int BrokenConnection() const {
    sockaddr_un address{};
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) _exit(11);
    pollfd closed{fd, POLLRDHUP, 0};
    if (poll(&closed, 1, 10000) != 1) _exit(12);
    return fd;
  }

 private:
  int listener_ = -1;
};

struct Ended {
  int status = -1;
  std::string errors;
  std::string display;
  // From the fork to the end, when waited for at once.
  std::chrono::milliseconds took{0};
};

// A child running `body` under a guard taken on the stand-in's display, its
// standard error in a file, and its display loss ended by the guard's own
// plain ending. Started from the test's main thread: a child forked while
// another thread held a lock would wait for it for ever.
class GuardedChild {
 public:
  template <typename Body>
  explicit GuardedChild(Body body) : reserved_(std::make_unique<platform::ReservedDisplay>()) {
    // Held until the child has ended, as every display number of the tests.
    if (reserved_->Name().empty()) return;
    file_ = mkstemp(path_);
    const int number = std::atoi(reserved_->Name().c_str() + 1);
    ended_.display = reserved_->Name();
    forked_ = std::chrono::steady_clock::now();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(file_, STDERR_FILENO);
      struct sigaction report {};
      report.sa_handler = Reported;
      sigemptyset(&report.sa_mask);
      sigaction(SIGSEGV, &report, nullptr);
      const StandInServer server(number);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      setenv("DISPLAY", ended_.display.c_str(), 1);
      platform::DisplayGuard guard("test", "", [] { platform::DisplayGuard::EndAfterLoss({}, 0, {}); });
      if (!guard.Reachable()) _exit(9);
      body(guard, server);
      _exit(0);
    }
  }
  GuardedChild(const GuardedChild&) = delete;
  GuardedChild& operator=(const GuardedChild&) = delete;

  // How the child ended.
  Ended Wait() {
    if (pid_ <= 0) return ended_;
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - forked_);
    ended_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(path_, std::ios::binary);
    ended_.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    close(file_);
    unlink(path_);
    pid_ = -1;
    return ended_;
  }

 private:
  std::unique_ptr<platform::ReservedDisplay> reserved_;
  char path_[32] = "/tmp/guard-errors-XXXXXX";
  int file_ = -1;
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point forked_;
  Ended ended_;
};

template <typename Body>
Ended OnTheStandIn(Body body) {
  return GuardedChild(body).Wait();
}

// The line of a display whose connection failed while the program started
// (it never had a window), and of one lost after.
std::string FailedLine(const std::string& display) {
  return "test: no display to show the window on (the connection to the X server at " + display + " failed)\n";
}
std::string LostLine(const std::string& display) {
  return "test: lost the display the window was on (the connection to the X server at " + display + " broke)\n";
}

TEST(DisplayGuard, AFaultWithTheConnectionBrokenWhileTheServerLivesEndsTheStartUpInItsLine) {
  const Ended ended = OnTheStandIn([](platform::DisplayGuard&, const StandInServer& server) {
    server.BrokenConnection();
    raise(SIGSEGV);
  });
  EXPECT_EQ(1, ended.status) << "5: the crash report's";
  EXPECT_EQ(FailedLine(ended.display), ended.errors);
}

TEST(DisplayGuard, TheLossLineSaysWhetherTheProgramEverHadAWindow) {
  for (const bool windowsBuilt : {false, true}) {
    SCOPED_TRACE(windowsBuilt ? "after the start-up" : "during the start-up");
    const Ended ended = OnTheStandIn([&](platform::DisplayGuard& guard, const StandInServer&) {
      if (windowsBuilt) guard.StartUpDone();
      platform::DisplayGuard::TakeNote("The X11 connection broke (error 1). Did the X11 server die?", false);
    });
    EXPECT_EQ(1, ended.status);
    EXPECT_EQ(windowsBuilt ? LostLine(ended.display) : FailedLine(ended.display), ended.errors);
  }
}

// What was written to standard error while the GUI library started (the X
// library's own words among it) goes out once it started.
TEST(DisplayGuard, WhatTheStartUpWroteIsPassedOn) {
  const Ended ended = OnTheStandIn([](platform::DisplayGuard& guard, const StandInServer&) {
    const char text[] = "Xlib:  extension \"RANDR\" missing on display\n";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, text, sizeof text - 1);
    guard.ToolkitStarted();
  });
  EXPECT_EQ(0, ended.status);
  EXPECT_EQ("Xlib:  extension \"RANDR\" missing on display\n", ended.errors);
}

void SleepMs(int ms) {
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0) {
  }
}

// The line of a display that never answered the GUI library's connection.
std::string SilentLine(const std::string& display) {
  return "test: no display to show the window on (no X server answers at " + display + ")\n";
}

// Short waits, each answered, for `ms`.
void ShortWaitsFor(int ms) {
  for (int waited = 0; waited < ms; waited += 50) SleepMs(50);
}

// The GUI library waits for its server's answers with no bound of its own:
// the thread that starts it asleep in one wait once the check's time is
// spent ends the start in the line of a display that does not answer;
// waits that end (a server that answers) do not add up, a live server's
// slow answer after that time is waited for, and once the library started a
// wait is the program's own (a box waiting for the user). An end signal
// that came meanwhile ends the start as the signal asks instead.
TEST(DisplayGuard, AStartAsleepOnItsDisplayEndsInTheLineOfADisplayThatDoesNotAnswer) {
  constexpr int kPast = platform::kDisplayAnswerMs + 1500;
  const struct {
    const char* name;
    std::function<void(platform::DisplayGuard&)> wait;
    int status;
    bool line;
  } cases[] = {
      {"one wait", [](platform::DisplayGuard&) { SleepMs(kPast + 30000); }, 1, true},
      {"one wait after an end signal",
       [](platform::DisplayGuard&) {
         platform::DisplayGuard::SetSignalEnding([] { return true; }, [] { _exit(3); });
         SleepMs(kPast + 30000);
       },
       3, false},
      {"many short waits", [](platform::DisplayGuard&) { ShortWaitsFor(kPast); }, 0, false},
      {"a slow answer once the time is spent",
       [](platform::DisplayGuard& guard) {
         ShortWaitsFor(kPast);
         SleepMs(platform::kDisplayAnswerMs - 1000);
         guard.ToolkitStarted();
       },
       0, false},
      {"one wait once the library started",
       [](platform::DisplayGuard& guard) {
         guard.ToolkitStarted();
         SleepMs(kPast);
       },
       0, false},
  };
  // All at once: each waits seconds.
  std::vector<std::unique_ptr<GuardedChild>> children;
  for (const auto& c : cases)
    children.push_back(std::make_unique<GuardedChild>(
        [&c](platform::DisplayGuard& guard, const StandInServer&) { c.wait(guard); }));
  for (size_t i = 0; i < children.size(); ++i) {
    const Ended ended = children[i]->Wait();
    EXPECT_EQ(cases[i].status, ended.status) << cases[i].name;
    EXPECT_EQ(cases[i].line ? SilentLine(ended.display) : "", ended.errors) << cases[i].name;
  }
}

// The check and the GUI library's connection share the server's time: a
// wait begun late in it ends the start when it is spent, not that time after
// the wait began (7 s from the start here).
TEST(DisplayGuard, AWaitBegunLateEndsTheStartWhenTheCheckTimeIsSpent) {
  constexpr int kLate = 2000;
  const Ended ended = OnTheStandIn([](platform::DisplayGuard&, const StandInServer&) {
    ShortWaitsFor(kLate);
    SleepMs(platform::kDisplayAnswerMs + 30000);
  });
  EXPECT_EQ(1, ended.status);
  EXPECT_EQ(SilentLine(ended.display), ended.errors);
  EXPECT_LT(ended.took.count(), kLate + platform::kDisplayAnswerMs - 500);
}

// The check waits for a server that took its connection: an end signal that
// came meanwhile ends the program as it asks, not in the display's line.
TEST(DisplayGuard, AnEndSignalWhileTheCheckWaitsEndsAsTheSignalAsks) {
  const std::string folder = platform::MakePrivateTempFolder("display_guard_check");
  ASSERT_FALSE(folder.empty());
  const std::string display = folder + "/S:0";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, display.c_str(), sizeof address.sun_path - 1);
  const int silent = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(0, bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address));
  ASSERT_EQ(0, listen(silent, 4));
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", display.c_str(), 1);
    platform::DisplayGuard::SetSignalEnding([] { return true; }, [] { _exit(3); });
    const platform::DisplayGuard guard("test", "", [] { _exit(7); });
    _exit(guard.Reachable() ? 0 : 9);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(3, WIFEXITED(status) ? WEXITSTATUS(status) : -1) << "9: the display's line and status";
  close(silent);
  platform::RemoveTree(folder);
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
