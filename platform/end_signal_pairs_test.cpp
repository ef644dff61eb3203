#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/end_signal_pairs.h"

namespace {

constexpr pid_t kLauncher = 100;
constexpr pid_t kS = 200;
constexpr pid_t kT = 300;
// Stands for the launcher's process number, whichever it is.
constexpr pid_t kByLauncher = -100;
constexpr pid_t kUnseen = platform::EndSignalPairs::kUnseenSender;

// How a SIGINT reached the program, and when (ms).
struct Arrival {
  int code;
  pid_t from;
  int value;
  std::uint32_t at;
};
constexpr Arrival Direct(pid_t sender, std::uint32_t at = 0) { return {SI_USER, sender, 0, at}; }
constexpr Arrival PassedOn(pid_t sender, std::uint32_t at = 0) { return {SI_QUEUE, kByLauncher, sender, at}; }
constexpr Arrival Kernel(std::uint32_t at = 0) { return {SI_KERNEL, 0, 0, at}; }
// From outside the program's PID namespace, a kill()'s sender shows as 0.
constexpr Arrival FromOutside(std::uint32_t at = 0) { return Direct(0, at); }

// Past the window of one request.
constexpr std::uint32_t kLater = platform::EndSignalPairs::kOneRequestMs + 500;

siginfo_t Info(const Arrival& a, pid_t launcher = kLauncher) {
  siginfo_t info{};
  info.si_signo = SIGINT;
  info.si_code = a.code;
  info.si_pid = a.from == kByLauncher ? launcher : a.from;
  info.si_value.sival_int = a.value;
  return info;
}

TEST(EndSignalPairs, TheSignalsOfOneActionAreOneRequestAndALaterOneIsAnother) {
  const struct {
    const char* what;
    std::vector<Arrival> arrivals;
    std::vector<bool> counts;
  } cases[] = {
      {"to the program alone", {Direct(kS)}, {true}},
      {"to the launcher alone", {PassedOn(kS)}, {true}},
      {"to the group", {Direct(kS), PassedOn(kS, 30)}, {true, false}},
      {"to the group, the passed-on one handled first", {PassedOn(kS), Direct(kS, 5)}, {true, false}},
      // GNU timeout: the launcher, then its group; the launcher passes both on.
      {"timeout -s INT around the launcher", {Direct(kS, 3), PassedOn(kS), PassedOn(kS, 12)}, {true, false, false}},
      {"two group kills", {Direct(kS), PassedOn(kS, 20), Direct(kS, kLater), PassedOn(kS, kLater + 20)},
       {true, false, true, false}},
      {"to the launcher, later to the program", {PassedOn(kS), Direct(kS, kLater)}, {true, true}},
      {"to the program, later to the launcher", {Direct(kS), PassedOn(kS, kLater)}, {true, true}},
      {"to the program twice at once", {Direct(kS), Direct(kS, 1)}, {true, false}},
      {"to the program by one, to the group by another", {Direct(kS), PassedOn(kT, 1), Direct(kT, 2)},
       {true, true, false}},
      {"Ctrl-C twice from the terminal", {Kernel(), Kernel(1)}, {true, true}},
      // One the launcher got from the kernel, or before the program ran,
      // has no twin: a Ctrl-C is a request of its own.
      {"passed on for the kernel, then Ctrl-C", {PassedOn(0), Kernel(1)}, {true, true}},
      {"passed on for no sender twice", {PassedOn(0), PassedOn(0, 1)}, {true, true}},
      {"queued by another than the launcher", {{SI_QUEUE, kT, kS, 0}, Direct(kS, 1)}, {true, true}},
      {"sent by a thread of the program", {{SI_TKILL, kS, 0, 0}, PassedOn(kS, 1)}, {true, true}},
      // A sender outside the PID namespace shows as none, to the launcher
      // as well: it passes on for the unseen sender.
      {"to the group from outside", {FromOutside(), PassedOn(kUnseen, 30)}, {true, false}},
      {"to the group from outside, the passed-on one first", {PassedOn(kUnseen), FromOutside(5)}, {true, false}},
      {"timeout -s INT from outside", {FromOutside(3), PassedOn(kUnseen), PassedOn(kUnseen, 12)},
       {true, false, false}},
      {"to the launcher from outside, later to the group", {PassedOn(kUnseen), FromOutside(kLater),
       PassedOn(kUnseen, kLater + 20)}, {true, true, false}},
      {"to the group from outside, then Ctrl-C", {FromOutside(), PassedOn(kUnseen, 20), Kernel(40)},
       {true, false, true}},
      {"from outside, then from a sender inside", {FromOutside(), Direct(kS, 1)}, {true, true}},
      // The clock wraps at 32 bits.
      {"to the group as the clock wraps", {Direct(kS, 0xffffffffu - 5), PassedOn(kS, 20)}, {true, false}},
      {"later, past the clock's wrap", {Direct(kS, 0xffffffffu - 5), PassedOn(kS, kLater)}, {true, true}},
  };
  // The same with the launcher as the first process of a PID namespace.
  for (const pid_t launcher : {kLauncher, 1}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", launcher " + std::to_string(launcher));
      platform::EndSignalPairs pairs;
      std::vector<bool> counted;
      for (const Arrival& a : c.arrivals) counted.push_back(pairs.Counts(Info(a, launcher), launcher, a.at));
      EXPECT_EQ(c.counts, counted);
    }
  }
}

// A launcher ended and the program's parent is another: what it queues is
// no passed-on twin.
TEST(EndSignalPairs, OnlyTheParentPassesOn) {
  platform::EndSignalPairs pairs;
  EXPECT_TRUE(pairs.Counts(Info(Direct(kS)), kLauncher, 0));
  EXPECT_TRUE(pairs.Counts(Info(PassedOn(kS)), 1, 1));
  // The first process of a namespace has no parent there: one queued from
  // outside shows sender 0 as well, and is nobody's pass-on.
  EXPECT_TRUE(pairs.Counts(Info({SI_QUEUE, 0, kS, 2}), 0, 2));
}

// Senders beyond the slots are never merged: each counts. A slot whose
// request is over serves a new sender.
TEST(EndSignalPairs, MoreSendersThanSlotsStillCountEachRequest) {
  platform::EndSignalPairs pairs;
  for (pid_t sender = 1000; sender < 1020; ++sender) {
    SCOPED_TRACE(sender);
    EXPECT_TRUE(pairs.Counts(Info(Direct(sender)), kLauncher, 0));
  }
  EXPECT_FALSE(pairs.Counts(Info(PassedOn(1000)), kLauncher, 1)) << "an early sender lost its slot";
  for (pid_t sender = 2000; sender < 2008; ++sender) EXPECT_TRUE(pairs.Counts(Info(Direct(sender)), kLauncher, kLater));
  EXPECT_FALSE(pairs.Counts(Info(PassedOn(2007)), kLauncher, kLater + 1)) << "a new sender found no slot";
}

}  // namespace
