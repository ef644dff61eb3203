// An X server that takes connections and never answers (a hung remote
// display): TERM, INT and HUP still end Vistell, Reflasher and the launcher
// within the end bound, with and without a window manager; Vistell keeps its
// settings and no temporary files stay. A second Ctrl-C ends one at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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
#include "tests/e2e/display_socket.h"
#include "tests/e2e/served_project.h"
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

  // Twice: the second from another process once the first was taken, as a
  // second request is; the same sender's within moments would be one.
  void Signal() {
    kill(Pid(), case_.signal);
    signalled_ = Clock::now();
    if (!case_.twice) return;
    const pid_t shower = Shower();
    WaitUntil([&] { return !Pending(Pid(), case_.signal) && (shower <= 0 || !Pending(shower, case_.signal)); },
              10000, 5);
    const pid_t other = fork();
    if (other == 0) _exit(kill(Pid(), case_.signal) == 0 ? 0 : 1);
    waitpid(other, nullptr, 0);
    signalled_ = Clock::now();
  }
  // How long after its (last) signal it ended.
  long long EndedMs() const { return endedMs_; }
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
    // Before its window too: a signal that came while the program's check
    // of the display waited is answered, not the display that never did.
    if (case_.twice) {
      if (status_ != 128 + SIGINT) wrong += "status " + std::to_string(status_) + "; ";
      if (endedMs_ > kAtOnceMs) wrong += "ended " + std::to_string(endedMs_) + " ms after the second Ctrl-C; ";
      return wrong;
    }
    if (status_ != 0 && status_ != 128 + case_.signal) wrong += "status " + std::to_string(status_) + "; ";
    // Ended before its window showed, it had read no settings: a save would
    // write its defaults over the user's file. A launcher's run, where the
    // user set nothing, keeps nothing.
    const std::string saved = SavedSettings(work_);
    if (windowShown && case_.kind == Kind::kVistell &&
        (saved.rfind("[Environment]\r\n", 0) != 0 || saved.find("\r\nHttpPort=") == std::string::npos))
      wrong += "settings not saved: '" + saved + "'; ";
    if (case_.kind == Kind::kLauncher && !saved.empty()) wrong += "a launcher's run kept settings: '" + saved + "'; ";
    if (!windowShown && !saved.empty()) wrong += "settings saved before they were read: '" + saved + "'; ";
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
  std::vector<std::unique_ptr<ProgramRun>> runs;
  for (const Case& c : kCases) {
    const int before = atStartUp ? QueuedConnections(screen.Display()) : 0;
    runs.push_back(std::make_unique<ProgramRun>(c, work_ + "/" + phase + "/" + c.name, screen.Display(), vistellFolder_,
                                         work_ + "/launch", work_ + "/reflasher"));
    if (!atStartUp) continue;
    // Its check of its display waits in the server's queue for the answer
    // to its opening: the signal comes while it waits.
    // The ones signalled before are timed meanwhile.
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (auto& run : runs) run->Ended();
          return QueuedConnections(screen.Display()) > before;
        },
        120000, 5))
        << c.name << ": the program never looked for its display";
    runs.back()->Signal();
  }
  if (!atStartUp) {
    for (size_t i = 0; i < runs.size(); ++i) {
      ASSERT_TRUE(WaitUntil([&] { return runs[i]->WindowShown(screen.Display()); }, 120000))
          << kCases[i].name << ": no window shown";
    }
    screen.Pause();
    for (auto& run : runs) run->Signal();
  }
  WaitUntil([&] {
    bool all = true;
    for (auto& run : runs) all = run->Ended() && all;
    return all;
  }, kEndCeilingMs + 2000, 20);
  long long ms = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ("", runs[i]->Wrong(!atStartUp)) << phase << ": " << kCases[i].name;
    ms = std::max(ms, runs[i]->EndedMs());
  }
  std::printf("%s: every program ended within %lld ms of its signal\n", phase.c_str(), ms);
  screen.Resume();
}

TEST_F(HungDisplay, EachEndSignalEndsEachProgramInSession) {
  for (const bool withWindowManager : {false, true}) EndEach(withWindowManager, false);
}

TEST_F(HungDisplay, EachEndSignalEndsEachProgramAtStartUp) {
  for (const bool withWindowManager : {false, true}) EndEach(withWindowManager, true);
}

// ---- what the ending keeps ----

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The program's folder under `work` with these settings, where "vistell"
// starts the real program with its standard error in `errors`.
std::string ProgramWithErrorsIn(const std::string& work, const std::string& settings, const std::string& errors) {
  const std::string folder = e2e::PrivateProgramFolder(work, settings, {}, "vistell.bin");
  const std::string script = folder + "/vistell";
  std::ofstream(script) << "#!/bin/sh\nexec \"$(dirname \"$0\")/vistell.bin\" \"$@\" 2>'" << errors << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  return folder;
}

