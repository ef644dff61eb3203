// Lets the time-outs of blocking waits pass at once while the object lives,
// for tests of what happens when a peer never answers.
#pragma once

#include <cstdint>

#include "platform/timeout.h"

namespace platform {

class ScopedTimeoutSkip {
 public:
  // A wait longer than sliceMs ends after sliceMs of real time, as if it had
  // waited in full: long enough for an answer on loopback that was coming.
  explicit ScopedTimeoutSkip(uint32_t sliceMs = 100) { SetTimeoutSkip(sliceMs); }
  ~ScopedTimeoutSkip() { SetTimeoutSkip(0); }
  ScopedTimeoutSkip(const ScopedTimeoutSkip&) = delete;
  ScopedTimeoutSkip& operator=(const ScopedTimeoutSkip&) = delete;
};

}  // namespace platform
