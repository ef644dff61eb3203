// The system windows' program-wide state (the open and dragging flags the
// desktop reads live with core's globals). Tests call ResetSyswinGlobals().
#pragma once

#include <atomic>
#include <cstdint>

#include "vistell/core/globals.h"

class CThemeManager;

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
// The same for the panel's settings windows.
extern KeypadReadClock g_DateTimeRead;
extern KeypadReadClock g_DateTimeReadCE;
extern KeypadReadClock g_LcdParamRead;
extern KeypadReadClock g_LcdParamReadCE;
extern KeypadReadClock g_AudioParamReadCE;

// The panel's login settings (request 87): whether the "Security Login"
// check box is shown (1 at first) and whether security login is on (0).
// Touched only on the Processing thread.
extern uint32_t g_SecurityLoginShown;
extern uint32_t g_SecurityLoginOn;

void ResetSyswinGlobals();
