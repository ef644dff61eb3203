/*
 * Paints the controls of the system windows and turns the pen on them into touch events for the
 * panel. CPanelControl and its subclasses convert their rectangle to panel coordinates once, on
 * construction; CButtonCtrl and CStaticCtrl keep the parent's client coordinates and convert at
 * each paint. A pen down on an enabled control, the edit field apart, claims the single
 * pressed-control slot and the pen up frees it, while the destructors clear a slot still pointing
 * at a dying control. The pen handlers never change a check or radio mark: the owner does that
 * through the setters.
 */
#include "vistell/syswin/window_controls.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/fixed_field.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/gfx/fills.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/masked_fill.h"
#include "vistell/gfx/text_box.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/message_map.h"

namespace {

// The screen id is read at the moment of sending, so a pen up after a screen change carries the
// new screen, not the one its pen down went to.
void Touch(uint32_t event, int x, int y) { SendTouchEvent(event, g_CurrentScreenId.load(), x, y); }

// Works on a copy, so the caller's rectangle stays as it was. Without a parent the rectangle is
// taken to be in panel coordinates already.
RECT ToPanel(CHmiView* parent, RECT rect) {
  if (parent) parent->ClientToPanelRect(rect);
  return rect;
}

// Right and bottom are the last pixels inside, hence the - 1: Move(5, 6, 10, 4) gives {5, 6, 14,
// 9}.
void MoveRect(RECT& rect, int x, int y, int width, int height) { rect = {x, y, x + width - 1, y + height - 1}; }

// Keeps the inclusive edges: {5, 6, 14, 9} becomes {0, 0, 9, 3}, so the width in pixels is right +
// 1.
void ClientOf(const RECT& rect, RECT& out) { out = {0, 0, rect.right - rect.left, rect.bottom - rect.top}; }

// The check and radio marks, in a 15 x 15 and 12 x 12 cell.
void DrawCheckMark(GfxContext* ctx, int x, int y, bool checked) {
  GfxFillBlock(ctx, x, y, x + 14, y + 14, g_GfxWhiteColour);
  GfxDrawFrame3D(ctx, x, y, x + 14, y + 14, 10);
  if (!checked) return;
  GfxSetPenColour(ctx, g_GfxBlackColour);
  // Two passes one row apart make the stroke two pixels thick. Each goes down from (3, 7) to (6,
  // 10) and up to (11, 4) within the cell.
  for (int d = 0; d < 2; ++d) {
    GfxDrawLine(ctx, x + 3, y + 7 + d, x + 6, y + 10 + d);
    GfxDrawLine(ctx, x + 6, y + 10 + d, x + 11, y + 4 + d);
  }
}

void DrawRadioMark(GfxContext* ctx, int x, int y, bool selected) {
  // One string a row, one character a pixel. The loops below read 12 characters of each, so a
  // shorter row would be read past its end.
  static const char* const kRows[12] = {"....####....", "..##....##..", ".#........#.", ".#........#.",
                                        "#..........#", "#..........#", "#..........#", "#..........#",
                                        ".#........#.", ".#........#.", "..##....##..", "....####...."};
  GfxFillBlock(ctx, x + 2, y + 2, x + 9, y + 9, g_GfxWhiteColour);
  GfxSetPenColour(ctx, g_GfxShadowColour);
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 12; ++c)
      if (kRows[r][c] == '#') GfxDrawPixel(ctx, x + c, y + r);
  // Columns and rows 4 to 7 leave four pixels on either side of the 12, which centres the dot.
  if (selected) GfxFillBlock(ctx, x + 4, y + 4, x + 7, y + 7, g_GfxBlackColour);
}

// A caption the message map knows is its picture, centred; else text.
void DrawCaption(GfxContext* ctx, const RECT& box, const char* text, int font, uint32_t colour) {
  if (MessageIdFromText(text) != kUnknownMessageId) {
    // The picture call is given no colour, so the pen is set before it; the text box takes its
    // colour as an argument.
    GfxSetPenColour(ctx, colour);
    DrawMessageByText(ctx, text, box, 0x22);
  } else {
    GfxDrawTextBox(ctx, box.left, box.top, box.right, box.bottom, font, colour, 0x22, 0, 0, text, 0, 0);
  }
}

}  // namespace

// ---- CButtonCtrl ----

