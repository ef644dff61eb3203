#include "vistell/core/video_recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/folders.h"
#include "platform/testing/private_mount.h"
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
  // A missing folder: nothing runs or is written, and the file was at fault.
  VideoRecorder noFolder(Source());
  EXPECT_FALSE(noFolder.Start(folder_ + "/missing", SomeTime(), 0));
  EXPECT_FALSE(noFolder.IsRecording());
  EXPECT_EQ(noFolder.failure(), RecordingFailure::kCannotCreate);
  EXPECT_FALSE(noFolder.Pass(0));

  // No first frame: no file, and no fault of a file.
  VideoRecorder noFrame(Source(0));
  EXPECT_FALSE(noFrame.Start(folder_, SomeTime(), 0));
  EXPECT_EQ(noFrame.failure(), RecordingFailure::kNone);
  EXPECT_EQ(access(RecordingTimeName(folder_, SomeTime()).c_str(), F_OK), -1);

  // Stopped before its first frame: a video of nothing leaves no file.
  VideoRecorder stopped(Source());
  ASSERT_TRUE(stopped.Start(folder_, SomeTime(), 0));
  EXPECT_EQ(access(stopped.path().c_str(), F_OK), 0);
  stopped.Stop();
  EXPECT_EQ(access(stopped.path().c_str(), F_OK), -1);

  // A capture failing mid-way ends the recording; what was written plays.
  VideoRecorder broken(Source(captures_ + 4));  // the format frame and three passes
  ASSERT_TRUE(broken.Start(folder_, SomeTime(), 0));
  EXPECT_TRUE(broken.Pass(0));
  EXPECT_TRUE(broken.Pass(500));
  EXPECT_TRUE(broken.Pass(1000));
  EXPECT_FALSE(broken.Pass(1500));
  EXPECT_FALSE(broken.IsRecording());
  EXPECT_EQ(broken.failure(), RecordingFailure::kNone);
  auto v = ProbeVideo(broken.path());
  EXPECT_EQ(v["exit"], "0") << v["error"];
  EXPECT_EQ(v["nb_read_frames"], "3");
}

