/*
 * Shows a screen inside a pop-up window and sends what the pen does to the title bar and buttons
 * on to the panel. A title drag is followed locally, and PenUp then reports the resulting
 * rectangle as a packed record. Other pen input is converted to client coordinates and handed to
 * screen_, but not while g_SysWinOpen is set; the variant for elements ignores that flag and has
 * no title bar. screen_ may be null, in which case the client stays blank and pen input to it is
 * dropped.
 */
#include "vistell/syswin/hmi_sub_win.h"

#include "platform/byte_io.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/screen.h"
#include "vistell/core/series.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/window_sizes.h"

CHmiSubWin::CHmiSubWin(const RECT& rect, CHmiView* parent) : CHmiWindow(rect, parent) {
  SetTypeName("CHmiSubWin");
  titleHeight_ = GetSysWinTitleHeight();
}

CHmiSubWin::~CHmiSubWin() = default;

void CHmiSubWin::PenDown(uint32_t wparam, int x, int y) {
  if (!HoldsPoint(x, y)) return;
  const uint16_t screen = g_CurrentScreenId;
  // The buttons are tested before the title bar, whose hit area spans the full window width and
  // would otherwise win wherever they overlap.
  if (HitCollapseButton(x, y) || HitCloseButton(x, y)) {
    // The panel collapses or closes its window; the next poll shows it.
    SendTouchEvent(kTouchPenDown, screen, x, y);
    SendTouchEvent(kTouchPenUp, screen, x, y);
  } else if (HitTitleBar(x, y)) {
    SendTouchEvent(kTouchPenDown, screen, x, y);
    SendTouchEvent(kTouchPenUp, screen, x, y);
    // From here PenMove shifts dragRect_ and leaves rect_ alone; PenUp reports dragRect_.
    dragging_ = 1;
    dragStart_ = {x, y};
    g_SysWinDragging = 1;
  } else {
    POINT p{x, y};
    PanelToClientPoint(p);
    ClientPenDown(wparam, p.x, p.y);
  }
}

void CHmiSubWin::PenUp(uint32_t wparam, int x, int y) {
  dragging_ = 0;
  // Reads and clears the flag in one step, so one drag sends one record even if another pen up
  // follows.
  if (g_SysWinDragging.exchange(0)) {
    const RECT& d = dragRect_;
    // Series CE gets the height with the title bar, the others without it: a rectangle 200 high
    // with a title of 30 is sent as 170.
    const int32_t height = IsSeriesCE() ? d.bottom - d.top : d.bottom - d.top - titleHeight_;
    uint8_t record[19];
    EncodeWindowPosition(screen_ ? screen_->GetId() : 0, static_cast<uint8_t>(collapsed_), d.left, d.top,
                         d.right - d.left, height, record);
    SendWindowPosition(record);
  }
  POINT p{x, y};
  PanelToClientPoint(p);
  ClientPenUp(wparam, p.x, p.y);
}

void CHmiSubWin::PaintTitle(GfxContext* context) {
  if (titleHeight_ == 0) return;
  CHmiWindow::PaintTitle(context);
  // Drawn after the base title, so the screen's own title lies on top of it.
  if (screen_) screen_->DrawTitle(context, rect_.left + 4, rect_.top, rect_.right, rect_.top + titleHeight_);
}

void CHmiSubWin::PaintClient(GfxContext* context) {
  if (screen_) screen_->Draw(context);
}

// While g_SysWinOpen is set the screen gets no pen input, and the same test guards the pen up and
// pen move handlers.
void CHmiSubWin::ClientPenDown(uint32_t, int x, int y) {
  if (screen_ && !g_SysWinOpen) screen_->PenDown(x, y);
}

void CHmiSubWin::ClientPenUp(uint32_t, int x, int y) {
  if (screen_ && !g_SysWinOpen) screen_->PenUp(x, y);
}

void CHmiSubWin::ClientPenMove(uint32_t, int x, int y) {
  if (screen_ && !g_SysWinOpen) screen_->PenMove(x, y);
}

CHmiSubWinForElement::CHmiSubWinForElement(const RECT& rect, CHmiView* parent) : CHmiSubWin(rect, parent) {
  SetTypeName("CHmiSubWinForElement");
  style_ &= ~kViewStyleTitleBar;
  // A zero height makes PaintTitle return at once and keeps CHmiWindow::Paint from drawing a title
  // bar.
  titleHeight_ = 0;
}

void CHmiSubWinForElement::ClientPenDown(uint32_t, int x, int y) {
  if (screen_) screen_->PenDown(x, y);
}

void CHmiSubWinForElement::ClientPenUp(uint32_t, int x, int y) {
  if (screen_) screen_->PenUp(x, y);
}

void CHmiSubWinForElement::ClientPenMove(uint32_t, int x, int y) {
  if (screen_) screen_->PenMove(x, y);
}

// The fields are packed without padding, so the 32-bit values start at the odd offsets 3, 7, 11
// and 15. Negative positions keep their two's complement form: a left of -1 is stored as four 0xFF
// bytes.
void EncodeWindowPosition(uint16_t screen, uint8_t collapsed, int32_t left, int32_t top, int32_t width,
                          int32_t height, uint8_t out[19]) {
  platform::StoreU16LE(out, screen);
  out[2] = collapsed;
  platform::StoreU32LE(out + 3, static_cast<uint32_t>(left));
  platform::StoreU32LE(out + 7, static_cast<uint32_t>(top));
  platform::StoreU32LE(out + 11, static_cast<uint32_t>(width));
  platform::StoreU32LE(out + 15, static_cast<uint32_t>(height));
}

CHmiView* MakeElementListWindow(const RECT& panelRect, CHmiView* parent, CScreen* screen) {
  auto* window = new CHmiSubWinForElement(panelRect, parent);
  window->SetScreen(screen);
  window->SetTitleHeight(0);
  if (screen) screen->SetOwner(window);
  return window;
}
