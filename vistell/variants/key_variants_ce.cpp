#include "vistell/variants/key_variants_ce.h"

#include "vistell/elements/element_paint.h"
#include "vistell/elements/touch_paint.h"
#include "vistell/gfx/fills.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/pipe_bevel.h"
#include "vistell/variants/ce_key_face.h"

namespace {

constexpr int kRaised = 5, kSunken = 10;
constexpr int kFaceInset = 4;

// Each class blinks on its own clock: all its blinking elements invert
// together, independently of the other classes.
BlinkClock g_buttonBlinkCE;
BlinkClock g_functionKeyBlinkCE;

// The face, padlock, text and blink of a button or function key; a pressed
// round key gets the dark inner ring.
void PaintKey(GfxContext* ctx, const CHMIButton& key, const ElementState& state, BlinkClock& blink) {
  const RECT r = PaintCeKeyFace(ctx, key, state, key.IsPressed(), key.IsPressed());
  PaintCeLevelPadlock(ctx, r, key);
  DrawStateTextPicture(ctx, r, state);
  PaintCeBlink(ctx, key, state, blink);
}

}  // namespace

void CHMIButtonCE::Paint(GfxContext* ctx) {
  if (!state_) return;
  if (invalidState_) {
    PaintInvalidState(ctx, 0, 0, drawingWidth_, drawingHeight_);
    return;
  }
  PaintKey(ctx, *this, *state_, g_buttonBlinkCE);
}

void CFunctionKeyCE::Paint(GfxContext* ctx) {
  if (!state_) return;
  PaintKey(ctx, *this, *state_, g_functionKeyBlinkCE);
}

void CKeypadButtonCE::Paint(GfxContext* ctx) {
  if (!state_) return;
  const ElementState& state = *state_;
  const GfxColour face = static_cast<GfxColour>(state.foreColour);
  const bool pressed = pressed_ != 0;
  RECT r{0, 0, drawingWidth_ - 1, drawingHeight_ - 1};
  if (frameStyle_ == kFrameStyleOf1) {
    GfxFillRect(ctx, r.left, r.top, r.right, r.bottom, face);
    DrawFacePicture(ctx, r, state);
    DrawBorder(ctx, r.left, r.top, r.right, r.bottom, kRaised);
    GfxDeflateRect(&r, kFaceInset, kFaceInset);
    // Released, the glossy face covers the picture inside the outer frame;
    // pressed, the picture shows through.
    if (pressed) {
      DrawBorder(ctx, r.left, r.top, r.right, r.bottom, kSunken);
    } else {
      GfxFillGlossyRect(ctx, r, face, kCeGlossFraction);
      GfxDrawBevelFrame(ctx, r, kRaised);
    }
  } else {
    PaintCeGlossyFace(ctx, r, face, drawingHeight_, pressed);
    DrawFacePicture(ctx, r, state);
    if (pressed)
      DrawBorder(ctx, r.left, r.top, r.right, r.bottom, kSunken);
    else
      GfxDrawBevelFrame(ctx, r, kRaised);
  }
  GfxDeflateRect(&r, kFaceInset, kFaceInset);
  DrawStateTextPicture(ctx, r, state);
}
