/*
 * Provides the common behaviour of a framed window: coordinate conversion, hit tests, painting,
 * title dragging and a message loop. Pen positions arrive in panel coordinates; PenDown tries the
 * buttons and title bar first, and what falls in the client area is converted and passed to the
 * ClientPen methods, which are empty here and meant for overriding. During a drag dragRect_ moves
 * while rect_ stays put until PenUp copies one to the other, so both must be equal whenever no
 * drag is running. ClientOrigin alone defines where the client begins, and every conversion goes
 * through it.
 */
#include "vistell/syswin/hmi_window.h"

#include <cstring>
#include <vector>

#include "platform/fixed_field.h"
#include "vistell/core/debug.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/globals.h"
#include "vistell/core/message_queue.h"
#include "vistell/core/series.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/theme_manager.h"

namespace {

uint32_t DefaultTitleBarColour() {
  if (IsSeriesA()) return g_GfxDarkBlueColour;
  if (IsSeriesB()) return 0x965F;
  return g_GfxShadowColour;
}

}  // namespace

// The title bar starts at an eighth of the panel height, 60 on a panel 480 high; subclasses may
// replace it.
CHmiWindow::CHmiWindow(const RECT& rect, CHmiView* parent)
    : CDesktopWindow(rect, parent),
      titleHeight_(g_PanelHeight / 8),
      titleTextColour_(g_GfxWhiteColour),
      titleColour_(DefaultTitleBarColour()) {
  SetTypeName("CHmiWindow");
  style_ = kViewStyleTitleBar;
}

CHmiWindow::~CHmiWindow() = default;

void CHmiWindow::Move(int x, int y, int width, int height) {
  // The children move by the same distance, which has to be worked out before rect_ is
  // overwritten.
  MoveChildren(x - rect_.left, y - rect_.top);
  // right and bottom are the last pixels inside the window: x 10 with a width of 100 ends at 109.
  // Code that needs the size adds 1 again.
  rect_ = {x, y, x + width - 1, y + height - 1};
  // A framed window is never left shorter than its title bar.
  if (IsFramed() && rect_.bottom - rect_.top < titleHeight_) rect_.bottom = rect_.top + titleHeight_;
  // PenUp copies dragRect_ into rect_, so an old value here would throw the window back to its
  // former place at the next pen up.
  dragRect_ = rect_;
}

// Without a frame the client starts at the window corner. With one it starts 3 pixels in, and
// below the title bar, or 3 pixels down if that has no height.
POINT CHmiWindow::ClientOrigin() const {
  if (!IsFramed()) return {rect_.left, rect_.top};
  const int border = 4;
  if (titleHeight_ != 0) return {rect_.left + border - 1, rect_.top + titleHeight_};
  return {rect_.left + border - 1, rect_.top + border - 1};
}

bool CHmiWindow::HoldsPoint(int x, int y) const {
  return x >= rect_.left && x < rect_.right && y >= rect_.top && y < rect_.bottom;
}

void CHmiWindow::ClientToPanelPoint(POINT& point) {
  const POINT o = ClientOrigin();
  point.x += o.x;
  point.y += o.y;
}

void CHmiWindow::ClientToPanelRect(RECT& rect) {
  const POINT o = ClientOrigin();
  rect.left += o.x;
  rect.right += o.x;
  rect.top += o.y;
  rect.bottom += o.y;
}

void CHmiWindow::PanelToClientPoint(POINT& point) {
  const POINT o = ClientOrigin();
  point.x -= o.x;
  point.y -= o.y;
}

void CHmiWindow::PanelToClientRect(RECT& rect) {
  const POINT o = ClientOrigin();
  rect.left -= o.x;
  rect.right -= o.x;
  rect.top -= o.y;
  rect.bottom -= o.y;
}

// The frame takes 3 pixels on each side. A window from 0, 0 to 199, 149 with a title of 30 gives
// right 193 and bottom 116, again as last pixels, so the client is 194 by 117. The return value is
// 1 in every case.
int CHmiWindow::GetClientRect(RECT& out) {
  int e = 0, f = 0;
  if (IsFramed()) {
    e = 6;
    f = titleHeight_ != 0 ? titleHeight_ + 3 : 6;
  }
  out = {0, 0, rect_.right - rect_.left - e, rect_.bottom - rect_.top - f};
  return 1;
}

int CHmiWindow::HitTitleBar(int x, int y) {
  if (!IsFramed()) return 0;
  return x >= rect_.left && x < rect_.right && y >= rect_.top && y < rect_.top + titleHeight_ ? 1 : 0;
}

