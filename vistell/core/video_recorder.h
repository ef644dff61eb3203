// Recording of the mirrored screen into a new AVI file: two frames a second,
// each frame written as the sample of the 500 ms slot it was captured in, so
// slow passes leave gaps and the video keeps real time.
//
// The session's Recording thread drives it: Start on the user-interface
// thread (a recording that cannot start never shows as running), Run on the
// thread until its run flag drops, Stop after the thread is joined.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "vistell/core/avi_writer.h"

struct RecordedFrame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> jpeg;
};

// Captures the screen as a JPEG (under the view lock); false when none.
using RecordingFrameSource = std::function<bool(RecordedFrame*)>;

// "<folder>/<YYYYmmddHHMMSS>.avi" of the local start time.
std::string RecordingTimeName(const std::string& folder, const struct tm& start);
// "<folder>/RecordVideo<counter as ten digits>.avi".
std::string RecordingCounterName(const std::string& folder, uint32_t counter);

// Why a recording could not go on with its file.
enum class RecordingFailure {
  kNone,
  kCannotCreate,  // no file could be made in the folder (missing, not writable, full)
  kCannotWrite,   // the file stopped taking frames (a full disk, a write error)
  kFileGone,      // the file left its path: removed, or another file put in its place
};

class VideoRecorder {
 public:
  static constexpr uint32_t kFrameSlotMs = 500;
  static constexpr uint32_t kFramesPerSecond = 2;
  // How many counter names are tried when the time name is taken.
  static constexpr uint32_t kMaxCounterNames = 100000;

  explicit VideoRecorder(RecordingFrameSource source) : source_(std::move(source)) {}
  ~VideoRecorder() { Stop(); }

  // Captures one frame for the video size and creates the file: the time
  // name, or the first free counter name when that is taken (chosen and
  // created in one step, so two recordings never share a file). nowMs starts
  // the frame clock. False, with nothing running, when any step fails;
  // failure() then tells whether the file was at fault.
  bool Start(const std::string& folder, const struct tm& start, uint32_t nowMs);
  // One pass: captures and writes a frame when its slot is later than the
  // last one written (the first pass writes slot 0). False when the capture
  // or the write failed; the recording has then ended.
  bool Pass(uint32_t nowMs);
  // Passes every 500 ms while run stays true and passes succeed, then
  // closes the file. Uses the platform tick clock. False when the recording
  // ended by itself (a capture or write failure) rather than by the flag.
  bool Run(const std::atomic<bool>& run);
  // Ends the recording: the file gets its counts and index. A file that
  // holds no frame is removed: a video of nothing is no recording.
  void Stop();

  bool IsRecording() const { return recording_.load(); }
  // Whether the last Start could not make the file, or the last recording
  // ended because its file could not be written; kNone otherwise.
  RecordingFailure failure() const { return failure_.load(); }
  bool fileError() const { return failure() != RecordingFailure::kNone; }
  // The file of the current or last recording.
  const std::string& path() const { return path_; }

 private:
  RecordingFrameSource source_;
  AviWriter writer_;
  std::string path_;
  std::atomic<bool> recording_{false};
  std::atomic<RecordingFailure> failure_{RecordingFailure::kNone};
  bool firstPass_ = true;
  uint32_t startMs_ = 0;
  uint32_t lastSlot_ = 0;
};
