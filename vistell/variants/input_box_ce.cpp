#include "vistell/variants/input_box_ce.h"

#include <string>

#include "vistell/elements/element_paint.h"
#include "vistell/elements/touch_paint.h"
#include "vistell/gfx/fills.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/pipe_bevel.h"
#include "vistell/gfx/text_box.h"

namespace {

constexpr int kRaised = 5, kSunken = 10;
// Vertical gradients, lighter at the top: by 45 per cent behind the style-5
// field, by 65 per cent otherwise.
constexpr int kLighterAtTop = 1, kShadeField = 1, kShadePlain = 4;
// The looks draw from a copy of at most this many characters.
constexpr size_t kCeInputShown = 259;
constexpr int kTextMargin = 2;

// Each input class blinks in a phase of its own.
BlinkClock g_numberBlinkCE;
BlinkClock g_stringBlinkCE;

struct CeInputText {
  const char* text;
  bool masked;
  int32_t fontOffset;
  // The entry of a text input stands on a bar of the inverted text colour.
  bool inverted;
};

void PaintCeInput(GfxContext* ctx, const CElement& e, const ElementState& state, const CeInputText& t,
                  bool buttonInsetTop, BlinkClock& blink) {
  const int w = e.GetDrawingWidth(), h = e.GetDrawingHeight();
  RECT r{0, 0, w - 1, h - 1};
  const RECT o = r;
  const uint16_t style = e.GetFrameStyle();
  const GfxColour back = static_cast<GfxColour>(state.backColour);
  const GfxColour border = static_cast<GfxColour>(e.GetBorderColour());
  const int sx = w >> 5, sy = h >> 5;
  switch (style) {
    case kFrameStyleOf1: {
      const RECT g = r;
      // The text field, with room for the button at the right.
      r = RECT{r.left + sx, r.top + sy, r.right - w / 5, r.bottom - sy};
      GfxFillGradientByStyle(ctx, g, back, kLighterAtTop, kShadeField);
      GfxDrawRectOutlineColour(ctx, g, border);
      break;
    }
    case kFrameStyleOf2:
      GfxFillGradientByStyle(ctx, r, back, kLighterAtTop, kShadePlain);
      GfxDrawRectOutlineColour(ctx, r, border);
      GfxDrawBevelFrame(ctx, o, kSunken);
      break;
    case kFrameStyleOf3:
      GfxSetTransparentColour(ctx, g_GfxTransparentKey);
      break;
    default:
      GfxFillGradientByStyle(ctx, r, back, kLighterAtTop, kShadePlain);
      GfxDrawRectOutlineColour(ctx, r, border);
      break;
  }
  if (LevelLocked(e.GetLevel())) DrawFacePadlock(ctx, r, w, h);

  const std::string shown = InputShownText(t.text, kCeInputShown, t.masked);
  const bool framed = style == kFrameStyleOf1 || style == kFrameStyleOf2;
  RECT textBox = r;
  if (framed) GfxDeflateRectSides(&textBox, kTextMargin, 0, kTextMargin, 0);
  if (t.fontOffset != -1) {
    DrawDisplayText(ctx, textBox, state, t.fontOffset, shown.c_str());
  } else {
    GfxDrawTextBox(ctx, textBox.left, textBox.top, textBox.right, textBox.bottom, state.textOffset,
                   static_cast<GfxColour>(state.fontColour), state.fontAlign, 0, t.inverted ? 1 : 0, shown.c_str(),
                   0, 0);
  }

  if (style == kFrameStyleOf1) {
    GfxDrawBevelFrame(ctx, o, kRaised);
    GfxDrawBevelFrame(ctx, r, kSunken);
    RECT button{r.right, r.top, o.right, r.bottom};
    GfxDeflateRect(&button, sx, buttonInsetTop ? sy : 0);
    GfxDrawBevelFrame(ctx, button, kRaised);
  }
  if (state.twinkle) blink.Apply(ctx, w, h);
}

}  // namespace

void CInputNumberBoxCE::Paint(GfxContext* ctx) {
  const ElementState* state = GetState();
  if (!state) return;
  // With Active 0 the entry goes to the keypad window; the box keeps the value.
  const bool entry = state->twinkle && active_ != 0;
  const CeInputText text{entry ? typed_ : valueText_, dispAsterisk_ != 0, fontOffset_, false};
  PaintCeInput(ctx, *this, *state, text, false, g_numberBlinkCE);
}

void CInputStringBoxCE::Paint(GfxContext* ctx) {
  const ElementState* state = GetState();
  if (!state) return;
  const bool entry = state->twinkle && active_ != 0;
  const CeInputText text{ShownText(), dispAsterisk_ != 0, fontOffset_, entry};
  PaintCeInput(ctx, *this, *state, text, true, g_stringBlinkCE);
}
