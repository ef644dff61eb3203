/*
 * Paints process graphics from plain shapes in a few greys. The metal look comes from stacking
 * ever narrower and lighter shapes, so the paint order is part of the picture. Tank and level pipe
 * prepare their level on scratch contexts, copy the filled rows from one to the other and put the
 * result on the body. The fittings are drawn from the two bytes of frameStyle_ alone. The flow
 * pipes split the work: Refresh reads the state and steps the blink bit, and Paint turns both into
 * arrows.
 */
#include "vistell/elements/cag_part_box.h"

#include <algorithm>
#include <cstring>

#include "vistell/core/driver_facade.h"
#include "vistell/core/element_keys.h"
#include "vistell/core/globals.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/circle_arc.h"
#include "vistell/gfx/geometry_sinks.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_port.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/masked_fill.h"
#include "vistell/gfx/needle_pie.h"
#include "vistell/gfx/pipe_bevel.h"
#include "vistell/gfx/text_box.h"
#include "vistell/gfx/text_draw.h"

namespace {

constexpr POINT kOrigin{0, 0};
// Used both to request the flow item and to decode its answer, so the two must stay the same.
constexpr uint8_t kFlowMemLen = 3;

// The shaded shapes of the metal look, each a one-pixel checker of two
// greys (equal greys give a plain fill).
struct Grey {
  GfxColour a, b;
};
Grey Shadow() { return {g_GfxShadowColour, g_GfxShadowColour}; }
Grey ShadowLight() { return {g_GfxShadowColour, g_GfxLightColour}; }
Grey LightShadow() { return {g_GfxLightColour, g_GfxShadowColour}; }
Grey Light() { return {g_GfxLightColour, g_GfxLightColour}; }
Grey WhiteLight() { return {g_GfxWhiteColour, g_GfxLightColour}; }
Grey LightWhite() { return {g_GfxLightColour, g_GfxWhiteColour}; }
Grey White() { return {g_GfxWhiteColour, g_GfxWhiteColour}; }

// Takes a width and height, unlike GfxFillRect, which takes two corners and includes both.
void Rect(GfxContext* ctx, int x, int y, int w, int h, Grey g) {
  GfxFillRectChecker(ctx, kOrigin, x, y, w, h, g.a, g.b);
}
void Ellipse(GfxContext* ctx, int cx, int cy, int w, int h, Grey g) {
  GfxFillEllipseChecker(ctx, kOrigin, cx, cy, w, h, g.a, g.b);
}
// One N for both arrays makes the compiler reject outlines whose x and y counts differ.
template <size_t N>
void Polygon(GfxContext* ctx, int W, int H, const int32_t (&xs)[N], const int32_t (&ys)[N], Grey g) {
  GfxFillPolygonChecker(ctx, kOrigin, W, H, 0, 0, xs, ys, static_cast<int>(N), g.a, g.b);
}

template <size_t N>
void PaintLevelShape(GfxContext* ctx, const int32_t (&xs)[N], const int32_t (&ys)[N], GfxColour colour) {
  GfxSetPenAndFillColour(ctx, colour);
  GfxDrawPolygon(ctx, xs, ys, static_cast<int>(N));
}

// Rows y1..y2 of the source over the target at the same place (x offset
// dx), the source's transparent key skipped.
void CopyRows(GfxContext* target, GfxContext* source, int x2, int y1, int y2, int dx, int dy) {
  // An empty range is normal here: a level of no rows asks for a first row just below the last
  // one.
  if (y2 < y1 || x2 < 0) return;
  GfxCopyContextRegion(target, source, 0, y1, x2, y2, dx, dy);
}

}  // namespace

// ---- tank ----

