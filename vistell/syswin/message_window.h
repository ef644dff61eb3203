// What the desktop asks of its two message windows, whose classes the
// registry makes: the panel's error box ("CHmiMsgBox"), built afresh from the
// poll's system-message block for every frame, and the mirror of the panel's
// own message box ("CHmiSysMsgBox").
#pragma once

#include <cstddef>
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
  // The same from the panel's buffers, whose sizes bound every read: a
  // title or text may be a message id record rather than a text.
  virtual void SetMessageRecords(const char* title, size_t titleLength, const char* text, size_t textLength,
                                 uint32_t boxType) {
    (void)titleLength;
    (void)textLength;
    SetMessage(title, text, boxType);
  }
};
