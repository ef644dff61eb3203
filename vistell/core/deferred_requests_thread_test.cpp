// The elements' queued requests let a poll under way go first: a request
// that began before the poll ends as it would, and the next one starts only
// once the poll ended.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vistell/core/deferred_requests.h"

namespace {

TEST(DeferredRequestsThread, TheNextRequestWaitsForThePollUnderWay) {
  std::mutex mutex;
  std::vector<std::string> order;
  const auto note = [&](const char* what) {
    std::lock_guard<std::mutex> hold(mutex);
    order.emplace_back(what);
  };
  std::promise<void> firstBegan, pollBegan;
  std::shared_future<void> pollStarted = pollBegan.get_future().share();
  DeferPanelRequest([&] {
    note("first request");
    firstBegan.set_value();
    pollStarted.wait();
  });
  DeferPanelRequest([&] { note("second request"); });
  std::thread requests([] { RunDeferredPanelRequests(); });
  firstBegan.get_future().wait();
  {
    const PollUnderWay poll;
    pollBegan.set_value();
    // Room for a second request that did not wait to show itself: the
    // order judges, not the time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    note("poll ended");
  }
  requests.join();
  EXPECT_EQ(order, (std::vector<std::string>{"first request", "poll ended", "second request"}));
}

}  // namespace
