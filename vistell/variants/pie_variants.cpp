/*
 * Paints half and full pies in layers, each over the one before: background, value sector, target
 * needle when shown, hole for the ring forms, and the state's text and picture on top. Start runs
 * first because it both paints the background and fixes the centre and radii that the later steps
 * share. Angles are compass degrees, 0 at the top and 90 at the right. Pen colour, fill colour and
 * line width stay set in the context from one step to the next, so the order of calls affects the
 * result.
 */
#include "vistell/variants/pie_variants.h"

#include "vistell/elements/element_paint.h"
#include "vistell/gfx/ellipse_arc.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"

namespace {

constexpr int kTargetPen = 2;

struct PieGeometry {
  RECT inner;
  int cx, cy, rx, ry;
};

// The radii are passed apart from g so that a hole can be cut about the same centre with smaller
// ones. Pen and fill are left in this colour, so whatever is drawn next must set its own.
void Pie(GfxContext* ctx, GfxColour colour, const PieGeometry& g, int rx, int ry, int from, int to) {
  GfxSetPenColour(ctx, colour);
  GfxSetFillColour(ctx, colour);
  GfxFillEllipsePie(ctx, g.cx, g.cy, rx, ry, from, to);
}

// A radius of 1 or 0 is kept, so a tiny element does not lose its last pixel: 150 gives 149, 1
// stays 1.
int LessOne(int r) { return r > 1 ? r - 1 : r; }

// The background by the base painter of the SubType and the dial inside it.
template <typename Base>
PieGeometry Start(GfxContext* ctx, const CElement& element, const ElementState& state, bool half) {
  RECT inner{0, 0, element.GetDrawingWidth() - 1, element.GetDrawingHeight() - 1};
  int w = element.GetDrawingWidth(), h = element.GetDrawingHeight();
  Base::PaintBackground(ctx, inner, w, h, element.GetBorderColour(), state.backColour, element.GetFrameStyle(), 0, 0);
  // The geometry is taken after the background call, from inner, w and h as they then stand. With
  // inner 0..300 and w 301, cx is 150 and rx 149.
  PieGeometry g{inner, 0, 0, 0, 0};
  g.cx = (inner.left + inner.right) >> 1;
  if (half) {
    g.rx = LessOne(w >> 1), g.ry = LessOne(h);
    // A half pie has its centre on the bottom edge, so its vertical radius comes from the full
    // height.
    g.cy = inner.bottom;
  } else {
    g.rx = LessOne(w >> 1), g.ry = LessOne(h >> 1);
    g.cy = (inner.top + inner.bottom) >> 1;
  }
  return g;
}

GfxColour HoleColour(const CElement& element) {
  return element.GetFrameStyle() == kFrameStyleOf3 ? g_GfxTransparentKey
                                                   : static_cast<GfxColour>(element.GetBorderColour());
}

// The half pies: the sector from the left end to the value, the rest in the background.
template <typename Self>
void PaintHalfSector(GfxContext* ctx, const Self& pie, const ElementState& state, const PieGeometry& g) {
  // A share of 0.25 gives 45 - 90 = -45: the pie fills -90 to -45 and the background -45 to 90.
  const int a = static_cast<int>(TruncateToWord(pie.Share(pie.GetValue()) * 180)) - 90;
  Pie(ctx, static_cast<GfxColour>(state.backColour), g, g.rx, g.ry, a, 90);
  Pie(ctx, pie.PieColour(state), g, g.rx, g.ry, -90, a);
  if (pie.ShowsTarget()) {
    const int t = static_cast<int>(TruncateToWord(pie.Share(pie.GetTarget()) * 180)) - 90;
    GfxSetPenColour(ctx, pie.TargetColour());
    GfxSetLineWidth(ctx, kTargetPen);
    GfxDrawEllipseNeedle(ctx, g.cx, g.cy, g.rx, g.ry, t);
  }
}

// The full pies: clockwise from the top; an empty or a full pie as two halves.
template <typename Self>
void PaintFullSector(GfxContext* ctx, const Self& pie, const ElementState& state, const PieGeometry& g) {
  const int a = static_cast<int>(TruncateToWord(pie.Share(pie.GetValue()) * 360));
  const auto back = static_cast<GfxColour>(state.backColour);
  // At 0 the background would run from 0 to 360, two ends on the same bearing, hence the halves. A
  // share of 0.25 gives 90: background 90 to 360, pie 0 to 90.
  if (a != 0) {
    Pie(ctx, back, g, g.rx, g.ry, a, 360);
  } else {
    Pie(ctx, back, g, g.rx, g.ry, 0, 180);
    Pie(ctx, back, g, g.rx, g.ry, 180, 360);
  }
  const GfxColour colour = pie.PieColour(state);
  if (a == 360) {
    Pie(ctx, colour, g, g.rx, g.ry, 0, 180);
    Pie(ctx, colour, g, g.rx, g.ry, 180, 360);
  } else if (a != 0) {
    Pie(ctx, colour, g, g.rx, g.ry, 0, a);
  }
  if (pie.ShowsTarget()) {
    const int t = static_cast<int>(TruncateToWord(pie.Share(pie.GetTarget()) * 360));
    GfxSetPenColour(ctx, pie.TargetColour());
    GfxSetLineWidth(ctx, kTargetPen);
    GfxDrawEllipseNeedle(ctx, g.cx, g.cy, g.rx, g.ry, t);
  }
}

}  // namespace

void CPiePart1BoxB::Paint(GfxContext* ctx) {
  if (!GetState()) return;
  const PieGeometry g = Start<CPiePart1Box>(ctx, *this, *GetState(), true);
  PaintHalfSector(ctx, *this, *GetState(), g);
  DrawStateTextPicture(ctx, g.inner, *GetState());
}

void CPiePart2BoxB::Paint(GfxContext* ctx) {
  if (!GetState()) return;
  const PieGeometry g = Start<CPiePart2Box>(ctx, *this, *GetState(), false);
  PaintFullSector(ctx, *this, *GetState(), g);
  DrawStateTextPicture(ctx, g.inner, *GetState());
}

void CPiePart3BoxB::Paint(GfxContext* ctx) {
  if (!GetState()) return;
  const PieGeometry g = Start<CPiePart3Box>(ctx, *this, *GetState(), true);
  PaintHalfSector(ctx, *this, *GetState(), g);
  // The hole is drawn after the target needle and cuts it.
  Pie(ctx, HoleColour(*this), g, g.rx - g.rx / 3, g.ry - g.ry / 3, -90, 90);
  DrawStateTextPicture(ctx, g.inner, *GetState());
}

void CPiePart4BoxB::Paint(GfxContext* ctx) {
  if (!GetState()) return;
  // Set here because the sector changes the width only when a target is shown. For rx 149 the
  // hole's radius is 149 - 74 = 75.
  GfxSetLineWidth(ctx, 1);
  const PieGeometry g = Start<CPiePart4Box>(ctx, *this, *GetState(), false);
  PaintFullSector(ctx, *this, *GetState(), g);
  GfxSetPenColour(ctx, HoleColour(*this));
  GfxSetFillColour(ctx, HoleColour(*this));
  // Outlined in the pen's current width: 2 after a target needle.
  GfxDrawEllipse(ctx, g.cx, g.cy, g.rx - (g.rx >> 1), g.ry - (g.ry >> 1));
  DrawStateTextPicture(ctx, g.inner, *GetState());
}