void CCAGPart1Box::Paint(GfxContext* ctx) {
  const ElementState& state = PaintState(*this);
  const int W = drawingWidth_, H = drawingHeight_;
  GfxClearContext(ctx, g_GfxTransparentKey);
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  int32_t lx[6], ly[6];
  // Style 0 has its rim at the top and tapers to the bottom; other styles taper to the top and end
  // in a rounded bottom. Each branch also leaves in lx and ly the outline of the level window,
  // which the common code below fills.
  if (frameStyle_ == 0) {
    const int32_t x1[] = {0, W, W, 7 * W / 9, 2 * W / 9, 0};
    const int32_t y1[] = {H / 9, H / 9, 3 * H / 4, H, H, 3 * H / 4};
    Polygon(ctx, W, H, x1, y1, Shadow());
    // From here on each stripe is narrower and lighter than the one before and covers its middle:
    // for W = 90 they start at 0, 10, 20, 30 and 40.
    const int32_t x2[] = {W / 9, 8 * W / 9, 8 * W / 9, 7 * W / 9, 2 * W / 9, W / 9};
    Polygon(ctx, W, H, x2, y1, ShadowLight());
    Rect(ctx, 2 * W / 9, H / 9, 5 * W / 9, 8 * H / 9, Light());
    Rect(ctx, 3 * W / 9, H / 9, 3 * W / 9, 8 * H / 9, WhiteLight());
    Rect(ctx, 4 * W / 9, H / 9, W / 9, 8 * H / 9, White());
    Ellipse(ctx, W / 2, H / 9, W, H / 9, Shadow());
    Rect(ctx, 0, H / 9, W, 1, Shadow());
    const int32_t xs[] = {W / 9, 8 * W / 9, 8 * W / 9, 25 * W / 36, 11 * W / 36, W / 9};
    const int32_t ys[] = {2 * H / 9, 2 * H / 9, 71 * H / 108, 7 * H / 8, 7 * H / 8, 71 * H / 108};
    std::copy(xs, xs + 6, lx);
    std::copy(ys, ys + 6, ly);
  } else {
    const int32_t x1[] = {2 * W / 9, 7 * W / 9, W, W, 0, 0};
    const int32_t y1[] = {0, 0, H / 4, 8 * H / 9, 8 * H / 9, H / 4};
    Polygon(ctx, W, H, x1, y1, Shadow());
    Ellipse(ctx, W / 2, 8 * H / 9, W, H / 9, Shadow());
    Rect(ctx, 0, 8 * H / 9, W, 1, Shadow());
    const int32_t x4[] = {2 * W / 9, 7 * W / 9, 8 * W / 9, 8 * W / 9, W / 9, W / 9};
    Polygon(ctx, W, H, x4, y1, ShadowLight());
    Ellipse(ctx, W / 2, 8 * H / 9, 7 * W / 9, H / 9, LightShadow());
    Rect(ctx, W / 9, 8 * H / 9, 7 * W / 9, 1, ShadowLight());
    Rect(ctx, 2 * W / 9, 0, 5 * W / 9, 8 * H / 9, Light());
    Ellipse(ctx, W / 2, 8 * H / 9, 5 * W / 9, H / 9, Light());
    Rect(ctx, 2 * W / 9, 8 * H / 9, 5 * W / 9, 1, Light());
    Rect(ctx, 3 * W / 9, 0, 3 * W / 9, 8 * H / 9, WhiteLight());
    Ellipse(ctx, W / 2, 8 * H / 9, 3 * W / 9, H / 9, WhiteLight());
    Rect(ctx, 3 * W / 9, 8 * H / 9, 3 * W / 9, 1, WhiteLight());
    Rect(ctx, 4 * W / 9, 0, W / 9, 8 * H / 9, White());
    Ellipse(ctx, W / 2, 8 * H / 9, W / 9, H / 12, White());
    Rect(ctx, 4 * W / 9, 8 * H / 9, W / 9, 1, White());
    const int32_t xs[] = {11 * W / 36, 25 * W / 36, 8 * W / 9, 8 * W / 9, W / 9, W / 9};
    const int32_t ys[] = {H / 8, H / 8, 37 * H / 108, 7 * H / 9, 7 * H / 9, 37 * H / 108};
    std::copy(xs, xs + 6, lx);
    std::copy(ys, ys + 6, ly);
  }

  // The level's layers hold only what lands where ctx can still change.
  GfxScratchContext a(W, H, ctx, 0, 0), b(W, H, ctx, 0, 0), c(W, 1);
  PaintLevelShape(a.get(), lx, ly, static_cast<GfxColour>(state.backColour));
  PaintLevelShape(b.get(), lx, ly, TankValueColour(state));
  GfxFillRect(c.get(), 0, 0, W - 1, 0, TargetColour());
  // The row count comes from the rounded outline itself, so a full tank covers it exactly. Style 0
  // with H = 108 gives ymin 24, ymax 94 and m 71; n = 71 copies rows 24 to 94, n = 35 rows 60 to
  // 94.
  const int ymax = *std::max_element(ly, ly + 6), ymin = *std::min_element(ly, ly + 6);
  const int m = ymax - ymin + 1;
  const int n = AtFullRange(value_) ? m : Proportion(value_, m);
  // Both layers hold the same outline, so copying whole rows changes just the colour. The level is
  // linear in height, not in area, where the sides slant.
  CopyRows(a.get(), b.get(), W - 1, ymax - n + 1, ymax, 0, 0);
  // The target row lands one row below its level, as on the panel.
  if (showTarget_) GfxCopyContextRegion(a.get(), c.get(), 0, 0, 7 * W / 9, 0, W / 9, ymax - Proportion(target_, m) + 1);
  if (a.get()) GfxCopyContextRegion(ctx, a.get(), 0, 0, W - 1, H - 1, 0, 0);
  DrawStateTextPicture(ctx, RECT{0, 0, W - 1, H - 1}, state);
}

