/*
 * Turns touches on a login child window into panel touch events and a title drag into a position
 * record. PenDown sorts a touch by place: close button first, then title bar, then client area,
 * which goes to the subclass in client coordinates. PenUp reports a finished drag before it hands
 * the pen up to the subclass, so the panel gets the position first.
 */
#include "vistell/syswin/login_child_win_ce.h"

#include "platform/byte_io.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/syswin/ce_pictures.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/window_controls.h"
#include "vistell/syswin/window_sizes.h"

namespace {

void Touch(uint32_t event, int x, int y) { SendTouchEvent(event, g_CurrentScreenId.load(), x, y); }

}  // namespace

std::vector<uint8_t> EncodeLoginWindowPosition(const RECT& d, uint32_t itemId) {
  platform::ByteWriter record;
  record.U16LE(0);
  record.U8(0);
  record.U32LE(static_cast<uint32_t>(d.left));
  // Right and bottom are inclusive, so the sizes sent are one less than the pixel counts: left 10
  // and right 160 give 150 for 151 columns.
  record.U32LE(static_cast<uint32_t>(d.top));
  record.U32LE(static_cast<uint32_t>(d.right - d.left));
  record.U32LE(static_cast<uint32_t>(d.bottom - d.top));
  record.U32LE(itemId);
  return record.Release();
}

CLoginChildWinCE::CLoginChildWinCE(const RECT& rect, CHmiView* parent, const char* typeName, const char* title,
                                   bool closePenUp)
    : CHmiWindow(rect, parent), closePenUp_(closePenUp) {
  SetTypeName(typeName);
  SetTitle(title);
  SetCollapseButton(0);
  titleHeight_ = GetSysWinTitleHeight();
}

// The controls are children: the child list deletes them with the window.
CLoginChildWinCE::~CLoginChildWinCE() {
  // PenUp looks at the shared flag alone. Left set by a window destroyed in mid-drag, it would
  // make another window's next pen up report a drag it never had.
  if (dragging_) g_SysWinDragging = 0;
}

void CLoginChildWinCE::PaintClient(GfxContext* context) {
  RECT client{};
  GetClientRect(client);
  GfxFillRect(context, client.left, client.top, client.right, client.bottom, kCeWindowFace);
}

void CLoginChildWinCE::PenDown(uint32_t wparam, int x, int y) {
  if (!HoldsPoint(x, y)) return;
  // The close button's place is hit-tested even where none is drawn: the
  // panel's window answers a touch there.
  if (CHmiWindow::HitCloseButton(x, y)) {
    Touch(kTouchPenDown, x, y);
    if (closePenUp_) Touch(kTouchPenUp, x, y);
    return;
  }
  if (HitTitleBar(x, y)) {
    StartTitleDrag(x, y);
    SetDragWindow(this);
    return;
  }
  POINT p{x, y};
  PanelToClientPoint(p);
  ClientPenDown(wparam, p.x, p.y);
}

void CLoginChildWinCE::PenUp(uint32_t wparam, int x, int y) {
  dragging_ = 0;
  if (g_SysWinDragging.load() == 1) {
    ReleaseDragWindow();
    g_SysWinDragging = 0;
    // The encoded vector is a temporary, so its data pointer is valid until this call returns and
    // no longer.
    SendLoginWindowPosition(EncodeLoginWindowPosition(dragRect_, itemId_).data());
    // The panel moves its window; the next item list moves the mirror.
    dragRect_ = rect_;
  }
  POINT p{x, y};
  PanelToClientPoint(p);
  ClientPenUp(wparam, p.x, p.y);
}
