/*
 * Answers and round-trip times are kept under one mutex, answers and silences keyed by the
 * question's bytes. Note records them and Find hands an answer back until ForgetCycle. WaitMs
 * draws on the silences and timings, which outlast the cycle until ForgetAll.
 */
#include "vistell/core/cycle_answers.h"

#include <algorithm>

bool CycleAnswers::Find(const std::vector<uint8_t>& question, WireAnswer* answer, uint32_t* sentAt) const {
  platform::MutexLock hold(mutex_);
  const auto kept = answers_.find(question);
  if (kept == answers_.end()) return false;
  *answer = kept->second.answer;
  *sentAt = kept->second.sentAt;
  return true;
}

uint32_t CycleAnswers::WaitMs(const std::vector<uint8_t>& question, uint32_t timeoutMs) const {
  platform::MutexLock hold(mutex_);
  const auto asked = optional_.find(question);
  if (asked == optional_.end() || asked->second.silences < kUnansweredToWaitLess) return timeoutMs;
  // As long as the panel took to answer this question last, or any lately.
  uint32_t longest = asked->second.roundTripMs;
  for (uint32_t roundTrip : roundTrips_) longest = std::max(longest, roundTrip);
  // The 64-bit product cannot wrap: with a longest of 40 ms, a 1000 ms timeout becomes 330, and
  // with no timing recorded, 250.
  return std::min<uint64_t>(timeoutMs, uint64_t{2} * longest + kWaitMarginMs);
}

void CycleAnswers::Note(const std::vector<uint8_t>& question, const WireAnswer& answer, uint32_t sentAt,
                        uint32_t roundTripMs, bool optional) {
  platform::MutexLock hold(mutex_);
  // A broken connection answers nothing; the next asking finds out anew.
  if (answer.result != -1) answers_[question] = {answer, sentAt};
  if (answer.answered) {
    roundTrips_[nextRoundTrip_] = roundTripMs;
    nextRoundTrip_ = (nextRoundTrip_ + 1) % kRoundTripsKept;
  }
  if (!optional) return;
  if (answer.answered) {
    optional_[question] = {0, roundTripMs};
  } else if (answer.result >= 0) {
    // A negative result leaves the count alone; a first silence starts from a zeroed entry.
    ++optional_[question].silences;
  }
}

void CycleAnswers::ForgetCycle() {
  platform::MutexLock hold(mutex_);
  answers_.clear();
}

void CycleAnswers::ForgetAll() {
  platform::MutexLock hold(mutex_);
  answers_.clear();
  optional_.clear();
  // nextRoundTrip_ can stay where it is, since WaitMs takes a maximum whatever the order.
  roundTrips_.fill(0);
}
