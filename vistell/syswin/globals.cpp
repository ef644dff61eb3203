/*
 * Defines the state the system windows share and puts it back to its starting values on request;
 * the theme manager is only forgotten, not deleted, so its owner must free it.
 */
#include "vistell/syswin/globals.h"

std::atomic<uint8_t> g_SysWinOpen{0};
std::atomic<uint8_t> g_SysWinDragging{0};
CThemeManager* g_ThemeManager = nullptr;
KeypadReadClock g_NumKeypadRead;
KeypadReadClock g_HexKeypadRead;
KeypadReadClock g_AscKeypadRead;
KeypadReadClock g_PwdKeypadRead;
KeypadReadClock g_PwdTableRead;

void ResetSyswinGlobals() {
  g_SysWinOpen = 0;
  g_SysWinDragging = 0;
  g_ThemeManager = nullptr;
  for (KeypadReadClock* c : {&g_NumKeypadRead, &g_HexKeypadRead, &g_AscKeypadRead, &g_PwdKeypadRead, &g_PwdTableRead})
    *c = KeypadReadClock{};
}
