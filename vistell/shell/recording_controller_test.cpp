// The Recording thread and the record commands, with a painted fake screen
// and the file checked by ffprobe.
#include "vistell/shell/recording_controller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/testing/private_mount.h"
#include "vistell/core/message_box.h"
#include "vistell/shell/alarm_watch.h"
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

uint32_t U32At(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// The frame chunks of an AVI file's movi list, read as RIFF lays them out:
// all of them, and the empty ones among them. A slot the recorder had no
// picture for (a slow machine skips some) is an empty chunk that repeats
// the frame before it: the headers count it, a decoder reads no frame in it.
struct MoviFrames {
  int chunks = 0;
  int empty = 0;
};
MoviFrames CountMoviFrames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  MoviFrames frames;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint64_t size = U32At(b, at + 4);
    if (b.compare(at, 4, "LIST") == 0 && b.compare(at + 8, 4, "movi") == 0) {
      for (size_t c = at + 12; c + 8 <= at + 8 + size && c + 8 <= b.size();) {
        const uint64_t chunk = U32At(b, c + 4);
        if (b.compare(c + 2, 2, "dc") == 0) {
          ++frames.chunks;
          frames.empty += chunk == 0;
        }
        c += 8 + chunk + (chunk & 1);
      }
    }
    at += 8 + size + (size & 1);
  }
  return frames;
}

TEST(RecordingController, RecordsAFewSecondsThatFfprobeReads) {
  ScopedTempFolder folder;
  FakeScreen screen;
  RecordingController recording(
      MakeJpegFrameSource([&](std::vector<uint32_t>* p, int32_t* w, int32_t* h) { return screen.Grab(p, w, h); }));
  EXPECT_TRUE(recording.RecordStartEnabled());
  EXPECT_FALSE(recording.RecordStopEnabled());
  recording.OnRecordStop();  // nothing runs: nothing happens
  EXPECT_FALSE(recording.recordingRequested());

  const uint32_t startedMs = platform::TickCount();
  recording.OnRecordStart(folder.path);
  EXPECT_TRUE(recording.recordingRequested());
  EXPECT_TRUE(recording.IsRecording());
  EXPECT_FALSE(recording.RecordStartEnabled());
  EXPECT_TRUE(recording.RecordStopEnabled());
  // A few seconds' worth of pictures, however slowly this machine takes them
  // (the first grab only learns the screen's size).
  EXPECT_TRUE(WaitFor([&] { return screen.grabs >= 7; }, 60000));
  recording.OnRecordStop();
  const uint32_t elapsedMs = platform::TickCount() - startedMs;
  EXPECT_FALSE(recording.IsRecording());
  EXPECT_TRUE(recording.RecordStartEnabled());

  const std::string path = recording.path();
  EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(folder.path));
  auto probe = ProbeVideo(path);
  EXPECT_EQ(probe["exit"], "0") << probe["error"];
  EXPECT_EQ(probe["width"], "80");
  EXPECT_EQ(probe["height"], "48");
  // Every picture taken is a frame of the file; the time line holds one
  // frame a half second and never runs ahead of the clock.
  const MoviFrames frames = CountMoviFrames(path);
  EXPECT_EQ(std::atoi(probe["nb_read_frames"].c_str()), screen.grabs - 1);
  EXPECT_EQ(std::atoi(probe["nb_read_frames"].c_str()), frames.chunks - frames.empty);
  EXPECT_EQ(std::atoi(probe["nb_frames"].c_str()), frames.chunks);
  EXPECT_LE(frames.chunks, static_cast<int>(elapsedMs / 500 + 1)) << elapsedMs << " ms";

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
  // A missing folder: the user is told that nothing records, and where.
  screen.broken = false;
  int told = 0;
  recording.SetFailureHandler([&] { ++told; });
  EXPECT_FALSE(recording.StartRecordingThread(folder.path + "/missing"));
  EXPECT_EQ(1, told);
  std::string where;
  EXPECT_EQ(RecordingFailure::kCannotCreate, recording.LastFailure(&where));
  EXPECT_EQ(folder.path + "/missing", where);
  const std::u16string text = RecordingFailureText(RecordingFailure::kCannotCreate, where);
  EXPECT_NE(std::u16string::npos, text.find(Utf8ToWide(where))) << "the folder is named";
  EXPECT_EQ(std::u16string::npos, text.find(u"%s"));
  EXPECT_NE(text, LoadStringById(StringId::kRecordingStoppedUnwritable)) << "not the full disk's text";
  EXPECT_EQ(LoadStringById(StringId::kRecordingStoppedUnwritable),
            RecordingFailureText(RecordingFailure::kCannotWrite, where));
  // A file removed or replaced says so, not that the disk may be full.
  EXPECT_EQ(LoadStringById(StringId::kRecordingFileGone), RecordingFailureText(RecordingFailure::kFileGone, where));
  EXPECT_FALSE(LoadStringById(StringId::kRecordingFileGone).empty());
  EXPECT_NE(LoadStringById(StringId::kRecordingStoppedUnwritable), LoadStringById(StringId::kRecordingFileGone));
  // A thread that cannot be made tells the user.
  recording.FailNextThreadForTest();
  EXPECT_FALSE(recording.StartRecordingThread(folder.path));
  EXPECT_FALSE(recording.IsRecording());
  ASSERT_EQ(ui.recorder.Boxes().size(), 1u);
  EXPECT_EQ(ui.recorder.Boxes()[0].text, u"Create Recording thread fail ...");
  // A capture failure during the recording ends it; the stop still works.
  ASSERT_TRUE(recording.StartRecordingThread(folder.path));
  screen.broken = true;
  EXPECT_TRUE(WaitFor([&] { return !recording.IsRecording(); }, 60000));
  recording.StopRecordingThread();
}