CButtonCtrl::CButtonCtrl(const RECT& rect, CHmiView* parent) : CHmiView(rect, parent) {}

// The slot holds a plain pointer and would dangle after this. Testing for this control first
// leaves a press on another one alone.
CButtonCtrl::~CButtonCtrl() {
  if (GetPressedControl() == this) ReleasePressedControl();
}

void CButtonCtrl::Move(int x, int y, int width, int height) { MoveRect(rect_, x, y, width, height); }

int CButtonCtrl::GetClientRect(RECT& out) {
  ClientOf(rect_, out);
  return 1;
}

void CButtonCtrl::Paint(GfxContext* context) {
  if (!context) return;
  POINT origin{0, 0};
  // A missing parent, or one that is no CHmiWindow, leaves the origin at 0, 0, and rect_ then
  // counts as panel coordinates.
  if (auto* window = dynamic_cast<CHmiWindow*>(parent_)) {
    RECT client{};
    // The qualified name bypasses virtual dispatch, so a parent class's own GetClientRect has no
    // effect here.
    window->CHmiWindow::GetClientRect(client);
    origin = {client.left, client.top};
    window->ClientToPanelPoint(origin);
  }
  const POINT previous = GfxSetScreenOrigin(origin.x, origin.y);
  // rect_ is passed in client coordinates; the origin set above places it on the panel. Without a
  // theme manager nothing is drawn.
  if (g_ThemeManager) g_ThemeManager->DrawButton(context, this, rect_);
  // The origin outlasts this call, so it has to be put back or later drawing would be shifted.
  GfxSetScreenOrigin(previous.x, previous.y);
}

// Only records the press: unlike the controls in panel coordinates, this button sends no touch.
// What stops it is the ignore-pen style, not the disabled one.
void CButtonCtrl::PenDown(uint32_t, int, int) {
  if (style_ & kViewStyleIgnorePen) return;
  SetPressedControl(this);
  pressed_ = 1;
}

void CButtonCtrl::PenUp(uint32_t, int, int) {
  if (style_ & kViewStyleIgnorePen) return;
  ReleasePressedControl();
  pressed_ = 0;
}

// A null text gives an empty caption, and a long one is cut to 31 characters and the terminator.
// Returns the button so that setters can be chained.
CButtonCtrl* CButtonCtrl::SetCaption(const char* text, uint32_t colour) {
  platform::CopyToField(caption_, text ? text : "", platform::kCutToFit);
  foreColour_ = colour;
  return this;
}

CButtonCtrl* CButtonCtrl::SetFont(int font) {
  font_ = font;
  return this;
}

// The ids are copied, so the caller's array need not live on. A null or empty list leaves the
// earlier pictures in place, so this cannot clear them.
CButtonCtrl* CButtonCtrl::SetCaptionPictures(const int32_t* ids, size_t count) {
  if (count == 0 || !ids) return this;
  pictures_.assign(ids, ids + count);
  return this;
}

// ---- controls in panel coordinates ----

CPanelControl::CPanelControl(const RECT& rect, CHmiView* parent, const char* typeName)
    : CHmiWindow(ToPanel(parent, rect), parent) {
  // The edit field and the CE buttons pass "CHmiWindow", so the type name tells only check boxes
  // and radio buttons from the rest.
  SetTypeName(typeName);
  // The rectangle was converted once, in the initializer, and is painted as it stands, so a moved
  // parent would leave it behind; the style marks the control as one to move along.
  style_ |= kViewStyleMovesWithParent;
}

// Does the same for every derived control, which therefore needs no destructor of its own for the
// slot.
CPanelControl::~CPanelControl() {
  if (GetPressedControl() == this) ReleasePressedControl();
}

// Takes panel coordinates as they are; only the constructor converts from the parent's.
void CPanelControl::Move(int x, int y, int width, int height) { MoveRect(rect_, x, y, width, height); }

int CPanelControl::GetClientRect(RECT& out) {
  ClientOf(rect_, out);
  return 1;
}

// The derived classes wrap this in their own SetCaption so that the chained result keeps their
// type. Null and long texts are treated as in CButtonCtrl.
void CPanelControl::CopyCaption(const char* text, uint32_t colour) {
  platform::CopyToField(caption_, text ? text : "", platform::kCutToFit);
  foreColour_ = colour;
}

