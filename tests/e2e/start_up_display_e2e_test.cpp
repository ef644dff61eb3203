// A start-up on a display that answers but cannot be used (a refused client,
// a connection dropped or cut after the program's check, a server that
// resets): each start ends in one line with status 1, or starts as on any
// display, never with an abort, a crash report or a core file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "tests/e2e/start_up_display.h"

namespace {

namespace fs = std::filesystem;
using e2e::FailedBadly;
using e2e::Program;
using e2e::StandInDisplay;
using e2e::StartEnd;
using e2e::StartOnce;
using e2e::WaitUntil;
using e2e::XStandIn;

// `runs` calls of `run`, `atOnce` at a time; each returns what was wrong
// with its start ("" when nothing). EXPECTs none to be wrong.
void InParallel(int runs, const std::function<std::string(int)>& run, int atOnce = 4) {
  std::vector<std::string> results(runs);
  std::vector<std::thread> threads;
  std::atomic<int> next{0};
  for (int t = 0; t < atOnce; ++t)
    threads.emplace_back([&] {
      for (int i = next++; i < runs; i = next++) results[i] = run(i);
    });
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < runs; ++i) EXPECT_EQ("", results[i]) << "start #" << i;
}


// Starts of each program on a server that refuses or drops it: the fault
// looked for shows at every start, not by a race, and a loaded machine must
// run them within the test's time.
constexpr int kStarts = 20;

class StartUpDisplay : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!platform::XToolsInstalled() || platform::InstalledProgram("xauth").empty())
      GTEST_SKIP() << "Xvfb, xauth or xdotool is not installed (scripts/install-deps installs them)";
    work_ = platform::MakePrivateTempFolder("vistell_start_up_display");
    ASSERT_FALSE(work_.empty());
    program_ = std::make_unique<Program>(GetParam(), work_);
    if (!program_->Ready()) GTEST_SKIP() << "no " << GetParam() << " in this build";
  }
  void TearDown() override {
    program_.reset();
    if (!work_.empty()) platform::RemoveTree(work_);
  }

  std::string work_;
  std::unique_ptr<Program> program_;
};

// Whether the program's main window shows on the display: Vistell's splash
// shows before its settings are read and its frame is made.
bool WindowShown(const std::string& display, pid_t pid, const std::string& program) {
  const std::string title = program == "vistell" ? "^Vistell$" : "^Reflasher v";
  const std::string ids =
      platform::Xdo(display, "search --all --onlyvisible --pid " + std::to_string(pid) + " --name '" + title + "'");
  return !ids.empty() && ids.find_first_not_of("0123456789\n") == std::string::npos;
}

