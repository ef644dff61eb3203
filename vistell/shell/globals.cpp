/*
 * Defines the shell's shared globals, which all start zeroed, and a reset that returns them to
 * that state, text buffers included.
 */
#include "vistell/shell/globals.h"

#include <cstring>

std::atomic<int32_t> g_UnlockRequired{0};
char g_UnlockPassword[kPasswordMaxBytes + 1] = {};
std::atomic<int32_t> g_RestartOnExit{0};
char g_ConnectionName[128] = {};

void ResetShellGlobals() {
  g_UnlockRequired = 0;
  std::memset(g_UnlockPassword, 0, sizeof g_UnlockPassword);
  g_RestartOnExit = 0;
  std::memset(g_ConnectionName, 0, sizeof g_ConnectionName);
}