// Noise: some 100 KB of JPEG a frame, so a small disk fills in a few.
struct NoisyScreen {
  bool Grab(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
    *width = 320;
    *height = 240;
    pixels->resize(320 * 240);
    for (uint32_t& p : *pixels) {
      seed = seed * 1664525u + 1013904223u;
      p = 0xFF000000u | (seed >> 8);
    }
    return true;
  }
  uint32_t seed = 1;
};

// What a player that trusts the file meets: "ok", or the first lie. RIFF's
// size is the file's; the movi list holds whole chunks only; the main
// header claims an index only when an idx1 chunk follows.
std::string RiffWalk(const std::string& b) {
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0) return "no RIFF";
  if (U32At(b, 4) + 8ull != b.size()) return "RIFF size " + std::to_string(U32At(b, 4)) + " in a file of " + std::to_string(b.size());
  bool index = false;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string id = b.substr(at, 4);
    const uint64_t size = U32At(b, at + 4);
    if (at + 8 + size > b.size()) return id + " chunk runs past the end";
    if (id == "LIST" && b.compare(at + 8, 4, "movi") == 0) {
      for (size_t c = at + 12; c < at + 8 + size;) {
        const uint64_t chunk = U32At(b, c + 4);
        if (c + 8 + chunk > at + 8 + size) return "a frame cut short in movi";
        c += 8 + chunk + (chunk & 1);
      }
    }
    index = index || id == "idx1";
    at += 8 + size + (size & 1);
  }
  if (at != b.size()) return "bytes after the last chunk";
  if (((U32At(b, 44) & 0x10) != 0) != index) return "the header's index flag and the file disagree";
  return "ok";
}

// The recording's folder is removed while the thread records: the user is
// told once that the file is gone, and the record commands show it stopped.
TEST(RecordingController, AFolderRemovedWhileItRecordsEndsTheRecordingAndSaysSo) {
  ScopedTempFolder temp;
  const std::string videos = temp.path + "/videos";
  ASSERT_TRUE(platform::MakeFolders(videos));
  FakeScreen screen;
  RecordingController recording(
      MakeJpegFrameSource([&](std::vector<uint32_t>* p, int32_t* w, int32_t* h) { return screen.Grab(p, w, h); }));
  std::atomic<int> told{0};
  recording.SetFailureHandler([&] { ++told; });
  recording.OnRecordStart(videos);
  ASSERT_TRUE(recording.IsRecording());
  // A frame or two in the file, then the folder goes.
  for (int i = 0; i < 3000 && screen.grabs.load() < 3; ++i) platform::SleepMs(10);
  ASSERT_TRUE(platform::RemoveTree(videos));
  for (int i = 0; i < 3000 && told.load() == 0; ++i) platform::SleepMs(10);
  EXPECT_EQ(told.load(), 1);
  EXPECT_EQ(recording.LastFailure(nullptr), RecordingFailure::kFileGone);
  EXPECT_FALSE(recording.IsRecording());
  EXPECT_FALSE(recording.recordingRequested());
  EXPECT_TRUE(recording.RecordStartEnabled());
}

