// Alarm table reads wait among the elements' queued requests, one at a time, so the
// refresh never waits for them on a slow link; their changes show from the next refresh.
#pragma once

#include <atomic>
#include <functional>

class AlarmReads {
 public:
  // Reads the table, calling `changed` when what the alarm elements show changed.
  using Read = std::function<void(const std::function<void()>& changed)>;

  // Reads with PollAlarms.
  AlarmReads();
  explicit AlarmReads(Read read) : read_(std::move(read)) {}

  // Among the panel requests, unless one waits or runs.
  void Queue();
  // Whether a read changed the alarm elements since the last call.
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
