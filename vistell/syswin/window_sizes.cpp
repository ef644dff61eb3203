/*
 * Works out the system windows' sizes from the panel's width, height and series. The CE series is
 * tested first; after it come, where a window needs them, the cases for 480 wide and for 800 or
 * 1024 wide, and the last return takes the remaining widths. The globals are read at each call, so
 * nothing has to be refreshed when the panel changes. Divisions are whole-number ones, so products
 * are formed before dividing.
 */
#include "vistell/syswin/window_sizes.h"

#include "vistell/core/globals.h"
#include "vistell/core/series.h"
#include "vistell/gfx/globals.h"

namespace {

// Matches these two widths exactly; a larger one falls through to the general case.
bool Wide() { return g_PanelWidth == 800 || g_PanelWidth == 1024; }

}  // namespace

int GetSysWinTitleHeight() {
  // The series comes before the width, so a CE panel has 40 at any size. Otherwise 480 x 272 gives
  // 30 and 800 x 480 gives 40.
  if (IsSeriesCE()) return 40;
  if (g_PanelWidth == 480) return g_PanelHeight / 9;
  if (Wide()) return g_PanelHeight / 12;
  return g_PanelWidth == 320 ? 30 : 40;
}

WindowSize GetNumKeypadSize() {
  const int w = g_PanelWidth, h = g_PanelHeight;
  if (IsSeriesCE()) {
    // The 40 is the CE title height. For 480 x 272 the height is 201 + 40 = 241.
    if (w == 480) return {240, h * 74 / 100 + 40};
    if (Wide()) return {w / 3, h / 2};
    return {w == 320 ? 240 : w / 2 + 40, (h == 240 ? 170 : h / 2 + 30) + 40};
  }
  const int t = GetSysWinTitleHeight();
  if (w == 480) return {240, h * 74 / 100 + t};
  if (Wide()) return {w / 3, h / 2 + t};
  // 320 x 240 gives 240 x 200, and 640 x 480 gives 360 x 310.
  return {w == 320 ? 240 : w / 2 + 40, (h == 240 ? 170 : h / 2 + 30) + t};
}

WindowSize GetHexKeypadSize() {
  const int w = g_PanelWidth, h = g_PanelHeight;
  if (IsSeriesCE()) return {w * 4 / 10 - 54, h / 2};
  const int t = GetSysWinTitleHeight();
  if (w == 480) return {w * 6 / 10, h * 7 / 10 + t};
  if (Wide()) return {w * 4 / 10, h / 2 + t};
  return {w / 2 + 80, h / 2 + 30 + t};
}

WindowSize GetAscKeypadSize() {
  const int w = g_PanelWidth, h = g_PanelHeight;
  // The 40 taken off equals the CE title height that the caller adds: 800 x 480 gives 640 x 200
  // here and 240 high in the end.
  if (IsSeriesCE()) return {w * 8 / 10, h / 2 - 40};
  if (w == 480) return {w, h * 6 / 10};
  if (Wide()) return {w * 8 / 10, h / 2};
  return {w, h / 2};
}

WindowSize GetDateTimeWinSize() {
  if (IsSeriesCE()) return {500, 500};
  if (Wide()) return {g_PanelWidth / 3, g_PanelHeight / 3 + GetSysWinTitleHeight()};
  if (g_PanelWidth == 320) return {160, 130};
  // Panels 480 and 640 wide both end here, and no title height is added.
  return {240, 220};
}

WindowSize GetPwdKeypadWinSize() {
  if (IsSeriesCE()) return GetAccPwdWinSize();
  const int w = g_PanelWidth, h = g_PanelHeight, t = GetSysWinTitleHeight();
  // 800 x 480 gives 336 x 376, title included.
  if (w == 480 || Wide()) return {w * 21 / 50, h * 7 / 10 + t};
  return {w == 320 ? 160 : 240, (h == 240 ? 160 : 240) + t};
}

WindowSize GetPwdTableWinSize() {
  const int w = g_PanelWidth, h = g_PanelHeight;
  if (IsSeriesCE()) return {w == 1024 ? 924 : 700, 490};
  const int t = GetSysWinTitleHeight();
  if (w == 480 || Wide()) return {w * 6 / 10, h * 7 / 10 + t};
  return {w == 320 ? 280 : 400, (h == 240 ? 150 : 240) + t};
}

WindowSize GetLcdParamWinSize() {
  if (IsSeriesCE()) return {550, 220};
  const int w = g_PanelWidth, h = g_PanelHeight, t = GetSysWinTitleHeight();
  if (w == 480) return {w / 2 - 20, h / 2 + t};
  if (Wide()) return {w / 3, h / 3 + t};
  // The height goes by the panel's width here, not by its height as in the password windows.
  return {w == 320 ? 200 : 260, (w == 320 ? 120 : 140) + t};
}

// Only three CE models have a size; any other panel gets 0 x 0.
WindowSize GetAudioParamWinSize() {
  if (!IsSeriesCE()) return {0, 0};
  if (g_ModelId == 0xCE214000u) return {500, 400};
  if (g_ModelId == 0xCE236000u || g_ModelId == 0xCE258000u) return {640, 400};
  return {0, 0};
}

WindowSize GetSysMsgBoxSize() {
  const int w = g_PanelWidth, h = g_PanelHeight;
  if (IsSeriesCE()) return w == 1024 ? WindowSize{358, 192} : WindowSize{498, 200};
  if (w == 480) return {w * 5 / 10, h / 2};
  if (Wide()) return {w * 4 / 10, h / 3};
  return {260, 160};
}

WindowSize GetAccPwdWinSize() { return {451, 251}; }

WindowSize GetLevelPwdWinSize(int flag) { return {151, flag ? 450 : 405}; }

WindowSize GetInputPwdWinSize() { return {664, 409}; }

uint32_t GetAscKeypadSpecialKeyColor() {
  // The || binds tighter than the ?:, so both width tests together choose red.
  return g_PanelWidth == 480 || Wide() ? g_GfxRedColour : g_GfxDarkBlueColour;
}
