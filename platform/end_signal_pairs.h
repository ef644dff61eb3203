// The SIGINTs one user action sends reach the program more than once (a kill
// of a launcher's whole group, GNU timeout), each carrying the action's
// sender, within moments: those of one sender within a short window are one
// request. A later one, or one from another sender, is a request of its own,
// and the second ends the program at once. A sender outside the program's
// PID namespace shows as none: all such senders count as one unseen sender.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>

namespace platform {

// Tells the SIGINT that begins a request from those of one already counted.
// Async-signal-safe and lock-free: two threads' handlers may run it at once.
class EndSignalPairs {
 public:
  // Longer than the launcher takes to pass a signal on on a loaded machine,
  // shorter than a user takes to decide on a second request.
  static constexpr std::uint32_t kOneRequestMs = 2000;
  // A kill() from outside this PID namespace, whose sender shows as pid 0;
  // the launcher passes it on with this value.
  static constexpr pid_t kUnseenSender = -1;

  // False when `info` comes within kOneRequestMs of the request its sender
  // began. `parent`: getppid() (1 for a launcher that is its namespace's
  // first process); `nowMs`: a steady clock in ms. One with no sender (the
  // terminal's Ctrl-C) always counts.
  bool Counts(const siginfo_t& info, pid_t parent, std::uint32_t nowMs);
  // The same on the steady clock.
  bool Counts(const siginfo_t& info, pid_t parent);

  // The sender `info` carries: the one a parent passed it on for, the one
  // that sent it straight by kill(); 0 for none.
  static pid_t SenderOf(const siginfo_t& info, pid_t parent);
  // The sender of a kill(), kUnseenSender when it lies outside this PID
  // namespace; 0 for a signal of any other kind.
  static pid_t KillSenderOf(const siginfo_t& info);
  // For a launcher, which passes on what it got: whether a signal from
  // `sender` (0: none) at `nowMs` begins a request.
  bool Begins(pid_t sender, std::uint32_t nowMs);

 private:
  // Each used slot holds a sender and when its request began; a slot whose
  // request is over may be taken by another sender. Senders beyond the
  // slots are counted, never merged.
  static constexpr int kSlots = 8;
  std::atomic<std::uint64_t> slots_[kSlots] = {};
};

}  // namespace platform
