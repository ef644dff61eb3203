#include "platform/end_signal_pairs.h"

namespace platform {
namespace {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// A slot's word: a used mark, the sender, and the two waiting counts.
constexpr std::uint64_t kUsed = std::uint64_t{1} << 63;
constexpr int kSenderShift = 32;
constexpr std::uint64_t kSenderMask = 0x7fffffffu;
constexpr int kDirectShift = 16;
constexpr int kPassedShift = 0;
constexpr std::uint64_t kCountMask = 0xffffu;

std::uint64_t Sender(std::uint64_t word) { return (word >> kSenderShift) & kSenderMask; }
std::uint64_t Count(std::uint64_t word, int shift) { return (word >> shift) & kCountMask; }

}  // namespace

bool EndSignalPairs::Counts(const siginfo_t& info, pid_t parent) {
  // Passed on by the launcher: queued by the parent, its value the sender
  // the launcher got it from (0 when no sender could also have reached the
  // program: the kernel, or a request from before the program ran).
  // Straight from a sender: a kill(), which alone reaches a whole group.
  // Anything else has no other half.
  bool passedOn = false;
  pid_t sender = 0;
  if (info.si_code == SI_QUEUE && info.si_pid == parent && parent > 1) {
    passedOn = true;
    sender = info.si_value.sival_int;
  } else if (info.si_code == SI_USER) {
    sender = info.si_pid;
  }
  if (sender <= 0) return true;
  const std::uint64_t who = static_cast<std::uint64_t>(sender) & kSenderMask;
  const int mine = passedOn ? kPassedShift : kDirectShift;
  const int other = passedOn ? kDirectShift : kPassedShift;
  for (std::atomic<std::uint64_t>& slot : slots_) {
    std::uint64_t word = slot.load();
    if (word == 0) {
      const std::uint64_t claimed = kUsed | (who << kSenderShift) | (std::uint64_t{1} << mine);
      if (slot.compare_exchange_strong(word, claimed)) return true;
      // Another handler took the slot meanwhile: `word` is what it holds.
    }
    if (Sender(word) != who) continue;
    for (;;) {
      std::uint64_t next = 0;
      bool counts = true;
      if (Count(word, other) > 0) {
        next = word - (std::uint64_t{1} << other);
        counts = false;
      } else {
        next = Count(word, mine) < kCountMask ? word + (std::uint64_t{1} << mine) : word;
      }
      if (slot.compare_exchange_weak(word, next)) return counts;
    }
  }
  return true;
}

}  // namespace platform
