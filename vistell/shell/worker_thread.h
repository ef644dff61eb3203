// One worker thread of a session: its run flag, its done flag and the thread.
// The body loops while Running(); Stop() clears the run flag and joins.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/mutex.h"

class WorkerThreadBlock {
 public:
  WorkerThreadBlock() = default;
  ~WorkerThreadBlock() { Stop(); }
  WorkerThreadBlock(const WorkerThreadBlock&) = delete;
  WorkerThreadBlock& operator=(const WorkerThreadBlock&) = delete;

  // False (run flag left 1, no thread) when the thread cannot be made. `name`
  // (at most 15 characters) shows in top, a debugger, a profiler.
  bool Start(std::function<void()> body, const char* name = nullptr);
  // Nothing when the block has no thread; else run flag 0 and join it.
  // Joining holds QtUiServices::JoinGuard, so a box the thread asks for
  // meanwhile cannot hold the join up.
  void Stop();

  bool Running() const { return run_.load() == 1; }
  bool Done() const { return done_.load() == 1; }
  // Run flag 0 and the sleep woken, without joining: the thread's own way
  // out, or a stop asked of several threads at once before they are joined.
  void ClearRun();
  // Waits at most ms for the body to end; true when it has (or none ran).
  bool WaitDone(uint32_t ms);
  // Returns at once when the run flag is cleared, so a long period never
  // holds a stop up and the thread wakes once a period rather than in slices.
  void SleepWhileRunning(uint32_t ms);
  // As SleepWhileRunning, but also returns once Ring() was called since the
  // last such sleep: an idle thread waits for news, not every period.
  void SleepUntilRung(uint32_t ms);
  // Any thread: ends the thread's SleepUntilRung now, or its next one at
  // once. Cheap when the thread is not waiting for it.
  void Ring();

 private:
  void WakeSleeper();

  std::atomic<int> run_{0};
  platform::Mutex sleepMutex_;
  platform::CondVar sleepWake_;
  // Told (under sleepMutex_) when the body ends.
  platform::CondVar doneWake_;
  std::atomic<bool> rung_{false};
  // True while it waits in SleepUntilRung: only then does Ring take the mutex.
  std::atomic<bool> awaitingRing_{false};
  std::atomic<int> done_{1};
  std::thread thread_;
};
