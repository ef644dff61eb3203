// The desktop's two message windows, whose classes the registry makes: the
// panel's error box ("CHmiMsgBox"), built afresh from the poll's
// system-message block for every frame, and the mirror of the panel's own
// message box ("CHmiSysMsgBox").
#pragma once

#include <cstddef>
#include <cstdint>

#include "vistell/syswin/hmi_window.h"

class CHmiMessageWindow : public CHmiWindow {
 public:
  using CHmiWindow::CHmiWindow;
  void SetPanelMessage(const int32_t (&block)[kSystemMessageWords]) override = 0;
  void SetMessage(const char* title, const char* text, uint32_t boxType) override = 0;
};