CCheckBoxCtrl::CCheckBoxCtrl(const RECT& rect, CHmiView* parent) : CPanelControl(rect, parent, "CCheckBoxCtrl") {
  backColour_ = 0xBDF7;
  foreColour_ = g_GfxBlackColour;
}

void CCheckBoxCtrl::Paint(GfxContext* context) {
  // A hidden box returns before the background fill, so what lies under it stays visible.
  if (!context || !shown_) return;
  const RECT& r = rect_;
  GfxFillBlock(context, r.left, r.top, r.right, r.bottom, backColour_);
  // Centres the 15-pixel cell by its middle row: for top 100 and bottom 119 the middle is 109, and
  // the cell covers rows 102 to 116.
  DrawCheckMark(context, r.left, (r.top + r.bottom) / 2 - 15 / 2, checked_ != 0);
  // The text starts 18 pixels in, three past the mark's cell.
  GfxDrawTextBox(context, r.left + 18, r.top, r.right, r.bottom, font_, IsDisabled() ? g_GfxShadowColour : foreColour_,
                 0x21, 0, 0, caption_, 0, 0);
}

// The touch goes to the middle of the box, wherever the pen landed: {200, 100, 299, 119} sends
// 249, 109.
void CCheckBoxCtrl::PenDown(uint32_t, int, int) {
  if (IsDisabled()) return;
  SetPressedControl(this);
  Touch(kTouchPenDown, rect_.left + (rect_.right - rect_.left) / 2, rect_.top + (rect_.bottom - rect_.top) / 2);
}

// The release is sent where the pen is, not at the centre. checked_ stays as it is until the owner
// calls SetChecked.
void CCheckBoxCtrl::PenUp(uint32_t, int x, int y) {
  if (IsDisabled()) return;
  ReleasePressedControl();
  Touch(kTouchPenUp, x, y);
}

CCheckBoxCtrl* CCheckBoxCtrl::SetCaption(const char* text, uint32_t colour) {
  CopyCaption(text, colour);
  return this;
}

CCheckBoxCtrl* CCheckBoxCtrl::SetChecked(int flag) {
  checked_ = flag;
  return this;
}

CCheckBoxCtrl* CCheckBoxCtrl::SetVisible(int flag) {
  shown_ = flag;
  return this;
}

CRadioCtrl::CRadioCtrl(const RECT& rect, CHmiView* parent) : CPanelControl(rect, parent, "CRadioCtrl") {
  backColour_ = 0xBDF7;
  foreColour_ = g_GfxBlackColour;
}

void CRadioCtrl::Paint(GfxContext* context) {
  if (!context) return;
  const RECT& r = rect_;
  GfxFillBlock(context, r.left, r.top, r.right, r.bottom, backColour_);
  // The 12-pixel cell is centred the same way: for top 0 and bottom 20 it covers rows 4 to 15.
  DrawRadioMark(context, r.left, (r.top + r.bottom) / 2 - 12 / 2, selected_ != 0);
  GfxDrawTextBox(context, r.left + 20, r.top, r.right, r.bottom, font_, IsDisabled() ? g_GfxShadowColour : foreColour_,
                 0x21, 0, 0, caption_, 0, 0);
}

// Sends the pen's own position, where the check box sends its centre.
void CRadioCtrl::PenDown(uint32_t, int x, int y) {
  if (IsDisabled()) return;
  SetPressedControl(this);
  Touch(kTouchPenDown, x, y);
}

void CRadioCtrl::PenUp(uint32_t, int x, int y) {
  if (IsDisabled()) return;
  ReleasePressedControl();
  Touch(kTouchPenUp, x, y);
}

CRadioCtrl* CRadioCtrl::SetCaption(const char* text, uint32_t colour) {
  CopyCaption(text, colour);
  return this;
}

// Changes this button alone; the others of a group have to be cleared by the caller.
CRadioCtrl* CRadioCtrl::SetCheck(int flag) {
  selected_ = flag;
  return this;
}

// ---- CStaticCtrl ----

CStaticCtrl::CStaticCtrl(const RECT& rect, CHmiView* parent) : CHmiWindow(rect, parent) {}

CStaticCtrl::~CStaticCtrl() {
  if (GetPressedControl() == this) ReleasePressedControl();
}

void CStaticCtrl::Move(int x, int y, int width, int height) { MoveRect(rect_, x, y, width, height); }

