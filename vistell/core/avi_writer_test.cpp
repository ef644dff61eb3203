/*
 * Drives AviWriter through whole recordings and judges them by what a reader finds in the closed
 * file, using ProbeVideo and, for the full disk, ReadAviBack. Together the tests cover an unbroken
 * run of frames, a run with skipped samples, refused creations and a disk that fills up. Each file
 * is closed before it is probed, because the header counts are zero until Close fills them in.
 */
#include "vistell/core/avi_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/folders.h"
#include "platform/testing/private_mount.h"
#include "vistell/core/testing/video_recorder_test_util.h"

namespace {

// Gives each test a folder of its own, so the fixed file names below can't meet a file left by
// another test; Create would refuse a name that is taken.
class AviWriterTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no path is ever built on an
  // empty folder name.
  void SetUp() override { folder_ = platform::MakePrivateTempFolder("avitest"); ASSERT_FALSE(folder_.empty()); }
  void TearDown() override { platform::RemoveTree(folder_); }
  std::string folder_;
};

TEST_F(AviWriterTest, PlayersReadRateSizeAndEveryFrame) {
  const std::string path = folder_ + "/six.avi";
  AviWriter w;
  ASSERT_EQ(w.Create(path, {160, 120, 2, 1}), 0);
  for (uint32_t i = 0; i < 6; ++i) {
    const RecordedFrame f = TestFrame(160, 120, static_cast<int>(i) * 40);
    ASSERT_TRUE(w.WriteFrame(i, f.jpeg.data(), f.jpeg.size()));
  }
  ASSERT_TRUE(w.Close());
  auto v = ProbeVideo(path);
  EXPECT_EQ(v["exit"], "0") << v["error"];
  EXPECT_EQ(v["error"], "");
  EXPECT_EQ(v["codec_name"], "mjpeg");
  EXPECT_EQ(v["width"], "160");
  EXPECT_EQ(v["height"], "120");
  EXPECT_EQ(v["r_frame_rate"], "2/1");
  EXPECT_EQ(v["nb_frames"], "6");
  EXPECT_EQ(v["nb_read_frames"], "6");
  // Six samples at 2 a second: 6 * 1 / 2 = 3.0 seconds.
  EXPECT_EQ(std::stod(v["duration"]), 3.0);
}

TEST_F(AviWriterTest, SkippedSamplesKeepTheTimeline) {
  const std::string path = folder_ + "/gaps.avi";
  AviWriter w;
  ASSERT_EQ(w.Create(path, {64, 48, 2, 1}), 0);
  const RecordedFrame f = TestFrame(64, 48, 100);
  ASSERT_TRUE(w.WriteFrame(0, f.jpeg.data(), f.jpeg.size()));
  ASSERT_TRUE(w.WriteFrame(1, f.jpeg.data(), f.jpeg.size()));
  // Two samples exist, so index 5 leaves a gap of 5 - 2 = 3. WriteFrame fills it with empty chunks
  // for samples 2, 3 and 4 before it writes the picture.
  ASSERT_TRUE(w.WriteFrame(5, f.jpeg.data(), f.jpeg.size()));
  // Out of order or repeated samples are refused.
  EXPECT_FALSE(w.WriteFrame(5, f.jpeg.data(), f.jpeg.size()));
  // Sample 3 holds no picture, yet its empty chunk is already in the file, so it can't be filled
  // in afterwards.
  EXPECT_FALSE(w.WriteFrame(3, f.jpeg.data(), f.jpeg.size()));
  EXPECT_EQ(w.sampleCount(), 6u);
  ASSERT_TRUE(w.Close());
  auto v = ProbeVideo(path);
  EXPECT_EQ(v["exit"], "0") << v["error"];
  EXPECT_EQ(v["nb_frames"], "6");
  // The header counts all six samples, but just three of them hold a picture to decode. The
  // duration follows the samples, not the pictures.
  EXPECT_EQ(v["nb_read_frames"], "3");
  EXPECT_EQ(std::stod(v["duration"]), 3.0);
}

