#include "platform/clock.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace platform {
namespace {

std::mutex g_sourceMutex;
std::function<uint32_t()> g_tickSource;
std::function<time_t()> g_timeSource;

}  // namespace

uint32_t TickCount() {
  {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    if (g_tickSource) return g_tickSource();
  }
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

time_t CurrentTime() {
  {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    if (g_timeSource) return g_timeSource();
  }
  return time(nullptr);
}

void LocalTime(struct tm& out) {
  time_t t = CurrentTime();
  localtime_r(&t, &out);
}

void SetTickSource(std::function<uint32_t()> source) {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  g_tickSource = std::move(source);
}

void SetTimeSource(std::function<time_t()> source) {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  g_timeSource = std::move(source);
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace platform
