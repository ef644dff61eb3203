#include "vistell/core/video_recorder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/clock.h"
#include "platform/folders.h"

std::string RecordingTimeName(const std::string& folder, const struct tm& start) {
  char name[64];
  strftime(name, sizeof name, "%Y%m%d%H%M%S.avi", &start);
  return platform::JoinPath(folder, name);
}

std::string RecordingCounterName(const std::string& folder, uint32_t counter) {
  char name[64];
  snprintf(name, sizeof name, "RecordVideo%010u.avi", counter);
  return platform::JoinPath(folder, name);
}

bool VideoRecorder::Start(const std::string& folder, const struct tm& start, uint32_t nowMs) {
  Stop();
  failure_ = RecordingFailure::kNone;
  RecordedFrame first;
  if (!source_ || !source_(&first)) return false;
  AviVideoFormat format;
  format.width = first.width;
  format.height = first.height;
  format.rate = kFramesPerSecond;
  format.scale = 1;
  std::string path = RecordingTimeName(folder, start);
  int err = writer_.Create(path, format);
  for (uint32_t counter = 0; err == EEXIST && counter < kMaxCounterNames; ++counter) {
    path = RecordingCounterName(folder, counter);
    err = writer_.Create(path, format);
  }
  if (err != 0) {
    failure_ = RecordingFailure::kCannotCreate;
    return false;
  }
  path_ = path;
  firstPass_ = true;
  startMs_ = nowMs;
  lastSlot_ = 0;
  recording_ = true;
  return true;
}

bool VideoRecorder::Pass(uint32_t nowMs) {
  if (!recording_) return false;
  const uint32_t slot = firstPass_ ? 0 : static_cast<uint32_t>(nowMs - startMs_) / kFrameSlotMs;
  if (!firstPass_ && slot <= lastSlot_) return true;
  RecordedFrame frame;
  const bool captured =
      source_(&frame) && frame.width == writer_.format().width && frame.height == writer_.format().height;
  if (!captured || !writer_.WriteFrame(slot, frame.jpeg.data(), frame.jpeg.size())) {
    // The writer refuses a file no longer at its path before it writes:
    // that, not the disk, is then the cause.
    if (captured) failure_ = writer_.InPlace() ? RecordingFailure::kCannotWrite : RecordingFailure::kFileGone;
    Stop();
    return false;
  }
  firstPass_ = false;
  lastSlot_ = slot;
  return true;
}

bool VideoRecorder::Run(const std::atomic<bool>& run) {
  bool passed = true;
  while (run && (passed = Pass(platform::TickCount()))) {
    // Sleep out the slot in short steps so a stop is not kept waiting.
    for (uint32_t slept = 0; slept < kFrameSlotMs && run; slept += 50) platform::SleepMs(50);
  }
  Stop();
  return passed;
}

void VideoRecorder::Stop() {
  // A file that left its path is not ours to remove: the name may be another's.
  const bool empty = writer_.IsOpen() && writer_.frameCount() == 0 && writer_.InPlace();
  writer_.Close();
  if (empty) unlink(path_.c_str());
  recording_ = false;
}
