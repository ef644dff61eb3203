// Sizes of the system windows by panel width and series, and the title-bar
// height they share. Plain functions over g_PanelWidth, g_PanelHeight and the
// series of g_ModelId.
#pragma once

#include <cstdint>

struct WindowSize {
  int width = 0;
  int height = 0;
};

int GetSysWinTitleHeight();
WindowSize GetNumKeypadSize();
WindowSize GetHexKeypadSize();
// The caller adds the title height to the height.
WindowSize GetAscKeypadSize();
WindowSize GetDateTimeWinSize();
WindowSize GetPwdKeypadWinSize();
WindowSize GetPwdTableWinSize();
WindowSize GetLcdParamWinSize();
WindowSize GetAudioParamWinSize();
WindowSize GetSysMsgBoxSize();
WindowSize GetAccPwdWinSize();
WindowSize GetLevelPwdWinSize(int flag);
WindowSize GetInputPwdWinSize();
// Caption colour of the ASCII keypad's four right-hand keys.
uint32_t GetAscKeypadSpecialKeyColor();
