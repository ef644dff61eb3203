/*
 * Races two threads through one shared EndSignalPairs, one with the sender's own signal and one
 * with the parent's queued copy, and tallies the rounds where both or neither counted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/end_signal_pairs.h"

namespace {

siginfo_t Info(int code, pid_t from, int value) {
  siginfo_t info{};
  info.si_signo = SIGINT;
  info.si_code = code;
  info.si_pid = from;
  info.si_value.sival_int = value;
  return info;
}

// A group kill's two halves on two threads at once count once, each round.
TEST(EndSignalPairsThreads, TwinsHandledAtOnceCountOnce) {
  constexpr pid_t kLauncher = 100, kSender = 200;
  constexpr int kRounds = 500;
  const siginfo_t direct = Info(SI_USER, kSender, 0);
  // SenderOf gives 200 for this one too, from the value, as si_pid equals the parent passed to
  // Counts.
  const siginfo_t passedOn = Info(SI_QUEUE, kLauncher, kSender);
  int twice = 0, never = 0;
  for (int round = 0; round < kRounds; ++round) {
    // New each round: a slot kept from a round under 2000 ms ago would refuse both.
    platform::EndSignalPairs pairs;
    std::atomic<int> ready{0};
    bool first = false, second = false;
    std::thread other([&] {
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
      second = pairs.Counts(passedOn, kLauncher);
    });
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
    first = pairs.Counts(direct, kLauncher);
    // The join makes the plain bool second safe to read.
    other.join();
    if (first && second) ++twice;
    if (!first && !second) ++never;
  }
  EXPECT_EQ(0, twice) << "rounds counted as two requests";
  EXPECT_EQ(0, never) << "rounds counted as none";
}

}  // namespace
