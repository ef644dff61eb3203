/*
 * Serves ticks and wall time from a replaceable source, or else from the real clock. Time-outs run
 * on a steady count that ignores the replacement but adds g_skippedMs, which WaitAtMost raises to
 * end long waits early.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/mutex.h"
#include "platform/timeout.h"

namespace platform {
namespace {

Mutex g_sourceMutex;
std::function<uint32_t()> g_tickSource GUARDED_BY(g_sourceMutex);
std::function<time_t()> g_timeSource GUARDED_BY(g_sourceMutex);
std::atomic<uint32_t> g_skipSliceMs{0};
// Time-outs passed at once so far: added to the real tick clock.
std::atomic<uint32_t> g_skippedMs{0};

}  // namespace

uint32_t TickCount() {
  {
    // The source runs under the lock, so SetTickSource cannot replace it in the middle of a call.
    MutexLock lock(g_sourceMutex);
    if (g_tickSource) return g_tickSource();
  }
  return TimeoutTickCount();
}

// The sum wraps at 32 bits; an unsigned difference of two readings stays right across one wrap.
uint32_t TimeoutTickCount() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
         g_skippedMs.load(std::memory_order_relaxed);
}

time_t CurrentTime() {
  {
    MutexLock lock(g_sourceMutex);
    if (g_timeSource) return g_timeSource();
  }
  return time(nullptr);
}

void LocalTime(struct tm& out) {
  time_t t = CurrentTime();
  localtime_r(&t, &out);
}

void SetTickSource(std::function<uint32_t()> source) {
  MutexLock lock(g_sourceMutex);
  g_tickSource = std::move(source);
}

void SetTimeSource(std::function<time_t()> source) {
  MutexLock lock(g_sourceMutex);
  g_timeSource = std::move(source);
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// With a slice of 5, a failing wait of 100 ms really waits about 5, then moves the clock on by the
// other 95, so the whole time-out seems to have passed. A slice of 0, or a wait no longer than the
// slice, runs in full.
bool WaitAtMost(uint32_t ms, const std::function<bool(uint32_t realMs)>& wait) {
  const uint32_t slice = g_skipSliceMs.load(std::memory_order_relaxed);
  if (slice == 0 || ms <= slice) return wait(ms);
  const uint32_t start = TimeoutTickCount();
  if (wait(slice)) return true;
  // Other threads' skips may already have moved the clock past the end.
  const uint32_t waited = TimeoutTickCount() - start;
  if (waited < ms) AdvanceTimeoutClock(ms - waited);
  return false;
}

void SetTimeoutSkip(uint32_t sliceMs) { g_skipSliceMs.store(sliceMs, std::memory_order_relaxed); }

void AdvanceTimeoutClock(uint32_t ms) { g_skippedMs.fetch_add(ms, std::memory_order_relaxed); }

}  // namespace platform
