// Ends the test program when a scope runs past its bound, so that a loop
// that never ends shows as a failed test within seconds, with its name,
// rather than as a hang until the test runner gives up.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "platform/mutex.h"

namespace platform {

class ScopedWatchdog {
 public:
  ScopedWatchdog(std::chrono::milliseconds bound, std::string what) : what_(std::move(what)) {
    thread_ = std::thread([this, bound] {
      platform::UniqueLock hold(mutex_);
      if (changed_.wait_for(hold, bound, [this]() REQUIRES(mutex_) { return done_; })) return;
      std::fprintf(stderr, "FAILED: %s still runs after %lld ms: it hangs\n", what_.c_str(),
                   static_cast<long long>(bound.count()));
      std::fflush(stderr);
      std::_Exit(1);
    });
  }
  ~ScopedWatchdog() {
    {
      platform::MutexLock hold(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ScopedWatchdog(const ScopedWatchdog&) = delete;
  ScopedWatchdog& operator=(const ScopedWatchdog&) = delete;

 private:
  std::string what_;
  platform::Mutex mutex_;
  platform::CondVar changed_;
  bool done_ GUARDED_BY(mutex_) = false;
  std::thread thread_;
};

}  // namespace platform