// The 32-bit little-endian number at `at` of `bytes`; 0 past its end.
uint32_t Le32(const std::string& bytes, size_t at) {
  if (at + 4 > bytes.size()) return 0;
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

class HungDisplayEnding : public HungDisplay {
 protected:
  // Vistell connected to the demo panel on its own display, recording into
  // `videos_` when asked; false when no session shows.
  bool StartSession(const std::string& settings, bool withWindowManager = false) {
    if (!sim_) e2e::ServeProject(e2e::DemoDescription(), sim_);
    if (!sim_) return false;
    sim_->StartAnimation(100);
    screen_ = std::make_unique<platform::VirtualScreen>(1024, 768);
    if (screen_->Display().empty()) {
      ADD_FAILURE() << "Xvfb did not start";
      return false;
    }
    if (withWindowManager) {
      fs::create_directories(work_ + "/wm");
      manager_ = std::make_unique<platform::WindowManager>(screen_->Display(), work_ + "/wm");
      if (!manager_->Started()) {
        ADD_FAILURE() << "the window manager did not start";
        return false;
      }
    }
    videos_ = work_ + "/videos";
    fs::create_directories(videos_);
    errors_ = work_ + "/errors.txt";
    const std::string program =
        ProgramWithErrorsIn(work_ + "/run", "[Environment]\r\nRecordPath=" + videos_ + "\r\n" + settings, errors_);
    vistell_ = std::make_unique<e2e::VistellProcess>(
        work_ + "/run", std::vector<std::string>{"127.0.0.1", std::to_string(sim_->Port()), "secret"}, "", program,
        std::vector<std::string>{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + screen_->Display(), e2e::AsanOptionsForX()});
    if (!WaitUntil([&] { return vistell_->SessionOpen(); }, 60000)) {
      ADD_FAILURE() << "no session: " << ReadWhole(errors_);
      return false;
    }
    return true;
  }
  // Starts a recording; its file once a frame is whole in it ("" when none).
  std::string Record() {
    if (vistell_->Ask("command 32798") != "ok") ADD_FAILURE() << "the record command was not taken";
    // Two frames a second go to the file as they are taken: once it has
    // grown three times since it was found, a frame is whole in it.
    std::string video;
    uintmax_t last = 0;
    int grown = 0;
    WaitUntil([&] {
      for (const auto& entry : fs::directory_iterator(videos_)) video = entry.path().string();
      std::error_code error;
      const uintmax_t size = video.empty() ? 0 : fs::file_size(video, error);
      if (!error && size > last) ++grown, last = size;
      return grown >= 3;
    });
    return grown >= 3 ? video : "";
  }
  // Vistell, window manager and display gone, ready for the next session.
  void EndSession() {
    vistell_.reset();
    if (screen_) screen_->Resume();
    manager_.reset();
    screen_.reset();
  }
  void TearDown() override {
    EndSession();
    if (sim_) sim_->Stop();
    HungDisplay::TearDown();
  }

  std::unique_ptr<panelsim::PanelSim> sim_;
  std::unique_ptr<platform::VirtualScreen> screen_;
  std::unique_ptr<platform::WindowManager> manager_;
  std::unique_ptr<e2e::VistellProcess> vistell_;
  std::string videos_, errors_;

  void EndARecordingByTheBound(bool withWindowManager);
};

// The recording is closed whole (sizes, frame count, index). An upload folder
// of another Vistell with the same process id (in another PID namespace),
// held by its lock, stays.
TEST_F(HungDisplayEnding, ARecordingEndedByTheBoundIsWhole) {
  for (const bool withWindowManager : {false, true}) {
    SCOPED_TRACE(withWindowManager ? "with a window manager" : "without a window manager");
    EndARecordingByTheBound(withWindowManager);
    EndSession();
    platform::RemoveTree(work_ + "/run");
    platform::RemoveTree(videos_);
  }
}

void HungDisplayEnding::EndARecordingByTheBound(bool withWindowManager) {
  ASSERT_TRUE(StartSession("nReconnect=7\r\n", withWindowManager));
  const std::string video = Record();
  ASSERT_NE("", video) << "nothing recorded";
  const std::string twin = work_ + "/run/tmp/vistell-upload-" + std::to_string(vistell_->Pid()) + "-twin00";
  fs::create_directories(twin);
  const int twinHold = open((twin + "/.held").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_EQ(0, flock(twinHold, LOCK_EX | LOCK_NB));
  screen_->Pause();
  // The window goes on drawing the moving panel until the stopped server's
  // queue is full: the GUI thread then waits on it, and answers nothing.
  ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("status", 2000).empty(); }, 120000, 0))
      << "the window never waited on the stopped display";
  vistell_->Signal(SIGTERM);
  const int status = vistell_->WaitExit(kEndCeilingMs);
  screen_->Resume();
  EXPECT_EQ(128 + SIGTERM, status) << "not ended by the bound";

  const std::string bytes = ReadWhole(video);
  ASSERT_GE(bytes.size(), 64u);
  EXPECT_EQ(bytes.size() - 8, Le32(bytes, 4)) << "the RIFF size";
  EXPECT_GT(Le32(bytes, 48), 0u) << "the frame count of the main header";
  EXPECT_NE(std::string::npos, bytes.rfind("idx1")) << "no index";
  std::string said;
  EXPECT_GT(e2e::VideoSeconds(video, &said), 0) << "ffprobe: " << said;

  EXPECT_NE(std::string::npos, SavedSettings(work_ + "/run").find("\r\nnReconnect=7\r\n")) << "settings not saved";
  const std::vector<std::string> lines = Lines(ReadWhole(errors_));
  ASSERT_EQ(1u, lines.size()) << ReadWhole(errors_);
  EXPECT_EQ(0u, lines[0].find("vistell: the display did not answer within 6 s of the end signal")) << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find("kept the settings (" + work_ + "/run/config/")) << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find("kept the recording " + video)) << lines[0];
  EXPECT_TRUE(fs::exists(twin + "/.held")) << "the folder another process holds was removed";
  close(twinHold);
}