// The user is told once, a new start is possible, and the video written up to
// the failure plays with finished headers.
TEST(RecordingController, AFullDiskEndsTheRecordingSaysSoAndKeepsTheVideo) {
  ScopedTempFolder temp;
  const std::string disk = temp.path + "/disk";
  const std::string copy = temp.path + "/copy.avi";
  platform::MakeFolders(disk);
  const platform::PrivateMountRun run = platform::RunInPrivateMounts([&]() -> std::string {
    if (!platform::MountTinyFileSystem(disk, 400 * 1024)) return std::string("no tmpfs: ") + std::strerror(errno);
    NoisyScreen screen;
    RecordingController recording(
        MakeJpegFrameSource([&](std::vector<uint32_t>* p, int32_t* w, int32_t* h) { return screen.Grab(p, w, h); }));
    std::atomic<int> told{0};
    recording.SetFailureHandler([&] { ++told; });
    recording.OnRecordStart(disk);
    std::string out = std::string("started ") + (recording.IsRecording() ? "1" : "0") + "\n";
    for (int i = 0; i < 200 && recording.IsRecording(); ++i) platform::SleepMs(50);
    // The thread tells the news just after the recorder stopped.
    for (int i = 0; i < 100 && told.load() == 0; ++i) platform::SleepMs(10);
    out += "told " + std::to_string(told.load()) + "\n";
    out += std::string("file at fault ") +
           (recording.LastFailure(nullptr) == RecordingFailure::kCannotWrite ? "write" : "other") + "\n";
    out += std::string("recording ") + (recording.IsRecording() ? "1" : "0") + "\n";
    out += std::string("requested ") + (recording.recordingRequested() ? "1" : "0") + "\n";
    out += std::string("stop enabled ") + (recording.RecordStopEnabled() ? "1" : "0") + "\n";
    std::error_code error;
    std::filesystem::copy_file(recording.path(), copy, error);
    out += std::string("copied ") + (error ? error.message() : "ok") + "\n";
    return out;
  });
  if (!run.skipped.empty()) GTEST_SKIP() << "no private mount namespace here (" << run.skipped << "): not tested";
  ASSERT_EQ("started 1\ntold 1\nfile at fault write\nrecording 0\nrequested 0\nstop enabled 0\ncopied ok\n",
            run.report);
  std::ifstream in(copy, std::ios::binary);
  EXPECT_EQ("ok", RiffWalk({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}));
  // Every frame that reached the disk is read back whole, with no error.
  auto probe = ProbeVideo(copy);
  EXPECT_EQ(probe["exit"], "0") << probe["error"];
  EXPECT_EQ(probe["error"], "");
  EXPECT_EQ(probe["width"], "320");
  EXPECT_GE(std::atoi(probe["nb_read_frames"].c_str()), 1);
  // The headers count the frames the file holds: the pictures, and the
  // empty repeats of slots a busy machine skipped, which no decoder reads.
  const MoviFrames frames = CountMoviFrames(copy);
  EXPECT_EQ(std::atoi(probe["nb_frames"].c_str()), frames.chunks);
  EXPECT_EQ(std::atoi(probe["nb_read_frames"].c_str()), frames.chunks - frames.empty);
}

// Alarms that keep coming while recordings cannot be written: one box, not
// one for each alarm; the user's own start still says why it failed.
TEST(RecordingController, AlarmRecordingsThatCannotBeWrittenSayItOnce) {
  ScopedTempFolder temp;
  const std::string missing = temp.path + "/gone";
  FakeScreen screen;
  RecordingController recording(
      MakeJpegFrameSource([&](std::vector<uint32_t>* p, int32_t* w, int32_t* h) { return screen.Grab(p, w, h); }));
  int told = 0;
  recording.SetFailureHandler([&] { ++told; });
  AlarmWatch::Actions actions;
  actions.flash = [](bool) {};
  actions.startRecording = [&] { recording.OnAlarmRecordStart(missing); };
  actions.recordingRequested = [&] { return recording.recordingRequested(); };
  actions.stopRecording = [&] { recording.OnRecordStop(); };
  AlarmWatch watch(actions);
  uint32_t now = 0;
  for (int alarm = 0; alarm < 4; ++alarm) {
    for (int step = 0; step < 3; ++step) watch.Step(true, true, now += AlarmWatch::kStepMs);
    watch.Step(false, true, now += AlarmWatch::kStepMs);
  }
  EXPECT_EQ(1, told);
  EXPECT_FALSE(recording.recordingRequested());
  recording.OnRecordStart(missing);
  EXPECT_EQ(2, told);
  // Once a recording worked, the next alarm recording that fails is news.
  recording.OnRecordStart(temp.path);
  ASSERT_TRUE(recording.IsRecording());
  recording.OnRecordStop();
  watch.Step(true, true, now += AlarmWatch::kStepMs);
  EXPECT_EQ(3, told);
}

}  // namespace
