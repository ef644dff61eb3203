// The view's Recording thread and the record commands of the recording
// toolbar around it (start 32798, stop 32799). The Processing thread's alarm
// recording uses the same start and stop. Neither may be called with the view
// lock held: the stop waits for the Recording thread, which may be waiting
// for that lock to copy a frame.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "vistell/core/video_recorder.h"

// Copies the panel frame as 0xFFRRGGBB words, rows top first, as the web
// picture has it; false when there is none.
using FrameGrabber = std::function<bool(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height)>;

// A frame source for the recorder that encodes the grabbed copy outside the
// view lock, so the Drawing thread waits for one copy, not for an encoding.
RecordingFrameSource MakeJpegFrameSource(FrameGrabber grab);

// Told that a recording could not write its file: it ended by itself (a
// full disk, a write error) or could not make the file at its start. Called
// on the thread that found it (the Recording thread, or the one that asked
// for the start), so it must only pass the news on, never wait.
using RecordingFailureHandler = std::function<void()>;

// A file that stopped taking frames, one removed or replaced while it
// recorded, one that could not be made (naming the folder in place of "%s";
// the text is never used as a format), or no folder at all.
std::u16string RecordingFailureText(RecordingFailure failure, const std::string& folder);

class RecordingController {
 public:
  explicit RecordingController(RecordingFrameSource source) : recorder_(std::move(source)) {}
  ~RecordingController() { StopRecordingThread(); }
  RecordingController(const RecordingController&) = delete;
  RecordingController& operator=(const RecordingController&) = delete;

  // Set before the first recording starts.
  void SetFailureHandler(RecordingFailureHandler handler) { failureHandler_ = std::move(handler); }

  // Starts a recording into a new file of the folder. The thread runs only
  // when the file could be started; a thread that cannot be made shows
  // "Create Recording thread fail ...". False when nothing records.
  // byAlarm: the alarm watch asks for it (see OnAlarmRecordStart).
  bool StartRecordingThread(const std::string& folder, bool byAlarm = false);
  // Clears the run flag, waits for the thread and closes the file. Nothing
  // happens when no recording runs.
  void StopRecordingThread();
  // A recording is being written (a capture or write failure ends it).
  bool IsRecording() const;

  // The record commands: the start asks for a recording unless one was asked
  // for already; the stop ends one that was asked for.
  void OnRecordStart(const std::string& folder);
  // The alarm watch's start: as OnRecordStart, but its failures are told
  // once, not for every alarm, until a recording has worked again.
  void OnAlarmRecordStart(const std::string& folder);
  void OnRecordStop();
  bool RecordStartEnabled() const { return !IsRecording(); }
  bool RecordStopEnabled() const { return IsRecording(); }
  bool recordingRequested() const { return requested_.load(); }

  // The file of the current or last recording.
  std::string path() const;
  // The last failure's kind (kNone before any) and its recording's folder.
  RecordingFailure LastFailure(std::string* folder) const;

  // For tests: makes the next thread creation fail.
  void FailNextThreadForTest() { failNextThread_ = true; }

 private:
  void JoinLocked() REQUIRES(lock_);
  bool StartLocked(const std::string& folder, bool byAlarm, bool* fileFailed);
  // The recording into the folder could not make or write its file.
  void TellFailure(bool byAlarm, const std::string& folder, RecordingFailure failure);

  mutable platform::Mutex lock_;  // start and stop come from the UI and Processing threads
  VideoRecorder recorder_;
  std::thread thread_;
  std::atomic<bool> run_{false};
  std::atomic<bool> requested_{false};
  // An alarm recording's failure was told and none has worked since.
  std::atomic<bool> alarmFailureTold_{false};
  RecordingFailureHandler failureHandler_;
  // The last failure told of, for the one who shows it.
  mutable platform::Mutex failureLock_;
  RecordingFailure lastFailure_ GUARDED_BY(failureLock_) = RecordingFailure::kNone;
  std::string failureFolder_ GUARDED_BY(failureLock_);
  bool failNextThread_ = false;
};
