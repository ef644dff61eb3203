/*
 * Paints the displays of the CE series in two steps. PaintCeDisplayBackground draws the box and
 * returns the rectangle left for the content, and each element's Paint hands that rectangle to a
 * helper for text, text with picture, or scrolling text. A Paint without a current state returns
 * before it draws anything, because the colours come from the state. The message and slogan
 * displays also check for an invalid value, and then draw a black raised box in place of the
 * gradient.
 */
#include "vistell/variants/display_variants.h"

#include "vistell/elements/element_paint.h"
#include "vistell/gfx/date_text.h"
#include "vistell/gfx/fills.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/pipe_bevel.h"

namespace {

constexpr int kRaised = 5, kSunken = 10, kFrameBand = 5;
// The gradient from the colour lightened by 45 per cent at the top.
constexpr int kBackDirection = 1, kBackShade = 1;

// The black box with a raised frame of a value beyond the states.
void PaintInvalid(GfxContext* ctx, int x, int y, int w, int h) {
  GfxFillRect(ctx, x, y, x + w - 1, y + h - 1, g_GfxBlackColour);
  CElement::DrawBorder(ctx, x, y, x + w - 1, y + h - 1, kRaised);
}

}  // namespace

RECT PaintCeDisplayBackground(GfxContext* ctx, const CElement& element, const ElementState& state,
                              CeContentInset inset) {
  // The corners are inclusive: an element of 60 x 30 gives 0, 0, 59, 29.
  RECT r{0, 0, element.GetDrawingWidth() - 1, element.GetDrawingHeight() - 1};
  const uint16_t style = element.GetFrameStyle();
  if (style == kFrameStyleOf3) {
    GfxSetTransparentColour(ctx, g_GfxTransparentKey);
    // This style gets neither gradient nor outline, so the caller draws on the transparent key.
    // Only values are moved in: a width of 60 leaves columns 2 to 57.
    if (inset == CeContentInset::kValue) GfxDeflateRectSides(&r, 2, 0, 2, 0);
    return r;
  }
  // g keeps the full box for gradient and outline, while r shrinks to the bevel and then to the
  // content.
  const RECT g = r;
  if (style != 0) GfxDeflateRect(&r, kFrameBand, kFrameBand);
  // The gradient covers the full box, so the outline and the bevel have to follow it.
  GfxFillGradientByStyle(ctx, g, static_cast<GfxColour>(state.backColour), kBackDirection, kBackShade);
  GfxDrawRectOutlineColour(ctx, g, static_cast<GfxColour>(element.GetBorderColour()));
  if (style != 0) GfxDrawBevelFrame(ctx, r, style == kFrameStyleOf1 ? kRaised : kSunken);
  switch (inset) {
    case CeContentInset::kClock:
      if (style == 0) GfxDeflateRect(&r, 1, 1);
      break;
    case CeContentInset::kText:
      // Counted from r, which already lies inside the frame band: 60 x 30 with a frame gives 5 + 2
      // = 7, so 7, 7, 52, 22.
      GfxDeflateRect(&r, style == 0 ? 1 : 2, style == 0 ? 1 : 2);
      break;
    case CeContentInset::kValue:
      if (style != 0) GfxDeflateRectSides(&r, 2, 0, 2, 0);
      break;
  }
  return r;
}

void CDisplayNumberBoxCE::Paint(GfxContext* ctx) {
  if (!GetState()) return;
  const RECT box = PaintCeDisplayBackground(ctx, *this, *GetState(), CeContentInset::kValue);
  DrawDisplayText(ctx, box, *GetState(), fontOffset_, valueText_);
}

void CDisplayStringBoxCE::Paint(GfxContext* ctx) {
  if (!GetState()) return;
  const RECT box = PaintCeDisplayBackground(ctx, *this, *GetState(), CeContentInset::kValue);
  DrawDisplayText(ctx, box, *GetState(), fontOffset_, GetText());
}

void CDisplayDateCE::Paint(GfxContext* ctx) {
  if (!GetState()) return;
  const RECT box = PaintCeDisplayBackground(ctx, *this, *GetState(), CeContentInset::kClock);
  char text[kGfxDateTextSize];
  FormatClock(text);
  DrawDisplayText(ctx, box, *GetState(), fontOffset_, text);
}

void CDisplayTimeCE::Paint(GfxContext* ctx) {
  if (!GetState()) return;
  const RECT box = PaintCeDisplayBackground(ctx, *this, *GetState(), CeContentInset::kClock);
  char text[kGfxDateTextSize];
  FormatClock(text);
  DrawDisplayText(ctx, box, *GetState(), fontOffset_, text);
}

void CDisplayWeekCE::Paint(GfxContext* ctx) {
  // The weekday chooses the state, so this comes before the null check and before the colours are
  // read.
  SelectState(clock_.weekday);
  if (!GetState()) return;
  const RECT box = PaintCeDisplayBackground(ctx, *this, *GetState(), CeContentInset::kText);
  DrawStateTextPicture(ctx, box, *GetState());
}

void CDisplayNormMsgCE::Paint(GfxContext* ctx) {
  if (!GetState()) return;
  if (ShowsInvalid()) {
    PaintInvalid(ctx, 0, 0, drawingWidth_, drawingHeight_);
    return;
  }
  const RECT box = PaintCeDisplayBackground(ctx, *this, *GetState(), CeContentInset::kText);
  DrawStateTextPicture(ctx, box, *GetState());
}

void CDisplaySloganCE::PaintInvalidState(GfxContext* ctx, int x, int y, int w, int h) { PaintInvalid(ctx, x, y, w, h); }

void CDisplaySloganCE::Paint(GfxContext* ctx) {
  if (!GetState()) return;
  if (invalid_) {
    PaintInvalidState(ctx, 0, 0, drawingWidth_, drawingHeight_);
    return;
  }
  const RECT box = PaintCeDisplayBackground(ctx, *this, *GetState(), CeContentInset::kText);
  const int32_t key = GetStateTextOffset();
  // A key of -1 means no text to scroll; the background drawn above stays.
  if (key == -1) return;
  PaintScrollingText(ctx, box, *GetState(), key);
}