// The server takes only clients with its cookie, which the program's user
// lacks (no XAUTHORITY, none in the home folder).
TEST_P(StartUpDisplay, AServerThatRefusesTheClientEndsEachStartInOneLine) {
  const platform::ReservedDisplay reserved;
  ASSERT_NE("", reserved.Name());
  const std::string authority = work_ + "/server-authority";
  e2e::RunCommand("xauth -f '" + authority + "' add " + reserved.Name() + " . 0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(fs::exists(authority));
  platform::VirtualScreen screen(640, 480, &reserved, {"-noreset", "-auth", authority});
  ASSERT_EQ(reserved.Name(), screen.Display()) << "Xvfb did not start";
  InParallel(kStarts, [&](int i) {
    return FailedBadly(StartOnce(*program_, work_ + "/" + std::to_string(i), screen.Display()), GetParam(),
                       screen.Display());
  });
}

// The stand-in takes the program's display check and closes the GUI library's
// connection as it opens; the server stays behind it.
TEST_P(StartUpDisplay, AConnectionDroppedAfterTheCheckEndsEachStartInOneLine) {
  platform::VirtualScreen server(640, 480);
  ASSERT_NE("", server.Display()) << "Xvfb did not start";
  InParallel(kStarts, [&](int i) {
    const StandInDisplay standIn(server.Display(), 0);
    if (!standIn.Problem().empty()) return standIn.Problem();
    return FailedBadly(StartOnce(*program_, work_ + "/" + std::to_string(i), standIn.Name(), nullptr, true),
                       GetParam(), standIn.Name());
  });
}

// Cut at twenty points from the opening to the window shown, the server still
// taking new clients as one that reset does: a fault or an abort of the
// library on replies it no longer gets is the display's failure, not a crash.
TEST_P(StartUpDisplay, AConnectionCutAnywhereInTheStartUpEndsInOneLine) {
  platform::VirtualScreen server(640, 480);
  ASSERT_NE("", server.Display()) << "Xvfb did not start";
  // What the server says until the window shows, passed whole.
  size_t whole = 0;
  {
    const StandInDisplay standIn(server.Display(), XStandIn::kNoCut);
    ASSERT_EQ("", standIn.Problem());
    const StartEnd end = StartOnce(*program_, work_ + "/whole", standIn.Name(), [&](pid_t pid) {
      if (!WindowShown(server.Display(), pid, GetParam())) return false;
      whole = standIn.standIn->Passed();
      return true;
    }, true);
    ASSERT_EQ(0, end.status) << end.errors;
    ASSERT_GT(whole, 0u);
  }
  constexpr int kCuts = 20;
  InParallel(kCuts, [&](int i) {
    // The first cuts fall in the answer to the opening (some kilobytes).
    const size_t cut = 8 + whole * static_cast<size_t>(i) * static_cast<size_t>(i) / (kCuts * kCuts);
    const StandInDisplay standIn(server.Display(), cut);
    if (!standIn.Problem().empty()) return standIn.Problem();
    const std::string wrong =
        FailedBadly(StartOnce(*program_, work_ + "/" + std::to_string(i), standIn.Name(), nullptr, true),
                    GetParam(), standIn.Name());
    return wrong.empty() ? wrong : "cut after " + std::to_string(cut) + " of " + std::to_string(whole) + ": " + wrong;
  });
}

// A client already connected keeps the server from resetting, so starts go one
// at a time; few meet the reset, and the cuts above show each step.
TEST_P(StartUpDisplay, AResettingServerEndsEachStartInOneLineOrLetsItStart) {
  const platform::ReservedDisplay reserved;
  ASSERT_NE("", reserved.Name());
  platform::VirtualScreen screen(640, 480, &reserved, {});
  ASSERT_EQ(reserved.Name(), screen.Display()) << "Xvfb did not start";
  std::atomic<bool> stop{false};
  std::thread other([&] {
    while (!stop.load()) platform::Xdo(screen.Display(), "getdisplaygeometry");
  });
  constexpr int kResetStarts = 5;
  std::atomic<int> failed{0};
  InParallel(kResetStarts, [&](int i) {
    bool shown = false;
    const StartEnd end = StartOnce(*program_, work_ + "/" + std::to_string(i), screen.Display(), [&](pid_t pid) {
      shown = WindowShown(screen.Display(), pid, GetParam());
      return shown;
    });
    if (shown && end.status == 0 && !end.core && end.errors.empty()) return std::string();
    ++failed;
    return (shown ? "after its window showed: " : "") + FailedBadly(end, GetParam(), screen.Display());
  }, 1);
  stop = true;
  other.join();
  std::printf("%s: %d of %d starts met the reset\n", GetParam(), failed.load(), kResetStarts);
}

// The process that listens at a display's local socket: the X server.
pid_t ServerOf(const std::string& display) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ucred peer{};
  socklen_t size = sizeof peer;
  const bool known = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
  close(fd);
  return known ? peer.pid : -1;
}

