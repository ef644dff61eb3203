/*
 * Draws a value as a filled bar inside a gauge frame. Both Paint methods keep one order: the frame
 * first, which yields the area the bar is measured in, then the bar, then the state's text or
 * picture over it. Proportion turns values into pixel lengths, and barStyle_ picks edge and
 * direction; a style past the handled ones gets just frame and text.
 */
#include "vistell/elements/bar_part_box.h"

#include "vistell/elements/element_paint.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/lines_shapes.h"

namespace {

constexpr int kTargetLineWidth = 2;

}  // namespace

GfxColour CBarPart1Box::BarColour(const ElementState& state) const {
  // Both comparisons below are strict, so a value equal to a limit stays plain: with limits 20 and
  // 80, 80 is plain and 81 takes the high colour.
  if (showRange_ && highLimit_ > lowLimit_) {
    if (value_ > highLimit_) return HighRegionColour();
    if (value_ < lowLimit_) return LowRegionColour();
  }
  return static_cast<GfxColour>(state.foreColour);
}

void CBarPart1Box::Paint(GfxContext* ctx) {
  const ElementState& state = PaintState(*this);
  const RECT area = PaintGaugeFrame(ctx, *this, state, drawingWidth_, drawingHeight_);
  const int l = area.left, t = area.top, r = area.right, b = area.bottom;
  if (barStyle_ <= 3) {
    // Styles 0 and 1 run along the width, from the right and the left edge; 2 and 3 along the
    // height, from the bottom and the top.
    const bool across = barStyle_ <= 1;
    const int extent = across ? r - l : b - t;
    const int len = Proportion(value_, extent);
    const GfxColour colour = BarColour(state);
    switch (barStyle_) {
      case 0: GfxFillRect(ctx, r - len, t, r, b, colour); break;
      case 1: GfxFillRect(ctx, l, t, l + len, b, colour); break;
      case 2: GfxFillRect(ctx, l, b - len, r, b, colour); break;
      default: GfxFillRect(ctx, l, t, r, t + len, colour); break;
    }
    if (showTarget_) {
      // Measured over the same extent as the bar, so the line sits where a bar of the target value
      // would end; drawn later to stay visible over it.
      const int tlen = Proportion(target_, extent);
      GfxSetPenColour(ctx, TargetColour());
      GfxSetLineWidth(ctx, kTargetLineWidth);
      switch (barStyle_) {
        case 0: GfxDrawVLine(ctx, r - tlen, t, b); break;
        case 1: GfxDrawVLine(ctx, l + tlen, t, b); break;
        case 2: GfxDrawHLine(ctx, l, r, b - tlen); break;
        default: GfxDrawHLine(ctx, l, r, t + tlen); break;
      }
      GfxSetLineWidth(ctx, 1);
    }
  }
  DrawStateTextPicture(ctx, area, state);
}

GfxColour CBarPart2Box::DeviationBarColour(const ElementState& state) const {
  const GfxColour plain = static_cast<GfxColour>(state.foreColour);
  // The deviation back as a raw amount; a standard value not above it makes
  // every value plain, which projects rely on to switch the colouring off.
  const uint32_t deviation = highLimit_ + minimum_;
  const uint32_t standard = lowLimit_;
  if (standard <= deviation) return plain;
  // The smaller is taken from the larger because unsigned subtraction would wrap: standard 50 and
  // value 45 give 5, not a huge number.
  const uint32_t distance = value_ < standard ? standard - value_ : value_ - standard;
  return distance > deviation ? plain : HighRegionColour();
}

void CBarPart2Box::Paint(GfxContext* ctx) {
  const ElementState& state = PaintState(*this);
  const RECT area = PaintGaugeFrame(ctx, *this, state, drawingWidth_, drawingHeight_);
  const int l = area.left, t = area.top, r = area.right, b = area.bottom;
  if (barStyle_ <= 1) {
    const int extent = barStyle_ == 0 ? r - l : b - t;
    const int vlen = Proportion(value_, extent), slen = Proportion(lowLimit_, extent);
    if (!showRange_) {
      const GfxColour colour = static_cast<GfxColour>(state.foreColour);
      if (barStyle_ == 0) GfxFillRect(ctx, l, t, l + vlen, b, colour);
      else GfxFillRect(ctx, l, b - vlen, r, b, colour);
    } else {
      const GfxColour colour = DeviationBarColour(state);
      // The branch keeps the smaller coordinate first: lengths 50 for the standard and 30 for the
      // value fill l + 30 to l + 50.
      if (value_ < lowLimit_) {
        if (barStyle_ == 0) GfxFillRect(ctx, l + vlen, t, l + slen, b, colour);
        else GfxFillRect(ctx, l, b - slen, r, b - vlen, colour);
      } else {
        if (barStyle_ == 0) GfxFillRect(ctx, l + slen, t, l + vlen, b, colour);
        else GfxFillRect(ctx, l, b - vlen, r, b - slen, colour);
      }
    }
  }
  DrawStateTextPicture(ctx, area, state);
}
