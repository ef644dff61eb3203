/*
 * Shows a message with an icon and up to two buttons, and reports touches to the panel instead of
 * acting on them. Title and text arrive as records that ReadTextOrId sorts into a string or a
 * message id; the paint methods draw a picture for an id of zero or more and the stored string
 * otherwise. The flags given to SetText decide both the icon and the buttons, which are rebuilt on
 * each call. Title drags are the exception to the touch reporting: they stay local and end in
 * PenUp.
 */
#include "vistell/syswin/hmi_sys_msg_box.h"

#include <cstdlib>
#include <cstring>

#include "platform/byte_io.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/series.h"
#include "vistell/core/system_window_registry.h"
#include "vistell/gfx/fills.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_draw.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/hmi_msg_box.h"
#include "vistell/syswin/message_map.h"
#include "vistell/syswin/window_controls.h"
#include "vistell/syswin/window_sizes.h"

namespace {

constexpr int kIconSize = 25;

// The four icons, drawn from shapes in a 25 x 25 cell.
void DrawIcon(GfxContext* ctx, int x, int y, uint32_t flags) {
  // Compared as a whole value below, not bit by bit: 0x30000 contains the bit 0x10000, so a bit
  // test would take the question icon for the warning triangle.
  const uint32_t kind = flags & kSysMsgBoxIconMask;
  const GfxColour yellow = RgbTo565(250, 200, 0), red = RgbTo565(220, 30, 30), blue = RgbTo565(50, 110, 200);
  auto dot = [&](int dx, int dy, GfxColour c) {
    GfxSetPenColour(ctx, c);
    GfxDrawPixel(ctx, x + dx, y + dy);
  };
  for (int dy = 0; dy < kIconSize; ++dy)
    for (int dx = 0; dx < kIconSize; ++dx) {
      // Offsets from the middle of the cell, which is pixel 12, 12; the disc has a radius of 12
      // and so just touches the cell's edges.
      const int cx = dx - 12, cy = dy - 12;
      const bool disc = cx * cx + cy * cy <= 144;
      if (kind == 0x10000) {  // warning triangle with an exclamation mark
        // The triangle widens by one pixel on each side every two rows: at dy 2 it reaches 1 from
        // the middle, at dy 23 it reaches 11.
        const bool inside = dy >= 1 && dy <= 23 && 2 * std::abs(cx) <= dy;
        // Pixels outside the shape are skipped, so the background filled in by PaintClient shows
        // around the icon.
        if (!inside) continue;
        const bool mark = std::abs(cx) <= 1 && ((dy >= 7 && dy <= 16) || (dy >= 19 && dy <= 21));
        dot(dx, dy, mark ? g_GfxBlackColour : yellow);
      } else if (kind == 0x40000) {  // white cross on a red disc
        if (!disc) continue;
        // Two diagonals, each widened by one pixel to either side and cut to a square that reaches
        // 6 from the middle.
        const bool cross = std::abs(cx) <= 6 && std::abs(cy) <= 6 && (std::abs(cx - cy) <= 1 || std::abs(cx + cy) <= 1);
        dot(dx, dy, cross ? g_GfxWhiteColour : red);
      } else {  // a bubble with "?" (question) or "i" (information)
        // Every remaining kind ends up here, so flags without icon bits still give the "i" icon.
        if (!disc) continue;
        bool mark;
        if (kind == 0x30000)
          mark = (std::abs(cx) <= 1 && dy >= 17 && dy <= 19) || (std::abs(cx) <= 1 && dy >= 11 && dy <= 14) ||
                 (dy >= 5 && dy <= 6 && std::abs(cx) <= 4) || (cx >= 3 && cx <= 4 && dy >= 6 && dy <= 10) ||
                 (dy == 10 && cx >= 0 && cx <= 4);
        else
          mark = std::abs(cx) <= 1 && ((dy >= 5 && dy <= 7) || (dy >= 10 && dy <= 19));
        dot(dx, dy, mark ? g_GfxWhiteColour : blue);
      }
    }
}

// Panels 320 wide go one font below the system step, 480 wide use the step itself, and others one
// above. The floor matters for step 0 on a 320 panel, which would give -1.
int SysMsgBoxFont() {
  int f = g_SystemFontStep + 1;
  if (g_PanelWidth == 320) f = g_SystemFontStep - 1;
  if (g_PanelWidth == 480) f = g_SystemFontStep;
  return f < 0 ? 0 : f;
}

CDesktopWindow* MakeMsgBox(const RECT& rect, CHmiView* parent) { return new CHmiMsgBox(rect, parent); }
CDesktopWindow* MakeSysMsgBox(const RECT& rect, CHmiView* parent) { return new CHmiSysMsgBox(rect, parent); }

}  // namespace