// A stopped server still takes connections in the kernel and answers none.
TEST_P(StartUpDisplay, AStoppedServerEndsEachStartInOneLine) {
  platform::VirtualScreen screen(640, 480);
  ASSERT_NE("", screen.Display()) << "Xvfb did not start";
  const pid_t server = ServerOf(screen.Display());
  ASSERT_GT(server, 0);
  ASSERT_EQ(0, kill(server, SIGSTOP));
  struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{server};
  constexpr int kStoppedStarts = 4;
  InParallel(kStoppedStarts, [&](int i) {
    const auto start = std::chrono::steady_clock::now();
    std::string wrong = FailedBadly(StartOnce(*program_, work_ + "/" + std::to_string(i), screen.Display()),
                                    GetParam(), screen.Display());
    // The check's own time-out, with room for a loaded machine's start.
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) wrong += "took over a minute";
    return wrong;
  });
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, StartUpDisplay, ::testing::Values("vistell", "reflasher"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A display behind a forwarder that closes an opening without its cookie, as
// ssh's X11 forwarding does: the program's check is closed, the GUI
// library's connection (the cookie in its XAUTHORITY) passed on.
class ForwardedDisplay : public StartUpDisplay {
 protected:
  std::string Authority(const std::string& display) { return e2e::CookieFile(work_, display); }
};

// The server behind never answers (a hung remote machine): each start ends
// in the line of a display that does not answer, within the bound the check
// gives a server and room for the start itself on a loaded machine.
TEST_P(ForwardedDisplay, ASilentServerBehindEndsEachStartInOneLine) {
  const std::string silent = work_ + "/silent-server";
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, silent.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address)) << std::strerror(errno);
  ASSERT_EQ(0, listen(listener, 64));
  constexpr int kForwardedStarts = 4;
  std::vector<long long> took(kForwardedStarts);
  InParallel(kForwardedStarts, [&](int i) {
    const StandInDisplay forwarder(silent, XStandIn::kNoCut, true);
    if (!forwarder.Problem().empty()) return forwarder.Problem();
    const std::string authority = Authority(forwarder.Name());
    if (authority.empty()) return std::string("xauth wrote no cookie");
    const auto start = std::chrono::steady_clock::now();
    const StartEnd end = StartOnce(*program_, work_ + "/" + std::to_string(i), forwarder.Name(), nullptr, true,
                                   authority);
    took[i] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::string wrong = FailedBadly(end, program_->Name(), forwarder.Name());
    if (end.errors.find("(no X server answers at " + forwarder.Name() + ")") == std::string::npos)
      wrong += "not the line of a display that does not answer; ";
    if (took[i] > 60000) wrong += "took " + std::to_string(took[i]) + " ms; ";
    return wrong;
  });
  close(listener);
  std::printf("%s: ended after (ms)", GetParam());
  for (const long long ms : took) std::printf(" %lld", ms);
  std::printf("\n");
}

// A live server behind: the program starts, its window shows, and it ends
// as asked.
TEST_P(ForwardedDisplay, ALiveServerBehindStartsTheProgram) {
  platform::VirtualScreen server(640, 480);
  ASSERT_NE("", server.Display()) << "Xvfb did not start";
  const StandInDisplay forwarder(server.Display(), XStandIn::kNoCut, true);
  ASSERT_EQ("", forwarder.Problem());
  const std::string authority = Authority(forwarder.Name());
  ASSERT_NE("", authority) << "xauth wrote no cookie";
  bool shown = false;
  const StartEnd end = StartOnce(*program_, work_ + "/live", forwarder.Name(), [&](pid_t) {
    // One program on the display: the launcher's Vistell is not its own process.
    const std::string title = program_->Name() == "vistell" ? "^Vistell" : "^Reflasher v";
    const std::string ids = platform::Xdo(server.Display(), "search --all --onlyvisible --name '" + title + "'");
    shown = !ids.empty() && ids.find_first_not_of("0123456789\n") == std::string::npos;
    return shown;
  }, true, authority);
  EXPECT_TRUE(shown) << end.errors;
  EXPECT_EQ(0, end.status) << end.errors;
  EXPECT_EQ("", end.errors);
}

INSTANTIATE_TEST_SUITE_P(EachProgram, ForwardedDisplay, ::testing::Values("vistell", "reflasher", "launcher"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
