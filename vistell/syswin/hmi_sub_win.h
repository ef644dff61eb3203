// The mirror of a sub-screen the panel shows as a pop-up window: its screen
// in the client area, touches on the chrome forwarded to the panel, and the
// new position reported when a title drag ends.
#pragma once

#include "vistell/syswin/hmi_window.h"

class CScreen;

class CHmiSubWin : public CHmiWindow {
 public:
  CHmiSubWin(const RECT& rect, CHmiView* parent);
  ~CHmiSubWin() override;

  void PenDown(uint32_t wparam, int x, int y) override;
  void PenUp(uint32_t wparam, int x, int y) override;
  void PaintTitle(GfxContext* context) override;
  void PaintClient(GfxContext* context) override;
  void ClientPenDown(uint32_t wparam, int x, int y) override;
  void ClientPenUp(uint32_t wparam, int x, int y) override;
  void ClientPenMove(uint32_t wparam, int x, int y) override;

  void SetScreen(CScreen* screen) override { screen_ = screen; }
  CScreen* GetScreen() const override { return screen_; }

 protected:
  CScreen* screen_ = nullptr;
};

// The frameless window of a drop-down list: every pen goes to its screen.
class CHmiSubWinForElement : public CHmiSubWin {
 public:
  CHmiSubWinForElement(const RECT& rect, CHmiView* parent);
  void ClientPenDown(uint32_t wparam, int x, int y) override;
  void ClientPenUp(uint32_t wparam, int x, int y) override;
  void ClientPenMove(uint32_t wparam, int x, int y) override;
};

// A drop-down's open list window showing the element's own screen (the
// maker of MakeElementScreenWindow).
CHmiView* MakeElementListWindow(const RECT& panelRect, CHmiView* parent, CScreen* screen);

// The 19-byte window-position record of panel request 37.
void EncodeWindowPosition(uint16_t screen, uint8_t collapsed, int32_t left, int32_t top, int32_t width,
                          int32_t height, uint8_t out[19]);
