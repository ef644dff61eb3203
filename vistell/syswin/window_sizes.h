// The system windows' sizes by panel width and series, and their shared
// title-bar height, over g_PanelWidth, g_PanelHeight and g_ModelId.
#pragma once

#include <cstdint>

#include "vistell/core/system_window_registry.h"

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
