// A launcher in a process group of its own, ended as a user or a script ends
// the whole group (kill -INT -PGID) or as GNU timeout does: its program gets
// the SIGINT straight and through the launcher, yet the user asked once, so
// the program ends in its own way, its settings saved.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const std::string program = e2e::ProgramFolderFor(work_, sim_->Port());
    fs::create_directories(work_ + "/launch");
    ASSERT_EQ(0, MakeStandaloneExecutable(program, platform::JoinPath(program, "vistell"), work_ + "/launch/vistell",
                                          "127.0.0.1 " + std::to_string(sim_->Port()) + " secret", "English"));
    fs::create_directories(work_ + "/group");
    const std::string script = work_ + "/group/vistell";
    std::ofstream(script) << "#!/bin/sh\nexec " << wrapper << " '" << work_ << "/launch/vistell' \"$@\"\n";
    ::chmod(script.c_str(), 0700);
    screen_ = std::make_unique<platform::VirtualScreen>(1024, 768);
    ASSERT_FALSE(screen_->Display().empty()) << "Xvfb did not start";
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

}  // namespace
