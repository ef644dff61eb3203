/*
 * Paints a value as a half or full pie or ring. Both painters go from back to front: background
 * and frame, a circle in the back colour, the sector of the value, the target needle, the hub that
 * turns a disc into a ring, and the text. The order matters, since each step covers part of the
 * one before. PaintPieBackground also hands back the area inside the frame, from which centre and
 * radius are worked out.
 */
#include "vistell/elements/pie_part_box.h"

#include <algorithm>

#include "vistell/elements/element_paint.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/masked_fill.h"
#include "vistell/gfx/needle_pie.h"

namespace {

// The frame is drawn 5 pixels inside the element, and the gauge area starts at 9 pixels.
constexpr int kFrameBand = 5;
constexpr int kFrameInner = 9;
constexpr int kNeedleWidth = 2;

GfxColour Colour(uint32_t value) { return static_cast<GfxColour>(value); }
bool Framed(uint16_t style) { return style != 0 && style != kFrameStyleOf3; }

}  // namespace

// The limits themselves count as normal: with 20 and 80, 80 keeps the foreground colour and 81
// takes the high one. A value of 0 keeps it too, although it is below 20.
GfxColour CPieBox::PieColour(const ElementState& state) const {
  if (value_ != 0 && showRange_ && highLimit_ > lowLimit_) {
    if (value_ > highLimit_) return HighRegionColour();
    if (value_ < lowLimit_) return LowRegionColour();
  }
  return Colour(state.foreColour);
}

void CPieBox::PaintPieBackground(GfxContext* ctx, RECT& rect, int& w, int& h, uint32_t border, uint16_t style,
                                 int x, int y, bool keyFirst) {
  if (style == kFrameStyleOf3) {
    if (keyFirst) GfxFillRect(ctx, x, y, x + w - 1, y + h - 1, g_GfxTransparentKey);
    GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  } else {
    GfxFillRect(ctx, x, y, x + w - 1, y + h - 1, Colour(border));
  }
  const int e = Framed(style) ? kFrameBand : 0;
  rect = RECT{x + e, y + e, x + w - e - 1, y + h - e - 1};
  if (!Framed(style)) return;
  CElement::DrawBorder(ctx, rect.left, rect.top, rect.right, rect.bottom, style);
  rect = RECT{x + kFrameInner, y + kFrameInner, x + w - kFrameInner - 1, y + h - kFrameInner - 1};
  // Inside a frame w and h are differences of inclusive corners, one less than the pixel count: a
  // framed 100 x 60 element gives 9,9 to 90,50, so w is 81 and h 41. Unframed they stay 100 and
  // 60.
  w = rect.right - rect.left;
  h = rect.bottom - rect.top;
}

void CPiePart1Box::PaintBackground(GfxContext* ctx, RECT& rect, int& w, int& h, uint32_t border, uint32_t,
                                   uint16_t style, int x, int y) {
  PaintPieBackground(ctx, rect, w, h, border, style, x, y, true);
}
// The full pie alone passes false for keyFirst, as PaintFull does for a disc.
void CPiePart2Box::PaintBackground(GfxContext* ctx, RECT& rect, int& w, int& h, uint32_t border, uint32_t,
                                   uint16_t style, int x, int y) {
  PaintPieBackground(ctx, rect, w, h, border, style, x, y, false);
}
void CPiePart3Box::PaintBackground(GfxContext* ctx, RECT& rect, int& w, int& h, uint32_t border, uint32_t,
                                   uint16_t style, int x, int y) {
  PaintPieBackground(ctx, rect, w, h, border, style, x, y, true);
}
void CPiePart4Box::PaintBackground(GfxContext* ctx, RECT& rect, int& w, int& h, uint32_t border, uint32_t,
                                   uint16_t style, int x, int y) {
  PaintPieBackground(ctx, rect, w, h, border, style, x, y, true);
}

