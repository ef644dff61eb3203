/*
 * Exercises the primitives with real threads: a semaphore of one unit used as a lock, then an
 * event that orders two threads sharing a critical section. Totals are read after the joins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/sync.h"

namespace {

TEST(SyncThreads, SemaphoreAsLockAdmitsOneHolder) {
  platform::Semaphore s(1, 1);
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        s.Wait();
        int now = ++inside;
        int prev = maxInside.load();
        // A failed exchange reloads prev, so the loop ends once the maximum is at least now.
        while (now > prev && !maxInside.compare_exchange_weak(prev, now)) {
        }
        // Not atomic on purpose: overlapping holders could lose increments and miss 4 * 1000.
        ++counter;
        --inside;
        s.Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 4000);
  EXPECT_EQ(maxInside.load(), 1);
}

TEST(SyncThreads, EventWakesAWaiterAndCriticalSectionGuards) {
  platform::Event ready(true, false);
  platform::CriticalSection cs;
  int shared = 0;
  std::thread waiter([&] {
    ready.Wait();
    platform::ScopedLock lock(cs);
    shared += 1;
  });
  {
    platform::ScopedLock lock(cs);
    shared += 10;
  }
  ready.Set();
  waiter.join();
  EXPECT_EQ(shared, 11);
}

}  // namespace
