// The poll's cadence: the reads go once a poll, and a poll waiting behind a
// pass is due once the strips had their share of the link. Not locked
// itself: the turn gate guards it.
#pragma once

#include <cstdint>

class PollCadence {
 public:
  // The strips of a pass get this many times the link time the cycle's poll
  // and reads took before a poll waiting behind them is due.
  static constexpr uint32_t kStripShare = 5;

  void PollBegan(uint32_t now) {
    ++pollsBegun_;
    pollBeganAt_ = now;
    pollTookMs_ = readsTookMs_ = 0;
  }
  void PollEnded(uint32_t now) { pollTookMs_ = now - pollBeganAt_; }
  bool DueBehindPass(uint32_t now) const {
    return now - pollBeganAt_ >= (kStripShare + 1) * (pollTookMs_ + readsTookMs_);
  }
  // No poll is made: tests and tools that only ask.
  bool NoPolls() const { return pollsBegun_ == 0; }
  // A poll began since the last reads, or none is made at all.
  bool ReadsMayGo() const { return pollsBegun_ == 0 || pollsBegun_ != pollsAtLastReads_; }
  // Counted at the reads' end, so a poll let in meanwhile does not let the
  // same reads go again before the next one.
  void ReadsWent(uint32_t tookMs) {
    pollsAtLastReads_ = pollsBegun_;
    readsTookMs_ = tookMs;
  }
  void Forget() {
    pollsBegun_ = pollsAtLastReads_ = 0;
    pollTookMs_ = readsTookMs_ = 0;
  }

 private:
  uint64_t pollsBegun_ = 0;
  uint64_t pollsAtLastReads_ = 0;
  // The cycle under way: when its poll began, and how long the poll and its
  // reads held the link.
  uint32_t pollBeganAt_ = 0;
  uint32_t pollTookMs_ = 0;
  uint32_t readsTookMs_ = 0;
};
