/*
 * Paints the key face of the CE looks. PaintCeKeyFace takes the frame style, lays down the face
 * colour, picture and border for it, and hands back the box left for the text. Two of its cases go
 * through PaintCeGlossyFace, which picks the released or the pressed look. The padlock and the
 * blink are separate calls that draw nothing when their condition does not hold.
 */
#include "vistell/variants/ce_key_face.h"

#include "vistell/core/element.h"
#include "vistell/elements/touch_paint.h"
#include "vistell/gfx/fills.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/pipe_bevel.h"

namespace {

// How far down a pressed face keeps its gradient, and how light it starts.
constexpr double kPressedGradientFraction = 0.6;
constexpr int kPressedDirection = 1;  // vertical, lighter at the top
constexpr int kPressedShade = 3;      // 60 per cent
constexpr uint16_t kRoundStyle = 9;
constexpr int kRaised = 5, kSunken = 10;
constexpr int kFaceInset = 4;

}  // namespace

void PaintCeGlossyFace(GfxContext* ctx, const RECT& box, GfxColour face, int height, bool pressed) {
  GfxFillBlockRect(ctx, box, face);
  if (!pressed) {
    GfxFillGlossyRect(ctx, box, face, kCeGlossFraction);
    return;
  }
  RECT top = box;
  // The flat colour laid down first shows below this edge. An element 100 high gives a gradient
  // ending at box.top + 60, whatever the height of the box.
  top.bottom = box.top + static_cast<int>(height * kPressedGradientFraction);
  GfxFillGradientByStyle(ctx, top, face, kPressedDirection, kPressedShade);
}

RECT PaintCeKeyFace(GfxContext* ctx, const CElement& element, const ElementState& state, bool pressed,
                    bool innerRing) {
  const int w = element.GetDrawingWidth(), h = element.GetDrawingHeight();
  const GfxColour face = static_cast<GfxColour>(state.foreColour);
  RECT r{0, 0, w - 1, h - 1};
  // r shrinks as borders are drawn, so the picture needs this copy to keep the full box.
  const RECT r0 = r;
  switch (element.GetFrameStyle()) {
    case kFrameStyleOf1:
      PaintCeGlossyFace(ctx, r, face, h, pressed);
      DrawFacePicture(ctx, r0, state);
      GfxDeflateRect(&r, kFaceInset, kFaceInset);
      if (pressed)
        CElement::DrawBorder(ctx, r.left, r.top, r.right, r.bottom, kSunken);
      else
        GfxDrawBevelFrame(ctx, r, kRaised);
      // Inset a second time, to clear the bevel: a 100 x 50 key returns 8..91 by 8..41 for its
      // text.
      GfxDeflateRect(&r, kFaceInset, kFaceInset);
      break;
    case kRoundStyle:
      PaintRoundFace(ctx, r, w, h, state, innerRing);
      break;
    case kFrameStyleOf3:
      // No face colour is laid down in this style, just the picture.
      GfxSetTransparentColour(ctx, g_GfxTransparentKey);
      DrawFacePicture(ctx, r0, state);
      break;
    default:
      PaintCeGlossyFace(ctx, r, face, h, pressed);
      DrawFacePicture(ctx, r0, state);
      if (pressed) CElement::DrawBorder(ctx, r.left, r.top, r.right, r.bottom, kSunken);
      GfxDeflateRect(&r, kFaceInset, kFaceInset);
      break;
  }
  return r;
}

void PaintCeLevelPadlock(GfxContext* ctx, const RECT& box, const CElement& element) {
  if (!LevelLocked(element.GetLevel())) return;
  DrawFacePadlock(ctx, box, element.GetDrawingWidth(), element.GetDrawingHeight());
}

void PaintCeBlink(GfxContext* ctx, const CElement& element, const ElementState& state, BlinkClock& blink) {
  if (state.twinkle == 0) return;
  blink.Apply(ctx, element.GetDrawingWidth(), element.GetDrawingHeight());
}
