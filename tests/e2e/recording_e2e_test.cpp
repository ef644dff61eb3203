// Recordings that cannot write their files: a disk that fills (a small tmpfs
// video folder in the program's own user and mount namespace) and a missing
// record folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/message_box.h"

namespace {

namespace fs = std::filesystem;
using e2e::VistellProcess;
using e2e::WaitUntil;

// The box of a recording whose file could not be made in the folder.
std::string NotStartedText(const std::string& folder) {
  std::u16string text = LoadStringById(StringId::kRecordingNotStartedInFolder);
  text.replace(text.find(u"%s"), 2, Utf8ToWide(folder));
  return WideToUtf8(text);
}

// panelsim serving a red screen, and a work folder.
class RecordingEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    work = platform::MakePrivateTempFolder("vistell_e2e_rec");
    ASSERT_FALSE(work.empty());
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(
        "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=63488\n", sim));
  }
  void TearDown() override {
    sim->Stop();
    platform::RemoveTree(work);
  }
  std::string work;
  std::unique_ptr<panelsim::PanelSim> sim;
};

TEST_F(RecordingEndToEnd, AFullDiskStopsTheRecordingSaysSoAndTheButtonsShowIt) {
  // A moving panel: every frame is new to the video.
  sim->StartAnimation(100);
  const std::string videos = work + "/videos";
  fs::create_directories(videos);
  const std::string program = e2e::ProgramOnSmallDisk(
      work, "[Environment]\r\nRecordPath=" + videos + "\r\nRefreshTimeSpan=50\r\n", videos, "size=48k");
  {
    VistellProcess vistell(work, {"127.0.0.1", std::to_string(sim->Port()), "secret"}, "", program);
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
    EXPECT_EQ("box " + WideToUtf8(LoadStringById(StringId::kRecordingStoppedUnwritable)), box);
    EXPECT_EQ("enabled 0", vistell.Ask("enabled 32799"));
    EXPECT_EQ("enabled 1", vistell.Ask("enabled 32798"));
    vistell.Ask("box");
    // Started again on a disk full but for a page (room for a file's headers,
    // none for a frame): it says so and leaves no empty video. The disk is
    // seen through the program's own mounts.
    const std::string seen = "/proc/" + std::to_string(vistell.Pid()) + "/root" + videos;
    for (const auto& entry : fs::directory_iterator(seen)) fs::remove(entry.path());
    {
      const int fd = ::open((seen + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0) << std::strerror(errno);
      static const char block[4096] = {};
      off_t size = 0;
      for (ssize_t n; (n = ::write(fd, block, sizeof block)) > 0;) size += n;
      ASSERT_EQ(0, ::ftruncate(fd, size - 4096));
      ::close(fd);
    }
    const auto videoFiles = [&seen] {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(seen))
        if (entry.path().extension() == ".avi") names.push_back(entry.path().filename().string());
      return names;
    };
    ASSERT_EQ("ok", vistell.Ask("command 32798"));
    ASSERT_TRUE(WaitUntil([&] {
      box = vistell.Ask("peek");
      return box != "none";
    }));
    EXPECT_EQ("box " + WideToUtf8(LoadStringById(StringId::kRecordingStoppedUnwritable)), box);
    EXPECT_EQ("enabled 1", vistell.Ask("enabled 32798"));
    EXPECT_EQ(std::vector<std::string>{}, videoFiles());
    vistell.Ask("box");
    vistell.Ask("close");
    vistell.WaitExit();
  }
}

// A record folder that is missing: the box says that the recording did
// not start and names the folder; nothing records and nothing is made.
TEST_F(RecordingEndToEnd, AMissingFolderIsNamedAndNothingRecords) {
  const std::string videos = work + "/no such folder";
  const std::string program =
      e2e::PrivateProgramFolder(work, "[Environment]\r\nRecordPath=" + videos + "\r\nRefreshTimeSpan=50\r\n");
  VistellProcess vistell(work, {"127.0.0.1", std::to_string(sim->Port()), "secret"}, "", program);
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  ASSERT_EQ("ok", vistell.Ask("command 32798"));  // start recording
  std::string box;
  ASSERT_TRUE(WaitUntil([&] {
    box = vistell.Ask("peek");
    return box != "none";
  }));
  EXPECT_EQ("box " + NotStartedText(videos), box);
  EXPECT_NE(std::string::npos, box.find(videos)) << "the folder is named";
  EXPECT_EQ("enabled 0", vistell.Ask("enabled 32799"));
  EXPECT_EQ("enabled 1", vistell.Ask("enabled 32798"));
  vistell.Ask("box");
  EXPECT_FALSE(fs::exists(videos));
  vistell.Ask("close");
  EXPECT_EQ(0, vistell.WaitExit());
}

// The box says the file was removed or replaced, not that the disk may be
// full, and the file now at the path is left alone.
TEST_F(RecordingEndToEnd, AFileRemovedOrReplacedStopsTheRecordingAndSaysWhy) {
  sim->StartAnimation(100);
  const std::string videos = work + "/videos";
  fs::create_directories(videos);
  const std::string program =
      e2e::PrivateProgramFolder(work, "[Environment]\r\nRecordPath=" + videos + "\r\nRefreshTimeSpan=50\r\n");
  VistellProcess vistell(work, {"127.0.0.1", std::to_string(sim->Port()), "secret"}, "", program);
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "moved away and replaced" : "removed");
    for (const auto& entry : fs::directory_iterator(videos)) fs::remove(entry.path());
    ASSERT_EQ("ok", vistell.Ask("command 32798"));  // start recording
    std::string video;
    ASSERT_TRUE(WaitUntil([&] {
      for (const auto& entry : fs::directory_iterator(videos))
        if (entry.path().extension() == ".avi") video = entry.path().string();
      return !video.empty() && fs::file_size(video) > 0;
    })) << "never recorded";
    if (replace) {
      fs::rename(video, videos + "/moved.bin");
      std::ofstream(video + ".tmp") << "theirs";
      fs::rename(video + ".tmp", video);
    } else {
      fs::remove(video);
    }
    std::string box;
    ASSERT_TRUE(WaitUntil([&] {
      box = vistell.Ask("peek");
      return box != "none";
    }));
    EXPECT_EQ("box " + WideToUtf8(LoadStringById(StringId::kRecordingFileGone)), box);
    EXPECT_EQ("enabled 0", vistell.Ask("enabled 32799"));
    vistell.Ask("box");
    if (replace) {
      std::ifstream in(video);
      EXPECT_EQ("theirs", std::string(std::istreambuf_iterator<char>(in), {}));
    }
  }
  vistell.Ask("close");
  EXPECT_EQ(0, vistell.WaitExit());
}

}  // namespace
