// The millisecond tick clock and local time, both replaceable so tests can
// drive time-outs, blinking and date displays deterministically.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

namespace platform {

// Milliseconds of a steady clock truncated to 32 bits (wraps like GetTickCount).
uint32_t TickCount();
// Seconds since the epoch, as time() gives.
time_t CurrentTime();
// Breaks CurrentTime() into local time (localtime_r).
void LocalTime(struct tm& out);

// Test hooks: a null function restores the real clock.
void SetTickSource(std::function<uint32_t()> source);
void SetTimeSource(std::function<time_t()> source);

// Sleeps the calling thread.
void SleepMs(uint32_t ms);

}  // namespace platform