int CStaticCtrl::GetClientRect(RECT& out) {
  ClientOf(rect_, out);
  return 1;
}

void CStaticCtrl::Paint(GfxContext* context) {
  if (!context) return;
  // Converted at each paint, so the text follows a parent that has moved.
  const RECT box = ToPanel(parent_, rect_);
  const uint32_t colour = (style_ & kViewStyleDisabled) ? g_GfxShadowColour : foreColour_;
  if (MessageIdFromText(caption_) == kUnknownMessageId) {
    // Plain text goes out with 0x21 here and with 0x22 in DrawCaption, so the two are not
    // interchangeable.
    GfxDrawTextBox(context, box.left, box.top, box.right, box.bottom, font_, colour, 0x21, 0, 0, caption_, 0, 0);
  } else {
    GfxSetPenColour(context, colour);
    DrawMessageByText(context, caption_, box, 0x22);
  }
}

// Claims the slot but sends no touch.
void CStaticCtrl::PenDown(uint32_t, int, int) {
  if (!(style_ & kViewStyleDisabled)) SetPressedControl(this);
}

void CStaticCtrl::PenUp(uint32_t, int, int) {
  if (!(style_ & kViewStyleDisabled)) ReleasePressedControl();
}

CStaticCtrl* CStaticCtrl::SetCaption(const char* text, uint32_t colour) {
  platform::CopyToField(caption_, text ? text : "", platform::kCutToFit);
  foreColour_ = colour;
  return this;
}

// ---- CEditCtrl ----

CEditCtrl::CEditCtrl(const RECT& rect, CHmiView* parent) : CPanelControl(rect, parent, "CHmiWindow") {
  style_ &= ~kViewStyleTitleBar;
  backColour_ = g_GfxWhiteColour;
  foreColour_ = g_GfxBlackColour;
  // The title is the field's text, not a heading, and starts as "A" like the captions of the other
  // controls.
  SetTitle("A");
}

std::string CEditCtrl::ShownText() const {
  const std::string text = GetTitle();
  // A masked text is at most 39 characters on the panel.
  if (style_ & kViewStylePassword) return std::string(std::min<size_t>(text.size(), 39), '*');
  return text;
}

void CEditCtrl::Paint(GfxContext* context) {
  if (!context) return;
  const RECT& r = rect_;
  const bool disabled = IsDisabled();
  // Grey replaces the background only for this paint; backColour_ is kept for when the field is
  // enabled again.
  GfxFillBlock(context, r.left, r.top, r.right, r.bottom, disabled ? RgbTo565(192, 192, 192) : backColour_);
  GfxDrawFrame3D(context, r.left, r.top, r.right, r.bottom, 10);
  const std::string text = ShownText();
  GfxDrawTextBox(context, r.left + 2, r.top, r.right, r.bottom, 3, disabled ? g_GfxShadowColour : foreColour_, 0x21, 0,
                 0, text.c_str(), 0, 0);
}

// The pen is passed straight on: the field takes no pressed slot and keeps no pen state.
void CEditCtrl::PenDown(uint32_t, int x, int y) { Touch(kTouchPenDown, x, y); }
void CEditCtrl::PenUp(uint32_t, int x, int y) { Touch(kTouchPenUp, x, y); }

// ---- CE buttons ----

CButtonCtrlCE::CButtonCtrlCE(const RECT& rect, CHmiView* parent) : CPanelControl(rect, parent, "CHmiWindow") {
  foreColour_ = g_GfxBlackColour;
}

void CButtonCtrlCE::Paint(GfxContext* context) {
  if (!context) return;
  const RECT& r = rect_;
  if (pressed_) {
    context->fillColour = RgbTo565(128, 128, 128);
    GfxFillGlossyRect(context, r, RgbTo565(50, 110, 200), 0.4);
    GfxDrawRectOutlineColour(context, r, RgbTo565(100, 100, 100));
  } else {
    GfxSetPenColour(context, RgbTo565(180, 180, 180));
    context->fillColour = -1;
    GfxFillRoundRectGradient(context, r, 6, 6, RgbTo565(195, 195, 195), RgbTo565(230, 230, 230));
    GfxDrawBevelHighlight(context, r, RgbTo565(230, 230, 230));
    // The outline comes last so that neither the fill nor the highlight covers it.
    GfxDrawRoundRect(context, r.left, r.top, r.right, r.bottom, 6);
  }
  const RECT box{r.left + 2, r.top, r.right, r.bottom};
  // The label is the window title, not caption_, so it is changed through SetTitle.
  DrawCaption(context, box, GetTitle(), font_, IsDisabled() ? g_GfxShadowColour : foreColour_);
}

