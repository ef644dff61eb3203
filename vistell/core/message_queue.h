// Carries the operator's touches and keys from the user-interface thread to
// the Processing thread, which hands them to the view tree one at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "platform/sync.h"

class CHmiView;

constexpr uint32_t kViewMessagePenMove = 0;
constexpr uint32_t kViewMessagePenDown = 1;
constexpr uint32_t kViewMessagePenUp = 2;
constexpr uint32_t kViewMessageKey = 3;
constexpr uint32_t kViewMessageDestroyWindow = 16;
constexpr uint32_t kViewMessageRebuildLogin = 1025;

struct ViewMessage {
  ViewMessage() = default;
  ViewMessage(CHmiView* view, CHmiView* target, uint32_t type, uint32_t wparam, uint32_t lparam) {
    Set(view, target, type, wparam, lparam);
  }
  void Clear() { *this = ViewMessage(); }
  void Set(CHmiView* v, CHmiView* t, uint32_t ty, uint32_t w, uint32_t l) {
    type = ty;
    view = v;
    target = t;
    wparam = w;
    lparam = l;
  }
  // Pen coordinates travel as (y << 16) | x, each read back as signed 16 bits.
  int X() const { return static_cast<int16_t>(lparam & 0xFFFF); }
  int Y() const { return static_cast<int16_t>(lparam >> 16); }

  uint32_t type = 0;
  CHmiView* view = nullptr;
  CHmiView* target = nullptr;
  uint32_t wparam = 0;
  uint32_t lparam = 0;
};

// lparam of a pen message at panel point (x, y).
inline uint32_t PackPenPoint(int x, int y) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x);
}

class CMessageQueue {
 public:
  CMessageQueue() = default;
  ~CMessageQueue();
  CMessageQueue(const CMessageQueue&) = delete;
  CMessageQueue& operator=(const CMessageQueue&) = delete;

  // Appends a copy of the record.
  void Push(const ViewMessage& message);
  // The oldest record, now the caller's to delete; null when empty.
  ViewMessage* Pop();
  bool IsEmpty();

 private:
  void Lock();
  void Unlock();

  std::deque<ViewMessage*> records_;
  std::atomic<int> busy_{0};
};

// Guards every use of g_MessageQueue; the last lock in the lock order. Re-entrant
// like the mutex it stands for: a window handling a sent message may post.
extern platform::CriticalSection g_ViewMessageMutex;
// The session's queue, made and deleted by the session.
extern CMessageQueue* g_MessageQueue GUARDED_BY(g_ViewMessageMutex) PT_GUARDED_BY(g_ViewMessageMutex);

// Appends to g_MessageQueue; returns 0. Dropped when no queue exists.
int PostViewMessage(CHmiView* view, CHmiView* target, uint32_t type, uint32_t wparam, uint32_t lparam);
// The oldest record (the caller deletes it) or null, without waiting.
ViewMessage* GetViewMessage();
// How many messages were posted so far; taken before GetViewMessage found the
// queue empty, WaitForViewMessage then returns as soon as one more is posted
// (or after `ms`), so a message posted in between is not slept through.
uint64_t ViewMessagesPosted();
void WaitForViewMessage(uint64_t posted, uint32_t ms);
// Calls the target's HandleMessage at once, under the queue mutex; returns 0.
int SendViewMessage(CHmiView* view, CHmiView* target, uint32_t type, uint32_t wparam, uint32_t lparam);
