// A recording of the running program whose disk fills: the program runs in
// a user and mount namespace of its own, where its video folder is a small
// tmpfs that a few frames fill.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "tests/e2e/vistell_process.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/message_box.h"

namespace {

namespace fs = std::filesystem;
using e2e::VistellProcess;
using e2e::WaitUntil;

std::vector<uint8_t> Project(const std::string& folder) {
  cinmake::Project project;
  std::string error;
  EXPECT_TRUE(cinmake::BuildProject("@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n"
                                    "[Screen]\nID=1\nBgColor=63488\n",
                                    project, error))
      << error;
  const std::string path = folder + "/project.cin";
  EXPECT_TRUE(cinmake::WriteProject(project, path, error)) << error;
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program's folder with its settings, where "vistell" starts the real
// program (beside it, so it finds its data) inside the namespaces with a
// tmpfs of `size` over `disk`; it ends with 77 where they cannot be had.
std::string ProgramOnSmallDisk(const std::string& work, const std::string& settings, const std::string& disk,
                               const char* size) {
  const std::string folder = work + "/program";
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(platform::ProgramFolder())) {
    const std::string name = entry.path().filename().string();
    std::error_code error;
    if (name == "vistell") {
      fs::create_hard_link(entry.path(), fs::path(folder) / "vistell.bin", error);
      if (error) fs::copy_file(entry.path(), fs::path(folder) / "vistell.bin", error);
    } else if (name != "Vistell.env") {
      fs::create_symlink(entry.path(), fs::path(folder) / name, error);
    }
  }
  std::ofstream(folder + "/Vistell.env", std::ios::binary) << settings;
  const std::string script = folder + "/vistell";
  std::ofstream(script) << "#!/bin/sh\n"
                        << "exec unshare -rm sh -c 'mount -t tmpfs -o size=" << size
                        << " none \"$0\" || exit 77; exec \"$@\"' '" << disk << "' \"$(dirname \"$0\")/vistell.bin\" \"$@\"\n";
  ::chmod(script.c_str(), 0700);
  return folder;
}

TEST(RecordingEndToEnd, AFullDiskStopsTheRecordingSaysSoAndTheButtonsShowIt) {
  const std::string work = platform::MakePrivateTempFolder("vistell_e2e_rec");
  ASSERT_FALSE(work.empty());
  panelsim::PanelSimConfig config;
  config.password = "secret";
  config.project = Project(work);
  panelsim::PanelSim sim(config);
  std::string error;
  ASSERT_TRUE(sim.UseProject(&error)) << error;
  // A moving panel: every frame is new to the video.
  sim.StartAnimation(100);
  ASSERT_TRUE(sim.Listen(0));
  const std::string videos = work + "/videos";
  fs::create_directories(videos);
  const std::string program = ProgramOnSmallDisk(
      work, "[Environment]\r\nRecordPath=" + videos + "\r\nRefreshTimeSpan=50\r\n", videos, "48k");
  {
    VistellProcess vistell(work, {"127.0.0.1", std::to_string(sim.Port()), "secret"}, "", program);
    if (!WaitUntil([&] { return vistell.SessionOpen(); }, 20000)) {
      const int status = vistell.WaitExit(1000);
      if (status == 77) GTEST_SKIP() << "no private mount namespace here: not tested";
      FAIL() << "no session (exit " << status << ")";
    }
    ASSERT_EQ("ok", vistell.Ask("command 32798"));  // start recording
    ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("enabled 32799") == "enabled 1"; })) << "never recorded";
    // A few frames fill the disk: the box tells of it, and the stop button
    // no longer offers to stop a recording that does not run.
    std::string box;
    ASSERT_TRUE(WaitUntil([&] {
      box = vistell.Ask("peek");
      return box != "none";
    }));
    EXPECT_EQ("box " + WideToUtf8(LoadStringById(120)), box);
    EXPECT_EQ("enabled 0", vistell.Ask("enabled 32799"));
    EXPECT_EQ("enabled 1", vistell.Ask("enabled 32798"));
    vistell.Ask("box");
    vistell.Ask("close");
    vistell.WaitExit();
  }
  sim.Stop();
  platform::RemoveTree(work);
}

}  // namespace
