// The one connection, taken in turns by the polls and the queued requests:
// a poll waits for the requests' turn under way and then goes first, unless
// a pass may keep the turn until the poll is due.
#pragma once

#include "platform/mutex.h"
#include "vistell/core/poll_cadence.h"

class TurnGate {
 public:
  // Every poll ends: each of its requests has a time-out. passQueued is
  // asked under the gate's lock.
  void TakeRequestsTurn(bool (*passQueued)()) EXCLUDES(mutex_);
  void LeaveRequestsTurn() EXCLUDES(mutex_);
  // Between two strips: lets a due poll go and takes the turn back after
  // it; false when none was due.
  bool YieldToDuePoll() EXCLUDES(mutex_);
  void BeginPoll() EXCLUDES(mutex_);
  void EndPoll() EXCLUDES(mutex_);

  bool PollIsDue() EXCLUDES(mutex_);
  bool NoPolls() EXCLUDES(mutex_);
  bool ReadsMayGo() EXCLUDES(mutex_);
  void ReadsWent(uint32_t tookMs) EXCLUDES(mutex_);
  // A session's end: the cadence starts over.
  void ForgetPolls() EXCLUDES(mutex_);

 private:
  // A poll waits; behind a pass only once the strips had their share.
  bool PollDue() REQUIRES(mutex_);

  platform::Mutex mutex_;
  platform::CondVar turnEnded_;
  int pollsUnderWay_ GUARDED_BY(mutex_) = 0;
  int pollsWaiting_ GUARDED_BY(mutex_) = 0;
  bool turnUnderWay_ GUARDED_BY(mutex_) = false;
  PollCadence cadence_ GUARDED_BY(mutex_);
};
