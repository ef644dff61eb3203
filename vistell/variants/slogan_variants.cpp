/*
 * Paint tries the invalid value first, before a state is looked up, then draws the frame, whose
 * returned rectangle bounds the scrolling text.
 */
#include "vistell/variants/slogan_variants.h"

#include "vistell/elements/element_paint.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"

namespace {

constexpr int kRaised = 5;

}  // namespace

void CDisplaySloganC::PaintInvalidState(GfxContext* ctx) {
  GfxFillRect(ctx, 0, 0, drawingWidth_ - 1, drawingHeight_ - 1, g_GfxBlackColour);
  // The border follows the fill, which covers the same rectangle and would paint over it.
  DrawBorder(ctx, 0, 0, drawingWidth_ - 1, drawingHeight_ - 1, kRaised);
}

void CDisplaySloganC::Paint(GfxContext* ctx) {
  if (invalid_) {
    PaintInvalidState(ctx);
    return;
  }
  const ElementState& state = PaintState(*this);
  const RECT area = PaintDisplayFrame(ctx, *this, state, drawingWidth_, drawingHeight_, DisplayFrame::kInsetLate);
  const int32_t key = GetStateTextOffset();
  if (key == -1) return;
  PaintScrollingText(ctx, area, state, key);
}
