#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "vistell/core/message_queue.h"

namespace {

// The user-interface thread posts while the Processing thread takes: every
// record arrives once, in the order each poster sent it.
TEST(MessageQueueThreads, PostersAndTakerShareTheQueue) {
  {
    platform::ScopedLock hold(g_ViewMessageMutex);
    g_MessageQueue = new CMessageQueue;
  }
  constexpr uint32_t kPerPoster = 2000;
  std::vector<std::thread> posters;
  for (uint32_t p = 0; p < 2; ++p) {
    posters.emplace_back([p] {
      for (uint32_t i = 0; i < kPerPoster; ++i) PostViewMessage(nullptr, nullptr, kViewMessagePenMove, p, i);
    });
  }
  uint32_t next[2] = {0, 0};
  uint32_t taken = 0;
  while (taken < 2 * kPerPoster) {
    ViewMessage* m = GetViewMessage();
    if (!m) {
      std::this_thread::yield();
      continue;
    }
    EXPECT_EQ(m->lparam, next[m->wparam]++);
    delete m;
    ++taken;
  }
  for (auto& t : posters) t.join();
  EXPECT_EQ(GetViewMessage(), nullptr);
  platform::ScopedLock hold(g_ViewMessageMutex);
  delete g_MessageQueue;
  g_MessageQueue = nullptr;
}

}  // namespace
