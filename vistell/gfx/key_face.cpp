/*
 * Draws key faces and lock icons from computed plans. The geometry functions only turn a box into
 * edges, corner pieces or an ordered list of shapes, with symbolic colours and coordinates
 * relative to the picture. The drawing functions carry a plan out in an off-screen context and
 * copy the finished picture to the target, leaving out pixels of the key colour, so the target
 * shows through around rounded outlines.
 */
#include "vistell/gfx/key_face.h"

#include <algorithm>

#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/geometry_sinks.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/project_source.h"

namespace {

using C = GfxFrameColour;

// The fixed coordinate is a y for a horizontal edge and an x for a vertical one.
GfxFrameEdge H(int from, int to, int at, C c) { return {true, from, to, at, c}; }
GfxFrameEdge V(int from, int to, int at, C c) { return {false, from, to, at, c}; }

}  // namespace

// The box includes both corners: x 10 to 49 is 40 wide, so R is 39. Radius 0 returns the default
// layout. The result is relative to the face, and x1, y1 matter again only at the final copy.
GfxKeyFaceLayout GfxKeyFaceGeometry(int x1, int y1, int x2, int y2, int r, int style) {
  GfxKeyFaceLayout f;
  if (r == 0) return f;
  f.width = x2 - x1 + 1;
  f.height = y2 - y1 + 1;
  const int l = 0, t = 0, R = f.width - 1, B = f.height - 1;
  f.cornerSquares = {RECT{l, t, l + r, t + r}, RECT{R - r, t, R, t + r}, RECT{l, B - r, l + r, B},
                     RECT{R - r, B - r, R, B}};
  const bool pressed = style == kGfxKeyPressed;
  if (pressed) {
    // The outer lines of a pressed key reach further into the corners than those of a raised one:
    // with width 40 and radius 5 they run from 4 to 35 instead of 6 to 33. The inner lines run
    // from 7 to 32 in both styles, but the light swaps sides.
    f.edges = {H(l + r - 1, R - r + 1, t, C::kShadow),     H(l + r - 1, R - r + 1, B, C::kShadow),
               V(t + r - 1, B - r + 1, l, C::kShadow),     V(t + r - 1, B - r + 1, R, C::kShadow),
               H(l + r + 2, R - r - 2, t + 1, C::kBlack),  V(t + r + 2, B - r - 2, l + 1, C::kBlack),
               H(l + r + 2, R - r - 2, B - 1, C::kWhite),  V(t + r + 2, B - r - 2, R - 1, C::kWhite)};
  } else {
    f.edges = {H(l + r + 1, R - r - 1, t, C::kBlack),      H(l + r + 1, R - r - 1, B, C::kBlack),
               V(t + r + 1, B - r - 1, l, C::kBlack),      V(t + r + 1, B - r - 1, R, C::kBlack),
               H(l + r + 2, R - r - 2, t + 1, C::kWhite),  V(t + r + 2, B - r - 2, l + 1, C::kWhite),
               H(l + r + 2, R - r - 2, B - 1, C::kShadow), V(t + r + 2, B - r - 2, R - 1, C::kShadow)};
  }
  // Quarters of one circle of radius r centred on r, r, meeting at coordinate r.
  const RECT topLeft{0, 0, r, r}, bottomLeft{0, r, r, 2 * r}, topRight{r, 0, 2 * r, r},
      bottomRight{r, r, 2 * r, 2 * r};
  const C outer = pressed ? C::kShadow : C::kBlack;
  // Inner corners are coloured by side, so the bottom left one matches the left edge and the top
  // right one the right edge.
  const C innerLeft = pressed ? C::kBlack : C::kWhite;
  const C innerRight = pressed ? C::kWhite : C::kShadow;
  // The order matters to GfxDrawKeyFace: it changes the pen once, at the first inner corner, so
  // all outer corners must come first. Grouping by colour also means three circles serve eight
  // corners.
  f.corners = {
      {topLeft, POINT{l, t}, outer, true},
      {bottomLeft, POINT{l, B - r}, outer, true},
      {topRight, POINT{R - r, t}, outer, true},
      {bottomRight, POINT{R - r, B - r}, outer, true},
      {topLeft, POINT{l + 1, t + 1}, innerLeft, false},
      {bottomLeft, POINT{l + 1, B - r - 1}, innerLeft, false},
      {topRight, POINT{R - r - 1, t + 1}, innerRight, false},
      {bottomRight, POINT{R - r - 1, B - r - 1}, innerRight, false},
  };
  return f;
}