// ---- level pipe ----

void CCAGPipe2::Paint(GfxContext* ctx) {
  const ElementState& state = PaintState(*this);
  const int W = drawingWidth_, H = drawingHeight_;
  GfxClearContext(ctx, g_GfxTransparentKey);
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  const int top = H / 18, rim = 17 * H / 18, body = 16 * H / 18;
  Rect(ctx, 0, top, W, body, Shadow());
  Ellipse(ctx, W / 2, rim, W, H / 9, Shadow());
  Rect(ctx, 0, rim, W, 1, Shadow());
  Rect(ctx, W / 9, top, 7 * W / 9, body, LightShadow());
  Ellipse(ctx, W / 2, rim, 7 * W / 9, H / 9, LightShadow());
  Rect(ctx, W / 9, rim, 7 * W / 9, 1, LightShadow());
  Rect(ctx, 2 * W / 9, top, 5 * W / 9, body, Light());
  Ellipse(ctx, W / 2, rim, 5 * W / 9, H / 9, Light());
  Rect(ctx, 2 * W / 9, rim, 5 * W / 9, 1, Light());
  Rect(ctx, 3 * W / 9, top, 3 * W / 9, body, LightWhite());
  Ellipse(ctx, W / 2, rim, 3 * W / 9, H / 9, WhiteLight());
  Rect(ctx, 3 * W / 9, rim, 3 * W / 9, 1, LightWhite());
  Rect(ctx, 4 * W / 9, top, W / 9, body, White());
  Ellipse(ctx, W / 2, rim, W / 9, H / 12, White());
  Rect(ctx, 4 * W / 9, rim, W / 9, 1, White());
  // The upper rim comes after the stripes so that it covers their top ends.
  Ellipse(ctx, W / 2, top, W, H / 9, Shadow());
  Rect(ctx, 0, top, W, 1, Shadow());

  const int bx = W / 9, by = H / 6, w = 7 * W / 9, h = 13 * H / 18;
  // The layers are created for position bx, by, the same place the last copy puts them; move one
  // and the other must follow. Inside them coordinates start at 0.
  GfxScratchContext a(w, h, ctx, bx, by), b(w, h, ctx, bx, by), c(w, 1);
  auto shape = [&](GfxContext* s, GfxColour colour) {
    GfxSetPenAndFillColour(s, colour);
    // The window's rounded end is at the top for a nonzero style and at the bottom for style 0.
    // GfxDrawEllipse gets half sizes here, while the Ellipse helper above is given whole widths.
    if (frameStyle_ != 0) {
      GfxDrawRect(s, 0, h / 6, w, 5 * h / 6);
      GfxDrawEllipse(s, w / 2, h / 6, w / 2, h / 6);
    } else {
      GfxDrawRect(s, 0, 0, w, 5 * h / 6);
      GfxDrawEllipse(s, w / 2, 5 * h / 6, w / 2, h / 6);
    }
  };
  if (a.get() && b.get()) {
    shape(a.get(), static_cast<GfxColour>(state.backColour));
    shape(b.get(), TankValueColour(state));
  }
  GfxFillRect(c.get(), 0, 0, w - 1, 0, TargetColour());
  // n is one more than the rows copied, which the + 1 in the first row makes up for. With h = 72,
  // a Proportion of 36 gives n = 37 and rows 36 to 71; full range gives n = 73 and rows 0 to 71.
  const int n = AtFullRange(value_) ? h + 1 : Proportion(value_, h) + 1;
  CopyRows(a.get(), b.get(), w - 1, h - n + 1, h - 1, 0, 0);
  if (showTarget_) GfxCopyContextRegion(a.get(), c.get(), 0, 0, w - 1, 0, 0, h - Proportion(target_, h) + 1);
  if (a.get()) GfxCopyContextRegion(ctx, a.get(), 0, 0, w - 1, h - 1, bx, by);
  DrawStateTextPicture(ctx, RECT{0, 0, W - 1, H - 1}, state);
}

