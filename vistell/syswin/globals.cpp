#include "vistell/syswin/globals.h"

CThemeManager* g_ThemeManager = nullptr;

void ResetSyswinGlobals() {
  g_SysWinOpen = 0;
  g_SysWinDragging = 0;
  g_ThemeManager = nullptr;
}