// The folder of the settings file cannot be made: a file stands there.
TEST_F(HungDisplayEnding, AFailedEndSaveIsSaidWithItsCause) {
  for (const bool hung : {false, true}) {
    SCOPED_TRACE(hung ? "ended by the bound" : "ended in its own way");
    ASSERT_TRUE(StartSession(""));
    const std::string blocker = work_ + "/run/config/Korva Industrial Automation";
    fs::remove_all(blocker);
    std::ofstream(blocker) << "not a folder";
    if (hung) screen_->Pause();
    vistell_->Signal(SIGTERM);
    const int status = vistell_->WaitExit(kEndCeilingMs);
    screen_->Resume();
    EXPECT_EQ(hung ? 128 + SIGTERM : 0, status);
    const std::string errors = ReadWhole(errors_);
    const std::string said = "Save " + blocker + "/QMX Vistell/";
    const size_t at = errors.find(said);
    ASSERT_NE(std::string::npos, at) << "no failed save said: " << errors;
    const std::string tail = "/Vistell.env fail: " + std::string(std::strerror(ENOTDIR));
    EXPECT_NE(std::string::npos, errors.find(tail, at)) << errors;
    EXPECT_EQ(1u, Lines(errors).size()) << errors;
    vistell_.reset();
    screen_.reset();
    platform::RemoveTree(work_ + "/run");
  }
}

// The program waits before it read the settings, so the user's file stays as
// it was, and the line says so.
TEST_F(HungDisplay, AnEndByTheBoundBeforeTheSettingsAreReadLeavesTheUsersFile) {
  const platform::ReservedDisplay reserved;
  ASSERT_NE("", reserved.Name()) << "no display number could be reserved";
  const int listener = e2e::ListenAsDisplay(reserved.Name());
  ASSERT_GE(listener, 0) << std::strerror(errno);
  const auto accepted = [listener] {
    pollfd one{listener, POLLIN, 0};
    return poll(&one, 1, 30000) == 1 ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  };

  const std::string run = work_ + "/before-settings";
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all);
  const std::string errors = run + "/errors.txt";
  const std::string program = ProgramWithErrorsIn(run, "[Environment]\r\nLanguage=English\r\n", errors);
  // The user's settings file, where a run off screen saved it.
  {
    e2e::VistellProcess first(run, {}, "", program);
    ASSERT_TRUE(WaitUntil([&] { return !first.Ask("status", 2000).empty(); }, 60000)) << ReadWhole(errors);
    first.Signal(SIGTERM);
    ASSERT_EQ(0, first.WaitExit(30000)) << ReadWhole(errors);
  }
  std::string users;
  for (const auto& entry : fs::recursive_directory_iterator(run + "/config"))
    if (entry.path().filename() == "Vistell.env") users = entry.path().string();
  ASSERT_NE("", users) << "the first run saved no settings";
  const std::string kept = "[Environment]\r\nLanguage=English\r\nnReconnect=7\r\nHttpPort=8123\r\n";
  std::ofstream(users, std::ios::binary) << kept;
  e2e::VistellProcess vistell(run, {}, "", program,
                              {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + reserved.Name(), e2e::AsanOptionsForX()});
  // The check's connection: its opening answered with a refusal (Failed,
  // protocol 11.0), as a running server may answer it.
  const int check = accepted();
  ASSERT_GE(check, 0) << "the program never looked for its display";
  char opening[12];
  EXPECT_EQ(12, recv(check, opening, sizeof opening, MSG_WAITALL));
  const unsigned char refusal[8] = {0, 0, 11, 0, 0, 0, 0, 0};
  EXPECT_EQ(8, send(check, refusal, sizeof refusal, MSG_NOSIGNAL));
  close(check);
  // The toolkit's connection, never answered.
  const int toolkit = accepted();
  close(listener);
  ASSERT_GE(toolkit, 0) << "the toolkit never connected";
  vistell.Signal(SIGTERM);
  const int status = vistell.WaitExit(kEndCeilingMs);
  close(toolkit);
  EXPECT_EQ(128 + SIGTERM, status) << "-1: still running";
  EXPECT_EQ(
      "vistell: the display did not answer within 6 s of the end signal, so the program ended without its window; "
      "the settings file was left as it was (this run had not read it yet)\n",
      ReadWhole(errors));
  EXPECT_EQ(kept, ReadWhole(users)) << "the user's settings file was written";
}

}  // namespace
