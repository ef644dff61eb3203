#include "vistell/shell/alarm_watch.h"

void AlarmWatch::Step(bool alarmOn, bool alarmRecord, uint32_t now) {
  if (!alarmOn) {
    if (flashing_) actions_.flash(false);
    flashing_ = false;
    if (alarmRecording_) EndAlarmRecording();
    return;
  }
  if (!flashing_) {
    actions_.flash(true);
    flashing_ = true;
  }
  if (alarmRecord && !alarmRecording_ && !actions_.recordingRequested()) {
    actions_.startRecording();
    alarmRecording_ = true;
    pieceStart_ = now;
  }
  if (alarmRecording_ && now - pieceStart_ > kPieceMs) {
    // The piece is done: the next step starts the next one while the alarm
    // stays on. A recording the user stopped meanwhile stays stopped: the
    // watch still counts it as its own and starts none until the alarms go.
    if (actions_.recordingRequested()) EndAlarmRecording();
    pieceStart_ = now;
  }
}

void AlarmWatch::EndAlarmRecording() {
  if (actions_.recordingRequested()) actions_.stopRecording();
  alarmRecording_ = false;
}

void AlarmWatch::Reset() {
  flashing_ = false;
  alarmRecording_ = false;
}