// Without the flag the icon fills the box. With it the icon is a square one larger than the
// shorter side, centred along the longer: a 100 x 60 box at 0, 0 gives side 61 at x 20.
GfxLockPlacement GfxLockIconPlacement(int x1, int y1, int x2, int y2, bool seriesBOrCE) {
  const int W = x2 - x1 + 1, H = y2 - y1 + 1;
  if (!seriesBOrCE) return {POINT{x1, y1}, W, H};
  const int L = std::min(W, H) + 1;
  if (H < W) return {POINT{x1 + (W - H) / 2, y1}, L, L};
  return {POINT{x1, y1 + (H - W) / 2}, L, L};
}

namespace {

// v computed in double precision and truncated toward zero.
int T(double v) { return static_cast<int>(v); }

// Later steps paint over earlier ones. The key-coloured ellipse punches the opening into the red
// one, then the body covers the lower part of both. At 100 x 100 the ellipses share centre 50, 38
// with radii 40, 38 and 27, 25, and the body starts at row 40.
std::vector<GfxLockStep> PanelWideLock(int W, int H) {
  using S = GfxLockShape;
  using K = GfxLockColour;
  return {
      {S::kEllipse, K::kBlack, K::kBrightRed, W / 2, T(0.38 * H), T(0.4 * W), T(0.38 * H)},
      {S::kEllipse, K::kBlack, K::kKey, W / 2, T(0.38 * H), T(0.27 * W), T(0.25 * H)},
      {S::kRect, K::kBlack, K::kBrightRed, T(0.01 * W), T(0.4 * H), T(0.98 * W - 0.01 * W),
       T(0.98 * H - 0.4 * H)},
      {S::kLine, K::kWhite, K::kBrightRed, T(0.06 * W), T(0.5 * H), T(0.06 * W), T(0.9 * H)},
      {S::kLine, K::kWhite, K::kBrightRed, T(0.2 * W), T(0.42 * H), T(0.8 * W), T(0.42 * H)},
      {S::kCircle, K::kBlack, K::kBlack, T(0.5 * W), T(0.66 * H), T(0.1 * H), 0},
      {S::kRect, K::kBlack, K::kBlack, T(0.47 * W), T(0.66 * H), T(0.08 * W), T(0.2 * H)},
  };
}

std::vector<GfxLockStep> SeriesBLock(int L) {
  using S = GfxLockShape;
  using K = GfxLockColour;
  // Truncation toward zero matters for u: at L 61 it is 30 - 30.195, slightly negative, and
  // becomes 0 rather than -1. There m is 30, o 24 and v 9.
  const int h = L / 2, m = T(0.5 * L), o = T(0.4 * L), u = T(h - 0.99 * L / 2), v = T(0.15 * L);
  // The first ellipse loses its upper half to a key-coloured rectangle, leaving a round lower
  // body. The next two make the shackle, and the last two clear a band and put the body's top edge
  // there.
  std::vector<GfxLockStep> steps = {
      {S::kEllipse, K::kWhite, K::kBrightRed, h, m, m, m},
      {S::kRect, K::kKey, K::kKey, 0, 0, L, h},
      {S::kEllipse, K::kWhite, K::kBrightRed, h, o, o, o},
      {S::kEllipse, K::kWhite, K::kKey, h, o, T(0.3 * L), T(0.3 * L)},
      {S::kRect, K::kKey, K::kKey, u, T(0.38 * L), L, v},
      {S::kRect, K::kWhite, K::kBrightRed, u, o, L, v},
  };
  // Red lines over the lower white edge of the last rectangle, so it merges with the body. At L 61
  // that rectangle starts at row 24 with height 9, and the lines lie on rows 31 to 34.
  for (int dy = -2; dy <= 1; ++dy) {
    const int row = T(0.55 * L) + dy;
    steps.push_back({S::kLine, K::kBrightRed, K::kBrightRed, u + 1, row, L - 2, row});
  }
  // A rounded lower body from rectangles that narrow as they reach down.
  const double body[14][2] = {{0.9, 0.1},   {0.88, 0.12}, {0.85, 0.15}, {0.83, 0.17}, {0.8, 0.2},
                              {0.78, 0.22}, {0.75, 0.25}, {0.73, 0.27}, {0.7, 0.3},   {0.68, 0.32},
                              {0.65, 0.35}, {0.63, 0.37}, {0.5, 0.4},   {0.48, 0.42}};
  for (const auto& [a, c] : body) {
    // Each rectangle hangs from row m and is centred on h. At L 61 the first starts at x 2, 54
    // wide and 6 high; the last at x 15, 29 wide and 25 high.
    steps.push_back({S::kRect, K::kBrightRed, K::kBrightRed, T(h - a * L / 2), m, T(a * L), T(c * L)});
  }
  steps.push_back({S::kCircle, K::kBlack, K::kBlack, h, T(0.58 * L), T(0.08 * L), 0});
  // Small circles 0.01 L apart overlap into the slot below the round hole. At L 61 they have
  // radius 1 and centres from row 40 to 46.
  const double keyhole[12] = {0.66, 0.67, 0.68, 0.69, 0.70, 0.71, 0.72, 0.73, 0.74, 0.75, 0.76, 0.77};
  for (double f : keyhole) {
    steps.push_back({S::kCircle, K::kBlack, K::kBlack, h, T(f * L), T(0.03 * L), 0});
  }
  return steps;
}

}  // namespace

