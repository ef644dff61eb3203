// The elements' queued requests and the polls take turns: the requests
// queued when a poll ends go, each once, before the next poll; one queued
// meanwhile waits for that poll, and no more.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vistell/core/deferred_requests.h"

namespace {

class Order {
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

// Room for a side that did not wait: the order judges, not the time.
void Linger() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

// A side that never comes fails the run in seconds instead of hanging it:
// the threads still waiting on it cannot be joined.
void Await(std::future<void> side, const char* what) {
  if (side.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return;
  ADD_FAILURE() << what << " never came";
  std::_Exit(1);
}

// The queue and its count of polls are the process's own: each test starts
// from none, whatever order the tests run in.
class DeferredRequestsThread : public ::testing::Test {
 protected:
  void SetUp() override { DropDeferredPanelRequests(); }
  void TearDown() override { DropDeferredPanelRequests(); }
};

TEST_F(DeferredRequestsThread, ReadsAndPollsTakeTurns) {
  Order order;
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
  Await(turnBegan.get_future(), "the turn");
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

// A read that asks the panel several things in a row lets a poll that waits
// for its turn go between them, and the reads after it wait for no more.
TEST_F(DeferredRequestsThread, APollWaitingGoesBetweenTheAsksOfOneRead) {
  Order order;
  std::promise<void> firstAsked, pollWaits;
  std::atomic<bool> polled{false};
  std::thread poll;
  DeferPanelRequest([&] {
    order.Note("ask 1");
    firstAsked.set_value();
    pollWaits.get_future().wait();
    // Until the poll went, or long past the time a loaded machine takes to
    // start its thread.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!polled.load() && std::chrono::steady_clock::now() < end) {
      WaitWhilePolling();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    order.Note("ask 2");
  });
  DeferPanelRequest([&] { order.Note("read B"); });
  std::thread requests([] { RunDeferredPanelRequests(); });
  Await(firstAsked.get_future(), "the first ask");
  poll = std::thread([&] {
    pollWaits.set_value();
    const PollUnderWay turn;
    order.Note("poll");
    Linger();
    order.Note("poll ended");
    polled = true;
  });
  poll.join();
  requests.join();
  EXPECT_EQ(order.Taken(), (std::vector<std::string>{"ask 1", "poll", "poll ended", "ask 2", "read B"}));
}

// A request that asks the panel several things in a row (the strips of a
// panel-drawn picture) lets a touch sent meanwhile and a poll that waits go
// between two of them, not after the last: the poll keeps its cadence.
TEST_F(DeferredRequestsThread, ARequestAskingSeveralThingsLetsATouchAndAWaitingPollGoBetween) {
  Order order;
  std::promise<void> firstAsked, pollAsked;
  std::shared_future<void> pollWaits = pollAsked.get_future().share();
  std::atomic<bool> polled{false};
  DeferPanelRequest([&] {
    order.Note("strip 1");
    firstAsked.set_value();
    pollWaits.wait();
    // Until the poll went, or long past the time it takes a loaded machine.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!polled.load() && std::chrono::steady_clock::now() < end) {
      WaitWhilePolling();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    order.Note("strip 2");
  });
  std::thread requests([] { RunDeferredPanelRequests(); });
  Await(firstAsked.get_future(), "the first ask");
  DeferPanelSend([&] { order.Note("touch"); });
  std::thread poll([&] {
    pollAsked.set_value();
    const PollUnderWay turn;
    order.Note("poll");
    polled = true;
  });
  poll.join();
  requests.join();
  EXPECT_EQ(order.Taken(), (std::vector<std::string>{"strip 1", "touch", "poll", "strip 2"}));
}

// The strips of a pass go back to back: a poll that waits goes between two
// of them only once it has waited its own period (from the beginning of the
// poll before it), and then at once, not after the rest of the pass.
TEST_F(DeferredRequestsThread, APollGoesBetweenTheStripsOfAPassOnlyOnceItIsDue) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(400);
  std::atomic<bool> polled{false};
  std::promise<void> passBegan;
  { const PollUnderWay before; }
  DeferPanelRequest([&] {
    passBegan.set_value();
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!polled.load() && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      LetADuePollGo();
    }
  });
  std::thread requests([] { RunDeferredPanelRequests(); });
  Await(passBegan.get_future(), "the pass");
  std::this_thread::sleep_for(period);
  const Clock::time_point waits = Clock::now();
  Clock::time_point began;
  {
    const PollUnderWay poll;
    began = Clock::now();
    polled = true;
  }
  requests.join();
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(began - waits);
  // A millisecond clock on each side.
  EXPECT_GE(waited.count(), period.count() - 5) << "the poll went before it was due";
  EXPECT_LT(waited.count(), 10000) << "the poll waited for the pass";
}

}  // namespace
