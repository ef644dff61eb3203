// A launcher in a process group of its own, ended as a user or a script ends
// the whole group (kill -INT -PGID) or as GNU timeout does: its program gets
// the SIGINT straight and through the launcher, yet the user asked once, so
// the program ends in its own way, its settings saved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/end_signal_pairs.h"
#include "platform/end_watch.h"
#include "platform/folders.h"
#include "tests/e2e/real_window.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"
#include "vistell/core/standalone_archive.h"

namespace {

namespace fs = std::filesystem;
using e2e::WaitUntil;

// The settings file the program saved for this user, "" when none.
std::string SavedSettings(const std::string& work) {
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(work + "/config", error))
    if (entry.path().filename() == "Vistell.env") {
      std::ifstream in(entry.path(), std::ios::binary);
      return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
  return "";
}

// The child of a process; -1 when none.
pid_t ChildOf(pid_t pid) {
  long child = -1;
  std::ifstream(("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children").c_str()) >> child;
  return static_cast<pid_t>(child);
}

class GroupInterrupt : public e2e::RealWindowTest {
 protected:
  // The demo panel's launcher, started as "vistell" through `wrapper` (which
  // runs its last word), on a display of its own.
  void MakeLauncher(const std::string& wrapper) {
    ASSERT_NO_FATAL_FAILURE(Begin(e2e::DemoDescription(), "vistell_group_interrupt"));
    const std::string program = e2e::ProgramFolderFor(work_, sim_->Port(), "RecordPath=" + Videos() + "\r\n");
    fs::create_directories(work_ + "/launch");
    ASSERT_EQ(0, MakeStandaloneExecutable(program, platform::JoinPath(program, "vistell"), Launcher(),
                                          "127.0.0.1 " + std::to_string(sim_->Port()) + " secret", "English"));
    fs::create_directories(work_ + "/group");
    Starter(wrapper + " '" + Launcher() + "'");
    screen_ = std::make_unique<platform::VirtualScreen>(1024, 768);
    ASSERT_FALSE(screen_->Display().empty()) << "Xvfb did not start";
  }
  std::string Launcher() const { return work_ + "/launch/vistell"; }
  std::string Videos() const { return work_ + "/videos"; }
  // What a run starts as "vistell": `command`, which runs the launcher.
  void Starter(const std::string& command) {
    const std::string script = work_ + "/group/vistell";
    std::ofstream(script) << "#!/bin/sh\nexec " << command << "\n";
    ::chmod(script.c_str(), 0700);
  }
  // One run of the launcher, once its session is open, with the refresh
  // period set in it (what its ending keeps); no settings saved yet.
  void StartRun() {
    fs::remove_all(work_ + "/config");
    vistell_ = std::make_unique<e2e::VistellProcess>(
        work_, std::vector<std::string>{}, "", work_ + "/group",
        std::vector<std::string>{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + screen_->Display(), e2e::AsanOptionsForX()});
    ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << "no session: " << vistell_->Ask("status");
    ASSERT_EQ("ok", vistell_->Ask("command 32797"));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 501"; })) << vistell_->Ask("dialog");
    ASSERT_EQ("ok", vistell_->Ask("focus 1004"));
    ASSERT_NO_FATAL_FAILURE(KeysToTheDialog({"key ctrl+a", "type --delay 20 250", "key Return"}));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "none"; })) << vistell_->Ask("peek");
  }
  // Whether the program saved its settings as it ended.
  bool SettingsSaved() const {
    const std::string saved = SavedSettings(work_);
    return saved.rfind("[Environment]\r\n", 0) == 0 && saved.find("\r\nRefreshTimeSpan=250\r\n") != std::string::npos;
  }
};

