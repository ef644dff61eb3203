#include "vistell/syswin/globals.h"

CThemeManager* g_ThemeManager = nullptr;
KeypadReadClock g_NumKeypadRead;
KeypadReadClock g_HexKeypadRead;
KeypadReadClock g_AscKeypadRead;
KeypadReadClock g_PwdKeypadRead;
KeypadReadClock g_PwdTableRead;
KeypadReadClock g_DateTimeRead;
KeypadReadClock g_DateTimeReadCE;
KeypadReadClock g_LcdParamRead;
KeypadReadClock g_LcdParamReadCE;
KeypadReadClock g_AudioParamReadCE;

uint32_t g_SecurityLoginShown = 1;
uint32_t g_SecurityLoginOn = 0;

void ResetSyswinGlobals() {
  g_SecurityLoginShown = 1;
  g_SecurityLoginOn = 0;
  g_SysWinOpen = 0;
  g_SysWinDragging = 0;
  g_ThemeManager = nullptr;
  for (KeypadReadClock* c : {&g_NumKeypadRead, &g_HexKeypadRead, &g_AscKeypadRead, &g_PwdKeypadRead, &g_PwdTableRead,
                             &g_DateTimeRead, &g_DateTimeReadCE, &g_LcdParamRead, &g_LcdParamReadCE,
                             &g_AudioParamReadCE})
    *c = KeypadReadClock{};
}
