// An X server that takes connections and never answers (a stopped Xvfb, as
// a hung remote display or a stalled VNC session is): TERM, INT and HUP
// still end Vistell, Reflasher and the launcher, while their windows show
// and while they start, with and without a window manager. Each ends within
// the end bound, with the signal's status when it could not end in its own
// way; Vistell keeps its settings, Reflasher and the launcher their
// temporary files do not stay. A second Ctrl-C ends a program at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/end_watch.h"
#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "tests/e2e/reflasher_window.h"
#include "tests/e2e/vistell_process.h"
#include "vistell/core/standalone_archive.h"

namespace {

namespace fs = std::filesystem;
using e2e::WaitUntil;
using Clock = std::chrono::steady_clock;

// A program still running this long after the end signal did not end
// within the bound: the bound and room for a loaded machine.
constexpr int kEndCeilingMs = platform::kEndBoundMs + 14000;
// A second Ctrl-C ends the program at once: well before the bound would.
constexpr int kAtOnceMs = platform::kEndBoundMs - 2000;

enum class Kind { kVistell, kReflasher, kLauncher };

struct Case {
  const char* name;
  Kind kind;
  int signal;
  bool twice;  // the signal sent again once the first was taken
};
constexpr Case kCases[] = {
    {"vistell TERM", Kind::kVistell, SIGTERM, false},
    {"vistell INT", Kind::kVistell, SIGINT, false},
    {"vistell HUP", Kind::kVistell, SIGHUP, false},
    {"vistell INT twice", Kind::kVistell, SIGINT, true},
#ifdef E2E_WITH_REFLASHER
    {"reflasher TERM", Kind::kReflasher, SIGTERM, false},
    {"reflasher INT", Kind::kReflasher, SIGINT, false},
    {"reflasher HUP", Kind::kReflasher, SIGHUP, false},
    {"reflasher INT twice", Kind::kReflasher, SIGINT, true},
#endif
    {"launcher TERM", Kind::kLauncher, SIGTERM, false},
    {"launcher INT", Kind::kLauncher, SIGINT, false},
    {"launcher HUP", Kind::kLauncher, SIGHUP, false},
    {"launcher INT twice", Kind::kLauncher, SIGINT, true},
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The settings file the program saved for this user, "" when none.
std::string SavedSettings(const std::string& work) {
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(work + "/config", error))
    if (entry.path().filename() == "Vistell.env") return ReadWhole(entry.path().string());
  return "";
}

// Whether `signal` waits, not yet taken, for the process.
bool Pending(pid_t pid, int signal) {
  std::istringstream status(ReadWhole("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("ShdPnd:", 0) != 0 && line.rfind("SigPnd:", 0) != 0) continue;
    if ((std::strtoull(line.c_str() + 7, nullptr, 16) >> (signal - 1)) & 1u) return true;
  }
  return false;
}

// The first child of a process (the launcher's program); -1 when none.
pid_t ChildOf(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  long child = -1;
  children >> child;
  return static_cast<pid_t>(child);
}

// One program of a case, in a work folder of its own.
class ProgramRun {
 public:
  ProgramRun(const Case& c, const std::string& work, const std::string& display, const std::string& vistellFolder,
      const std::string& launcherFolder, const std::string& reflasherFolder)
      : case_(c), work_(work) {
    fs::create_directories(work + "/tmp");
    fs::permissions(work, fs::perms::owner_all);
    const std::vector<std::string> x = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, e2e::AsanOptionsForX()};
    if (c.kind == Kind::kReflasher) {
      reflasher_ = std::make_unique<e2e::ReflasherProcess>(reflasherFolder, display, work + "/tmp", work,
                                                           work + "/errors.txt");
    } else {
      vistell_ = std::make_unique<e2e::VistellProcess>(
          work, std::vector<std::string>{}, "", c.kind == Kind::kVistell ? vistellFolder : launcherFolder, x);
    }
  }
  pid_t Pid() const { return reflasher_ ? reflasher_->Pid() : vistell_->Pid(); }
  // The process that shows the window: the launcher's program.
  pid_t Shower() const { return case_.kind == Kind::kLauncher ? ChildOf(Pid()) : Pid(); }
  // Whether its main window shows. Vistell's splash comes before the
  // settings are read, and a program ended then has none to keep: only the
  // frame, built once they are read, counts.
  bool WindowShown(const std::string& display) const {
    const pid_t shower = Shower();
    if (shower <= 0) return false;
    const std::string title = case_.kind == Kind::kReflasher ? "^Reflasher v" : "^Vistell";
    const std::string ids = platform::Xdo(
        display, "search --all --onlyvisible --pid " + std::to_string(shower) + " --name '" + title + "'");
    return !ids.empty() && ids.find_first_not_of("0123456789\n") == std::string::npos;
  }

  // Sends the case's signal (twice: again, once the program took the first).
  void Signal() {
    kill(Pid(), case_.signal);
    signalled_ = Clock::now();
    if (!case_.twice) return;
    const pid_t shower = Shower();
    WaitUntil([&] { return !Pending(Pid(), case_.signal) && (shower <= 0 || !Pending(shower, case_.signal)); },
              10000, 5);
    kill(Pid(), case_.signal);
    signalled_ = Clock::now();
  }
  // Whether it ended (noting when and how).
  bool Ended() {
    if (status_ >= 0) return true;
    status_ = reflasher_ ? reflasher_->WaitExit(0) : vistell_->WaitExit(0);
    if (status_ >= 0)
      endedMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled_).count();
    return status_ >= 0;
  }
  // What was wrong with its ending; "" when nothing.
  std::string Wrong(bool windowShown) const {
    std::string wrong;
    if (status_ < 0) return "still running " + std::to_string(kEndCeilingMs) + " ms after the signal";
    if (case_.twice) {
      if (status_ != 128 + SIGINT) wrong += "status " + std::to_string(status_) + "; ";
      if (endedMs_ > kAtOnceMs) wrong += "ended " + std::to_string(endedMs_) + " ms after the second Ctrl-C; ";
      return wrong;
    }
    if (status_ != 0 && status_ != 128 + case_.signal) wrong += "status " + std::to_string(status_) + "; ";
    // Its settings were read once its window showed: they are kept.
    const std::string saved = SavedSettings(work_);
    if (windowShown && case_.kind != Kind::kReflasher &&
        (saved.rfind("[Environment]\r\n", 0) != 0 || saved.find("\r\nHttpPort=") == std::string::npos))
      wrong += "settings not saved: '" + saved + "'; ";
    std::error_code error;
    if (!fs::is_empty(work_ + "/tmp", error)) {
      wrong += "left in the temporary folder:";
      for (const auto& entry : fs::directory_iterator(work_ + "/tmp", error)) wrong += " " + entry.path().string();
    }
    return wrong;
  }