TEST_F(AviWriterTest, NeverReplacesAFileAndRefusesBadFormats) {
  const std::string path = folder_ + "/taken.avi";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("keep", f);
  fclose(f);
  AviWriter w;
  EXPECT_EQ(w.Create(path, {64, 48, 2, 1}), EEXIST);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Still the four bytes of "keep": the refused Create neither emptied the file nor wrote headers
  // into it.
  EXPECT_EQ(st.st_size, 4);
  EXPECT_EQ(w.Create(folder_ + "/a.avi", {0, 48, 2, 1}), EINVAL);
  // The format is checked before the file is opened, so these refusals leave no a.avi behind.
  EXPECT_EQ(w.Create(folder_ + "/a.avi", {40000, 48, 2, 1}), EINVAL);
  EXPECT_EQ(w.Create(folder_ + "/a.avi", {64, 48, 0, 1}), EINVAL);
  EXPECT_EQ(w.Create(folder_ + "/missing/a.avi", {64, 48, 2, 1}), ENOENT);
  EXPECT_FALSE(w.IsOpen());
  // A file without frames is still a valid, empty video.
  ASSERT_EQ(w.Create(folder_ + "/empty.avi", {64, 48, 2, 1}), 0);
  // An empty frame is turned away before anything is written and doesn't mark the writer as
  // failed, which is why Close can still return true.
  EXPECT_FALSE(w.WriteFrame(0, nullptr, 0));
  ASSERT_TRUE(w.Close());
  auto v = ProbeVideo(folder_ + "/empty.avi");
  EXPECT_EQ(v["exit"], "0") << v["error"];
  EXPECT_EQ(v["width"], "64");
}

// A disk with room for the frames but not for the index: the file keeps its
// whole frames, its headers count them and say there is no index, so a
// player reads them from the movi list.
TEST_F(AviWriterTest, WithNoRoomForTheIndexTheHeadersSayThereIsNone) {
  const std::string disk = folder_ + "/disk";
  const std::string copy = folder_ + "/copy.avi";
  platform::MakeFolders(disk);
  // The small disk is mounted inside the private mounts, so the video is copied out to be probed
  // afterwards, and the outcome comes back as one line of text.
  const platform::PrivateMountRun run = platform::RunInPrivateMounts([&]() -> std::string {
    if (!platform::MountTinyFileSystem(disk, 256 * 1024)) return std::string("no tmpfs: ") + std::strerror(errno);
    AviWriter w;
    if (w.Create(disk + "/full.avi", {160, 120, 2, 1}) != 0) return "not created";
    uint32_t frames = 0;
    // The bound ends the loop even if the disk never fills; normally the first refused frame does.
    while (frames < 1000) {
      const RecordedFrame f = TestFrame(160, 120, static_cast<int>(frames) * 7);
      if (!w.WriteFrame(frames, f.jpeg.data(), f.jpeg.size())) break;
      ++frames;
    }
    // What the last frame left free goes too.
    const int fd = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    static const char block[512] = {};
    // A frame cut short is taken off the file again, which frees space the index could fit into.
    // Filling the disk makes the index write in Close fail as the test needs.
    while (fd >= 0 && write(fd, block, sizeof block) > 0) {
    }
    if (fd >= 0) close(fd);
    std::string out = std::string("closed whole ") + (w.Close() ? "1" : "0");
    std::error_code error;
    std::filesystem::copy_file(disk + "/full.avi", copy, error);
    return out + " frames " + std::to_string(frames) + (error ? " not copied" : "");
  });
  if (!run.skipped.empty()) GTEST_SKIP() << "no private mount namespace here (" << run.skipped << "): not tested";
  // Close must have reported a failure (the 0), because the index is lost even though the file
  // stays playable.
  ASSERT_EQ(0u, run.report.rfind("closed whole 0 frames ", 0)) << run.report;
  const std::string frames = run.report.substr(std::string("closed whole 0 frames ").size());
  // No sample was skipped, so frames and samples are the same number. A failed copy also shows
  // here, as its note ends up in the frames text.
  EXPECT_EQ("ok frames=" + frames + " samples=" + frames + " index=no", ReadAviBack(copy));
  auto v = ProbeVideo(copy);
  EXPECT_EQ(v["exit"], "0") << v["error"];
  EXPECT_EQ(v["error"], "");
  EXPECT_EQ(v["nb_read_frames"], frames);
  EXPECT_EQ(v["nb_frames"], frames);
}

}  // namespace
