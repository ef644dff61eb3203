/*
 * Turns pen positions into scroll bar steps and paints the bars from the state they leave. A press
 * or a move is mapped into the element's unturned box and handed on through the pen fields of the
 * TableScroll's bar; the arrow box that comes back is kept beside it. Painting only reads this
 * state, and sinks the arrow whose corner matches the kept box.
 */
#include "vistell/elements/table_scroll_bar.h"

#include "vistell/core/element.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/pipe_bevel.h"

namespace {

constexpr int kColumnWidth = 20;
constexpr int kRaised = 5;
constexpr int kSunken = 10;

// The pen point in the element's unturned box, and that box's size.
struct PenPlace {
  int x = 0, y = 0, w = 0, h = 0;
};

PenPlace PlaceOf(const CElement& element, int x, int y) {
  const RECT& r = element.GetRect();
  const float cx = (static_cast<float>(r.left) + static_cast<float>(r.right)) / 2.0f;
  const float cy = (static_cast<float>(r.top) + static_cast<float>(r.bottom)) / 2.0f;
  // The negative angle undoes the element's turn, for the box and the pen point alike.
  const int angle = -static_cast<int>(element.GetAngle());
  RECT turned{};
  GfxRotateRect(&r, &turned, cx, cy, angle);
  const POINT in{x, y};
  POINT out{};
  GfxRotatePoint(&in, &out, static_cast<int>(cx), static_cast<int>(cy), angle);
  PenPlace place;
  // Edges are inclusive: 10 to 109 is 100 wide.
  place.w = turned.right - turned.left + 1;
  place.h = turned.bottom - turned.top + 1;
  place.x = out.x - turned.left;
  place.y = out.y - turned.top;
  return place;
}

int Step(TableScroll& scroll, const PenPlace& p, uint16_t event) {
  scroll.bar.penEvent = event;
  scroll.bar.penX = p.x;
  scroll.bar.penY = p.y;
  RECT pressed{};
  const int code = GfxScrollBarPenStep(0, 0, p.w, p.h, &scroll.bar, &pressed);
  // A result with left > right leaves the box from an earlier step in place.
  if (pressed.left <= pressed.right) scroll.pressed = pressed;
  return code;
}

// A drag of the vertical thumb, or the horizontal one off the vertical bar.
int Drag(TableScroll& scroll, const PenPlace& p) {
  scroll.bar.capture = kGfxScrollVerticalTrack;
  int code = Step(scroll, p, kGfxPenMove);
  // Only the low 16 bits decide: a code of 0x10000 still leads to the horizontal try. capture
  // stays on the track tried last.
  if ((code & 0xFFFF) == 0) {
    scroll.bar.capture = kGfxScrollHorizontalTrack;
    code = Step(scroll, p, kGfxPenMove);
  }
  return code;
}

void ArrowBox(GfxContext* ctx, const TableScroll& scroll, int x, int y, int x1, int y1, int x2, int y2,
              void (*triangle)(GfxContext*, int, int, int, int)) {
  const RECT& p = scroll.pressed;
  // The kept box is in element coordinates, so x and y are taken off before comparing. The last
  // test rules out the empty box, whose left and top of 0 would match an arrow at the table's own
  // corner.
  const bool down = scroll.penDown && p.left == x1 - x && p.top == y1 - y && p.left <= p.right;
  CElement::DrawBorder(ctx, x1, y1, x2, y2, down ? kSunken : kRaised);
  triangle(ctx, x1, y1, x2, y2);
}

}  // namespace

void ResetTableScroll(GfxScrollBar& bar, int w, int h) {
  const int b = g_GfxScrollBarWidth;
  bar.vPosition = 0;
  bar.hPosition = 0;
  bar.hThumbX = b;
  bar.vThumbY = b;
  // The three widths are the bar's two arrows and the corner where the bars meet. With w = 220 and
  // b = 20 the thumb is 160 long and covers 20 to 179, the right arrow 180 to 199 and the corner
  // 200 to 219.
  bar.hThumbLength = w - 3 * b;
  bar.vThumbLength = h - 3 * b;
  bar.hPage = static_cast<uint16_t>((w - b) / kColumnWidth);
}

int TablePenDown(TableScroll& scroll, const CElement& element, int x, int y, TablePress press) {
  scroll.penDown = 1;
  // Cleared before the step, so the arrow of an earlier press is not carried into this one.
  scroll.pressed = RECT{0, 0, -1, -1};
  const PenPlace p = PlaceOf(element, x, y);
  if (press == TablePress::kDragAtOnce) {
    Drag(scroll, p);
  } else {
    Step(scroll, p, kGfxPenDown);
  }
  return 1;
}

int TablePenMove(TableScroll& scroll, const CElement& element, int x, int y) {
  if (scroll.penDown) Drag(scroll, PlaceOf(element, x, y));
  return 1;
}

int TablePenUp(TableScroll& scroll) {
  scroll.penDown = 0;
  scroll.pressed = RECT{0, 0, -1, -1};
  return 1;
}

void PaintTableScrollBar(GfxContext* ctx, int x, int y, int w, int h, const TableScroll& scroll,
                         uint32_t borderColour) {
  const GfxScrollBar& bar = scroll.bar;
  const int b = g_GfxScrollBarWidth;
  const int hb = (bar.barFlags & kGfxScrollHorizontal) ? b : 0;
  const int vb = (bar.barFlags & kGfxScrollVertical) ? b : 0;
  // The table without its bars. A bar that is off takes 0, and the other then runs the full
  // length.
  const RECT inner{x, y, x + w - 1 - vb, y + h - 1 - hb};
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxSetFillColour(ctx, g_GfxBlackColour);
  if (hb) {
    // Reaches vb further right than the arrows do, which fills the corner; the vertical bar stops
    // at inner.bottom.
    GfxFillRect(ctx, inner.left, inner.bottom + 1, inner.right + vb, inner.bottom + hb, g_GfxLightColour);
    const int top = inner.bottom + 1, bottom = inner.bottom + hb;
    ArrowBox(ctx, scroll, x, y, inner.left, top, inner.left + b - 1, bottom, &GfxFillTriangleLeft);
    ArrowBox(ctx, scroll, x, y, inner.right - b + 1, top, inner.right, bottom, &GfxFillTriangleRight);
    if (bar.hThumbLength > 0)
      CElement::DrawBorder(ctx, x + bar.hThumbX, top, x + bar.hThumbX + bar.hThumbLength - 1, bottom, kRaised);
  }
  if (vb) {
    GfxFillRect(ctx, inner.right + 1, inner.top, inner.right + vb, inner.bottom, g_GfxLightColour);
    const int left = inner.right + 1, right = inner.right + vb;
    ArrowBox(ctx, scroll, x, y, left, inner.top, right, inner.top + b - 1, &GfxFillTriangleUp);
    ArrowBox(ctx, scroll, x, y, left, inner.bottom - b + 1, right, inner.bottom, &GfxFillTriangleDown);
    if (bar.vThumbLength > 0)
      CElement::DrawBorder(ctx, left, y + bar.vThumbY, right, y + bar.vThumbY + bar.vThumbLength - 1, kRaised);
  }
  // Drawn last, because the bars reach the table's outer edge and would cover the outline there.
  GfxSetPenColour(ctx, static_cast<GfxColour>(borderColour));
  GfxDrawBoxOutline(ctx, x, y, x + w - 1, y + h - 1);
}