void CButtonCtrlCE::PenDown(uint32_t, int x, int y) {
  if (IsDisabled()) return;
  SetPressedControl(this);
  pressed_ = 1;
  Touch(kTouchPenDown, x, y);
}

void CButtonCtrlCE::PenUp(uint32_t, int x, int y) {
  if (IsDisabled()) return;
  ReleasePressedControl();
  pressed_ = 0;
  Touch(kTouchPenUp, x, y);
}

CButtonCtrlCE_ENT::CButtonCtrlCE_ENT(const RECT& rect, CHmiView* parent) : CButtonCtrlCE(rect, parent) {
  foreColour_ = g_GfxWhiteColour;
}

// The title picks the key's symbol and is compared as a whole; a title not listed below leaves the
// key face blank.
void CButtonCtrlCE_ENT::Paint(GfxContext* context) {
  if (!context) return;
  // A copy, because the arrow keys shrink it below and rect_ must not change.
  RECT r = rect_;
  if (pressed_) {
    context->fillColour = RgbTo565(128, 128, 128);
    GfxFillGradient(context, r, RgbTo565(50, 110, 200), RgbTo565(60, 130, 235), 1);
    GfxDrawBevelHighlight(context, r, RgbTo565(255, 255, 255));
    GfxDrawRectOutlineColour(context, r, RgbTo565(100, 100, 100));
  } else {
    GfxSetPenColour(context, RgbTo565(180, 180, 180));
    context->fillColour = -1;
    GfxFillRoundRectGradient(context, r, 6, 6, RgbTo565(90, 96, 100), RgbTo565(120, 126, 130));
    GfxDrawBevelHighlight(context, r, RgbTo565(230, 230, 230));
    GfxDrawRoundRect(context, r.left, r.top, r.right, r.bottom, 6);
  }
  // A disabled key keeps its face but shows no label.
  if (IsDisabled()) return;
  const uint16_t white = RgbTo565(252, 252, 252);
  // Held as a string so that the comparisons below look at the characters, not at pointers.
  const std::string caption = GetTitle();
  const RECT box{r.left + 2, r.top, r.right, r.bottom};
  if (caption == "CLR") {
    GfxDrawTextBox(context, box.left, box.top, box.right, box.bottom, 3, white, 0x22, 0, 0, "CLR", 0, 0);
  } else if (caption == "OK") {
    // The OK key looks up the picture for "YES", and falls back to the text "OK" when the message
    // map has none.
    if (MessageIdFromText("YES") != kUnknownMessageId) {
      GfxSetPenColour(context, white);
      DrawMessageByText(context, "YES", box, 0x22);
    } else {
      GfxDrawTextBox(context, box.left, box.top, box.right, box.bottom, 3, white, 0x22, 0, 0, "OK", 0, 0);
    }
  } else if (caption == "LEFT" || caption == "RIGHT") {
    GfxDeflateRect(&r, 10, 10);
    GfxFillArrow(context, &r, caption == "LEFT" ? 2 : 3, white, 0, 0);
  } else if (caption == "ENTER") {
    GfxDrawEnterSymbol(context, r, white, 0, 0);
  } else if (caption == "BACK") {
    // The arrow is a head and a shaft. With w = 100 and h = 50 the head's rectangle is deflated by
    // 20 and 10, and the shaft runs at height 25 from 80 back to 30, measured from the key's
    // corner.
    const int w = r.right - r.left, h = r.bottom - r.top;
    RECT arrow = r;
    GfxDeflateRect(&arrow, w / 5, h / 5);
    GfxFillArrow(context, &arrow, 2, white, -20, 0);
    const GfxColour pen = GfxSetPenColour(context, white);
    const uint8_t width = context->penWidth;
    context->penWidth = 3;
    GfxDrawLine(context, r.left + w - static_cast<int>(w * 0.2), r.top + h / 2, r.left + w / 2 - 20, r.top + h / 2);
    // Pen width and colour belong to the shared context, so both are put back for whatever is
    // drawn next.
    context->penWidth = width;
    GfxSetPenColour(context, pen);
  }
}
