#include "vistell/variants/lamp_variants_ce.h"

#include "vistell/elements/element_paint.h"
#include "vistell/elements/touch_paint.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/masked_fill.h"
#include "vistell/variants/ce_key_face.h"

namespace {

constexpr int kRaised = 5;

BlinkClock g_lamp1BlinkCE;
BlinkClock g_lamp2BlinkCE;

// A lamp has no pressed look; a round lamp that is on (any state but the
// first) gets the dark inner ring of a pressed key.
void PaintLamp(GfxContext* ctx, const CElement& lamp, const ElementState& state, BlinkClock& blink) {
  GfxSetPenAndFillColour(ctx, g_GfxTransparentKey);
  GfxDrawRect(ctx, 0, 0, lamp.GetDrawingWidth(), lamp.GetDrawingHeight());
  const RECT r = PaintCeKeyFace(ctx, lamp, state, false, lamp.GetStateIndex() != 0);
  DrawStateTextPicture(ctx, r, state);
  PaintCeBlink(ctx, lamp, state, blink);
}

}  // namespace

void CLampPart1BoxCE::Paint(GfxContext* ctx) {
  if (!state_) return;
  if (ShowsUnknown()) {
    // A word beyond the last state; a single bit always names a state.
    const int right = drawingWidth_ - 1, bottom = drawingHeight_ - 1;
    GfxFillRect(ctx, 0, 0, right, bottom, g_GfxBlackColour);
    DrawBorder(ctx, 0, 0, right, bottom, kRaised);
    return;
  }
  PaintLamp(ctx, *this, *state_, g_lamp1BlinkCE);
}

void CLampPart2BoxCE::Paint(GfxContext* ctx) {
  if (!state_) return;
  PaintLamp(ctx, *this, *state_, g_lamp2BlinkCE);
}