TEST_F(GroupInterrupt, OneInterruptOfTheLaunchersGroupEndsTheProgramInItsOwnWay) {
  // Started as "vistell" from a folder of its own, the launcher leads a
  // new session and process group (setsid runs it in its own process when
  // that is no group leader): the test is not in the group it ends.
  ASSERT_NO_FATAL_FAILURE(MakeLauncher("setsid"));
  // Whether the program takes the two as two is a race: each round tries it.
  constexpr int kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    ASSERT_NO_FATAL_FAILURE(StartRun());
    const pid_t launcher = vistell_->Pid();
    ASSERT_EQ(launcher, getpgid(launcher)) << "the launcher leads no process group of its own";
    const pid_t child = ChildOf(launcher);
    ASSERT_GT(child, 0) << "the launcher runs no program";
    ASSERT_EQ(launcher, getpgid(child)) << "the program is not in the launcher's group";

    ASSERT_EQ(0, kill(-launcher, SIGINT));
    EXPECT_EQ(0, vistell_->WaitExit()) << "the program did not end in its own way (status " << 128 + SIGINT
                                       << ": ended at once, as by a second Ctrl-C)";
    EXPECT_TRUE(WaitUntil([child] { return kill(child, 0) != 0 && errno == ESRCH; })) << "the program runs on";
    EXPECT_TRUE(SettingsSaved()) << "settings not saved: '" << SavedSettings(work_) << "'";
    vistell_.reset();
  }
}

// GNU timeout signals its child (the launcher), then its whole group: one
// request. SIGALRM makes timeout act as if its time ran out.
TEST_F(GroupInterrupt, TimeoutAroundTheLauncherEndsTheProgramInItsOwnWay) {
  ASSERT_NO_FATAL_FAILURE(MakeLauncher("timeout --preserve-status -s INT 3600"));
  constexpr int kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    ASSERT_NO_FATAL_FAILURE(StartRun());
    const pid_t timeout = vistell_->Pid();
    const pid_t launcher = ChildOf(timeout);
    ASSERT_GT(launcher, 0) << "timeout runs no launcher";
    ASSERT_GT(ChildOf(launcher), 0) << "the launcher runs no program";
    ASSERT_EQ(0, kill(timeout, SIGALRM));
    EXPECT_EQ(0, vistell_->WaitExit()) << "the program did not end in its own way (status " << 128 + SIGINT
                                       << ": ended at once, as by a second Ctrl-C)";
    EXPECT_TRUE(SettingsSaved()) << "settings not saved: '" << SavedSettings(work_) << "'";
    vistell_.reset();
  }
}

// Whether SIGINT waits, not yet taken, for the process.
bool InterruptPending(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
        ((std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1))
      return true;
  return false;
}

// What GNU timeout does, with the launcher taking the first SIGINT before
// the second comes (which a loaded machine does at times): to the launcher,
// then to its whole group. The program gets three, all one request.
TEST_F(GroupInterrupt, TheSameSendersInterruptOfTheLauncherThenOfItsGroupIsOneRequest) {
  ASSERT_NO_FATAL_FAILURE(MakeLauncher("setsid"));
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    ASSERT_NO_FATAL_FAILURE(StartRun());
    const pid_t launcher = vistell_->Pid();
    ASSERT_GT(ChildOf(launcher), 0) << "the launcher runs no program";
    ASSERT_EQ(0, kill(launcher, SIGINT));
    WaitUntil([&] { return !InterruptPending(launcher); }, 10000, 1);
    ASSERT_EQ(0, kill(-launcher, SIGINT));
    EXPECT_EQ(0, vistell_->WaitExit()) << "the program did not end in its own way (status " << 128 + SIGINT
                                       << ": ended at once, as by a second Ctrl-C)";
    EXPECT_TRUE(SettingsSaved()) << "settings not saved: '" << SavedSettings(work_) << "'";
    vistell_.reset();
  }
}

// Past the moments one action's signals take: the second ends the program at
// once, settings not saved. The display is stopped after the session opened,
// so the first request's ending waits for the bound.
TEST_F(GroupInterrupt, ALaterInterruptOfTheProgramIsASecondRequest) {
  ASSERT_NO_FATAL_FAILURE(MakeLauncher("setsid"));
  ASSERT_NO_FATAL_FAILURE(StartRun());
  const pid_t launcher = vistell_->Pid();
  const pid_t child = ChildOf(launcher);
  ASSERT_GT(child, 0) << "the launcher runs no program";
  screen_->Pause();
  const auto first = std::chrono::steady_clock::now();
  ASSERT_EQ(0, kill(launcher, SIGINT));
  // Past the window of one request, well before the bound.
  std::this_thread::sleep_for(std::chrono::milliseconds(platform::EndSignalPairs::kOneRequestMs + 1000));
  ASSERT_EQ(0, kill(child, SIGINT));
  const int status = vistell_->WaitExit(platform::kEndBoundMs + 20000);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - first).count();
  screen_->Resume();
  EXPECT_EQ(128 + SIGINT, status);
  EXPECT_FALSE(SettingsSaved()) << "the settings were saved: the second request was taken for the first's twin, "
                                << "and the bound ended the program " << ms << " ms after the first";
}


