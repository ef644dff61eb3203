#include "vistell/gfx/present_rects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Destination pixels [first, last) of a stretch of n pixels over `source`
// that show source pixels [from, to): pixel i shows i * source / n, so
// source pixel p is shown by every i from ceil(p n / source) on.
void StretchRange(int n, int source, std::int64_t from, std::int64_t to, std::int64_t* first, std::int64_t* last) {
  auto firstShowing = [&](std::int64_t p) {
    const std::int64_t scaled = std::clamp<std::int64_t>(p, 0, source) * n;
    return (scaled + source - 1) / source;
  };
  *first = firstShowing(from);
  *last = firstShowing(to);
}

// The window range [first, last) of u where v = k u + m (k = 1 or -1) lies
// in [from, to).
void Preimage(int k, std::int64_t m, std::int64_t from, std::int64_t to, std::int64_t* first, std::int64_t* last) {
  if (k > 0) {
    *first = from - m, *last = to - m;
  } else {
    *first = m - to + 1, *last = m - from + 1;
  }
}

}  // namespace

bool GfxIsQuarterTurn(const GfxPresentTransform& t) {
  return (t.cosine == 0 || t.sine == 0) && std::fabs(t.cosine + t.sine) == 1.0f;
}

RECT GfxPresentedRect(const GfxPresentTransform& t, POINT origin, const RECT& back, int winW, int winH) {
  const RECT whole{0, 0, std::max(winW, 0), std::max(winH, 0)};
  if (!GfxIsQuarterTurn(t)) return whole;
  if (t.width <= 0 || t.height <= 0 || t.sourceWidth <= 0 || t.sourceHeight <= 0) return RECT{};
  // The destination rectangle's pixels (before the turn) that show `back`.
  std::int64_t i0, i1, j0, j1;
  StretchRange(t.width, t.sourceWidth, std::int64_t{back.left} - origin.x, std::int64_t{back.right} - origin.x, &i0, &i1);
  StretchRange(t.height, t.sourceHeight, std::int64_t{back.top} - origin.y, std::int64_t{back.bottom} - origin.y, &j0,
               &j1);
  if (i1 <= i0 || j1 <= j0) return RECT{};
  const std::int64_t lx0 = t.destX + i0, lx1 = t.destX + i1, ly0 = t.destY + j0, ly1 = t.destY + j1;
  // The window pixel (dx, dy) shows destination pixel lx = a dx + b dy + e,
  // ly = c dx + d dy + f: its centre taken back through the turn, floored.
  const int c = static_cast<int>(t.cosine), s = static_cast<int>(t.sine);
  std::int64_t x0, x1, y0, y1;
  if (c == 1) {  // lx = dx - eDx, ly = dy - eDy
    Preimage(1, -t.eDx, lx0, lx1, &x0, &x1);
    Preimage(1, -t.eDy, ly0, ly1, &y0, &y1);
  } else if (s == 1) {  // lx = dy - eDy, ly = -dx + eDx - 1
    Preimage(1, -t.eDy, lx0, lx1, &y0, &y1);
    Preimage(-1, t.eDx - 1, ly0, ly1, &x0, &x1);
  } else if (c == -1) {  // lx = -dx + eDx - 1, ly = -dy + eDy - 1
    Preimage(-1, t.eDx - 1, lx0, lx1, &x0, &x1);
    Preimage(-1, t.eDy - 1, ly0, ly1, &y0, &y1);
  } else {  // lx = -dy + eDy - 1, ly = dx - eDx
    Preimage(-1, t.eDy - 1, lx0, lx1, &y0, &y1);
    Preimage(1, -t.eDx, ly0, ly1, &x0, &x1);
  }
  RECT r;
  r.left = static_cast<int32_t>(std::clamp<std::int64_t>(x0, 0, whole.right));
  r.right = static_cast<int32_t>(std::clamp<std::int64_t>(x1, 0, whole.right));
  r.top = static_cast<int32_t>(std::clamp<std::int64_t>(y0, 0, whole.bottom));
  r.bottom = static_cast<int32_t>(std::clamp<std::int64_t>(y1, 0, whole.bottom));
  if (r.right <= r.left || r.bottom <= r.top) return RECT{};
  return r;
}
