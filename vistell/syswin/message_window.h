// What the desktop asks of its two message windows, whose classes the
// registry makes: the panel's error box ("CHmiMsgBox"), built afresh from the
// poll's system-message block for every frame, and the mirror of the panel's
// own message box ("CHmiSysMsgBox").
#pragma once

#include <cstdint>

#include "vistell/syswin/hmi_window.h"

constexpr size_t kSystemMessageWords = 5;

class CHmiMessageWindow : public CHmiWindow {
 public:
  using CHmiWindow::CHmiWindow;
  // The error box: title and four lines from the message block.
  virtual void SetPanelMessage(const int32_t (&block)[kSystemMessageWords]) = 0;
  // The mirrored box: its title and its text with the box-type flags.
  virtual void SetMessage(const char* title, const char* text, uint32_t boxType) = 0;
};
