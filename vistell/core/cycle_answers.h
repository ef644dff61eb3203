// What one poll cycle remembers of the panel's answers, so an identical
// question goes once a cycle, and how long an optional question the panel
// keeps silent on still waits. Any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/mutex.h"

// What the panel answered one question, as a driver reads it off the wire:
// the transaction's result, whether the panel's own answer came, the
// reply's status and two arguments, and its payload.
struct WireAnswer {
  int result = 0;
  bool answered = false;
  uint32_t status = 0, arg1 = 0, arg2 = 0;
  std::vector<uint8_t> payload;
};

class CycleAnswers {
 public:
  // Silences in a row after which an optional question waits less.
  static constexpr int kUnansweredToWaitLess = 3;

  // The answer the question got earlier in the cycle, and when it was sent.
  bool Find(const std::vector<uint8_t>& question, WireAnswer* answer, uint32_t* sentAt) const EXCLUDES(mutex_);
  // Of timeoutMs: an optional question silent kUnansweredToWaitLess times
  // waits about as long as the panel takes to answer.
  uint32_t WaitMs(const std::vector<uint8_t>& question, uint32_t timeoutMs) const EXCLUDES(mutex_);
  // What came, for a question sent at sentAt that took roundTripMs.
  void Note(const std::vector<uint8_t>& question, const WireAnswer& answer, uint32_t sentAt, uint32_t roundTripMs,
            bool optional) EXCLUDES(mutex_);
  // A new cycle: every question goes to the panel again.
  void ForgetCycle() EXCLUDES(mutex_);
  // A session's end: the silences and round trips too.
  void ForgetAll() EXCLUDES(mutex_);

 private:
  struct KeptAnswer {
    WireAnswer answer;
    uint32_t sentAt = 0;
  };
  // An optional question's silences in a row, and how long the panel took
  // to answer it last (0: never answered).
  struct OptionalAsked {
    int silences = 0;
    uint32_t roundTripMs = 0;
  };
  static constexpr size_t kRoundTripsKept = 16;
  static constexpr uint32_t kWaitMarginMs = 250;

  mutable platform::Mutex mutex_;
  std::map<std::vector<uint8_t>, KeptAnswer> answers_ GUARDED_BY(mutex_);
  std::map<std::vector<uint8_t>, OptionalAsked> optional_ GUARDED_BY(mutex_);
  // How long the panel took to answer the last questions.
  std::array<uint32_t, kRoundTripsKept> roundTrips_ GUARDED_BY(mutex_){};
  size_t nextRoundTrip_ GUARDED_BY(mutex_) = 0;
};
