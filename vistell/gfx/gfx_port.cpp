/*
 * Backs the drawing code's clock, local time, semaphore and arc cosine calls with the platform
 * layer. Semaphores live in one locked table keyed by number, and the handle given out is that
 * number cast to a pointer, so it must not be dereferenced. Clock reads that can affect the
 * picture set a per-thread flag, which has to be cleared and queried on the thread that draws.
 */
#include "vistell/gfx/gfx_port.h"

#include <cmath>
#include <ctime>
#include <map>
#include <memory>

#include "platform/clock.h"
#include "platform/mutex.h"
#include "platform/sync.h"

namespace {

// Handles are numbers that are never reused, looked up under a lock: a
// closed handle simply is not found, and a waiter keeps its semaphore alive
// through the shared pointer even when another thread closes the handle.
platform::Mutex g_semaphoreMutex;
std::map<uintptr_t, std::shared_ptr<platform::Semaphore>> g_semaphores GUARDED_BY(g_semaphoreMutex);
uintptr_t g_nextSemaphore GUARDED_BY(g_semaphoreMutex) = 1;

// Returns a copy of the shared pointer and drops the table lock on return, so GfxWaitSemaphore
// blocks without it; holding it there would stop another thread from finding the semaphore to
// release it.
std::shared_ptr<platform::Semaphore> FindSemaphore(GfxSemaphore handle) {
  platform::MutexLock lock(g_semaphoreMutex);
  auto it = g_semaphores.find(reinterpret_cast<uintptr_t>(handle));
  return it == g_semaphores.end() ? nullptr : it->second;
}

}  // namespace

namespace {
thread_local bool t_clockRead = false;
}  // namespace

uint32_t GfxGetTickCount() {
  t_clockRead = true;
  return platform::TickCount();
}

uint32_t GfxRequestTickCount() { return platform::TickCount(); }

void GfxClearClockRead() { t_clockRead = false; }
bool GfxClockWasRead() { return t_clockRead; }

int GfxGetLocalTime(GfxDateTime* out) {
  if (out == nullptr) return 0;
  t_clockRead = true;
  struct tm local {};
  platform::LocalTime(local);
  out->second = static_cast<uint16_t>(local.tm_sec);
  out->minute = static_cast<uint16_t>(local.tm_min);
  out->hour = static_cast<uint16_t>(local.tm_hour);
  out->day = static_cast<uint16_t>(local.tm_mday);
  // struct tm counts months from 0 and years from 1900: December 2023 arrives as 11 and 123 and
  // leaves as 12 and 2023.
  out->month = static_cast<uint16_t>(local.tm_mon + 1);
  out->weekday = static_cast<uint16_t>(local.tm_wday);
  out->year = static_cast<uint16_t>(local.tm_year + 1900);
  return 0;
}

GfxSemaphore GfxCreateSemaphore(int32_t maximum, int32_t initial) {
  if (maximum <= 0 || initial < 0 || initial > maximum) return nullptr;
  auto semaphore = std::make_shared<platform::Semaphore>(initial, maximum);
  platform::MutexLock lock(g_semaphoreMutex);
  // Counting starts at 1, so no early handle equals null.
  uintptr_t id = g_nextSemaphore++;
  g_semaphores.emplace(id, std::move(semaphore));
  return reinterpret_cast<GfxSemaphore>(id);
}

int GfxCloseSemaphore(GfxSemaphore semaphore) {
  platform::MutexLock lock(g_semaphoreMutex);
  return g_semaphores.erase(reinterpret_cast<uintptr_t>(semaphore)) != 0 ? 1 : 0;
}

int GfxWaitSemaphore(GfxSemaphore semaphore) {
  auto found = FindSemaphore(semaphore);
  if (!found) return -1;
  found->Wait();
  return 0;
}

int GfxReleaseSemaphore(GfxSemaphore semaphore) {
  auto found = FindSemaphore(semaphore);
  return found && found->Release(1) ? 1 : 0;
}

// An argument outside -1 to 1 gives NaN.
float GfxAcos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
