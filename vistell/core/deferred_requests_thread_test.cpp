// The elements' queued requests and the polls take turns: the requests
// queued when a poll ends go, each once, before the next poll; one queued
// meanwhile waits for that poll, and no more.
#include <gtest/gtest.h>

#include <chrono>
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

// Room for a side that did not wait to show itself: the order judges, not
// the time.
void Linger() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

TEST(DeferredRequestsThread, ReadsAndPollsTakeTurns) {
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
  turnBegan.get_future().wait();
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
  DropDeferredPanelRequests();
}

// A read that asks the panel several things in a row lets a poll that waits
// for its turn go between them, and the reads after it wait for no more.
TEST(DeferredRequestsThread, APollWaitingGoesBetweenTheAsksOfOneRead) {
  Order order;
  std::promise<void> firstAsked, pollWaits;
  std::thread poll;
  DeferPanelRequest([&] {
    order.Note("ask 1");
    firstAsked.set_value();
    pollWaits.get_future().wait();
    // The poll's thread is about to wait: give it the time to.
    Linger();
    WaitWhilePolling();
    order.Note("ask 2");
  });
  DeferPanelRequest([&] { order.Note("read B"); });
  std::thread requests([] { RunDeferredPanelRequests(); });
  firstAsked.get_future().wait();
  poll = std::thread([&] {
    pollWaits.set_value();
    const PollUnderWay turn;
    order.Note("poll");
    Linger();
    order.Note("poll ended");
  });
  poll.join();
  requests.join();
  EXPECT_EQ(order.Taken(), (std::vector<std::string>{"ask 1", "poll", "poll ended", "ask 2", "read B"}));
  DropDeferredPanelRequests();
}

}  // namespace
