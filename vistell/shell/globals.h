// Globals of the shell that more than one of its parts reads.
#pragma once
#include <atomic>
#include <cstdint>

// Reconnect attempts of the running session: 0 while the link is up. The
// settings dialog clears it when the reconnect settings change.
extern std::atomic<uint8_t> g_ReconnectTries;

void ResetShellGlobals();