// ---- Senders in and outside a PID namespace ----

// A line of /proc/PID/status, "" when there is none.
std::string StatusLine(pid_t pid, const std::string& head) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(head, 0) == 0) return line.substr(head.size());
  return "";
}

// The number a process has in its own PID namespace ("NSpid:"), or its
// group's there ("NSpgid:"): the last of the numbers the line holds.
pid_t Innermost(pid_t pid, const std::string& head) {
  std::istringstream numbers(StatusLine(pid, head));
  long last = -1;
  for (long n; numbers >> n;) last = n;
  return static_cast<pid_t>(last);
}

// Whether SIGINT waits for the process, blocked or not yet taken.
bool SigIntWaits(pid_t pid) {
  for (const char* head : {"SigPnd:", "ShdPnd:"}) {
    const std::string mask = StatusLine(pid, head);
    if (!mask.empty() && (std::stoull(mask, nullptr, 16) >> (SIGINT - 1)) & 1) return true;
  }
  return false;
}

// Sends SIGINT to each of `targets` (numbers as seen inside; a negative one
// a group) from one process inside the PID namespace of `member`.
bool InterruptFromInside(pid_t member, const std::vector<pid_t>& targets) {
  const int space = open(("/proc/" + std::to_string(member) + "/ns/pid").c_str(), O_RDONLY | O_CLOEXEC);
  if (space < 0) return false;
  pid_t list[4] = {};
  const size_t count = std::min<size_t>(targets.size(), 4);
  std::copy_n(targets.begin(), count, list);
  // Only async-signal-safe calls after the fork: this process has threads.
  const pid_t entering = fork();
  if (entering == 0) {
    if (setns(space, CLONE_NEWPID) != 0) _exit(2);
    const pid_t inside = fork();
    if (inside == 0) {
      // The program may have ended by the last one.
      for (size_t i = 0; i < count; ++i)
        if (kill(list[i], SIGINT) != 0 && (i == 0 || errno != ESRCH)) _exit(3);
      _exit(0);
    }
    int status = 0;
    if (inside < 0 || waitpid(inside, &status, 0) != inside) _exit(4);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 5);
  }
  close(space);
  int status = 0;
  if (entering < 0 || waitpid(entering, &status, 0) != entering) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// How the launcher runs in a PID namespace of its own (plain unshare, the
// system's /proc seen inside), its group one of its own.
enum class Layout {
  kFirst,          // the namespace's first process
  kBehindAShell,   // a job of the shell that is the first process
  kUnderTimeout,   // GNU timeout, outside, starts it as the first process
  kTimeoutFirst,   // GNU timeout is the first process and starts it
};

// What one user action sends.
enum class Action {
  kToLauncher,             // kill -INT LAUNCHER
  kToLauncherThenProgram,  // one sender: kill -INT LAUNCHER; kill -INT PROGRAM
  kToGroup,                // kill -INT -GROUP
  kTimeout,                // the time of GNU timeout -s INT runs out
  kCtrlC,                  // typed on the launcher's terminal
  kCtrlCTwice,             // typed twice: two requests
};

struct SenderRow {
  const char* what;
  Layout layout;
  Action action;
  bool inside;  // the sender lies in the launcher's namespace
};

