// What a long operation (the project upload, the project loader) drives:
// the total, how much is done, and the user's wish to cancel. A worker
// thread may drive it; the progress dialog watches it from the GUI thread.
#pragma once
#include <atomic>
#include <cstdint>

class ProgressState {
 public:
  void SetProgress(uint32_t total, uint32_t done) {
    total_.store(total, std::memory_order_relaxed);
    done_.store(done, std::memory_order_release);
  }
  uint32_t Total() const { return total_.load(std::memory_order_relaxed); }
  uint32_t Done() const { return done_.load(std::memory_order_acquire); }
  // Set once the user pressed Cancel or closed the window; never cleared.
  bool Cancelled() const { return cancelled_.load(std::memory_order_acquire); }
  void Cancel() { cancelled_.store(true, std::memory_order_release); }

 private:
  std::atomic<uint32_t> total_{0};
  std::atomic<uint32_t> done_{0};
  std::atomic<bool> cancelled_{false};
};
