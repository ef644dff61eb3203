// A launcher in a process group of its own, ended as a user or a script
// ends the whole group (kill -INT -PGID): its program gets the SIGINT
// straight and once more through the launcher. The user asked once: the
// program ends in its own way, its settings saved, every time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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

class GroupInterrupt : public e2e::RealWindowTest {};

TEST_F(GroupInterrupt, OneInterruptOfTheLaunchersGroupEndsTheProgramInItsOwnWay) {
  ASSERT_NO_FATAL_FAILURE(Begin(e2e::DemoDescription(), "vistell_group_interrupt"));
  const std::string program = e2e::ProgramFolderFor(work_, sim_->Port());
  fs::create_directories(work_ + "/launch");
  ASSERT_EQ(0, MakeStandaloneExecutable(program, platform::JoinPath(program, "vistell"), work_ + "/launch/vistell",
                                        "127.0.0.1 " + std::to_string(sim_->Port()) + " secret", "English"));
  // Started as "vistell" from a folder of its own, the launcher leads a
  // new session and process group (setsid runs it in its own process when
  // that is no group leader): the test is not in the group it ends.
  fs::create_directories(work_ + "/group");
  const std::string script = work_ + "/group/vistell";
  std::ofstream(script) << "#!/bin/sh\nexec setsid '" << work_ << "/launch/vistell' \"$@\"\n";
  ::chmod(script.c_str(), 0700);
  screen_ = std::make_unique<platform::VirtualScreen>(1024, 768);
  ASSERT_FALSE(screen_->Display().empty()) << "Xvfb did not start";

  // Whether the program takes the two as two is a race: each round gives
  // it a chance.
  constexpr int kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    fs::remove_all(work_ + "/config");
    vistell_ = std::make_unique<e2e::VistellProcess>(
        work_, std::vector<std::string>{}, "", work_ + "/group",
        std::vector<std::string>{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + screen_->Display(), e2e::AsanOptionsForX()});
    ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << "no session: " << vistell_->Ask("status");
    const pid_t launcher = vistell_->Pid();
    ASSERT_EQ(launcher, getpgid(launcher)) << "the launcher leads no process group of its own";
    long child = -1;
    std::ifstream(("/proc/" + std::to_string(launcher) + "/task/" + std::to_string(launcher) + "/children").c_str()) >>
        child;
    ASSERT_GT(child, 0) << "the launcher runs no program";
    ASSERT_EQ(launcher, getpgid(static_cast<pid_t>(child))) << "the program is not in the launcher's group";

    ASSERT_EQ(0, kill(-launcher, SIGINT));
    EXPECT_EQ(0, vistell_->WaitExit()) << "the program did not end in its own way (status " << 128 + SIGINT
                                       << ": ended at once, as by a second Ctrl-C)";
    EXPECT_TRUE(WaitUntil([child] { return kill(static_cast<pid_t>(child), 0) != 0 && errno == ESRCH; }))
        << "the program runs on";
    const std::string saved = SavedSettings(work_);
    EXPECT_TRUE(saved.rfind("[Environment]\r\n", 0) == 0 && saved.find("\r\nHttpPort=") != std::string::npos)
        << "settings not saved: '" << saved << "'";
    vistell_.reset();
  }
}

}  // namespace