class EndSenders : public GroupInterrupt, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    GroupInterrupt::SetUp();
    if (IsSkipped()) return;
    if (std::system("unshare --pid --fork true >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "this user may not make PID namespaces here";
    ASSERT_NO_FATAL_FAILURE(MakeLauncher("setsid"));
  }
  void TearDown() override {
    if (terminal_ >= 0) close(terminal_);
    GroupInterrupt::TearDown();
  }

  // Each row ends as one request (the last as two), the display answering
  // or stopped (`stopped`, the test's parameter).
  void RunRows(const std::vector<SenderRow>& rows) {
    for (const SenderRow& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (GetParam() ? ", display stopped" : ", display answering"));
      RunRow(row);
      screen_->Resume();
      vistell_.reset();
      if (terminal_ >= 0) close(terminal_);
      terminal_ = -1;
    }
  }

 private:
  void RunRow(const SenderRow& row) {
    const bool typed = row.action == Action::kCtrlC || row.action == Action::kCtrlCTwice;
    ASSERT_NO_FATAL_FAILURE(StartInLayout(row.layout, typed));
    const pid_t top = vistell_->Pid();
    pid_t launcher = top;
    while (launcher > 0 && fs::read_symlink("/proc/" + std::to_string(launcher) + "/exe", error_) != Launcher())
      launcher = ChildOf(launcher);
    ASSERT_GT(launcher, 0) << "no launcher runs";
    const pid_t program = ChildOf(launcher);
    ASSERT_GT(program, 0) << "the launcher runs no program";
    fs::remove_all(Videos());
    fs::create_directories(Videos());
    ASSERT_EQ("ok", vistell_->Ask("command 32798"));  // start recording
    const std::string video = OnceAFrameIsWhole();
    ASSERT_NE("", video) << "nothing recorded";
    if (GetParam()) screen_->Pause();

    switch (row.action) {
      case Action::kToLauncher:
        ASSERT_TRUE(Interrupt(row.inside, launcher, {launcher}));
        break;
      case Action::kToLauncherThenProgram:
        ASSERT_TRUE(Interrupt(row.inside, launcher, {launcher, program}));
        break;
      case Action::kToGroup:
        ASSERT_TRUE(Interrupt(row.inside, launcher, {-getpgid(launcher)}));
        break;
      case Action::kTimeout:
        // SIGALRM makes timeout act as if its time ran out.
        ASSERT_EQ(0, kill(row.layout == Layout::kUnderTimeout ? top : ChildOf(top), SIGALRM));
        break;
      case Action::kCtrlC:
      case Action::kCtrlCTwice:
        ASSERT_EQ(1, write(terminal_, "\x03", 1));
        if (row.action == Action::kCtrlC) break;
        // The first reached the whole group (unshare blocks it: it waits
        // there) and the program took it: the second is a second request.
        ASSERT_TRUE(WaitUntil([&] { return SigIntWaits(top); }, 10000, 1)) << "the terminal sent nothing";
        ASSERT_TRUE(WaitUntil([&] { return !SigIntWaits(program); }, 10000, 1));
        ASSERT_EQ(1, write(terminal_, "\x03", 1));
        break;
    }
    const int status = vistell_->WaitExit(platform::kEndBoundMs + 30000);
    EXPECT_TRUE(WaitUntil([program] { return kill(program, 0) != 0 && errno == ESRCH; })) << "the program runs on";
    if (row.action == Action::kCtrlCTwice) {
      EXPECT_EQ(128 + SIGINT, status) << "the second Ctrl-C did not end the program at once";
      EXPECT_FALSE(SettingsSaved()) << "the second Ctrl-C waited for the ending";
      return;
    }
    EXPECT_TRUE(status == 0 || status == 128 + SIGINT)
        << "status " << status << (status == -1 ? ": still running" : "");
    EXPECT_TRUE(SettingsSaved()) << "not saved: taken for two requests, the second ending the program at once";
    std::ifstream in(video, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(std::string::npos, bytes.rfind("idx1")) << "the recording has no index";
    std::string said;
    EXPECT_GT(e2e::VideoSeconds(video, &said), 0) << "ffprobe: " << said;
  }

  // The launcher's run in `layout`, its session open; on a terminal of its
  // own when `typed`.
  void StartInLayout(Layout layout, bool typed) {
    const std::string launcher = "'" + Launcher() + "'";
    const std::string fork = "unshare --pid --fork --kill-child ";
    std::string command;
    switch (layout) {
      case Layout::kFirst: command = fork + launcher; break;
      // A job in a group of its own, in the terminal's foreground when
      // there is one: the shell is not in the group a kill or Ctrl-C ends.
      case Layout::kBehindAShell: command = fork + "bash -c 'set -m; \"$0\"; exit $?' " + launcher; break;
      case Layout::kUnderTimeout: command = "unshare --pid timeout --preserve-status -s INT 3600 " + launcher; break;
      case Layout::kTimeoutFirst: command = fork + "timeout --preserve-status -s INT 3600 " + launcher; break;
    }
    if (!typed) {
      Starter("setsid " + command);
    } else {
      terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(terminal_, 0);
      ASSERT_EQ(0, grantpt(terminal_));
      ASSERT_EQ(0, unlockpt(terminal_));
      // Its terminal is the one its standard input is; a shell takes the
      // one on its standard error for its jobs.
      const std::string tty = ptsname(terminal_);
      Starter("setsid --ctty " + command + " <'" + tty + "' >'" + tty + "' 2>&1");
    }
    ASSERT_NO_FATAL_FAILURE(StartRun());
  }

  // The recording's file once it holds a whole frame: two a second go to
  // it as they are taken, so once it grew three times one is whole.
  std::string OnceAFrameIsWhole() {
    std::string video;
    uintmax_t last = 0;
    int grown = 0;
    WaitUntil([&] {
      for (const auto& entry : fs::directory_iterator(Videos(), error_)) video = entry.path().string();
      const uintmax_t size = video.empty() ? 0 : fs::file_size(video, error_);
      if (!error_ && size > last) ++grown, last = size;
      return grown >= 3;
    });
    return grown >= 3 ? video : "";
  }

  // SIGINT to each target (a negative one a group) from the test, outside
  // the launcher's namespace, or from one process inside it.
  static bool Interrupt(bool inside, pid_t launcher, const std::vector<pid_t>& targets) {
    if (!inside) {
      for (const pid_t target : targets)
        if (kill(target, SIGINT) != 0 && (target == targets.front() || errno != ESRCH)) return false;
      return true;
    }
    std::vector<pid_t> seen;
    for (const pid_t target : targets)
      seen.push_back(target < 0 ? -Innermost(-target, "NSpgid:") : Innermost(target, "NSpid:"));
    for (const pid_t number : seen)
      if (number == 0) return false;  // not seen inside
    return InterruptFromInside(launcher, seen);
  }

  int terminal_ = -1;
  std::error_code error_;
};

