// The elements' queued requests and the polls take turns: the requests
// queued when a poll ends go, each once, before the next poll; one queued
// meanwhile waits for that poll, and no more. A pass of strips goes between
// them, and a poll goes between its strips once it is due.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "vistell/core/deferred_requests.h"
#include "vistell/core/testing/call_order_test_util.h"

namespace {

// Room for a side that did not wait: the order judges, not the time.
void Linger() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

// The queue and its count of polls are the process's own: each test starts
// from none, whatever order the tests run in.
class DeferredRequestsThread : public ::testing::Test {
 protected:
  void SetUp() override { DropDeferredPanelRequests(); }
  void TearDown() override { DropDeferredPanelRequests(); }
};

TEST_F(DeferredRequestsThread, ReadsAndPollsTakeTurns) {
  CallOrder order;
  std::promise<void> turnBegan, pollAsked;
  std::shared_future<void> nextPollAsked = pollAsked.get_future().share();
  std::thread nextPoll;
  DeferPanelRequest([&] {
    order.Note("read A");
    turnBegan.set_value();
    // Queued during the turn: it goes after the next poll.
    DeferPanelRequest([&] { order.Note("read D"); });
    nextPollAsked.wait();
    Linger();
  });
  DeferPanelRequest([&] { order.Note("read B"); });
  std::thread requests;
  {
    const PollUnderWay poll;
    requests = std::thread([] { RunDeferredPanelRequests(); });
    Linger();
    // Queued while the poll is under way: it joins the turn after it.
    DeferPanelRequest([&] { order.Note("read C"); });
    order.Note("poll 1 ended");
  }
  AwaitSide(turnBegan.get_future(), "the turn");
  nextPoll = std::thread([&] {
    pollAsked.set_value();
    const PollUnderWay poll;
    order.Note("poll 2 began");
    Linger();
    order.Note("poll 2 ended");
  });
  nextPoll.join();
  requests.join();
  EXPECT_EQ(order.Taken(), (std::vector<std::string>{"poll 1 ended", "read A", "read B", "read C", "poll 2 began",
                                                     "poll 2 ended", "read D"}));
}

// A poll that took `ms`, so the one after it is due behind a pass once the
// pass's strips had five times that.
void PollTaking(std::chrono::milliseconds ms) {
  const PollUnderWay poll;
  std::this_thread::sleep_for(ms);
}

// Queues a pass of strips that each take `strip`: each asks through the
// queue, and the pass goes on until `enough` says so (or 20 s pass).
void QueuePass(CallOrder& order, std::chrono::milliseconds strip, const std::function<bool(int)>& enough) {
  DeferPanelPass([&order, strip, enough] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int n = 1; !enough(n) && std::chrono::steady_clock::now() < end; ++n) {
      if (n > 1) BetweenStrips();
      order.Note("strip " + std::to_string(n));
      std::this_thread::sleep_for(strip);
    }
  });
}

// A touch goes between two strips at once; a poll that waits goes only once
// it is due, so a short pass ends before it.
TEST_F(DeferredRequestsThread, ATouchGoesBetweenTwoStripsAndAPollNotYetDueWaits) {
  CallOrder order;
  PollTaking(std::chrono::milliseconds(1000));
  std::promise<void> firstStrip, touched, pollWaits;
  std::shared_future<void> waits = pollWaits.get_future().share();
  DeferPanelPass([&] {
    order.Note("strip 1");
    firstStrip.set_value();
    AwaitSide(touched.get_future(), "the touch");
    waits.wait();
    Linger();
    BetweenStrips();
    order.Note("strip 2");
  });
  std::thread requests([] { RunDeferredPanelRequests(); });
  AwaitSide(firstStrip.get_future(), "the first strip");
  DeferPanelSend([&] { order.Note("touch"); });
  touched.set_value();
  std::thread poll([&] {
    pollWaits.set_value();
    const PollUnderWay turn;
    order.Note("poll");
  });
  poll.join();
  requests.join();
  EXPECT_EQ(order.Taken(), (std::vector<std::string>{"strip 1", "touch", "strip 2", "poll"}));
}

// Behind a long pass the poll goes between two strips once they had five
// times the link time of its cycle before (here the poll alone), not at
// the first gap and not after the whole pass; the reads queued meanwhile go
// right after it, before the next strip.
TEST_F(DeferredRequestsThread, APollGoesBetweenTheStripsOfALongPassOnceDueWithItsReads) {
  using Clock = std::chrono::steady_clock;
  const auto pollTook = std::chrono::milliseconds(100);
  CallOrder order;
  std::atomic<bool> read{false};
  std::promise<void> passBegan;
  const Clock::time_point pollBegan = Clock::now();
  PollTaking(pollTook);
  std::atomic<int> strips{0}, readAfter{0};
  QueuePass(order, std::chrono::milliseconds(10), [&](int n) {
    if (n == 1) passBegan.set_value();
    strips = n;
    // Well past the poll's due time, or a few strips after the read.
    return n > 400 || (read.load() && n > readAfter.load() + 3);
  });
  std::thread requests([] { RunDeferredPanelRequests(); });
  AwaitSide(passBegan.get_future(), "the pass");
  DeferPanelRequest([&] {
    order.Note("read");
    readAfter = strips.load();
    read = true;
  });
  Clock::time_point began;
  {
    const PollUnderWay poll;
    began = Clock::now();
    order.Note("poll");
  }
  requests.join();
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(began - pollBegan);
  // Six times the poll's 100 ms from its beginning, on a millisecond clock.
  EXPECT_GE(waited.count(), 6 * pollTook.count() - 5) << "the poll went before it was due";
  const std::vector<std::string> taken = order.Taken();
  const auto poll = std::find(taken.begin(), taken.end(), "poll");
  ASSERT_NE(poll, taken.end());
  ASSERT_LT(poll + 2, taken.end()) << "the poll waited for the whole pass";
  EXPECT_EQ(*(poll + 1), "read") << "the cycle's read waited behind strips";
  EXPECT_EQ((poll + 2)->rfind("strip ", 0), 0u);
}

}  // namespace
