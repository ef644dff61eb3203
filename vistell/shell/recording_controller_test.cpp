// The Recording thread and the record commands, with a painted fake screen
// and the file checked by ffprobe.
#include "vistell/shell/recording_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "platform/clock.h"
#include "vistell/core/testing/video_recorder_test_util.h"
#include "vistell/shell/testing/shell_test_util.h"

namespace {

struct FakeScreen {
  bool Grab(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
    if (broken) return false;
    *width = 80;
    *height = 48;
    pixels->assign(80 * 48, 0xFF000000u | static_cast<uint32_t>((grabs * 40) & 0xFF) * 0x010101u);
    ++grabs;
    return true;
  }
  std::atomic<int> grabs{0};
  std::atomic<bool> broken{false};
};

TEST(RecordingController, RecordsAFewSecondsThatFfprobeReads) {
  ScopedTempFolder folder;
  FakeScreen screen;
  RecordingController recording(
      MakeJpegFrameSource([&](std::vector<uint32_t>* p, int32_t* w, int32_t* h) { return screen.Grab(p, w, h); }));
  EXPECT_TRUE(recording.RecordStartEnabled());
  EXPECT_FALSE(recording.RecordStopEnabled());
  recording.OnRecordStop();  // nothing runs: nothing happens
  EXPECT_FALSE(recording.recordingRequested());

  recording.OnRecordStart(folder.path);
  EXPECT_TRUE(recording.recordingRequested());
  EXPECT_TRUE(recording.IsRecording());
  EXPECT_FALSE(recording.RecordStartEnabled());
  EXPECT_TRUE(recording.RecordStopEnabled());
  platform::SleepMs(3000);
  recording.OnRecordStop();
  EXPECT_FALSE(recording.IsRecording());
  EXPECT_TRUE(recording.RecordStartEnabled());

  const std::string path = recording.path();
  EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(folder.path));
  auto probe = ProbeVideo(path);
  EXPECT_EQ(probe["exit"], "0") << probe["error"];
  EXPECT_EQ(probe["width"], "80");
  EXPECT_EQ(probe["height"], "48");
  const int frames = std::atoi(probe["nb_read_frames"].c_str());
  EXPECT_GE(frames, 4);
  EXPECT_LE(frames, 8);

  // A second recording makes a new file.
  recording.OnRecordStart(folder.path);
  EXPECT_TRUE(recording.IsRecording());
  recording.OnRecordStop();
  EXPECT_NE(recording.path(), path);
}

TEST(RecordingController, FailuresNeverShowAsRecording) {
  ScopedTempFolder folder;
  ScopedUiRecorder ui;
  FakeScreen screen;
  RecordingController recording(
      MakeJpegFrameSource([&](std::vector<uint32_t>* p, int32_t* w, int32_t* h) { return screen.Grab(p, w, h); }));
  // No screen: no file, no thread, and the command can be tried again.
  screen.broken = true;
  recording.OnRecordStart(folder.path);
  EXPECT_FALSE(recording.IsRecording());
  EXPECT_FALSE(recording.recordingRequested());
  EXPECT_TRUE(recording.RecordStartEnabled());
  // A missing folder.
  screen.broken = false;
  EXPECT_FALSE(recording.StartRecordingThread(folder.path + "/missing"));
  // A thread that cannot be made tells the user.
  recording.FailNextThreadForTest();
  EXPECT_FALSE(recording.StartRecordingThread(folder.path));
  EXPECT_FALSE(recording.IsRecording());
  ASSERT_EQ(ui.recorder.Boxes().size(), 1u);
  EXPECT_EQ(ui.recorder.Boxes()[0].text, u"Create Recording thread fail ...");
  // A capture failure during the recording ends it; the stop still works.
  ASSERT_TRUE(recording.StartRecordingThread(folder.path));
  screen.broken = true;
  EXPECT_TRUE(WaitFor([&] { return !recording.IsRecording(); }, 5000));
  recording.StopRecordingThread();
}

}  // namespace
