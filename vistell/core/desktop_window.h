// What the desktop asks of the windows it opens by class name through the
// window registry: system windows, the mirrors of the panel's sub-screen
// windows ("CHmiSubWin") and the two message boxes ("CHmiMsgBox",
// "CHmiSysMsgBox"). The classes live above core and register themselves at
// start-up; a window kind leaves alone what it does not have.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vistell/core/hmi_multi_view.h"

class CScreen;

constexpr size_t kSystemMessageWords = 5;

class CDesktopWindow : public CHmiMultiView {
 public:
  using CHmiMultiView::CHmiMultiView;

  // The title bar and the collapse a screen record of the poll sets.
  virtual void SetCollapsed(int flag) = 0;
  virtual int GetTitleHeight() const = 0;
  virtual void SetTitleHeight(int height) = 0;
  virtual CDesktopWindow* SetTitleColor(uint32_t colour) = 0;

  // A sub-screen window: the screen shown in its client area.
  virtual void SetScreen(CScreen*) {}
  virtual CScreen* GetScreen() const { return nullptr; }

  // The error box: title and four lines from the poll's message block.
  virtual void SetPanelMessage(const int32_t (&)[kSystemMessageWords]) {}
  // The mirrored box: its title and its text with the box-type flags.
  virtual void SetMessage(const char*, const char*, uint32_t) {}
  // The same from the panel's buffers, whose sizes bound every read: a
  // title or text may be a message id record rather than a text.
  virtual void SetMessageRecords(const char* title, size_t titleLength, const char* text, size_t textLength,
                                 uint32_t boxType) {
    (void)titleLength;
    (void)textLength;
    SetMessage(title, text, boxType);
  }
};
