/*
 * Turns a pen touch on an element into a panel touch event, and paints the face parts that
 * touchable elements share straight into the caller's context. PaintRoundFace draws its ellipses
 * first and ends with DrawFacePicture, so the picture lies over the rings. BlinkClock::Apply
 * inverts pixels already in the context, so it has to run after the face is painted.
 */
#include "vistell/elements/touch_paint.h"

#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/screen.h"
#include "vistell/elements/move_part_box.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_port.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/key_face.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/text_box.h"

namespace {

constexpr uint32_t kBlinkPeriodMs = 1000;
constexpr uint32_t kLevelPromptBit = 0x2;
constexpr int kRingInset = 4;

}  // namespace

void SendElementTouch(const CElement& element, uint32_t event, int x, int y) {
  CScreen* screen = element.GetScreen();
  if (!screen) return;
  POINT point{x, y};
  WindowClientToPanelPoint(screen->GetOwner(), point);
  SendTouchEvent(event, screen->GetId(), point.x, point.y);
}

bool LevelLocked(uint8_t level) {
  // An operator exactly at the level is not locked out: with level 3, a start level of 2 locks and
  // 3 does not.
  return (g_LevelPromptFlags & kLevelPromptBit) != 0 && g_StartLevel.load() < level;
}

void SetStateTwinkle(ElementState* state, bool on) {
  if (state) state->twinkle = on ? 1 : 0;
}

void DrawFacePicture(GfxContext* ctx, const RECT& box, const ElementState& state) {
  if (state.pictureOffset == -1) return;
  GfxDrawPictureRef(ctx, box.left, box.top, box.right, box.bottom, StatePictureRef(state), 0, 0);
}

void BlinkClock::Apply(GfxContext* ctx, int w, int h) {
  const uint32_t now = GfxGetTickCount();
  if (!started_) {
    started_ = true;
    on_ = false;
    since_ = now;
  }
  if (on_) GfxInvertColours(ctx, 0, 0, w - 1, h - 1);
  // The flip comes after the inversion, so it shows only at the next call: with since_ at 5000, a
  // call at 6001 flips and the one after it paints the new phase. The unsigned difference stays
  // right when the tick count wraps.
  if (now - since_ > kBlinkPeriodMs) {
    since_ = now;
    on_ = !on_;
  }
}

// An extent of 40 gives 19, and 41 gives 20.
int RoundFaceRadius(int extent) { return (extent & 1) ? extent / 2 : extent / 2 - 1; }

void PaintRoundFace(GfxContext* ctx, const RECT& box, int w, int h, const ElementState& state, bool innerRing) {
  int rx = RoundFaceRadius(w), ry = RoundFaceRadius(h);
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxSetFillColour(ctx, static_cast<GfxColour>(state.foreColour));
  GfxDrawEllipse(ctx, cx, cy, rx, ry);
  // A radius of 4 or less is kept, since the inset would bring it to zero or below; 5 becomes 1.
  if (rx > kRingInset) rx -= kRingInset;
  if (ry > kRingInset) ry -= kRingInset;
  GfxSetPenColour(ctx, g_GfxWhiteColour);
  GfxSetLineWidth(ctx, 2);
  GfxDrawEllipse(ctx, cx, cy, rx, ry);
  // Back to one pixel for the inner ring and whatever is drawn in this context next.
  GfxSetLineWidth(ctx, 1);
  if (innerRing) {
    GfxSetPenColour(ctx, g_GfxBlackColour);
    GfxDrawEllipse(ctx, cx, cy, rx - 1, ry - 1);
  }
  DrawFacePicture(ctx, box, state);
}

void DrawFacePadlock(GfxContext* ctx, RECT box, int w, int h) {
  // The box is a copy, so the caller's rectangle keeps its size.
  GfxDeflateRect(&box, w / 4, h / 4);
  GfxDrawLockIcon(ctx, box.left, box.top, box.right, box.bottom);
}

ElementState TouchState(const CElement& element) {
  // Returned by value: changing the result leaves the element's own state alone.
  if (element.GetState()) return *element.GetState();
  // A project may give a key no [State] section: it then shows a plain
  // grey face without text rather than nothing.
  ElementState s;
  s.foreColour = g_GfxLightColour;
  s.backColour = g_GfxWhiteColour;
  return s;
}