std::vector<GfxLockStep> GfxLockIconSteps(int width, int height, bool seriesBOrCE) {
  if (width <= 0 || height <= 0) return {};
  if (!seriesBOrCE) return PanelWideLock(width, height);
  return SeriesBLock(std::min(width, height) + 1);
}

namespace {

// Owns one allocation and frees it on leaving scope; copying is barred because two owners would
// free it twice. get() is null for a size of zero or less as well as for a failed allocation.
class Buffer {
 public:
  explicit Buffer(std::int64_t bytes)
      : data_(bytes > 0 ? static_cast<GfxPicture*>(GfxAlloc(static_cast<size_t>(bytes))) : nullptr) {}
  ~Buffer() { GfxFree(data_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  GfxPicture* get() const { return data_; }

 private:
  GfxPicture* data_;
};

// Draws the source's area into the target at x, y, skipping its key colour.
void CopyKeyed(GfxContext* target, int x, int y, GfxContext* source, const RECT& area) {
  // No key is passed along here, so callers set it on the source context beforehand.
  Buffer buffer(GfxGetPictureBytes(area.left, area.top, area.right, area.bottom));
  if (buffer.get() == nullptr) return;
  GfxGetPicture(source, area.left, area.top, area.right, area.bottom, buffer.get());
  GfxDrawPicture(target, x, y, buffer.get());
}

void DrawEdge(GfxContext* ctx, const GfxFrameEdge& e) {
  // Symbolic colours are looked up only at drawing time, since the slots change with the colour
  // mode.
  GfxSetPenColour(ctx, GfxFrameSystemColour(e.colour));
  if (e.horizontal) {
    GfxDrawHLine(ctx, e.from, e.to, e.at);
  } else {
    GfxDrawVLine(ctx, e.at, e.from, e.to);
  }
}

GfxColour LockColour(GfxLockColour c) {
  switch (c) {
    case GfxLockColour::kBlack: return g_GfxBlackColour;
    case GfxLockColour::kWhite: return g_GfxWhiteColour;
    case GfxLockColour::kBrightRed: return g_GfxBrightRedColour;
    case GfxLockColour::kKey: return g_GfxTransparentKey;
  }
  return g_GfxTransparentKey;
}

}  // namespace

void GfxDrawKeyFace(GfxContext* ctx, int x1, int y1, int x2, int y2, int r, int style) {
  // A radius outside 1 to kGfxMaxShapeRadius draws nothing, so square-cornered faces are not
  // handled here.
  if (ctx == nullptr || r <= 0 || r > kGfxMaxShapeRadius) return;
  const GfxKeyFaceLayout f = GfxKeyFaceGeometry(x1, y1, x2, y2, r, style);
  if (f.width <= 0 || f.height <= 0) return;
  const GfxColour key = ctx->transparentKey;
  const GfxColour fill = ctx->fillColour;
  GfxScopedContext face(f.width, f.height);
  GfxContext* T = face.get();
  if (T == nullptr) return;
  GfxSetTransparentColour(T, key);
  // Without a fill the whole face starts as key and only the frame will show. With one, the corner
  // squares go back to key so that the target stays visible outside the arcs.
  if (fill == -1) {
    GfxClearContext(T, key);
  } else {
    GfxClearContext(T, fill);
    for (const RECT& sq : f.cornerSquares) GfxFillRect(T, sq.left, sq.top, sq.right, sq.bottom, key);
  }
  GfxSetLineWidth(T, 1);
  for (const GfxFrameEdge& e : f.edges) DrawEdge(T, e);

  // Coordinates 0 to 2r hold the full circle; radius 5 needs 11 x 11. If this context can't be
  // had, the target is left untouched, as the face is copied only at the end.
  GfxScopedContext corner(2 * r + 1, 2 * r + 1);
  GfxContext* C = corner.get();
  if (C == nullptr) return;
  GfxClearContext(C, key);
  GfxSetTransparentColour(C, key);
  GfxSetLineWidth(C, 2);
  GfxSetFillColour(C, -1);
  // The corner context is redrawn whenever the ring or its colour changes;
  // the inner ring is drawn over the outer one, as the panel does.
  bool drawn = false;
  bool lastOuter = true;
  GfxFrameColour lastColour = GfxFrameColour::kBlack;
  for (const GfxKeyCorner& q : f.corners) {
    if (!drawn || q.outer != lastOuter || q.colour != lastColour) {
      // The context isn't cleared between rings, so the inner circle has to be filled: with the
      // key it wipes the outer ring inside it, where -1 would leave that standing. A real fill
      // also restores the face colour in the corner squares cleared earlier.
      if (!q.outer && lastOuter) {
        GfxSetLineWidth(C, 1);
        GfxSetFillColour(C, fill == -1 ? key : fill);
      }
      GfxSetPenColour(C, GfxFrameSystemColour(q.colour));
      GfxDrawEllipse(C, r, r, r, r);
      drawn = true;
      lastOuter = q.outer;
      lastColour = q.colour;
    }
    CopyKeyed(T, q.target.x, q.target.y, C, q.source);
  }
  CopyKeyed(ctx, x1, y1, T, RECT{0, 0, f.width, f.height});
}

void GfxDrawLockIconDesign(GfxContext* ctx, int x1, int y1, int x2, int y2, bool seriesBOrCE) {
  if (ctx == nullptr) return;
  const GfxLockPlacement place = GfxLockIconPlacement(x1, y1, x2, y2, seriesBOrCE);
  GfxScopedContext picture(place.width, place.height);
  GfxContext* P = picture.get();
  if (P == nullptr) return;
  // Taken from the system colours, not from the target context as for key faces, because steps
  // marked kKey resolve to this same slot and must vanish in the copy.
  const GfxColour key = g_GfxTransparentKey;
  GfxSetLineWidth(P, 1);
  GfxClearContext(P, key);
  GfxSetTransparentColour(P, key);
  for (const GfxLockStep& s : GfxLockIconSteps(place.width, place.height, seriesBOrCE)) {
    GfxSetPenColour(P, LockColour(s.pen));
    GfxSetFillColour(P, LockColour(s.fill));
    // The meaning of a to d depends on the shape; a circle leaves d unused.
    switch (s.shape) {
      case GfxLockShape::kEllipse: GfxDrawEllipse(P, s.a, s.b, s.c, s.d); break;
      case GfxLockShape::kCircle: GfxDrawCircle(P, s.a, s.b, s.c); break;
      case GfxLockShape::kRect: GfxDrawRect(P, s.a, s.b, s.c, s.d); break;
      case GfxLockShape::kLine: GfxDrawLine(P, s.a, s.b, s.c, s.d); break;
    }
  }
  CopyKeyed(ctx, place.origin.x, place.origin.y, P, RECT{0, 0, place.width - 1, place.height - 1});
}

void GfxDrawLockIcon(GfxContext* ctx, int x1, int y1, int x2, int y2) {
  const GfxProjectSource* source = GfxGetProjectSource();
  // Without a project source the icon falls back to the design that fills the box.
  GfxDrawLockIconDesign(ctx, x1, y1, x2, y2, source != nullptr && source->LockIconOfSeriesB());
}
