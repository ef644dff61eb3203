#include "platform/end_signal_pairs.h"

#include <time.h>

namespace platform {
namespace {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// A slot's word: a used mark, the sender, and when its request began.
constexpr std::uint64_t kUsed = std::uint64_t{1} << 63;
constexpr int kSenderShift = 32;
constexpr std::uint64_t kSenderMask = 0x7fffffffu;
constexpr std::uint64_t kTimeMask = 0xffffffffu;
// No process number is this large.
constexpr std::uint64_t kUnseenKey = kSenderMask;

std::uint64_t Sender(std::uint64_t word) { return (word >> kSenderShift) & kSenderMask; }
std::uint32_t Began(std::uint64_t word) { return static_cast<std::uint32_t>(word & kTimeMask); }
// Wraps with the 32-bit clock. Either way: a twin handled on another thread
// may have read the clock a moment before the one that took the slot.
bool Within(std::uint64_t word, std::uint32_t nowMs) {
  const auto apart = static_cast<std::int32_t>(nowMs - Began(word));
  const auto window = static_cast<std::int32_t>(EndSignalPairs::kOneRequestMs);
  return apart > -window && apart < window;
}

}  // namespace

pid_t EndSignalPairs::SenderOf(const siginfo_t& info, pid_t parent) {
  // Passed on by the launcher: queued by the parent, its value the sender
  // the launcher got it from (0 when no sender could also have reached the
  // program). Straight from a sender: a kill(). Anything else (the
  // terminal, a thread of the program's own) has no sender to share.
  if (info.si_code == SI_QUEUE && info.si_pid == parent && parent > 0) return info.si_value.sival_int;
  return KillSenderOf(info);
}

pid_t EndSignalPairs::KillSenderOf(const siginfo_t& info) {
  if (info.si_code != SI_USER) return 0;
  return info.si_pid > 0 ? info.si_pid : kUnseenSender;
}

bool EndSignalPairs::Counts(const siginfo_t& info, pid_t parent, std::uint32_t nowMs) {
  return Begins(SenderOf(info, parent), nowMs);
}

bool EndSignalPairs::Counts(const siginfo_t& info, pid_t parent) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec / 1000000);
  return Counts(info, parent, static_cast<std::uint32_t>(ms));
}

bool EndSignalPairs::Begins(pid_t sender, std::uint32_t nowMs) {
  if (sender == 0) return true;
  const std::uint64_t who = sender < 0 ? kUnseenKey : static_cast<std::uint64_t>(sender) & kSenderMask;
  const std::uint64_t mine = kUsed | (who << kSenderShift) | nowMs;
  // The sender's own slot first: its request may still run.
  for (std::atomic<std::uint64_t>& slot : slots_) {
    std::uint64_t word = slot.load();
    while (word != 0 && Sender(word) == who) {
      if (Within(word, nowMs)) return false;
      if (slot.compare_exchange_weak(word, mine)) return true;
    }
  }
  // Else a free slot, or one whose request is over. A twin handled on
  // another thread at once may take it first: its request is this one.
  for (std::atomic<std::uint64_t>& slot : slots_) {
    std::uint64_t word = slot.load();
    for (;;) {
      if (word != 0 && Within(word, nowMs)) {
        if (Sender(word) == who) return false;
        break;
      }
      if (slot.compare_exchange_weak(word, mine)) return true;
    }
  }
  return true;
}

}  // namespace platform