 private:
  const Case& case_;
  std::string work_;
  std::unique_ptr<e2e::VistellProcess> vistell_;
  std::unique_ptr<e2e::ReflasherProcess> reflasher_;
  Clock::time_point signalled_ = Clock::now();
  int status_ = -1;
  long long endedMs_ = 0;
};

// The connections a stopped X server at `display` holds in its queue, not
// yet taken: its listening sockets' queues.
int QueuedConnections(const std::string& display) {
  const std::string name = "/tmp/.X11-unix/X" + display.substr(1);
  std::istringstream lines(platform::CommandOutput("ss -xlnH 2>/dev/null"));
  int queued = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string netid, state, address;
    int receiveQueue = 0, sendQueue = 0;
    words >> netid >> state >> receiveQueue >> sendQueue >> address;
    if (address == name || address == "@" + name) queued += receiveQueue;
  }
  return queued;
}

class HungDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::XToolsInstalled()) GTEST_SKIP() << "Xvfb, xdotool or openbox is not installed";
    work_ = platform::MakePrivateTempFolder("vistell_hung_display");
    ASSERT_FALSE(work_.empty());
    vistellFolder_ = e2e::PrivateProgramFolder(work_, "[Environment]\r\nLanguage=English\r\n");
    fs::create_directories(work_ + "/launch");
    ASSERT_EQ(0, MakeStandaloneExecutable(vistellFolder_, platform::JoinPath(vistellFolder_, "vistell"),
                                          work_ + "/launch/vistell", "", "English"));
#ifdef E2E_WITH_REFLASHER
    ASSERT_TRUE(e2e::ReflasherFolder(work_ + "/reflasher", 64 * 1024));
#endif
  }
  void TearDown() override {
    if (!work_.empty()) platform::RemoveTree(work_);
  }

  // Every case's program on one display; the server stopped once each
  // window shows (in session) or before they start (at start-up); each
  // sent its signal. EXPECTs each to end as it must.
  void EndEach(bool withWindowManager, bool atStartUp);

  std::string work_, vistellFolder_;
};

void HungDisplay::EndEach(bool withWindowManager, bool atStartUp) {
  platform::VirtualScreen screen(1024, 768);
  ASSERT_NE("", screen.Display()) << "Xvfb did not start";
  const std::string phase = std::string(atStartUp ? "start-up" : "session") + (withWindowManager ? "-wm" : "");
  std::unique_ptr<platform::WindowManager> manager;
  if (withWindowManager) {
    fs::create_directories(work_ + "/wm");
    manager = std::make_unique<platform::WindowManager>(screen.Display(), work_ + "/wm");
    ASSERT_TRUE(manager->Started()) << "the window manager did not start";
  }
  if (atStartUp) screen.Pause();
  const int before = atStartUp ? QueuedConnections(screen.Display()) : 0;
  std::vector<std::unique_ptr<ProgramRun>> runs;
  for (const Case& c : kCases)
    runs.push_back(std::make_unique<ProgramRun>(c, work_ + "/" + phase + "/" + c.name, screen.Display(), vistellFolder_,
                                         work_ + "/launch", work_ + "/reflasher"));
  if (atStartUp) {
    // Each program's check of its display and the GUI library's own
    // connection wait in the server's queue: the library waits for the
    // server's answer.
    const int wanted = before + 2 * static_cast<int>(runs.size());
    ASSERT_TRUE(WaitUntil([&] { return QueuedConnections(screen.Display()) >= wanted; }, 120000))
        << QueuedConnections(screen.Display()) - before << " connections of " << wanted - before;
  } else {
    for (size_t i = 0; i < runs.size(); ++i) {
      ASSERT_TRUE(WaitUntil([&] { return runs[i]->WindowShown(screen.Display()); }, 120000))
          << kCases[i].name << ": no window shown";
    }
    screen.Pause();
  }
  for (auto& run : runs) run->Signal();
  const auto signalled = Clock::now();
  WaitUntil([&] {
    bool all = true;
    for (auto& run : runs) all = run->Ended() && all;
    return all;
  }, kEndCeilingMs + 2000, 20);
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled).count();
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ("", runs[i]->Wrong(!atStartUp)) << phase << ": " << kCases[i].name;
  std::printf("%s: every program ended within %lld ms\n", phase.c_str(), ms);
  screen.Resume();
}

TEST_F(HungDisplay, EachEndSignalEndsEachProgramInSession) {
  for (const bool withWindowManager : {false, true}) EndEach(withWindowManager, false);
}

TEST_F(HungDisplay, EachEndSignalEndsEachProgramAtStartUp) {
  for (const bool withWindowManager : {false, true}) EndEach(withWindowManager, true);
}

}  // namespace
