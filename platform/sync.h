// Synchronisation objects with the semantics the program was designed around:
// re-entrant critical sections, counting semaphores with a maximum, and events.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/mutex.h"

namespace platform {

// Re-entrant: the same thread may enter again, as Windows critical sections allow.
class CAPABILITY("mutex") CriticalSection {
 public:
  void Lock() ACQUIRE() { mutex_.lock(); }
  bool TryLock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }
  // For std::lock_guard / std::unique_lock.
  void lock() ACQUIRE() { Lock(); }
  bool try_lock() TRY_ACQUIRE(true) { return TryLock(); }
  void unlock() RELEASE() { Unlock(); }

 private:
  std::recursive_mutex mutex_;
};

// Re-entrant, and taken in the order it was asked for: a thread that lets
// it go and asks again at once queues behind those already waiting, where a
// plain mutex lets it take it straight back and starve them.
class CAPABILITY("mutex") FairCriticalSection {
 public:
  void Lock() ACQUIRE();
  void Unlock() RELEASE();

 private:
  Mutex mutex_;
  CondVar turn_;
  // The ticket the next asker draws, and the one whose turn it is.
  uint64_t nextTicket_ GUARDED_BY(mutex_) = 0;
  uint64_t serving_ GUARDED_BY(mutex_) = 0;
  std::thread::id owner_ GUARDED_BY(mutex_);
  uint32_t depth_ GUARDED_BY(mutex_) = 0;
};

// Either kind of critical section, held for a scope.
template <class Section>
class SCOPED_CAPABILITY ScopedLock {
 public:
  explicit ScopedLock(Section& cs) ACQUIRE(cs) : cs_(cs) { cs_.Lock(); }
  ~ScopedLock() RELEASE() { cs_.Unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  Section& cs_;
};

// Counting semaphore with a maximum count. Release beyond the maximum fails
// and changes nothing, as the Windows object does.
class Semaphore {
 public:
  Semaphore(int32_t initial, int32_t maximum);
  // Waits without a time limit and takes one unit.
  void Wait();
  // Waits at most timeoutMs; true when a unit was taken.
  bool WaitFor(uint32_t timeoutMs);
  bool TryWait();
  bool Release(int32_t count = 1);

 private:
  mutable Mutex mutex_;
  CondVar cv_;
  int32_t count_ GUARDED_BY(mutex_);
  int32_t maximum_;
};

// Event object: manual reset stays signalled until Reset; auto reset wakes one
// waiter and clears itself.
class Event {
 public:
  explicit Event(bool manualReset = true, bool initiallySet = false);
  void Set();
  void Reset();
  void Wait();
  bool WaitFor(uint32_t timeoutMs);

 private:
  mutable Mutex mutex_;
  CondVar cv_;
  bool manual_;
  bool set_ GUARDED_BY(mutex_);
};

}  // namespace platform
