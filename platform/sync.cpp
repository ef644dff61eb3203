/*
 * Blocking primitives that pair state under a mutex with a condition variable whose waiters
 * recheck a predicate. The fair lock serves numbered tickets in turn. Semaphore and event waiters
 * consume a unit or an auto-reset signal under the same lock that saw it, so two waiters cannot
 * take one.
 */
#include "platform/sync.h"

namespace platform {

void FairCriticalSection::Lock() {
  UniqueLock hold(mutex_);
  const std::thread::id self = std::this_thread::get_id();
  if (depth_ > 0 && owner_ == self) {
    ++depth_;
    return;
  }
  // The first asker draws 0 while serving_ is 0 and passes at once; the next draws 1 and sleeps
  // until the outermost Unlock.
  const uint64_t ticket = nextTicket_++;
  turn_.wait(hold, [&]() REQUIRES(mutex_) { return serving_ == ticket; });
  owner_ = self;
  depth_ = 1;
}

void FairCriticalSection::Unlock() {
  MutexLock hold(mutex_);
  if (--depth_ > 0) return;
  owner_ = std::thread::id();
  ++serving_;
  // Wakes all, since notify_one might pick a thread whose ticket is not next, which would sleep
  // again and leave the lock idle.
  turn_.notify_all();
}

Semaphore::Semaphore(int32_t initial, int32_t maximum)
    : count_(initial < 0 ? 0 : initial), maximum_(maximum < 1 ? 1 : maximum) {
  if (count_ > maximum_) count_ = maximum_;
}

void Semaphore::Wait() {
  UniqueLock lock(mutex_);
  cv_.wait(lock, [this]() REQUIRES(mutex_) { return count_ > 0; });
  --count_;
}

bool Semaphore::WaitFor(uint32_t timeoutMs) {
  UniqueLock lock(mutex_);
  if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this]() REQUIRES(mutex_) { return count_ > 0; })) {
    return false;
  }
  --count_;
  return true;
}

bool Semaphore::TryWait() {
  MutexLock lock(mutex_);
  if (count_ <= 0) return false;
  --count_;
  return true;
}

bool Semaphore::Release(int32_t count) {
  {
    MutexLock lock(mutex_);
    // Subtracting avoids the overflow that count_ + count could hit. With maximum 5 and count_ 3,
    // releasing 3 fails because 3 > 2.
    if (count <= 0 || count > maximum_ - count_) return false;
    count_ += count;
  }
  if (count == 1) {
    cv_.notify_one();
  } else {
    cv_.notify_all();
  }
  return true;
}

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset), set_(initiallySet) {}

void Event::Set() {
  {
    MutexLock lock(mutex_);
    set_ = true;
  }
  if (manual_) {
    cv_.notify_all();
  } else {
    cv_.notify_one();
  }
}

void Event::Reset() {
  MutexLock lock(mutex_);
  set_ = false;
}

void Event::Wait() {
  UniqueLock lock(mutex_);
  cv_.wait(lock, [this]() REQUIRES(mutex_) { return set_; });
  if (!manual_) set_ = false;
}

bool Event::WaitFor(uint32_t timeoutMs) {
  UniqueLock lock(mutex_);
  if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this]() REQUIRES(mutex_) { return set_; })) {
    return false;
  }
  if (!manual_) set_ = false;
  return true;
}

}  // namespace platform
