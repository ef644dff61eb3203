// The session's reads of the alarm table. They wait for the panel among the
// elements' queued requests, one at a time, so that the refresh, which shows
// the poll's values, never waits for them on a slow link; what a read
// changed shows from the refresh after it.
#pragma once

#include <atomic>
#include <functional>

class AlarmReads {
 public:
  // Reads the table, calling its argument when what the alarm elements show
  // changed (PollAlarms).
  using Read = std::function<void(const std::function<void()>& changed)>;

  // Reads with PollAlarms.
  AlarmReads();
  explicit AlarmReads(Read read) : read_(std::move(read)) {}

  // Queues a read among the panel requests, unless one waits or runs.
  void Queue();
  // Whether a read changed what the alarm elements show since the last call.
  bool TakeChanged() { return changed_.exchange(false); }
  // The session closed: its queued requests were dropped unrun.
  void Reset() {
    queued_ = false;
    changed_ = false;
  }

 private:
  Read read_;
  std::atomic<bool> queued_{false};
  std::atomic<bool> changed_{false};
};
