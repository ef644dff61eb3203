#include "vistell/shell/globals.h"

std::atomic<uint8_t> g_ReconnectTries{0};

void ResetShellGlobals() { g_ReconnectTries = 0; }
