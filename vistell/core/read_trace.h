// What a caller does with a reply or file it could not read whole, once the
// reader has kept what came before: the screen stays as the last whole one
// left it, and with the trace group on, the trace says what fell short and how.
#pragma once

#include <cstdint>

#include "platform/read_result.h"
#include "vistell/core/debug.h"

inline const char* ReadStatusText(platform::ReadStatus status) {
  switch (status) {
    case platform::ReadStatus::kValid: return "read whole";
    case platform::ReadStatus::kShort: return "cut short";
    case platform::ReadStatus::kPastEnd: return "runs past its end";
    case platform::ReadStatus::kRefused: return "refused";
  }
  return "?";
}

// Traces "<what>: <how>, <n> taken" when the read fell short and a bit of
// `group` is on; a whole read says nothing.
inline void TraceUnreadReply(uint32_t group, const char* what, platform::ReadResult read) {
  if (read || !(g_DebugLevel.load() & group)) return;
  DebugPrint("%s: %s, %u taken\n", what, ReadStatusText(read.status()), static_cast<unsigned>(read.taken()));
}
