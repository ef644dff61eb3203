// Globals of the shell that more than one of its parts reads.
#pragma once
#include <atomic>
#include <cstdint>

#include "vistell/core/globals.h"

// The reconnect tries of the running session are its link state's
// (g_SessionLink, vistell/core/link_state.h).

// Set by "-l" on the command line: unlocking the screen asks for this text.
extern std::atomic<int32_t> g_UnlockRequired;
extern char g_UnlockPassword[kPasswordMaxBytes + 1];
// Set by a language command: the program starts itself again after its exit.
extern std::atomic<int32_t> g_RestartOnExit;
// The name of the panel chosen from the search list (empty when typed).
extern char g_ConnectionName[128];

void ResetShellGlobals();