// Without a theme manager there are no buttons to hit.
int CHmiWindow::HitCollapseButton(int x, int y) {
  if (!IsFramed() || !g_ThemeManager) return 0;
  RECT r{};
  if (g_ThemeManager->GetCollapseButtonRect(this, r) <= 0) return 0;
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom ? 1 : 0;
}

// A result of zero or less from the theme manager means there is no rectangle to hit. hasClose_ is
// not looked at here, so callers that care must test it first, as PenDown does.
int CHmiWindow::HitCloseButton(int x, int y) {
  if (!IsFramed() || !g_ThemeManager) return 0;
  RECT r{};
  if (g_ThemeManager->GetCloseButtonRect(this, r) <= 0) return 0;
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom ? 1 : 0;
}

void CHmiWindow::Paint(GfxContext* context) {
  if (!context) return;
  CThemeManager* theme = g_ThemeManager;
  const int w = rect_.right - rect_.left + 1;
  const int h = rect_.bottom - rect_.top + 1;
  // The background goes down first, since the title bar, frame, client and children are all
  // painted over it.
  GfxFillRect(context, rect_.left, rect_.top, rect_.left + w, rect_.top + h, backColour_);
  const bool titled = IsFramed() && titleHeight_ != 0;
  if (theme && titled) theme->DrawTitleBar(context, this, {rect_.left, rect_.top, rect_.left + w, rect_.top + titleHeight_});
  if (theme && IsFramed() && !(style_ & kViewStyleNoFrame))
    theme->DrawFrame(context, this, {rect_.left, rect_.top, rect_.left + w, rect_.top + h});
  if (theme && titled) {
    PaintTitle(context);
    RECT r{};
    if (hasClose_ && theme->GetCloseButtonRect(this, r) > 0)
      theme->DrawCloseButton(context, this, r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (hasCollapse_ && theme->GetCollapseButtonRect(this, r) > 0) {
      if (collapsed_)
        theme->DrawRestoreButton(context, this, r.left, r.top, r.right - r.left, r.bottom - r.top);
      else
        theme->DrawCollapseButton(context, this, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
  }
  // A collapsed window skips its client area but still paints title, buttons and children.
  if (!collapsed_) {
    RECT client{};
    GetClientRect(client);
    const int cw = client.right + 1;
    const int ch = client.bottom + 1;
    // A window smaller than its frame and title leaves no client area, and no off-screen context
    // must be made for it.
    if (cw <= 0 || ch <= 0) {
      DebugPrint("Some Client area is 0\n");
    } else {
      // The client is drawn off screen and laid on the panel, but only the
      // part that can land there is made: a window far larger than the panel
      // (a panel may say any size) costs what shows, not its whole area.
      ClientToPanelRect(client);
      RECT part{};
      // `part` is in client coordinates, so the client's origin is added again when the picture is
      // laid down: a client at -50 whose visible part starts at 50 lands at panel column 0.
      if (GfxPartLandingOn(context, client.left, client.top, cw, ch, &part)) {
        if (GfxScopedContext off(cw, ch, part); off) {
          PaintClient(off.get());
          std::vector<uint8_t> picture(
              static_cast<size_t>(GfxGetPictureBytes(part.left, part.top, part.right, part.bottom)));
          GfxGetPicture(off.get(), part.left, part.top, part.right, part.bottom, picture.data());
          GfxDrawPicture(context, client.left + part.left, client.top + part.top, picture.data());
        }
      }
    }
  }
  PaintChildren(context);
  // Last, so that the outline is not covered by the client or the children.
  if (dragging_) DrawDragOutline(context);
}

void CHmiWindow::PaintTitle(GfxContext* context) {
  if (g_ThemeManager) g_ThemeManager->DrawTitleText(context, this, nullptr);
}

void CHmiWindow::PaintChildren(GfxContext* context) {
  // Works on a copy, so a child that changes the list while it paints does not invalidate the
  // loop.
  std::vector<CHmiView*> bottomFirst(children_.begin(), children_.end());
  for (CHmiView* child : bottomFirst) child->Paint(context);
}

void CHmiWindow::PaintClient(GfxContext*) {}
void CHmiWindow::ClientPenDown(uint32_t, int, int) {}
void CHmiWindow::ClientPenUp(uint32_t, int, int) {}
void CHmiWindow::ClientPenMove(uint32_t, int, int) {}

// Starts dragRect_ from the current place, because PenMove only adds steps to it. The global flag
// lets code outside this window see that a drag is running.
void CHmiWindow::StartTitleDrag(int x, int y) {
  dragging_ = 1;
  dragStart_ = {x, y};
  dragRect_ = rect_;
  g_SysWinDragging = 1;
}

void CHmiWindow::PenDown(uint32_t wparam, int x, int y) {
  if (!HoldsPoint(x, y)) return;
  if (hasCollapse_ && HitCollapseButton(x, y)) {
    collapsed_ = !collapsed_;
  } else if (hasClose_ && HitCloseButton(x, y)) {
    // Posted instead of destroyed on the spot, since this object's own method is still running.
    // The same message type is what ends RunModal.
    PostViewMessage(this, this, kViewMessageDestroyWindow, 0, 0);
  } else if (HitTitleBar(x, y)) {
    dragging_ = 1;
    dragStart_ = {x, y};
  } else {
    POINT p{x, y};
    PanelToClientPoint(p);
    RECT client{};
    GetClientRect(client);
    // Points on the border or beyond the client are dropped, so ClientPenDown sees just positions
    // inside its own area.
    if (p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom)
      ClientPenDown(wparam, p.x, p.y);
  }
}

void CHmiWindow::PenMove(uint32_t wparam, int x, int y) {
  if (dragging_) {
    // The distance since the last move, not since the pen went down, because dragStart_ is
    // advanced at the end of each step.
    const int dx = x - dragStart_.x, dy = y - dragStart_.y;
    dragRect_.left += dx;
    dragRect_.right += dx;
    dragRect_.top += dy;
    dragRect_.bottom += dy;
    RECT desk{};
    GetViewRect(desk, nullptr);
    // At least a title height of the window must stay reachable on each side. With desk.bottom 479
    // and a title of 60 the top may be 419 at most, so a top of 450 is shifted by -31.
    const int t = titleHeight_;
    int shiftX = 0, shiftY = 0;
    if (dragRect_.top < 0)
      shiftY = -dragRect_.top;
    else if (dragRect_.top > desk.bottom - t)
      shiftY = desk.bottom - t - dragRect_.top;
    if (dragRect_.right < desk.left + t)
      shiftX = desk.left + t - dragRect_.right;
    else if (dragRect_.left > desk.right - t)
      shiftX = desk.right - t - dragRect_.left;
    // Both edges of each pair shift together, so limiting the position never changes the size.
    dragRect_.left += shiftX;
    dragRect_.right += shiftX;
    dragRect_.top += shiftY;
    dragRect_.bottom += shiftY;
    // Takes the real pen position even when the window was held back, so the window follows at
    // once when the pen turns round.
    dragStart_ = {x, y};
    return;
  }
  POINT p{x, y};
  PanelToClientPoint(p);
  RECT client{};
  GetClientRect(client);
  if (p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom)
    ClientPenMove(wparam, p.x, p.y);
}

void CHmiWindow::PenUp(uint32_t wparam, int x, int y) {
  dragging_ = 0;
  // The window jumps to the outline before the point is converted, so the client coordinates below
  // refer to the new place.
  rect_ = dragRect_;
  POINT p{x, y};
  PanelToClientPoint(p);
  RECT client{};
  GetClientRect(client);
  if (p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom)
    ClientPenUp(wparam, p.x, p.y);
}

// Blocks until a destroy message arrives and returns its wparam. The loop owns each message it
// takes and deletes it, so handlers must not keep the pointer.
uint32_t CHmiWindow::RunModal() {
  for (;;) {
    ViewMessage* message = GetViewMessage();
    if (!message) continue;
    if (message->type == kViewMessageDestroyWindow) {
      // Copied out first, because the message is deleted before the return.
      const uint32_t result = message->wparam;
      delete message;
      return result;
    }
    HandleMessage(message);
    delete message;
  }
}

// `text` must not point into title_ itself, as the field is wiped before the copy is made. Null
// gives an empty title.
void CHmiWindow::SetTitle(const char* text) {
  // No byte of a longer title before (a password typed) stays behind it.
  std::memset(title_, 0, sizeof title_);
  platform::CopyToField(title_, text ? text : "", platform::kCutToFit);
}

void CHmiWindow::WipeTitle() {
  // Volatile writes: a plain fill before the object is freed may be dropped.
  volatile char* p = title_;
  for (size_t i = 0; i < kWindowTitleCapacity; ++i) p[i] = 0;
}

// Like the setters below, it returns the window so that calls can be chained, and just stores the
// value; nothing is repainted here.
CHmiWindow* CHmiWindow::SetTitleColor(uint32_t colour) {
  titleColour_ = colour;
  return this;
}

CHmiWindow* CHmiWindow::SetTitleTextColor(uint32_t colour) {
  titleTextColour_ = colour;
  return this;
}

CHmiWindow* CHmiWindow::SetTitleFont(int font) {
  titleFont_ = font;
  return this;
}

CHmiWindow* CHmiWindow::SetCollapseButton(int flag) {
  hasCollapse_ = flag;
  return this;
}

CHmiWindow* CHmiWindow::SetCloseButton(int flag) {
  hasClose_ = flag;
  return this;
}
