/*
 * Runs a recorder on its own thread with the platform clock, drops the flag, joins, and only then
 * probes the closed AVI file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/folders.h"
#include "vistell/core/video_recorder.h"
#include "vistell/core/testing/video_recorder_test_util.h"

TEST(VideoRecorderThread, RunsUntilTheFlagDropsAndLeavesAPlayableFile) {
  const std::string folder = platform::MakePrivateTempFolder("recthread");
  ASSERT_FALSE(folder.empty());
  std::atomic<int> captures{0};
  VideoRecorder rec([&](RecordedFrame* out) {
    *out = TestFrame(64, 48, captures++ * 20);
    return true;
  });
  struct tm now{};
  platform::LocalTime(now);
  ASSERT_TRUE(rec.Start(folder, now, platform::TickCount()));
  std::atomic<bool> run{true};
  std::thread thread([&] { rec.Run(run); });
  // 1200 ms spans slots 0, 1 and 2, yet one frame is enough below, as a busy machine may start the
  // thread late.
  platform::SleepMs(1200);
  run = false;
  thread.join();
  EXPECT_FALSE(rec.IsRecording());
  auto v = ProbeVideo(rec.path());
  EXPECT_EQ(v["exit"], "0") << v["error"];
  EXPECT_GE(std::stoi(v["nb_read_frames"]), 1);
  EXPECT_EQ(v["r_frame_rate"], "2/1");
  platform::RemoveTree(folder);
}
