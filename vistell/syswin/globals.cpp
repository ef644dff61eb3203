#include "vistell/syswin/globals.h"

std::atomic<uint8_t> g_SysWinOpen{0};
std::atomic<uint8_t> g_SysWinDragging{0};
CThemeManager* g_ThemeManager = nullptr;

void ResetSyswinGlobals() {
  g_SysWinOpen = 0;
  g_SysWinDragging = 0;
  g_ThemeManager = nullptr;
}