// ---- fittings ----

int CCAGFitting::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Keys = ElementKeys<CCAGFitting>;
  // Both bytes are stored together and split on use: 769 is 3 * 256 + 1, so PipeWidth is 39 and
  // Orientation 1.
  static const Keys keys{{element_keys::kStyle, Keys::Store<&CCAGFitting::frameStyle_>}};
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

namespace {

enum Arm { kRight = 1, kBottom = 2, kLeft = 4, kTop = 8, kAllArms = 15 };

// The cross and the tee: the two arms (each whole or cut at the middle),
// the flanges named in `flanges` and the valve wheel.
void PaintCrossing(GfxContext* ctx, int W, int H, int D, int arms, int flanges) {
  // Flange thickness and its overhang on each side of the pipe: 13 and 7 for D = 39.
  const int b = D / 3, c = D / 5;
  const GfxColour shadow = g_GfxShadowColour;
  // The arm fills rows D to H - D, so it is D thick just when the element is 3 D high: rows 39 to
  // 78 for 117. A missing side stops at the middle, where the circle of radius D hides the cut
  // end.
  GfxFillRect(ctx, arms & kLeft ? 0 : W / 2, D, arms & kRight ? W : W / 2, H - D, shadow);
  GfxFillRect(ctx, D, arms & kTop ? 0 : H / 2, W - D, arms & kBottom ? H : H / 2, shadow);
  GfxSetLineWidth(ctx, 1);
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxSetFillColour(ctx, shadow);
  if (flanges & kRight) GfxDrawRect(ctx, W - b, D - c, b, D + 2 * c);
  if (flanges & kBottom) GfxDrawRect(ctx, D - c, H - b, D + 2 * c, b);
  if (flanges & kLeft) GfxDrawRect(ctx, 0, D - c, b, D + 2 * c);
  if (flanges & kTop) GfxDrawRect(ctx, D - c, 0, D + 2 * c, b);
  const int cx = W >> 1, cy = H >> 1;
  GfxSetPenAndFillColour(ctx, shadow);
  GfxDrawCircle(ctx, cx, cy, D);
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxSetFillColour(ctx, shadow);
  int r = 10 * D / 13;
  GfxDrawCircle(ctx, cx, cy, r);
  // For D = 39 the radii are 30 for the outline, then 26 and 22 for the arcs. The two tests matter
  // at D = 0, where s is 1 and r is 0: they keep the radius from going negative.
  const int s = D / 10 + 1;
  if (s < r) r -= s;
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxDrawArc(ctx, cx, cy, r, 190, 260);
  GfxSetPenColour(ctx, shadow);
  GfxDrawArc(ctx, cx, cy, r, -45, 135);
  // Same radius as the shadow arc and inside its angles, so shadow remains at both ends of the
  // white; the order matters.
  GfxSetPenColour(ctx, g_GfxWhiteColour);
  GfxDrawArc(ctx, cx, cy, r, -10, 100);
  if (s < r) GfxDrawArc(ctx, cx, cy, r - s, 10, 80);
}

}  // namespace

void CCAGPipe3::Paint(GfxContext* ctx) {
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  PaintCrossing(ctx, drawingWidth_, drawingHeight_, PipeWidth(), kAllArms, kAllArms);
}

void CCAGPipe4::Paint(GfxContext* ctx) {
  GfxClearContext(ctx, g_GfxTransparentKey);
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  // The orientation names the arm that is left out.
  static constexpr int kMissing[] = {kRight, kBottom, kLeft, kTop};
  const int o = Orientation();
  // An orientation above 3 leaves nothing out, and the tee becomes a full cross. Otherwise the arm
  // and its flange go together.
  const int missing = o < 4 ? kMissing[o] : 0;
  PaintCrossing(ctx, drawingWidth_, drawingHeight_, PipeWidth(), kAllArms & ~missing, kAllArms & ~missing);
}

