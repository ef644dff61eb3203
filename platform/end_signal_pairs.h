// A SIGINT sent to a launcher's whole process group reaches the program
// twice: once straight from its sender, and once more when the launcher
// passes its own on. The user asked once, so the two are one request; two
// such group kills are still two, and the second ends the program at once.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>

namespace platform {

// Pairs each SIGINT the program got straight from a sender with one its
// parent (the launcher) passed on for that sender, in whichever order the
// two come. Async-signal-safe and lock-free: handlers on two threads may
// run it at once.
class EndSignalPairs {
 public:
  // Whether `info` is a request of its own; false when it is the second
  // half of a pair whose first half was already counted. `parent` is the
  // program's parent process (getppid()).
  bool Counts(const siginfo_t& info, pid_t parent);

 private:
  // Each used slot belongs to one sender for good (a slot never empties,
  // so a sender is found at the first slot it took) and holds how many of
  // its direct and passed-on signals still wait for their other half.
  // Senders beyond the slots are counted unpaired.
  static constexpr int kSlots = 8;
  std::atomic<std::uint64_t> slots_[kSlots] = {};
};

}  // namespace platform
