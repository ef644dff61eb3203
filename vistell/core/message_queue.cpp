/*
 * Queues view messages as heap records and wakes the thread that takes them. PostViewMessage
 * appends under g_ViewMessageMutex, then raises a counter under a second mutex. A taker reads the
 * counter, tries GetViewMessage and, on null, waits for the counter to move. SendViewMessage
 * bypasses the queue.
 */
#include "vistell/core/message_queue.h"

#include <chrono>

#include "platform/mutex.h"
#include "vistell/core/hmi_view.h"

platform::CriticalSection g_ViewMessageMutex;
CMessageQueue* g_MessageQueue = nullptr;

CMessageQueue::~CMessageQueue() {
  // Records not yet popped still belong to the queue.
  for (ViewMessage* record : records_) delete record;
  records_.clear();
}

// The busy flag only documents the queue's own critical region: every caller
// already holds g_ViewMessageMutex.
void CMessageQueue::Lock() {
  // A failed exchange stores the value it found here, so the loop resets it to 0; left at 1, the
  // next try would swap 1 for 1 and enter a held region.
  int expected = 0;
  while (!busy_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) expected = 0;
}

void CMessageQueue::Unlock() { busy_.store(0, std::memory_order_release); }

void CMessageQueue::Push(const ViewMessage& message) {
  Lock();
  records_.push_back(new ViewMessage(message));
  Unlock();
}

ViewMessage* CMessageQueue::Pop() {
  Lock();
  ViewMessage* record = nullptr;
  if (!records_.empty()) {
    record = records_.front();
    records_.pop_front();
  }
  Unlock();
  return record;
}

bool CMessageQueue::IsEmpty() {
  Lock();
  const bool empty = records_.empty();
  Unlock();
  return empty;
}

namespace {

platform::Mutex g_postedMutex;
platform::CondVar g_postedSignal;
uint64_t g_posted GUARDED_BY(g_postedMutex) = 0;

}  // namespace

int PostViewMessage(CHmiView* view, CHmiView* target, uint32_t type, uint32_t wparam, uint32_t lparam) {
  {
    platform::ScopedLock lock(g_ViewMessageMutex);
    if (g_MessageQueue) g_MessageQueue->Push(ViewMessage(view, target, type, wparam, lparam));
  }
  {
    platform::MutexLock lock(g_postedMutex);
    // Counted after the append, so a woken taker finds the record. A message dropped for want of a
    // queue counts too and merely wakes the taker for nothing.
    ++g_posted;
  }
  g_postedSignal.notify_all();
  return 0;
}

uint64_t ViewMessagesPosted() {
  platform::MutexLock lock(g_postedMutex);
  return g_posted;
}

void WaitForViewMessage(uint64_t posted, uint32_t ms) {
  // If 5 was read and a post has since made it 6, the predicate holds at once and there is no
  // sleep.
  platform::UniqueLock lock(g_postedMutex);
  g_postedSignal.wait_for(lock, std::chrono::milliseconds(ms),
                          [posted]() REQUIRES(g_postedMutex) { return g_posted != posted; });
}

ViewMessage* GetViewMessage() {
  platform::ScopedLock lock(g_ViewMessageMutex);
  return g_MessageQueue ? g_MessageQueue->Pop() : nullptr;
}

int SendViewMessage(CHmiView* view, CHmiView* target, uint32_t type, uint32_t wparam, uint32_t lparam) {
  platform::ScopedLock lock(g_ViewMessageMutex);
  // Lives on the stack, so the pointer is valid only during HandleMessage; other threads' posts
  // and takes wait until it returns.
  ViewMessage message(view, target, type, wparam, lparam);
  if (target) target->HandleMessage(&message);
  return 0;
}
