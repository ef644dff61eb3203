#include "vistell/shell/worker_thread.h"

#include <pthread.h>

#include <chrono>
#include <system_error>

#include "platform/mutex.h"
#include "platform/timeout.h"
#include "vistell/shell/qt_ui_services.h"

bool WorkerThreadBlock::Start(std::function<void()> body, const char* name) {
  Stop();
  run_.store(1);
  // Cleared before the thread exists: a body ending at once leaves it set.
  done_.store(0);
  try {
    thread_ = std::thread([this, body = std::move(body), name] {
      if (name != nullptr) pthread_setname_np(pthread_self(), name);
      body();
      platform::MutexLock hold(sleepMutex_);
      done_.store(1);
      doneWake_.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void WorkerThreadBlock::Stop() {
  if (!thread_.joinable()) return;
  run_.store(0);
  WakeSleeper();
  QtUiServices::JoinGuard guard;
  thread_.join();
  done_.store(1);
}

void WorkerThreadBlock::ClearRun() {
  run_.store(0);
  WakeSleeper();
}

bool WorkerThreadBlock::WaitDone(uint32_t ms) {
  platform::UniqueLock hold(sleepMutex_);
  return doneWake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return done_.load() == 1; });
}

void WorkerThreadBlock::WakeSleeper() {
  // Under the mutex: a sleeper between its test and its wait sees the wake.
  platform::MutexLock hold(sleepMutex_);
  sleepWake_.notify_all();
}

void WorkerThreadBlock::SleepWhileRunning(uint32_t ms) {
  platform::UniqueLock hold(sleepMutex_);
  platform::WaitAtMost(ms, [&](uint32_t realMs) {
    return sleepWake_.wait_for(hold, std::chrono::milliseconds(realMs), [this] { return run_.load() != 1; });
  });
}

void WorkerThreadBlock::SleepUntilRung(uint32_t ms) {
  platform::UniqueLock hold(sleepMutex_);
  // Set before the flag is tested: a Ring that the test misses sees the
  // sleeper and wakes it under the mutex.
  awaitingRing_.store(true);
  sleepWake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return run_.load() != 1 || rung_.load(); });
  awaitingRing_.store(false);
  rung_.store(false);
}

void WorkerThreadBlock::Ring() {
  rung_.store(true);
  if (awaitingRing_.load()) WakeSleeper();
}
