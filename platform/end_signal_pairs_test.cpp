#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/end_signal_pairs.h"

namespace {

constexpr pid_t kLauncher = 100;
constexpr pid_t kS = 200;
constexpr pid_t kT = 300;

// How a SIGINT reached the program.
struct Arrival {
  int code;
  pid_t from;
  int value;
};
constexpr Arrival Direct(pid_t sender) { return {SI_USER, sender, 0}; }
constexpr Arrival PassedOn(pid_t sender) { return {SI_QUEUE, kLauncher, sender}; }
constexpr Arrival kKernel{SI_KERNEL, 0, 0};

siginfo_t Info(const Arrival& a) {
  siginfo_t info{};
  info.si_signo = SIGINT;
  info.si_code = a.code;
  info.si_pid = a.from;
  info.si_value.sival_int = a.value;
  return info;
}

TEST(EndSignalPairs, ASignalAndItsPassedOnTwinAreOneRequestInEitherOrder) {
  const struct {
    const char* what;
    std::vector<Arrival> arrivals;
    std::vector<bool> counts;
  } cases[] = {
      {"to the program alone", {Direct(kS)}, {true}},
      {"to the launcher alone", {PassedOn(kS)}, {true}},
      {"to the group", {Direct(kS), PassedOn(kS)}, {true, false}},
      {"to the group, the passed-on one handled first", {PassedOn(kS), Direct(kS)}, {true, false}},
      {"two group kills", {Direct(kS), PassedOn(kS), Direct(kS), PassedOn(kS)}, {true, false, true, false}},
      {"two group kills, both direct ones first", {Direct(kS), Direct(kS), PassedOn(kS), PassedOn(kS)},
       {true, true, false, false}},
      {"to the program by one, to the group by another", {Direct(kS), PassedOn(kT), Direct(kT)},
       {true, true, false}},
      {"to the program twice", {Direct(kS), Direct(kS)}, {true, true}},
      {"to the launcher twice", {PassedOn(kS), PassedOn(kS)}, {true, true}},
      {"Ctrl-C twice from the terminal", {kKernel, kKernel}, {true, true}},
      // One the launcher got from the kernel, or before the program ran,
      // has no twin: a later Ctrl-C is a request of its own.
      {"passed on for the kernel, then Ctrl-C", {PassedOn(0), kKernel}, {true, true}},
      {"queued by another than the launcher", {{SI_QUEUE, kT, kS}, Direct(kS)}, {true, true}},
      {"sent by a thread of the program", {{SI_TKILL, kS, 0}, PassedOn(kS)}, {true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::EndSignalPairs pairs;
    std::vector<bool> counted;
    for (const Arrival& a : c.arrivals) counted.push_back(pairs.Counts(Info(a), kLauncher));
    EXPECT_EQ(c.counts, counted);
  }
}

// A launcher ended and the program's parent is another: what it queues is
// no passed-on twin.
TEST(EndSignalPairs, OnlyTheParentPassesOn) {
  platform::EndSignalPairs pairs;
  EXPECT_TRUE(pairs.Counts(Info(Direct(kS)), kLauncher));
  EXPECT_TRUE(pairs.Counts(Info(PassedOn(kS)), 1));
}

// Senders beyond the slots are not paired but never lost: each counts.
TEST(EndSignalPairs, MoreSendersThanSlotsStillCountEachRequest) {
  platform::EndSignalPairs pairs;
  for (pid_t sender = 1000; sender < 1020; ++sender) {
    SCOPED_TRACE(sender);
    EXPECT_TRUE(pairs.Counts(Info(Direct(sender)), kLauncher));
  }
  EXPECT_FALSE(pairs.Counts(Info(PassedOn(1000)), kLauncher)) << "an early sender lost its slot";
}

}  // namespace
