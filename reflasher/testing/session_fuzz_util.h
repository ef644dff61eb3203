// For the fuzz targets that run whole update sessions: timings under which
// nothing waits in real time. The session's clock is the fuzz target's, which
// moves at every look, so the limits run out after a bounded number of looks.
#pragma once

#include "reflasher/update_session.h"

inline void SetTimingsWithoutWaits(SessionTimings& t) {
  // A timer of period 0 is due at every turn of the loop.
  t.tickMs = 0;
  t.countdownTicks = 3;
  t.handshakePauseMs = 0;
  t.probePauseMs = 0;
  t.drainPauseMs = 0;
  t.comRequestPauseMs = 0;
  t.comRatePauseMs = 0;
  t.passwordErrorPauseMs = 0;
  t.statusPeriodMs = 0;
  t.replyLimitMs = 5;
  t.infoReplyLimitMs = 5;
  t.usbReplyLimitMs = 5;
}