// The centre lies on the bottom edge of the area, and the radius is the smaller of its height and
// half its width. An unframed 200 x 60 ring has radius 60, its box is narrowed by 40 on each side,
// and the centre is 99,59.
void CPieBox::PaintHalf(GfxContext* ctx, bool ring) {
  const ElementState& state = PaintState(*this);
  RECT box{};
  int w = drawingWidth_, h = drawingHeight_;
  PaintPieBackground(ctx, box, w, h, borderColour_, frameStyle_, 0, 0, true);
  const RECT textBox = box;
  int s = 0;
  if (h > (w >> 1)) {
    s = w >> 1;
  } else {
    s = h;
    GfxDeflateRect(&box, (w - 2 * h) / 2, 0);
  }
  const int cx = (box.left + box.right) >> 1, cy = box.bottom;
  if (!ring && s > 1) --s;
  GfxSetFillColour(ctx, Colour(state.backColour));
  GfxFillCircle(ctx, cx, cy, s);
  GfxSetFillColour(ctx, PieColour(state));
  GfxFillHalfDiscSector(ctx, cx, cy, s, Proportion(value_, 180));
  if (showTarget_) {
    GfxSetPenColour(ctx, TargetColour());
    GfxSetLineWidth(ctx, kNeedleWidth);
    // The needle's angle counts from 12 o'clock, so 90 is taken off: a target at the start of the
    // range points to 9 o'clock, one halfway straight up.
    GfxDrawNeedle(ctx, cx, cy, s, Proportion(target_, 180) - 90);
    GfxSetLineWidth(ctx, 1);
  }
  if (ring) {
    const bool clear = frameStyle_ == kFrameStyleOf3;
    GfxSetFillColour(ctx, clear ? g_GfxTransparentKey : Colour(borderColour_));
    // The hub leaves a ring a third of the radius wide, 20 of 60, and covers the inner part of the
    // needle.
    GfxFillCircle(ctx, cx, cy, s - s / 3);
  }
  DrawStateTextPicture(ctx, textBox, state);
}

// Centres the largest square in the area: an unframed 100 x 60 disc loses 20 on each side and gets
// radius 30, less 1.
void CPieBox::PaintFull(GfxContext* ctx, bool ring) {
  const ElementState& state = PaintState(*this);
  RECT box{};
  int w = drawingWidth_, h = drawingHeight_;
  PaintPieBackground(ctx, box, w, h, borderColour_, frameStyle_, 0, 0, ring);
  const RECT textBox = box;
  if (h < w) {
    GfxDeflateRect(&box, (w - h) >> 1, 0);
  } else {
    GfxDeflateRect(&box, 0, (h - w) >> 1);
  }
  const bool clear = frameStyle_ == kFrameStyleOf3;
  if (ring && clear) {
    // Measured between inclusive corners, the square is one smaller, so a clear 100 x 60 ring has
    // radius 29 instead of 30.
    w = box.right - box.left;
    h = box.bottom - box.top;
  }
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  int s = std::min(w, h) / 2;
  if (!ring && s > 1) --s;
  GfxSetPenAndFillColour(ctx, Colour(state.backColour));
  GfxDrawCircle(ctx, cx, cy, s);
  const int angle = Proportion(value_, 360);
  const GfxColour colour = PieColour(state);
  // At a full turn the sector would end where it starts, so a whole circle is drawn instead.
  if (angle >= 360) {
    GfxSetPenAndFillColour(ctx, colour);
    GfxDrawCircle(ctx, cx, cy, s);
  } else {
    GfxSetFillColour(ctx, colour);
    GfxFillPie(ctx, cx, cy, s, 0, angle);
  }
  if (showTarget_) {
    GfxSetPenColour(ctx, TargetColour());
    GfxSetLineWidth(ctx, kNeedleWidth);
    GfxDrawNeedle(ctx, cx, cy, s, Proportion(target_, 360));
    GfxSetLineWidth(ctx, 1);
  }
  if (ring) {
    GfxSetPenAndFillColour(ctx, clear ? g_GfxTransparentKey : Colour(borderColour_));
    // An odd radius leaves the larger half to the hub: 51 gives a hub of 26.
    GfxDrawCircle(ctx, cx, cy, s - (s >> 1));
  }
  // The text gets the area saved before it was cut to a square, so it can use the full width.
  DrawStateTextPicture(ctx, textBox, state);
}
