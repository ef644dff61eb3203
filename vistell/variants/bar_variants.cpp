/*
 * Paints the glossy gauges and maps two project keys of the deviation bar onto the base class's
 * limits. Each Paint has the background drawn first and gets back the inner area. The bar, the
 * target line and the closing lines are all measured from that one rectangle, so they line up
 * whatever border was drawn. The state's text and picture go on last, over the rest.
 */
#include "vistell/variants/bar_variants.h"

#include <cstring>
#include <string_view>

#include "vistell/elements/element_paint.h"
#include "vistell/gfx/fills.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/pipe_bevel.h"

namespace {

constexpr int kBackDirection = 1, kBackStyle = 4;
constexpr int kNearHalfStyle = 5, kFarHalfStyle = 8;
constexpr int kTargetLineWidth = 2;

}  // namespace

// The corners are the last pixels, hence w - 1 and h - 1. A 102 x 20 element returns 1, 1, 100, 18
// without a style and 7, 7, 94, 12 with one, so a style cuts the length a horizontal bar is scaled
// to from 99 to 87.
RECT PaintCeGaugeBackground(GfxContext* ctx, const CElement& element, const ElementState& state, int w, int h) {
  RECT r{0, 0, w - 1, h - 1};
  GfxFillGradientByStyle(ctx, r, static_cast<GfxColour>(state.backColour), kBackDirection, kBackStyle);
  if (element.GetFrameStyle()) {
    GfxDrawRectOutlineColour(ctx, r, static_cast<GfxColour>(element.GetBorderColour()));
    GfxDeflateRect(&r, 5, 5);
    GfxDrawBevelFrame(ctx, r, element.GetFrameStyle());
    GfxDeflateRect(&r, 2, 2);
  } else {
    GfxDeflateRect(&r, 1, 1);
  }
  return r;
}

void FillCeBarRegion(GfxContext* ctx, const RECT& g, GfxColour colour, bool growsAlongX) {
  if (growsAlongX) {
    // The half rounds down and is taken from both ends, so an odd size overlaps instead of leaving
    // a gap: from 1 to 18 the half is 8, the first fill ends at 10 and the second starts at 9.
    GfxFillGradientByStyle(ctx, RECT{g.left, g.top, g.right, g.bottom - (g.bottom - g.top) / 2}, colour, 1,
                           kNearHalfStyle);
    GfxFillGradientByStyle(ctx, RECT{g.left, g.top + (g.bottom - g.top) / 2, g.right, g.bottom}, colour, 0,
                           kFarHalfStyle);
  } else {
    GfxFillGradientByStyle(ctx, RECT{g.left, g.top, g.right - (g.right - g.left) / 2, g.bottom}, colour, 3,
                           kNearHalfStyle);
    GfxFillGradientByStyle(ctx, RECT{g.left + (g.right - g.left) / 2, g.top, g.right, g.bottom}, colour, 2,
                           kFarHalfStyle);
  }
}

void FinishCeGauge(GfxContext* ctx, const CElement& element, const RECT& area) {
  // With a frame style the outline and bevel were already drawn with the background.
  if (element.GetFrameStyle()) return;
  GfxDrawBevelHighlight(ctx, area, g_GfxWhiteColour);
  GfxDrawRectOutlineColour(ctx, area, static_cast<GfxColour>(element.GetBorderColour()));
}

int CBarPart2BoxC::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  // The newer projects name the two limits of the deviation bar by their use.
  static constexpr std::string_view kStandardValue = "StandardValue", kDeviationValue = "DeviationValue";
  // The low limit thus holds the standard, and the high limit holds a deviation, which may be the
  // smaller number.
  if (kStandardValue == key) return CBarPart2Box::ParseProperty(cursor, "LLimitValue", value);
  if (kDeviationValue == key) return CBarPart2Box::ParseProperty(cursor, "HLimitValue", value);
  return CBarPart2Box::ParseProperty(cursor, key, value);
}

void CBarPart2BoxCE::Paint(GfxContext* ctx) {
  const ElementState& state = PaintState(*this);
  const RECT r = PaintCeGaugeBackground(ctx, *this, state, drawingWidth_, drawingHeight_);
  if (barStyle_ <= 1) {
    const bool along = barStyle_ == 0;
    const int extent = along ? r.right - r.left : r.bottom - r.top;
    // Both lengths start from the same end, left or bottom, so the bar is the stretch between
    // them. Over 1..100 with range 0..100, standard 50 and value 20 give 49 and 19, a bar from 20
    // to 50.
    const int pv = Proportion(value_, extent), ps = Proportion(lowLimit_, extent);
    RECT g{};
    GfxColour colour = static_cast<GfxColour>(state.foreColour);
    if (!showRange_) {
      g = along ? RECT{r.left, r.top, r.left + pv, r.bottom} : RECT{r.left, r.bottom - pv, r.right, r.bottom};
    } else {
      colour = DeviationBarColour(state);
      if (value_ < lowLimit_) {
        g = along ? RECT{r.left + pv, r.top, r.left + ps, r.bottom} : RECT{r.left, r.bottom - ps, r.right, r.bottom - pv};
      } else {
        const bool full = AtFullRange(value_);
        g = along ? RECT{r.left + ps, r.top, full ? r.right : r.left + pv, r.bottom}
                  : RECT{r.left, full ? r.top : r.bottom - pv, r.right, r.bottom - ps};
      }
    }
    FillCeBarRegion(ctx, g, colour, along);
  }
  FinishCeGauge(ctx, *this, r);
  DrawStateTextPicture(ctx, r, state);
}

void CBarPart1BoxCE::Paint(GfxContext* ctx) {
  const ElementState& state = PaintState(*this);
  const RECT r = PaintCeGaugeBackground(ctx, *this, state, drawingWidth_, drawingHeight_);
  if (barStyle_ <= 3) {
    const bool along = barStyle_ <= 1;
    const int n = along ? r.right - r.left : r.bottom - r.top;
    const int p = Proportion(value_, n);
    RECT g{};
    // Style 0 grows leftwards from the right edge, 1 rightwards, 2 upwards and 3 downwards; larger
    // styles get no bar.
    switch (barStyle_) {
      case 0: g = RECT{r.right - p, r.top, r.right, r.bottom}; break;
      case 1: g = RECT{r.left, r.top, r.left + p, r.bottom}; break;
      case 2: g = RECT{r.left, r.bottom - p, r.right, r.bottom}; break;
      default: g = RECT{r.left, r.top, r.right, r.top + p}; break;
    }
    FillCeBarRegion(ctx, g, BarColour(state), along);
    if (showTarget_) {
      // Uses the bar's own extent and starting edge, so a target equal to the value falls on the
      // bar's end.
      const int t = Proportion(target_, n);
      GfxSetPenColour(ctx, TargetColour());
      GfxSetLineWidth(ctx, kTargetLineWidth);
      switch (barStyle_) {
        case 0: GfxDrawVLine(ctx, r.right - t, r.top, r.bottom); break;
        case 1: GfxDrawVLine(ctx, r.left + t, r.top, r.bottom); break;
        case 2: GfxDrawHLine(ctx, r.left, r.right, r.bottom - t); break;
        default: GfxDrawHLine(ctx, r.left, r.right, r.top + t); break;
      }
      // The width stays set in the context, so it is put back before the closing lines.
      GfxSetLineWidth(ctx, 1);
    }
  }
  FinishCeGauge(ctx, *this, r);
  DrawStateTextPicture(ctx, r, state);
}
