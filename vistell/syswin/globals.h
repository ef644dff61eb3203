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

// When each keypad class last read what the panel's window shows. One time
// per class for the whole program: it outlives a window and paces the next
// one of its kind. Touched only on the Processing thread.
struct KeypadReadClock {
  uint32_t last = 0;
  bool started = false;
};
extern KeypadReadClock g_NumKeypadRead;
extern KeypadReadClock g_HexKeypadRead;
extern KeypadReadClock g_AscKeypadRead;
extern KeypadReadClock g_PwdKeypadRead;
extern KeypadReadClock g_PwdTableRead;

void ResetSyswinGlobals();
