// Blocking waits with a time-out, the clock they run on, and the test hook
// that lets their time-outs pass at once.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// The tick clock, but one that a replaced tick source leaves alone: blocking
// waits measure their time-outs on it, so a test that freezes TickCount cannot
// leave a receive waiting for ever. Time-outs a test skips move it on.
uint32_t TimeoutTickCount();

// Every wait for something that may not come (a reply, a readable socket, a
// wake-up) blocks here: wait(realMs) blocks at most realMs and says whether
// what it waited for came. Normally realMs is ms. While a test skips
// time-outs, a wait longer than the skip's slice blocks only for the slice
// and, when nothing came, the clocks move on to where the whole wait would
// have ended, so the caller sees its time-out pass at once.
bool WaitAtMost(uint32_t ms, const std::function<bool(uint32_t realMs)>& wait);

// Test hook: waits longer than sliceMs give up after sliceMs of real time and
// count as having waited in full; 0 ends the skipping. The time skipped stays
// added to the real clock, so ticks never go back; a replaced tick source is
// the test's own to move.
void SetTimeoutSkip(uint32_t sliceMs);
// Test hook: moves the real tick clock, and with it every time-out, on by ms
// at once, as if that time had passed.
void AdvanceTimeoutClock(uint32_t ms);

}  // namespace platform
