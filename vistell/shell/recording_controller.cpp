#include "vistell/shell/recording_controller.h"

#include <system_error>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/win_types.h"
#include "vistell/core/jpeg_encoder.h"
#include "vistell/core/message_box.h"
#include "vistell/shell/settings.h"

RecordingFrameSource MakeJpegFrameSource(FrameGrabber grab) {
  return [grab = std::move(grab)](RecordedFrame* frame) {
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    if (!grab || !grab(&pixels, &width, &height)) return false;
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
      return false;
    // One encoder per call: the source may be used by the first capture on
    // the UI thread and by the Recording thread.
    JpegEncoder encoder;
    frame->width = width;
    frame->height = height;
    return encoder.Encode({pixels.data(), width, height, static_cast<size_t>(width) * 4, JpegPixels::kXrgb32},
                          &frame->jpeg);
  };
}

std::u16string RecordingFailureText(RecordingFailure failure, const std::string& folder) {
  if (failure == RecordingFailure::kCannotCreate && folder.empty())
    return RecordFolderTooLongText(DefaultRecordFolder(platform::ProgramFolder()));
  if (failure == RecordingFailure::kFileGone) return LoadStringById(StringId::kRecordingFileGone);
  if (failure != RecordingFailure::kCannotCreate) return LoadStringById(StringId::kRecordingStoppedUnwritable);
  std::u16string text = LoadStringById(StringId::kRecordingNotStartedInFolder);
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, platform::ShownPath(folder));
  return text;
}

bool RecordingController::StartRecordingThread(const std::string& folder, bool byAlarm) {
  // No record folder: the default's path did not fit its field. An empty
  // folder would put the files in the current folder.
  if (folder.empty()) {
    TellFailure(byAlarm, folder, RecordingFailure::kCannotCreate);
    return false;
  }
  bool fileFailed = false;
  const bool started = StartLocked(folder, byAlarm, &fileFailed);
  // Told outside the lock: the handler may ask this controller anything.
  if (fileFailed) TellFailure(byAlarm, folder, recorder_.failure());
  return started;
}

bool RecordingController::StartLocked(const std::string& folder, bool byAlarm, bool* fileFailed) {
  platform::MutexLock hold(lock_);
  if (thread_.joinable()) {
    if (recorder_.IsRecording()) return true;
    JoinLocked();  // a recording that ended by itself
  }
  struct tm now {};
  platform::LocalTime(now);
  if (!recorder_.Start(folder, now, platform::TickCount())) {
    *fileFailed = recorder_.fileError();
    return false;
  }
  run_ = true;
  try {
    if (failNextThread_) {
      failNextThread_ = false;
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    thread_ = std::thread([this, byAlarm, folder] {
      if (recorder_.Run(run_)) return;
      // Ended by itself: the commands show it stopped and a new start works;
      // the user is told when the file was at fault.
      requested_ = false;
      if (recorder_.fileError()) TellFailure(byAlarm, folder, recorder_.failure());
    });
  } catch (const std::system_error&) {
    run_ = false;
    recorder_.Stop();
    MessageBoxFormat(MB_OK, "%s", "Create Recording thread fail ...");
    return false;
  }
  return true;
}

void RecordingController::StopRecordingThread() {
  platform::MutexLock hold(lock_);
  JoinLocked();
}

void RecordingController::JoinLocked() {
  run_ = false;
  if (thread_.joinable()) thread_.join();
  recorder_.Stop();
  // A recording that ran until asked to stop worked: a later failure is news.
  if (!recorder_.fileError()) alarmFailureTold_ = false;
}

void RecordingController::TellFailure(bool byAlarm, const std::string& folder, RecordingFailure failure) {
  if (byAlarm && alarmFailureTold_.exchange(true)) return;
  {
    platform::MutexLock hold(failureLock_);
    lastFailure_ = failure;
    failureFolder_ = folder;
  }
  if (failureHandler_) failureHandler_();
}

RecordingFailure RecordingController::LastFailure(std::string* folder) const {
  platform::MutexLock hold(failureLock_);
  if (folder) *folder = failureFolder_;
  return lastFailure_;
}

bool RecordingController::IsRecording() const {
  platform::MutexLock hold(lock_);
  return thread_.joinable() && recorder_.IsRecording();
}

void RecordingController::OnRecordStart(const std::string& folder) {
  if (requested_.exchange(true)) return;
  // A request that cannot be met does not stay set, or the start command
  // would stay dead until a stop that nothing shows.
  if (!StartRecordingThread(folder)) requested_ = false;
}

void RecordingController::OnAlarmRecordStart(const std::string& folder) {
  if (requested_.exchange(true)) return;
  if (!StartRecordingThread(folder, true)) requested_ = false;
}

void RecordingController::OnRecordStop() {
  if (!requested_.exchange(false)) return;
  StopRecordingThread();
}

std::string RecordingController::path() const {
  platform::MutexLock hold(lock_);
  return recorder_.path();
}
