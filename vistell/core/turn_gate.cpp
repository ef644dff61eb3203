/*
 * Blocks polls and request turns against each other with two counters and a flag, all under one
 * mutex. Both sides sleep on the same condition variable, so wake-ups go to all and each waiter
 * tests its own condition again.
 */
#include "vistell/core/turn_gate.h"

#include "platform/clock.h"

bool TurnGate::PollDue() {
  if (pollsWaiting_ == 0) return false;
  return cadence_.DueBehindPass(platform::TickCount());
}

void TurnGate::TakeRequestsTurn(bool (*passQueued)()) {
  platform::UniqueLock hold(mutex_);
  turnEnded_.wait(hold, [this, passQueued]() REQUIRES(mutex_) {
    return pollsUnderWay_ == 0 && (pollsWaiting_ == 0 || (!PollDue() && passQueued()));
  });
  turnUnderWay_ = true;
}

void TurnGate::LeaveRequestsTurn() {
  platform::MutexLock hold(mutex_);
  turnUnderWay_ = false;
  turnEnded_.notify_all();
}

bool TurnGate::YieldToDuePoll() {
  platform::UniqueLock hold(mutex_);
  if (!PollDue()) return false;
  turnUnderWay_ = false;
  turnEnded_.notify_all();
  // Waiting polls must be gone too: otherwise this thread could retake the turn before the poll it
  // yielded to had woken.
  turnEnded_.wait(hold, [this]() REQUIRES(mutex_) {
    return pollsUnderWay_ == 0 && pollsWaiting_ == 0 && !turnUnderWay_;
  });
  turnUnderWay_ = true;
  return true;
}

void TurnGate::BeginPoll() {
  platform::UniqueLock hold(mutex_);
  // Counted before the wait, so that the turn's holder can see this poll and yield. The move to
  // pollsUnderWay_ happens under one lock, leaving no gap for a turn to start.
  ++pollsWaiting_;
  turnEnded_.wait(hold, [this]() REQUIRES(mutex_) { return !turnUnderWay_; });
  --pollsWaiting_;
  ++pollsUnderWay_;
  cadence_.PollBegan(platform::TickCount());
}

void TurnGate::EndPoll() {
  platform::MutexLock hold(mutex_);
  cadence_.PollEnded(platform::TickCount());
  if (--pollsUnderWay_ == 0) turnEnded_.notify_all();
}

bool TurnGate::PollIsDue() {
  platform::MutexLock hold(mutex_);
  return PollDue();
}

bool TurnGate::NoPolls() {
  platform::MutexLock hold(mutex_);
  return cadence_.NoPolls();
}

bool TurnGate::ReadsMayGo() {
  platform::MutexLock hold(mutex_);
  return cadence_.ReadsMayGo();
}

void TurnGate::ReadsWent(uint32_t tookMs) {
  platform::MutexLock hold(mutex_);
  cadence_.ReadsWent(tookMs);
}

void TurnGate::ForgetPolls() {
  platform::MutexLock hold(mutex_);
  cadence_.Forget();
}