// The bytes 00 00 00 00 05 00 00 00 read as id 5. When the result is Short or Refused, `out` is
// left untouched.
platform::ReadResult ReadTextOrId(const uint8_t* record, size_t length, TextOrId* out) {
  platform::ByteReader in(record, record ? length : 0);
  if (in.AtEnd()) return platform::ReadResult::Short();
  const uint32_t lead = in.U32LE();
  const uint32_t id = in.U32LE();
  // ok() also demands that all eight bytes were there, so a record of just four zero bytes falls
  // through and reads as an empty text.
  if (in.ok() && lead == 0) {
    // A larger id would turn negative in the signed field, and the paint methods take a negative
    // id to mean that there is none.
    if (id > 0x7FFFFFFFu) return platform::ReadResult::Refused();
    *out = TextOrId{true, static_cast<int32_t>(id), {}};
    return platform::ReadResult::Valid();
  }
  // The first reader has already moved past the leading bytes, which belong to the text in this
  // case, so reading starts again from the front.
  platform::ByteReader whole(record, length);
  // The view points into the caller's record, so the text must be copied before that buffer goes
  // away.
  const std::string_view text = whole.Take(length);
  *out = TextOrId{false, -1, text.substr(0, text.find('\0'))};
  return platform::ReadResult::Valid();
}

void RegisterMessageBoxes() {
  // A maker registered before (a test's stand-in) is kept.
  if (!IsSystemWindowRegistered("CHmiMsgBox")) RegisterSystemWindow("CHmiMsgBox", &MakeMsgBox);
  if (!IsSystemWindowRegistered("CHmiSysMsgBox")) RegisterSystemWindow("CHmiSysMsgBox", &MakeSysMsgBox);
}

CHmiSysMsgBox::CHmiSysMsgBox(const RECT& rect, CHmiView* parent) : CHmiMessageWindow(rect, parent) {
  SetTypeName("CHmiSysMsgBox");
  SetCloseButton(1);
  SetCollapseButton(0);
  SetTitleHeight(GetSysWinTitleHeight());
  if (IsSeriesCE()) SetBackColor(0xE71C);
  if (IsSeriesB()) SetTitleColor(static_cast<uint32_t>(g_GfxDarkBlueColour));
}

CHmiSysMsgBox::~CHmiSysMsgBox() {
  // A box destroyed in the middle of a drag gets no pen up, and the shared flag would stay set.
  // Its own dragging_ is tested too, so a drag of another window is not ended.
  if (dragging_ && g_SysWinDragging) g_SysWinDragging = 0;
}

void CHmiSysMsgBox::SetTitle(const uint8_t* record, size_t length) {
  TextOrId read;
  if (!ReadTextOrId(record, length, &read)) return;
  if (read.isId) {
    titleId_ = read.id;
    return;
  }
  // Zero-filled because string_view::copy adds no terminator; one byte is held back for it.
  char text[kWindowTitleCapacity] = {};
  read.text.copy(text, sizeof text - 1);
  // The qualified name is needed because the two-argument SetTitle of this class hides the one it
  // inherits.
  CHmiWindow::SetTitle(text);
}

void CHmiSysMsgBox::SetText(const uint8_t* record, size_t length, uint32_t flags) {
  TextOrId read;
  if (ReadTextOrId(record, length, &read)) {
    if (read.isId) {
      textId_ = read.id;
    } else {
      const size_t n = read.text.copy(text_, sizeof text_ - 1);
      text_[n] = '\0';
    }
  }
  // Flags and buttons are renewed even when the record did not read and the old text stays.
  flags_ = flags;
  // Must come before MakeButtons, which writes its pointers into buttons_ without looking at what
  // is there. Otherwise the old buttons would leak and stay on as children.
  RemoveButtons();
  MakeButtons();
}

// The length includes the terminator, so an empty string is still a record of one byte and clears
// the text. A null pointer has length 0, does not read, and leaves the old text.
void CHmiSysMsgBox::SetMessage(const char* title, const char* text, uint32_t boxType) {
  SetMessageRecords(title, title ? std::strlen(title) + 1 : 0, text, text ? std::strlen(text) + 1 : 0, boxType);
}

void CHmiSysMsgBox::SetMessageRecords(const char* title, size_t titleLength, const char* text, size_t textLength,
                                      uint32_t boxType) {
  SetTitle(reinterpret_cast<const uint8_t*>(title), titleLength);
  SetText(reinterpret_cast<const uint8_t*>(text), textLength, boxType);
}

void CHmiSysMsgBox::RemoveButtons() {
  for (CHmiView*& button : buttons_) {
    if (!button) continue;
    // Taken out of the child list before it is deleted, so that painting the children does not
    // reach a freed button.
    RemoveChild(button);
    delete button;
    button = nullptr;
  }
}

