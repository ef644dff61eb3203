// The Processing thread's alarm step, every 500 ms: while an alarm is on the
// frame's caption and task-bar entry flash, and with bAlarmRecord the screen
// is recorded in pieces of at most 180 seconds. The actions are given from
// outside so that the rule runs the same against a recorder in the tests.
#pragma once
#include <cstdint>
#include <functional>

class AlarmWatch {
 public:
  static constexpr uint32_t kStepMs = 500;
  static constexpr uint32_t kPieceMs = 180000;

  struct Actions {
    // Flashes the frame until stopped (true), or stops it (false).
    std::function<void(bool on)> flash;
    // Starts a recording as the record command does; a failure of the
    // alarm recordings is told once, not for every alarm.
    std::function<void()> startRecording;
    // A recording is asked for (by the command or by this watch).
    std::function<bool()> recordingRequested;
    // Clears the request and stops the Recording thread.
    std::function<void()> stopRecording;
  };

  explicit AlarmWatch(Actions actions) : actions_(std::move(actions)) {}

  // One step at tick `now`: whether an alarm is on and bAlarmRecord.
  void Step(bool alarmOn, bool alarmRecord, uint32_t now);
  // Forgets the flashing and the alarm recording (the session closed).
  void Reset();

  bool flashing() const { return flashing_; }
  bool alarmRecording() const { return alarmRecording_; }

 private:
  void EndAlarmRecording();

  Actions actions_;
  bool flashing_ = false;
  bool alarmRecording_ = false;
  uint32_t pieceStart_ = 0;
};