TEST_P(EndSenders, EveryKillOfTheLauncherOrItsGroupIsOneRequest) {
  RunRows({
      {"to the launcher from outside, the launcher first", Layout::kFirst, Action::kToLauncher, false},
      {"to the launcher from inside, behind a shell", Layout::kBehindAShell, Action::kToLauncher, true},
      {"to the launcher, then the program, from outside", Layout::kBehindAShell, Action::kToLauncherThenProgram,
       false},
      {"to the launcher, then the program, from inside, the launcher first", Layout::kFirst,
       Action::kToLauncherThenProgram, true},
      {"to the group from outside, the launcher first", Layout::kFirst, Action::kToGroup, false},
      {"to the group from outside, behind a shell", Layout::kBehindAShell, Action::kToGroup, false},
      {"to the group from inside, behind a shell", Layout::kBehindAShell, Action::kToGroup, true},
  });
}

TEST_P(EndSenders, TimeoutAndTheTerminalAreOneRequestEachCtrlCAnother) {
  RunRows({
      {"timeout outside, the launcher first", Layout::kUnderTimeout, Action::kTimeout, false},
      {"timeout first, the launcher behind it", Layout::kTimeoutFirst, Action::kTimeout, true},
      {"Ctrl-C, the launcher first", Layout::kFirst, Action::kCtrlC, false},
      {"Ctrl-C, behind a shell", Layout::kBehindAShell, Action::kCtrlC, true},
      {"Ctrl-C twice, the launcher first", Layout::kFirst, Action::kCtrlCTwice, false},
  });
}

INSTANTIATE_TEST_SUITE_P(Display, EndSenders, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Stopped" : "Answering";
                         });

}  // namespace