namespace {

// The colour of ring pixel (r, x) of the elbow's bend in band `band`,
// counted from the outside in.
GfxColour BendColour(int band, int r, int x) {
  // Odd bands are a checker of the two bands beside them, which softens the step between the
  // greys. The bands mirror around 6, the brightest.
  const bool odd = ((r + x) & 1) != 0;
  switch (band) {
    case 0:
    case 12: return g_GfxBlackColour;
    case 1:
    case 11: return odd ? g_GfxBlackColour : g_GfxShadowColour;
    case 2:
    case 10: return g_GfxShadowColour;
    case 3:
    case 9: return odd ? g_GfxShadowColour : g_GfxLightColour;
    case 4:
    case 8: return g_GfxLightColour;
    case 5:
    case 7: return odd ? g_GfxWhiteColour : g_GfxLightColour;
    default: return g_GfxWhiteColour;
  }
}

struct ElbowLayout {
  int cx, cy, sx, sy;  // bend centre and the quadrant's signs
  RECT across, upright;
  int flanges;
};

// Lays the elbow out in a square of 3 D, whatever the element's size. For orientation 0 and D = 13
// the centre is (12, 12), the left stub covers columns 0 to 12 and the top stub rows 0 to 12, and
// the bend fills the quadrant right and below.
ElbowLayout ElbowOf(int o, int D) {
  const RECT left{0, D, D - 1, 2 * D}, right{2 * D, D, 3 * D, 2 * D};
  const RECT top{D, 0, 2 * D, D - 1}, bottom{D, 2 * D, 2 * D, 3 * D};
  switch (o) {
    case 0: return {D - 1, D - 1, 1, 1, left, top, kTop | kLeft};
    case 1: return {2 * D, D - 1, -1, 1, right, top, kTop | kRight};
    case 2: return {2 * D, 2 * D, -1, -1, right, bottom, kBottom | kRight};
    // Orientations above 3 have no bend of their own: drawn as 3.
    default: return {D - 1, 2 * D, 1, -1, left, bottom, kBottom | kLeft};
  }
}

}  // namespace

void CCAGPipe5::Paint(GfxContext* ctx) {
  GfxClearContext(ctx, g_GfxTransparentKey);
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  GfxSetLineWidth(ctx, 1);
  const int k = frameStyle_ >> 8, D = PipeWidth();
  const ElbowLayout e = ElbowOf(Orientation(), D);
  // D is 13 k, so i / k runs from 0 to 12, the bands BendColour knows; k = 0 must not reach the
  // division. Going from the outside in lets each ring overwrite the inner neighbour dots of the
  // one before.
  for (int i = 0; k > 0 && i < D; ++i) {
    const int r = D - i, band = i / k;
    // Each point of the octant and its neighbour toward the centre, in both
    // halves of the quadrant, so the rings leave no gaps.
    GfxWalkCircle(r, [&](int x, int y) {
      const GfxColour colour = BendColour(band, r, x);
      auto dot = [&](int across, int down) {
        const int px = e.cx + e.sx * across, py = e.cy + e.sy * down;
        GfxFillRect(ctx, px, py, px, py, colour);
      };
      dot(y, x);
      dot(y - 1, x);
      dot(x, y);
      dot(x, y - 1);
    });
  }
  GfxFillHorizontalPipeDithered(ctx, e.across.left, e.across.top, e.across.right, e.across.bottom);
  GfxFillVerticalPipeDithered(ctx, e.upright.left, e.upright.top, e.upright.right, e.upright.bottom);
  // These flanges sit b in from the arm's end and are f thick: for D = 13 the top one spans (11,
  // 4) to (28, 6).
  const int b = D / 3, c = D / 5, f = D / 6;
  const GfxColour shadow = g_GfxShadowColour;
  if (e.flanges & kTop) GfxFillRect(ctx, D - c, b, 2 * D + c, b + f, shadow);
  if (e.flanges & kBottom) GfxFillRect(ctx, D - c, 3 * D - b - f, 2 * D + c, 3 * D - b, shadow);
  if (e.flanges & kLeft) GfxFillRect(ctx, b, D - c, b + f, 2 * D + c, shadow);
  if (e.flanges & kRight) GfxFillRect(ctx, 3 * D - b - f, D - c, 3 * D - b, 2 * D + c, shadow);
}

// ---- flow pipes ----

void CCAGFlowPipe::Init() {
  CElement::Init();
  phase_ = 0;
  blink_ = 0;
  // Zero lets the first refresh with a flow step at once, provided the tick count is already above
  // g_TwinkleTime.
  stepTime_ = 0;
}

