// The base of every system window: a rectangle with an optional frame and
// title bar, close and collapse buttons, the client area drawn off-screen,
// the title drag with its outline, and the hand-over of pen input to the
// client area. The chrome is painted by the global theme manager.
#pragma once

#include <cstdint>

#include "vistell/core/desktop_window.h"

constexpr size_t kWindowTitleCapacity = 128;

class CHmiWindow : public CDesktopWindow {
 public:
  CHmiWindow(const RECT& rect, CHmiView* parent);
  ~CHmiWindow() override;

  void Move(int x, int y, int width, int height) override;
  void ClientToPanelPoint(POINT& point) override;
  void ClientToPanelRect(RECT& rect) override;
  void PanelToClientPoint(POINT& point) override;
  void PanelToClientRect(RECT& rect) override;
  int HitTitleBar(int x, int y) override;
  int HitCollapseButton(int x, int y) override;
  int HitCloseButton(int x, int y) override;
  int GetClientRect(RECT& out) override;
  void Paint(GfxContext* context) override;
  void PenMove(uint32_t wparam, int x, int y) override;
  void PenDown(uint32_t wparam, int x, int y) override;
  void PenUp(uint32_t wparam, int x, int y) override;

  void SetTitleHeight(int height) override { titleHeight_ = height; }
  // Takes messages from the queue until one of type 16; returns its wparam.
  virtual uint32_t RunModal();
  virtual void PaintTitle(GfxContext* context);
  virtual void PaintChildren(GfxContext* context);
  virtual void PaintClient(GfxContext* context);
  virtual void ClientPenDown(uint32_t wparam, int x, int y);
  virtual void ClientPenUp(uint32_t wparam, int x, int y);
  virtual void ClientPenMove(uint32_t wparam, int x, int y);

  void SetTitle(const char* text);
  // Overwrites the whole title: for texts that may be passwords, so none
  // stays behind in freed memory.
  void WipeTitle();
  const char* GetTitle() const { return title_; }
  CHmiWindow* SetTitleColor(uint32_t colour) override;
  CHmiWindow* SetTitleTextColor(uint32_t colour);
  CHmiWindow* SetTitleFont(int font);
  CHmiWindow* SetCollapseButton(int flag);
  CHmiWindow* SetCloseButton(int flag);
  void SetCollapsed(int flag) override { collapsed_ = flag; }
  int IsCollapsed() const { return collapsed_; }
  int GetTitleHeight() const override { return titleHeight_; }
  int GetShownTitleHeight() const { return IsFramed() ? titleHeight_ : 0; }
  uint32_t GetTitleColor() const { return titleColour_; }
  uint32_t GetTitleTextColor() const { return titleTextColour_; }
  int GetTitleFont() const { return titleFont_; }
  int HasCloseButton() const { return hasClose_; }
  int HasCollapseButton() const { return hasCollapse_; }
  int IsDragging() const { return dragging_; }
  bool IsFramed() const { return (style_ & kViewStyleTitleBar) != 0; }

 protected:
  // Top-left of the client area in panel coordinates.
  POINT ClientOrigin() const;
  // Half-open test against the window rectangle.
  bool HoldsPoint(int x, int y) const;
  // A title-bar drag of a window the panel owns starts at (x, y): the
  // outline follows from the window's rectangle, and the desktop leaves the
  // window where it is until the pen goes up.
  void StartTitleDrag(int x, int y);

  POINT dragStart_{};
  int dragging_ = 0;
  int hasClose_ = 1;
  int hasCollapse_ = 1;
  int collapsed_ = 0;
  int titleHeight_;
  uint32_t titleTextColour_;
  uint32_t titleColour_;
  char title_[kWindowTitleCapacity] = {};
  int titleFont_ = 1;
};