// Sizes follow from the box: 300 by 200 gives bw 30, bh 20 and kw 90, with buttons from y 60 to
// 104. A single button spans x 105 to 195; YES spans 45 to 135 and NO 165 to 255, with bw between
// them.
void CHmiSysMsgBox::MakeButtons() {
  const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
  const int bw = w / 10, bh = h / 10, kw = (w - bw) / 3;
  const int y = (h - bh) / 3, y2 = y + 2 * bh + 4;
  struct Place {
    const char* caption;
    RECT rect;
  };
  Place places[2];
  int n = 0;
  // The first match wins: OK before Cancel, and Cancel before YES and NO, for which either of the
  // two bits is enough. With none of these bits set the box has no buttons.
  if (flags_ & kSysMsgBoxOk) {
    places[n++] = {"OK", {(w - kw) / 2, y, (w - kw) / 2 + kw, y2}};
  } else if (flags_ & kSysMsgBoxCancel) {
    places[n++] = {"Cancel", {(w - kw) / 2, y, (w - kw) / 2 + kw, y2}};
  } else if (flags_ & kSysMsgBoxYesNo) {
    places[n++] = {"YES", {(w - bw) / 2 - kw, y, (w - bw) / 2, y2}};
    places[n++] = {"NO", {(w - bw) / 2 + bw, y, (w - bw) / 2 + bw + kw, y2}};
  }
  const bool yesNo = n == 2;
  for (int i = 0; i < n; ++i) {
    CHmiView* button;
    if (IsSeriesCE()) {
      auto* b = new CButtonCtrlCE(places[i].rect, this);
      b->CHmiWindow::SetTitle(places[i].caption);
      b->SetForeColor(g_GfxBlackColour);
      button = b;
    } else {
      auto* b = new CButtonCtrl(places[i].rect, this);
      b->SetCaption(places[i].caption, static_cast<uint32_t>(g_GfxDarkBlueColour));
      button = b;
    }
    if (yesNo) button->SetForeColor(static_cast<uint32_t>(g_GfxBlueColour));
    buttons_[i] = button;
    AddChild(button);
  }
}

void CHmiSysMsgBox::PaintTitle(GfxContext* context) {
  if (titleId_ < 0)
    CHmiWindow::PaintTitle(context);
  else
    PaintTitlePicture(context, this, static_cast<uint32_t>(titleId_));
}

void CHmiSysMsgBox::PaintClient(GfxContext* context) {
  if (!context) return;
  const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
  const int bw = w / 10, bh = h / 10, kh = (h - bh) / 3 - bh;
  (void)bw;
  const int f = SysMsgBoxFont();
  int y0 = bh / 2;
  // With no flags at all there are no buttons to leave room for, so the text moves down: a height
  // of 200 gives kh 40 and y0 goes from 10 to 50.
  if (flags_ == 0) y0 += kh;
  GfxFillBlock(context, 0, 0, w, h, backColour_);
  GfxSetPenColour(context, g_GfxBlueColour);
  context->font = static_cast<int16_t>(f);
  // Icon and text are centred as one unit, with a character's width between them. For w 300, iw 33
  // and tw 100 the icon starts at 83 and the text at 116.
  const int iw = kIconSize + GfxGetTextWidth("8", 1, f);
  int tw;
  if (textId_ < 0) {
    tw = GfxGetTextWidth(text_, static_cast<int>(std::strlen(text_)), f);
    GfxDrawText(context, (w + iw - tw) / 2, y0, text_);
  } else {
    tw = GetMessageWidth(static_cast<uint32_t>(textId_));
    DrawMessageById(context, static_cast<uint32_t>(textId_), RECT{(w + iw - tw) / 2, y0, w - 1, h - 1}, 0x11);
  }
  // Comes last because the icon's place depends on tw, which is set by whichever branch above drew
  // the message.
  DrawIcon(context, (w - tw - iw) / 2, y0, flags_);
}

void CHmiSysMsgBox::PenDown(uint32_t wparam, int x, int y) {
  if (!HoldsPoint(x, y)) return;
  if (hasClose_ && HitCloseButton(x, y)) {
    // Just the pen down goes out here; the matching pen up is sent from PenUp by way of
    // ClientPenUp.
    SendTouchEvent(kTouchPenDown, g_CurrentScreenId.load(), x, y);
  } else if (HitTitleBar(x, y)) {
    StartTitleDrag(x, y);
  } else {
    POINT p{x, y};
    PanelToClientPoint(p);
    ClientPenDown(wparam, p.x, p.y);
  }
}

void CHmiSysMsgBox::PenUp(uint32_t wparam, int x, int y) {
  // Remembered before dragging_ is cleared, since the decision to send a pen up is made further
  // down.
  const bool dragged = dragging_ != 0;
  dragging_ = 0;
  if (g_SysWinDragging) g_SysWinDragging = 0;
  // The panel moves its own box; the outline goes back to the box.
  dragRect_ = rect_;
  // A title drag sent no pen down, so no pen up goes to the panel at the
  // drop point either: it would land on whatever lies there.
  if (dragged) return;
  POINT p{x, y};
  PanelToClientPoint(p);
  ClientPenUp(wparam, p.x, p.y);
}

// Undoes the conversion made in PenDown, because touch events carry panel coordinates. ClientPenUp
// does the same.
void CHmiSysMsgBox::ClientPenDown(uint32_t, int x, int y) {
  POINT p{x, y};
  ClientToPanelPoint(p);
  SendTouchEvent(kTouchPenDown, 0, p.x, p.y);
}

void CHmiSysMsgBox::ClientPenUp(uint32_t, int x, int y) {
  POINT p{x, y};
  ClientToPanelPoint(p);
  SendTouchEvent(kTouchPenUp, 0, p.x, p.y);
}
