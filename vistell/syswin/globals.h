// The system windows' program-wide state. Tests call ResetSyswinGlobals().
#pragma once

#include <atomic>
#include <cstdint>

class CThemeManager;

// 1 while the desktop or an input element has a system window or keypad open.
// Written on the Processing thread, read by the Drawing thread.
extern std::atomic<uint8_t> g_SysWinOpen;
// 1 while the title bar of a system window or keypad is held.
extern std::atomic<uint8_t> g_SysWinDragging;
// The one chrome painter of the loaded project (null without a project).
extern CThemeManager* g_ThemeManager;

void ResetSyswinGlobals();
