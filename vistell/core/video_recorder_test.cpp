#include "vistell/core/video_recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/folders.h"
#include "vistell/core/testing/video_recorder_test_util.h"

namespace {

struct tm SomeTime() {
  struct tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 14;
  t.tm_hour = 7;
  t.tm_min = 5;
  t.tm_sec = 9;
  return t;
}

class VideoRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = platform::MakePrivateTempFolder("rectest"); ASSERT_FALSE(folder_.empty()); }
  void TearDown() override { platform::RemoveTree(folder_); }

  // Frames of the same size, each a little lighter; fails after failAfter.
  RecordingFrameSource Source(int failAfter = 1 << 30) {
    return [this, failAfter](RecordedFrame* out) {
      if (captures_ >= failAfter) return false;
      *out = TestFrame(96, 64, (captures_++ * 10) & 0xFF);
      return true;
    };
  }

  std::string folder_;
  int captures_ = 0;
};

TEST_F(VideoRecorderTest, TenSecondsAtTwoFramesASecond) {
  VideoRecorder rec(Source());
  ASSERT_TRUE(rec.Start(folder_, SomeTime(), 5000));
  EXPECT_TRUE(rec.IsRecording());
  EXPECT_EQ(rec.path(), folder_ + "/20261214070509.avi");
  // Passes as the thread makes them: one every 500 ms, a little late each time.
  for (uint32_t t = 5000; t < 15000; t += 500) ASSERT_TRUE(rec.Pass(t + (t == 5000 ? 0 : 7)));
  rec.Stop();
  EXPECT_FALSE(rec.IsRecording());
  auto v = ProbeVideo(rec.path());
  EXPECT_EQ(v["exit"], "0") << v["error"];
  EXPECT_EQ(v["r_frame_rate"], "2/1");
  EXPECT_EQ(v["width"], "96");
  EXPECT_EQ(v["height"], "64");
  EXPECT_EQ(v["nb_read_frames"], "20");
  EXPECT_EQ(std::stod(v["duration"]), 10.0);
}

TEST_F(VideoRecorderTest, SlotsFollowTheClockNotThePasses) {
  VideoRecorder rec(Source());
  ASSERT_TRUE(rec.Start(folder_, SomeTime(), 0xFFFFFF00u));  // across the tick wrap
  const int formatCaptures = captures_;
  ASSERT_TRUE(rec.Pass(0xFFFFFF00u));         // slot 0
  ASSERT_TRUE(rec.Pass(0xFFFFFF00u + 400));   // still slot 0: nothing
  ASSERT_TRUE(rec.Pass(0xFFFFFF00u + 600));   // slot 1
  ASSERT_TRUE(rec.Pass(0xFFFFFF00u + 2100));  // slot 4: slots 2 and 3 stay empty
  EXPECT_EQ(captures_ - formatCaptures, 3);
  rec.Stop();
  auto v = ProbeVideo(rec.path());
  EXPECT_EQ(v["nb_frames"], "5");
  EXPECT_EQ(v["nb_read_frames"], "3");
}

TEST_F(VideoRecorderTest, SameSecondGetsTheCounterNames) {
  VideoRecorder a(Source()), b(Source()), c(Source());
  ASSERT_TRUE(a.Start(folder_, SomeTime(), 0));
  ASSERT_TRUE(b.Start(folder_, SomeTime(), 0));
  ASSERT_TRUE(c.Start(folder_, SomeTime(), 0));
  EXPECT_EQ(b.path(), folder_ + "/RecordVideo0000000000.avi");
  EXPECT_EQ(c.path(), folder_ + "/RecordVideo0000000001.avi");
}

TEST_F(VideoRecorderTest, FailuresEndOrPreventTheRecording) {
  // A folder that does not exist: nothing runs, nothing is written.
  VideoRecorder noFolder(Source());
  EXPECT_FALSE(noFolder.Start(folder_ + "/missing", SomeTime(), 0));
  EXPECT_FALSE(noFolder.IsRecording());
  EXPECT_FALSE(noFolder.Pass(0));

  // No first frame: no file.
  VideoRecorder noFrame(Source(0));
  EXPECT_FALSE(noFrame.Start(folder_, SomeTime(), 0));
  EXPECT_EQ(access(RecordingTimeName(folder_, SomeTime()).c_str(), F_OK), -1);

  // A capture failing mid-way ends the recording; what was written plays.
  VideoRecorder broken(Source(captures_ + 4));  // the format frame and three passes
  ASSERT_TRUE(broken.Start(folder_, SomeTime(), 0));
  EXPECT_TRUE(broken.Pass(0));
  EXPECT_TRUE(broken.Pass(500));
  EXPECT_TRUE(broken.Pass(1000));
  EXPECT_FALSE(broken.Pass(1500));
  EXPECT_FALSE(broken.IsRecording());
  auto v = ProbeVideo(broken.path());
  EXPECT_EQ(v["exit"], "0") << v["error"];
  EXPECT_EQ(v["nb_read_frames"], "3");
}

TEST_F(VideoRecorderTest, AFrameOfAnotherSizeEndsTheRecording) {
  bool big = false;
  VideoRecorder rec([&](RecordedFrame* out) {
    *out = TestFrame(big ? 128 : 96, 64, 50);
    return true;
  });
  ASSERT_TRUE(rec.Start(folder_, SomeTime(), 0));
  EXPECT_TRUE(rec.Pass(0));
  big = true;
  EXPECT_FALSE(rec.Pass(500));
  EXPECT_EQ(ProbeVideo(rec.path())["nb_read_frames"], "1");
}

}  // namespace
