#include "vistell/gfx/key_face.h"

#include <algorithm>

namespace {

using C = GfxFrameColour;

GfxFrameEdge H(int from, int to, int at, C c) { return {true, from, to, at, c}; }
GfxFrameEdge V(int from, int to, int at, C c) { return {false, from, to, at, c}; }

}  // namespace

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
  const RECT topLeft{0, 0, r, r}, bottomLeft{0, r, r, 2 * r}, topRight{r, 0, 2 * r, r},
      bottomRight{r, r, 2 * r, 2 * r};
  const C outer = pressed ? C::kShadow : C::kBlack;
  const C innerLeft = pressed ? C::kBlack : C::kWhite;
  const C innerRight = pressed ? C::kWhite : C::kShadow;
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

GfxLockPlacement GfxLockIconPlacement(int x1, int y1, int x2, int y2, bool seriesBOrCE) {
  const int W = x2 - x1 + 1, H = y2 - y1 + 1;
  if (!seriesBOrCE) return {POINT{x1, y1}, W, H};
  const int L = std::min(W, H) + 1;
  if (H < W) return {POINT{x1 + (W - H) / 2, y1}, L, L};
  return {POINT{x1, y1 + (H - W) / 2}, L, L};
}