int CCAGFlowPipe::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<CCAGFlowPipe> keys{
      {element_keys::kReadVar, IgnoreKey<CCAGFlowPipe>},
      {element_keys::kStyle,
       [](CCAGFlowPipe& self, const KeyArgs& a) {
         // The item is set up and registered when this key is parsed, under the screen number and
         // id_ held at that moment, so both must be in place before it.
         self.frameStyle_ = static_cast<uint16_t>(a.Number());
         // The flow state is an item without an address: the panel answers
         // it for the element itself.
         ItemDescriptor& item = self.readItem_;
         std::memset(item.address, 0, sizeof(item.address));
         item.memLen = kFlowMemLen;
         item.count = 1;
         item.value = nullptr;
         item.valueCapacity = 0;
         RegisterPanelItem(self.ScreenNumber(), self.id_, item);
       }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

void CCAGFlowPipe::Refresh() {
  uint8_t word[4];
  // The buffer starts with the current state, so a byte the read leaves unwritten keeps its old
  // value. A failed read returns before state, phase or blink change.
  const uint32_t current = static_cast<uint32_t>(stateIndex_);
  std::memcpy(word, &current, sizeof(word));
  if (!ReadItemValues(ScreenNumber(), id_, readItem_, word, sizeof(word))) return;
  const uint32_t state = FirstItemValue(word, sizeof(word), kFlowMemLen);
  const uint32_t now = GfxGetTickCount();
  // The unsigned difference stays right when the tick count wraps: now 5 and stepTime_ 0xFFFFFFFB
  // give 10. One call makes at most one step, so a late refresh does not catch up.
  if ((state == 1 || state == 2) && now - stepTime_ > g_TwinkleTime) {
    const int span = 2 * PhaseSpan();
    // A pipe of no size has no cycle to wrap in; the 8-bit phase still wraps.
    const int next = phase_ + 5;
    // Height 40 gives a span of 80, and 75 + 5 wraps to 0. With a span of 400 the cast wraps
    // first: 260 becomes 4.
    phase_ = static_cast<uint8_t>(span > 0 ? next % span : next);
    blink_ = static_cast<uint8_t>(1 - blink_);
    stepTime_ = now;
  }
  stateIndex_ = static_cast<int32_t>(state);
}

bool CCAGFlowPipe::StartArrows(GfxContext* ctx, int* font) const {
  // Pen and font are set and *font is written even when the result is false.
  GfxSetPenColour(ctx, static_cast<GfxColour>(PaintState(*this).foreColour));
  *font = frameStyle_ >> 8;
  GfxSetFont(ctx, *font);
  return stateIndex_ == 1 || stateIndex_ == 2;
}

void CCAGPipe6::Paint(GfxContext* ctx) {
  const int W = drawingWidth_, H = drawingHeight_;
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  GfxFillHorizontalPipeDithered(ctx, 0, 0, W, H);
  int f = 0;
  // The pipe body is already painted, so a pipe without flow still shows, just without arrows.
  if (!StartArrows(ctx, &f)) return;
  const char* arrow = stateIndex_ == 2 ? ">" : "<";
  // Both directions are measured with the same character, so the cells do not move when the flow
  // turns round. The width divides below, hence the test for zero.
  const int cw = GfxGetCharWidth("<", f), ch = GfxGetTextHeight("<", f);
  if (cw <= 0) return;
  const int y = (H - (f - 1) - ch) >> 1;
  // Every other cell holds an arrow: cells 0, 2, 4 for blink_ 0 and 1, 3, 5 for blink_ 1. The
  // extra cells cover a partly visible last one: W = 200 and cw = 8 run to cell 26. phase_ plays
  // no part here.
  for (int i = 0; i <= W / cw + 1; ++i) GfxDrawText(ctx, i * cw, y, i % 2 == blink_ ? arrow : " ");
}

void CCAGPipe7::Paint(GfxContext* ctx) {
  const int W = drawingWidth_, H = drawingHeight_;
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  GfxFillVerticalPipeDithered(ctx, 0, 0, W, H);
  int f = 0;
  if (!StartArrows(ctx, &f)) return;
  const char* arrow = stateIndex_ == 2 ? "v" : "^";
  // Cells are stacked by text height, so ch is the divisor to test here; the width of the chosen
  // arrow just centres it.
  const int cw = GfxGetCharWidth(arrow, f), ch = GfxGetTextHeight(arrow, f);
  if (ch <= 0) return;
  const int x = (W - cw) >> 1;
  for (int i = 0; i <= H / ch + 1; ++i) GfxDrawText(ctx, x, i * ch, i % 2 == blink_ ? arrow : " ");
}
