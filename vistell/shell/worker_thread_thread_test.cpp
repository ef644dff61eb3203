// A worker that waits for news: a ring ends its wait at once, one rung
// before the wait is not lost, and a stop still ends it.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <chrono>
#include <thread>

#include "vistell/shell/worker_thread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Far longer than any test may take: a wait that ends was ended by
// something, not by its time running out.
constexpr uint32_t kForeverMs = 600000;

TEST(WorkerThreadRing, RingEndsTheWaitAndIsKeptUntilTheNextWait) {
  WorkerThreadBlock block;
  std::atomic<int> waits{0};
  std::atomic<bool> rungFirst{false};
  ASSERT_TRUE(block.Start([&] {
    // Rung before it waits: the first wait returns without sleeping.
    while (!rungFirst.load()) std::this_thread::yield();
    block.SleepUntilRung(kForeverMs);
    waits.fetch_add(1);
    // The ring was taken by that wait: this one waits for the next.
    block.SleepUntilRung(kForeverMs);
    waits.fetch_add(1);
    block.ClearRun();
  }));
  block.Ring();
  rungFirst.store(true);
  while (waits.load() < 1) std::this_thread::yield();
  // Rung again only after a pause the thread spends waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(waits.load(), 1);
  block.Ring();
  while (!block.Done()) std::this_thread::yield();
  EXPECT_EQ(waits.load(), 2);
  block.Stop();
}

TEST(WorkerThreadRing, StopEndsAWaitForNews) {
  WorkerThreadBlock block;
  std::atomic<bool> waiting{false};
  ASSERT_TRUE(block.Start([&] {
    waiting.store(true);
    while (block.Running()) block.SleepUntilRung(kForeverMs);
  }));
  while (!waiting.load()) std::this_thread::yield();
  const auto start = Clock::now();
  block.Stop();
  EXPECT_TRUE(block.Done());
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kForeverMs));
}

TEST(WorkerThreadRing, WithoutARingTheWaitRunsItsTime) {
  WorkerThreadBlock block;
  std::atomic<bool> returned{false};
  ASSERT_TRUE(block.Start([&] {
    block.SleepUntilRung(20);
    returned.store(true);
    block.ClearRun();
  }));
  while (!block.Done()) std::this_thread::yield();
  EXPECT_TRUE(returned.load());
  block.Stop();
}

// The name a session gives its thread is the one the system lists for it
// (what top -H and a profiler show), read from the system's own table.
TEST(WorkerThreadName, TheSystemListsTheThreadByItsName) {
  WorkerThreadBlock block;
  std::string listed;
  ASSERT_TRUE(block.Start(
      [&] {
        std::ifstream comm("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/comm");
        std::getline(comm, listed);
      },
      "Processing"));
  block.Stop();
  EXPECT_EQ(listed, "Processing");
}

}  // namespace
