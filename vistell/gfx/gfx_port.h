// The few operating-system services the drawing library and the screen
// elements reach directly: a millisecond clock, the local date and time,
// counting semaphores and the arc cosine.
#pragma once

#include <cstdint>

struct GfxDateTime {
  uint16_t second;   // 0-59
  uint16_t minute;   // 0-59
  uint16_t hour;     // 0-23
  uint16_t day;      // 1-31
  uint16_t month;    // 1-12
  uint16_t weekday;  // 0 = Sunday
  uint16_t year;     // full year
};

// Opaque; null when creation failed. A handle stays invalid once closed, so
// a late wait on it fails instead of touching freed memory.
struct GfxSemaphoreObject;
using GfxSemaphore = GfxSemaphoreObject*;

// Milliseconds of the platform tick clock; wraps after about 49.7 days.
uint32_t GfxGetTickCount();
// Whether this thread read the clock (GfxGetTickCount, GfxGetLocalTime)
// since its last GfxClearClockRead: a frame drawn from the clock (a blink, a
// moving picture, a scrolling text) must be drawn again next period even
// when nothing else changed.
void GfxClearClockRead();
bool GfxClockWasRead();
// The tick clock without marking the read: for timers that only decide when
// to ask the panel again, whose answer, not the clock, changes what is shown.
uint32_t GfxRequestTickCount();
// Fills the fields from the current local time; returns 0.
int GfxGetLocalTime(GfxDateTime* out);

GfxSemaphore GfxCreateSemaphore(int32_t maximum, int32_t initial);
// Non-zero on success; 0 for a null or already closed handle.
int GfxCloseSemaphore(GfxSemaphore semaphore);
// Waits without limit and takes one unit: 0, or -1 for a null or closed one.
int GfxWaitSemaphore(GfxSemaphore semaphore);
// Gives back one unit; non-zero on success (0 past the maximum or closed).
int GfxReleaseSemaphore(GfxSemaphore semaphore);

// Arc cosine computed in double precision, returned in single precision.
float GfxAcos(float x);
