#include "vistell/core/avi_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/folders.h"
#include "vistell/core/testing/video_recorder_test_util.h"

namespace {

class AviWriterTest : public ::testing::Test {
 protected:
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
  EXPECT_EQ(std::stod(v["duration"]), 3.0);
}

TEST_F(AviWriterTest, SkippedSamplesKeepTheTimeline) {
  const std::string path = folder_ + "/gaps.avi";
  AviWriter w;
  ASSERT_EQ(w.Create(path, {64, 48, 2, 1}), 0);
  const RecordedFrame f = TestFrame(64, 48, 100);
  ASSERT_TRUE(w.WriteFrame(0, f.jpeg.data(), f.jpeg.size()));
  ASSERT_TRUE(w.WriteFrame(1, f.jpeg.data(), f.jpeg.size()));
  ASSERT_TRUE(w.WriteFrame(5, f.jpeg.data(), f.jpeg.size()));
  // Out of order or repeated samples are refused.
  EXPECT_FALSE(w.WriteFrame(5, f.jpeg.data(), f.jpeg.size()));
  EXPECT_FALSE(w.WriteFrame(3, f.jpeg.data(), f.jpeg.size()));
  EXPECT_EQ(w.sampleCount(), 6u);
  ASSERT_TRUE(w.Close());
  auto v = ProbeVideo(path);
  EXPECT_EQ(v["exit"], "0") << v["error"];
  EXPECT_EQ(v["nb_frames"], "6");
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
  EXPECT_EQ(st.st_size, 4);
  EXPECT_EQ(w.Create(folder_ + "/a.avi", {0, 48, 2, 1}), EINVAL);
  EXPECT_EQ(w.Create(folder_ + "/a.avi", {40000, 48, 2, 1}), EINVAL);
  EXPECT_EQ(w.Create(folder_ + "/a.avi", {64, 48, 0, 1}), EINVAL);
  EXPECT_EQ(w.Create(folder_ + "/missing/a.avi", {64, 48, 2, 1}), ENOENT);
  EXPECT_FALSE(w.IsOpen());
  // A file without frames is still a valid, empty video.
  ASSERT_EQ(w.Create(folder_ + "/empty.avi", {64, 48, 2, 1}), 0);
  EXPECT_FALSE(w.WriteFrame(0, nullptr, 0));
  ASSERT_TRUE(w.Close());
  auto v = ProbeVideo(folder_ + "/empty.avi");
  EXPECT_EQ(v["exit"], "0") << v["error"];
  EXPECT_EQ(v["width"], "64");
}

}  // namespace
