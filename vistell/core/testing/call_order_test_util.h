// For thread tests of the session's turns on the link: the order in which
// the sides noted what they did, whichever thread noted it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

class CallOrder {
 public:
  void Note(const std::string& what) {
    std::lock_guard<std::mutex> hold(mutex_);
    order_.push_back(what);
  }
  std::vector<std::string> Taken() {
    std::lock_guard<std::mutex> hold(mutex_);
    return order_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> order_;
};

// A side that never comes fails the run in seconds instead of hanging it:
// the threads still waiting on it cannot be joined.
inline void AwaitSide(std::future<void> side, const char* what) {
  if (side.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return;
  ADD_FAILURE() << what << " never came";
  std::_Exit(1);
}
