// A long pass of strips on the requests' thread while the session polls:
// the poll goes between two strips once it is due, neither at the first gap
// nor after the whole pass, and the reads of its cycle go right after it.
#include "vistell/elements/strip_pass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "vistell/core/deferred_requests.h"
#include "vistell/core/testing/call_order_test_util.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(StripPassThread, ThePollAndItsReadsGoBetweenTheStripsOnceThePollIsDue) {
  DropDeferredPanelRequests();
  const auto pollTook = std::chrono::milliseconds(100);
  const Clock::time_point firstPoll = Clock::now();
  {
    const PollUnderWay poll;
    std::this_thread::sleep_for(pollTook);
  }
  CallOrder order;
  std::promise<void> began;
  std::atomic<bool> read{false};
  std::atomic<int> afterRead{0};
  ReadList reads;
  StripPass pass(reads);
  // 400 strips of 10 ms, or a few after the read.
  ASSERT_TRUE(pass.Ask(0, 1200, 3, [&](PassStrip& strip) {
    if (strip.row == 0) began.set_value();
    if (read.load() && ++afterRead > 3) return;
    order.Note("strip");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    strip.answered = true;
    strip.result = 1;
  }));
  std::thread requests([] { RunDeferredPanelRequests(); });
  AwaitSide(began.get_future(), "the pass");
  DeferPanelRequest([&] {
    order.Note("read");
    read = true;
  });
  Clock::time_point polled;
  {
    const PollUnderWay poll;
    polled = Clock::now();
    order.Note("poll");
  }
  requests.join();
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(polled - firstPoll).count();
  // Six times the 100 ms its cycle took, on a millisecond clock.
  EXPECT_GE(waited, 6 * pollTook.count() - 5) << "the poll went before it was due";
  const std::vector<std::string> taken = order.Taken();
  size_t poll = 0;
  while (poll < taken.size() && taken[poll] != "poll") ++poll;
  ASSERT_LT(poll + 2, taken.size()) << "the poll waited for the whole pass";
  EXPECT_EQ("read", taken[poll + 1]) << "the cycle's read waited behind strips";
  EXPECT_EQ("strip", taken[poll + 2]);
  DropDeferredPanelRequests();
}

}  // namespace