// Removed, replaced, or moved away with another file where it was (still
// linked, so only its identity tells): frames would go into a file nobody
// looks for. The file now at the path, another's, is left alone.
TEST_F(VideoRecorderTest, AFileThatLeavesItsPathEndsTheRecording) {
  const auto put = [](const std::string& path, const char* text) {
    const std::string temp = path + ".other";
    FILE* f = std::fopen(temp.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
    ASSERT_EQ(std::rename(temp.c_str(), path.c_str()), 0);
  };
  const auto read = [](const std::string& path) {
    std::string text(64, '\0');
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::string("missing");
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
  };
  const struct {
    const char* name;
    int framesBefore;  // passes that write before the file leaves
    bool removeFolder;
    bool moveAway;
  } cases[] = {
      {"its folder removed", 2, true, false},
      {"another file in its place", 2, false, false},
      {"another file in its place before the first frame", 0, false, false},
      {"moved away, another file in its place", 2, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = folder_ + "/videos";
    ASSERT_TRUE(platform::MakeFolders(folder));
    VideoRecorder rec(Source());
    ASSERT_TRUE(rec.Start(folder, SomeTime(), 0));
    uint32_t at = 0;
    for (int i = 0; i < c.framesBefore; ++i, at += 500) ASSERT_TRUE(rec.Pass(at));
    if (c.removeFolder) {
      ASSERT_TRUE(platform::RemoveTree(folder));
    } else {
      if (c.moveAway) {
        ASSERT_EQ(std::rename(rec.path().c_str(), (folder + "/moved.avi").c_str()), 0);
      }
      put(rec.path(), "theirs");
    }
    EXPECT_FALSE(rec.Pass(at));
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_EQ(rec.failure(), RecordingFailure::kFileGone);
    rec.Stop();
    EXPECT_EQ(read(rec.path()), c.removeFolder ? "missing" : "theirs");
    platform::RemoveTree(folder);
  }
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

// Some 100 KB of JPEG noise a frame, so a small disk fills in a few frames.
RecordedFrame NoisyFrame(uint32_t seed) {
  std::vector<uint32_t> px(320 * 240);
  for (uint32_t& p : px) {
    seed = seed * 1664525u + 1013904223u;
    p = 0xFF000000u | (seed >> 8);
  }
  RecordedFrame f;
  f.width = 320;
  f.height = 240;
  JpegEncoder encoder;
  encoder.Encode({px.data(), 320, 240, 320 * 4, JpegPixels::kXrgb32}, &f.jpeg);
  return f;
}

// Fills the file system of the folder up with a file of its own; `leave`
// bytes of it are given back (tmpfs gives room by the page).
void FillUp(const std::string& folder, off_t leave) {
  const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  static const char block[4096] = {};
  off_t size = 0;
  for (ssize_t n; (n = write(fd, block, sizeof block)) > 0;) size += n;
  if (leave > 0 && ftruncate(fd, size > leave ? size - leave : 0) != 0) size = -1;
  close(fd);
}

// What reached the disk is a video whose headers, index and index flag match
// what it holds; with no room for a frame at the start nothing is left.
TEST_F(VideoRecorderTest, AFullDiskEndsTheRecordingAndLeavesAWholeVideoOrNone) {
  const struct {
    const char* what;
    off_t leave;  // -1: an empty disk
    const char* report;
  } cases[] = {
      {"the disk fills while recording", -1, "started 1 ended 1 failure write recording 0 file kept\n"},
      {"the disk is full at the start", 4096, "started 1 ended 1 failure write recording 0 file gone\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string disk = folder_ + "/disk";
    const std::string copy = folder_ + "/copy.avi";
    platform::MakeFolders(disk);
    std::remove(copy.c_str());
    const platform::PrivateMountRun run = platform::RunInPrivateMounts([&]() -> std::string {
      if (!platform::MountTinyFileSystem(disk, 400 * 1024)) return std::string("no tmpfs: ") + std::strerror(errno);
      if (c.leave >= 0) FillUp(disk, c.leave);
      uint32_t seed = 1;
      VideoRecorder rec([&seed](RecordedFrame* out) {
        *out = NoisyFrame(seed++);
        return true;
      });
      std::string out = std::string("started ") + (rec.Start(disk, SomeTime(), 0) ? "1" : "0");
      uint32_t now = 0;
      while (rec.Pass(now) && now < 100000) now += 500;
      out += std::string(" ended ") + (now < 100000 ? "1" : "0");
      out += std::string(" failure ") + (rec.failure() == RecordingFailure::kCannotWrite ? "write" : "other");
      out += std::string(" recording ") + (rec.IsRecording() ? "1" : "0");
      std::error_code error;
      const bool kept = std::filesystem::copy_file(rec.path(), copy, error);
      out += std::string(" file ") + (kept ? "kept" : "gone") + "\n";
      return out;
    });
    if (!run.skipped.empty()) GTEST_SKIP() << "no private mount namespace here (" << run.skipped << "): not tested";
    ASSERT_EQ(c.report, run.report);
    if (c.leave >= 0) continue;
    const std::string read = ReadAviBack(copy);
    EXPECT_EQ(0u, read.rfind("ok frames=", 0)) << read;
    EXPECT_NE(std::string::npos, read.find("index=yes")) << read;
    auto v = ProbeVideo(copy);
    EXPECT_EQ(v["exit"], "0") << v["error"];
    EXPECT_EQ(v["error"], "");
    EXPECT_GE(std::atoi(v["nb_read_frames"].c_str()), 1);
    EXPECT_EQ(v["nb_frames"], v["nb_read_frames"]);
  }
}

}  // namespace
