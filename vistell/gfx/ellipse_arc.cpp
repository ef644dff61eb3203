/*
 * Turns ellipses into rim points, rows and point lists, and draws needles, filled sectors, arcs
 * and pies from them. Needles and GfxFillEllipsePie work from bearings through GfxEllipsePoint.
 * Arcs and pies list the whole outline counter-clockwise, cut it between two rays, and then thin,
 * fill and stroke it in DrawEllipseSector. The list's count changes on the way from bytes per
 * array to points, so the capacity has to be read before a collection. Fills and outlines both
 * rest on GfxWalkFilledEllipse, which yields nothing for radii above kGfxMaxShapeRadius.
 */
#include "vistell/gfx/ellipse_arc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/trig_tables.h"

namespace {

using Point = std::pair<int, int>;

// v times a table entry over 1,000,000, truncated toward zero (64-bit: no
// overflow for large values).
int ScaleEntry(int v, int32_t entry) {
  return static_cast<int>(static_cast<int64_t>(v) * entry / 1000000);
}

// Valid while count still holds bytes: 40 bytes are 10 points. Once Store has run, the field is
// already in points.
uint32_t Capacity(const GfxPointList* list) { return list->count / sizeof(int32_t); }

// Writes at most room points; list->count becomes the number written.
void Store(GfxPointList* list, const std::vector<Point>& points, uint32_t room) {
  uint32_t n = points.size() < room ? static_cast<uint32_t>(points.size()) : room;
  for (uint32_t i = 0; i < n; ++i) {
    list->xs[i] = points[i].first;
    list->ys[i] = points[i].second;
  }
  list->count = n;
}

std::vector<Point> Load(const GfxPointList* list) {
  std::vector<Point> points(list->count);
  for (uint32_t i = 0; i < list->count; ++i) points[i] = {list->xs[i], list->ys[i]};
  return points;
}

// A ray point inside the ellipse's bounding box is pushed out along its ray,
// so that the outline points near the ray lie between it and the centre.
void PushOut(int rx, int ry, int& dx, int& dy) {
  // Needed because GfxDistanceToRay rejects points outside the box spanned by the centre and d.
  // With rx 20, ry 12 and d (5, -3), dx becomes 5 + 32 = 37 and dy 37 x -0.6 = -22.
  if (!(std::abs(dx) < rx && std::abs(dy) < ry)) return;
  // A vertical ray has no finite slope, so it is lengthened directly. A point on the centre itself
  // becomes a ray straight down.
  if (dx == 0) {
    dy = dy < 0 ? dy - ry : dy + ry;
    return;
  }
  int nx = dx > 0 ? dx + (rx + ry) : dx - (rx + ry);
  float slope = static_cast<float>(dy) / static_cast<float>(dx);
  dy = static_cast<int>(static_cast<float>(nx) * slope);
  dx = nx;
}

// The outline point's index on the ray from the centre via d; -1 if none.
int FindRayPoint(const std::vector<Point>& outline, int cx, int cy, int rx, int ry, int dx,
                 int dy) {
  // With tolerance 1, points within one pixel of the ray have distance 0, and the first of them in
  // list order wins even if a later one is closer. Otherwise the smallest distance below rx + ry
  // wins. The -1 for points outside the ray's box keeps the opposite rim out.
  int best = -1;
  float bestDistance = static_cast<float>(rx + ry);
  for (size_t i = 0; i < outline.size(); ++i) {
    float d = GfxDistanceToRay(outline[i].first - cx, outline[i].second - cy, 0, 0, dx, dy, 1.0f);
    if (d < 0) continue;
    if (d == 0) return static_cast<int>(i);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// Keeps the outline from the ray through (x1, y1) counter-clockwise to the
// ray through (x2, y2); 1 when both rays picked the same point.
int CutOutline(int cx, int cy, int rx, int ry, int x1, int y1, int x2, int y2,
               std::vector<Point>& outline) {
  int d1x = x1 - cx, d1y = y1 - cy, d2x = x2 - cx, d2y = y2 - cy;
  PushOut(rx, ry, d1x, d1y);
  PushOut(rx, ry, d2x, d2y);
  int i1 = FindRayPoint(outline, cx, cy, rx, ry, d1x, d1y);
  int i2 = FindRayPoint(outline, cx, cy, rx, ry, d2x, d2y);
  // A ray that meets no usable point leaves no arc: nothing is kept.
  if (outline.empty() || i1 < 0 || i2 < 0) {
    outline.clear();
    return 0;
  }
  std::vector<Point> kept;
  // One shared point is taken as a full turn, not as an empty arc. The outline keeps its own
  // starting point, not the ray's.
  if (i1 == i2) {
    kept = outline;
    kept.push_back(outline.front());
  } else {
    const size_t n = outline.size();
    // Wraps from the last index to 0 and keeps both end points: with i1 = 90, i2 = 1 and n = 92 it
    // takes 90, 91, 0, 1.
    for (size_t i = static_cast<size_t>(i1);; i = (i + 1) % n) {
      kept.push_back(outline[i]);
      if (i == static_cast<size_t>(i2)) break;
    }
  }
  outline.swap(kept);
  return i1 == i2 ? 1 : 0;
}

// The two point arrays of a drawn outline, from the library's allocator:
// (rx + ry) x 32 bytes each as the panel sizes them, never less than the
// outline's bound of 4 (rx + ry + 1) points, plus room for the centre and a
// closing point that the drawing appends.
class OutlineBuffer {
 public:
  static constexpr uint32_t kAppended = 2;
  OutlineBuffer(int rx, int ry) {
    const int64_t sum = static_cast<int64_t>(rx) + ry;
    if (sum <= 0 || rx > kGfxMaxShapeRadius || ry > kGfxMaxShapeRadius) return;
    // Radii 20 and 12 have the sum 32, so 256 points against a bound of 133, plus 2: 258 entries
    // per array.
    const int64_t points = std::max<int64_t>(sum * 8, 4 * (sum + 1) + 1) + kAppended;
    const size_t bytes = static_cast<size_t>(points) * sizeof(int32_t);
    xs_ = static_cast<int32_t*>(GfxAlloc(bytes));
    ys_ = static_cast<int32_t*>(GfxAlloc(bytes));
    room_ = static_cast<uint32_t>(points);
  }
  ~OutlineBuffer() {
    GfxFree(xs_);
    GfxFree(ys_);
  }
  OutlineBuffer(const OutlineBuffer&) = delete;
  OutlineBuffer& operator=(const OutlineBuffer&) = delete;
  bool ok() const { return xs_ != nullptr && ys_ != nullptr; }
  // The list for the collection: its byte size leaves the appended points free.
  GfxPointList List() const { return GfxPointList{xs_, ys_, (room_ - kAppended) * 4}; }

 private:
  int32_t* xs_ = nullptr;
  int32_t* ys_ = nullptr;
  uint32_t room_ = 0;
};

// Has no bounds check and expects count in points. At most two appends may follow the collected
// points, as List holds back two entries.
void Append(GfxPointList& list, int x, int y) {
  list.xs[list.count] = x;
  list.ys[list.count] = y;
  ++list.count;
}

void DrawEllipseSector(GfxContext* ctx, int cx, int cy, int rx, int ry, int x1, int y1, int x2,
                       int y2, bool pie) {
  if (ctx == nullptr || rx <= 0 || ry <= 0) return;
  OutlineBuffer buffer(rx, ry);
  if (!buffer.ok()) return;
  GfxPointList list = buffer.List();
  GfxCollectEllipseArcPoints(cx, cy, rx, ry, x1, y1, x2, y2, &list);
  const int w = ctx->penWidth;
  GfxThinPointList(&list, w);
  if (list.count == 0) return;
  const int n = static_cast<int>(list.count);
  if (ctx->fillColour != -1) {
    // The centre closes the rim into a sector, for arcs as well as pies. The polygon is drawn in
    // the pen colour, hence the swap. Resetting count to n removes the centre again and frees both
    // spare entries for the outline.
    Append(list, cx, cy);
    const GfxColour pen = ctx->penColour;
    GfxSetPenColour(ctx, ctx->fillColour);
    GfxDrawPolygon(ctx, list.xs, list.ys, n + 1);
    GfxSetPenColour(ctx, pen);
    list.count = static_cast<uint32_t>(n);
  }
  if (ctx->penColour == -1) return;
  if (w == 1) {
    for (int i = 0; i < n; ++i) GfxDrawPixel(ctx, list.xs[i], list.ys[i]);
    if (pie) {
      GfxDrawLine(ctx, list.xs[0], list.ys[0], cx, cy);
      GfxDrawLine(ctx, list.xs[n - 1], list.ys[n - 1], cx, cy);
    }
  } else if (pie) {
    // The line runs along the rim, to the centre and back to the first rim point, so it includes
    // both radii.
    Append(list, cx, cy);
    Append(list, list.xs[0], list.ys[0]);
    GfxDrawPolyline(ctx, list.xs, list.ys, n + 2);
  } else {
    GfxDrawPolyline(ctx, list.xs, list.ys, n);
  }
  // The dot grows with the pen: radius 0 up to width 4, 1 at width 5, 2 at width 9.
  if (pie) GfxDrawCircle(ctx, cx, cy, (w - 1) >> 2);
}

}  // namespace

// The remainder keeps the sign of a, so -400 becomes -40 and then 320. A full turn can end at
// either limit: -720 gives 360, 720 gives 0.
int GfxNormaliseAngle(int a) {
  if (a < 0) {
    if (a < -360) a %= -360;
    return a + 360;
  }
  return a > 360 ? a % 360 : a;
}

int GfxFoldAngle(int a) {
  a = GfxNormaliseAngle(a);
  if (a <= 90) return a;
  if (a <= 180) return 180 - a;
  if (a <= 270) return a - 180;
  return 360 - a;
}

// For v 1000 and a 210 the folded angle is 30 and the scaled value 500, negated because a lies
// above 180.
int GfxScaleBySine(int v, int a) {
  int s = ScaleEntry(v, GfxSineAt(GfxFoldAngle(a)));
  return GfxNormaliseAngle(a) > 180 ? -s : s;
}

int GfxScaleByCosine(int v, int a) {
  int n = GfxNormaliseAngle(a);
  int c = ScaleEntry(v, GfxCosineAt(GfxFoldAngle(a)));
  return (n > 90 && n <= 270) ? -c : c;
}

// x and y must hold the centre on entry, as the offsets are added to them. Each radius scales its
// own axis, so bearing 45 with radii 20 and 12 moves by (14, -8), not along a true diagonal.
void GfxEllipsePoint(int* x, int* y, int rx, int ry, int bearing) {
  if (x == nullptr || y == nullptr) return;
  int k = GfxFoldAngle(bearing);
  int s = ScaleEntry(rx, GfxSineAt(k));
  int c = ScaleEntry(ry, GfxCosineAt(k));
  int b = GfxNormaliseAngle(bearing);
  if (b <= 90) {
    *x += s, *y -= c;
  } else if (b <= 180) {
    *x += s, *y += c;
  } else if (b <= 270) {
    *x -= s, *y += c;
  } else {
    *x -= s, *y -= c;
  }
}

// Walks one quadrant from (0, ry) towards (rx, 0). A row is emitted just before y drops, when it
// has its full width, and is mirrored below the centre except at y = 0, which would come twice.
// Radius 1 gives two rows of width 1 and the centre row of width 3.
void GfxWalkFilledEllipse(int cx, int cy, int rx, int ry, const GfxPointSink& step,
                          const GfxRowSink& row) {
  if (rx > kGfxMaxShapeRadius || ry > kGfxMaxShapeRadius) return;
  const int64_t a = rx, b = ry, A = a * a, B = b * b;
  const int64_t crit1 = -(A / 4 + a % 2 + B);
  const int64_t crit2 = -(B / 4 + b % 2 + A);
  const int64_t crit3 = -(B / 4 + b % 2);
  // t holds B(x² + x) + A(y² - y) - AB throughout; dxt and dyt carry its differences, so a move
  // updates it by addition.
  int64_t x = 0, y = b, t = -A * b, dxt = 0, dyt = -2 * A * b;
  int w = 1;
  auto emit = [&] {
    if (!row) return;
    row(cx - static_cast<int>(x), cy - static_cast<int>(y), w);
    if (y != 0) row(cx - static_cast<int>(x), cy + static_cast<int>(y), w);
  };
  while (y >= 0 && x <= a) {
    if (step) step(static_cast<int>(x), static_cast<int>(y));
    if (t + B * x <= crit1 || t + A * y <= crit3) {
      x += 1, dxt += 2 * B, t += dxt, w += 2;
    } else if (t - A * y > crit2) {
      emit();
      y -= 1, dyt += 2 * A, t += dyt;
    } else {
      emit();
      x += 1, dxt += 2 * B, y -= 1, dyt += 2 * A, t += dxt + dyt, w += 2;
    }
  }
}

void GfxEllipsePieSpans(int cx, int cy, int rx, int ry, int b1, int b2, const GfxSpanSink& span) {
  if (b1 == b2 || rx > kGfxMaxShapeRadius || ry > kGfxMaxShapeRadius) return;
  int sx = cx, sy = cy, ex = cx, ey = cy;
  // Twice the radii make longer direction vectors, so truncation to whole pixels tilts the edges
  // less.
  GfxEllipsePoint(&sx, &sy, 2 * rx, 2 * ry, b1);
  GfxEllipsePoint(&ex, &ey, 2 * rx, 2 * ry, b2);
  const int64_t Sx = sx - cx, Sy = sy - cy, Ex = ex - cx, Ey = ey - cy;
  // True for a turn of at most half, where a pixel is outside if it fails either edge; in a larger
  // sector it must fail both. For 0 to 90 with radii 20 and 12, S is (0, -24), E is (40, 0) and
  // the product is -960. Equal directions also give true, and then every pixel is outside.
  const bool wide = Sy * Ex - Sx * Ey <= 0;
  GfxWalkFilledEllipse(cx, cy, rx, ry, nullptr, [&](int x0, int y, int w) {
    const int64_t py = y - cy;
    auto outside = [&](int i) {
      const int64_t px = i - cx;
      int64_t e = py * Ex - px * Ey;
      int64_t s = py * Sx - px * Sy;
      return wide ? (e >= 0 || s <= 0) : (e >= 0 && s <= 0);
    };
    // The run rules of the panel: the row's leftmost pixel is never drawn,
    // and a run that ends at the sector's edge takes the first outside pixel.
    int m = x0 + 1, end = x0 + w - 1;
    // A row can hold two runs, since a sector larger than half a turn may leave a gap in the
    // middle.
    int i = m;
    while (i < end && !outside(i)) ++i;
    if (i == end) {
      span(m, end, y);
      return;
    }
    if (i != m) span(m, i, y);
    for (;;) {
      if (i >= end) return;
      bool o = outside(i);
      ++i;
      if (!o) break;
    }
    m = i - 1;
    for (int j = m; j < end;) {
      bool r = outside(j);
      ++j;
      if (r) {
        end = j - 1;
        break;
      }
    }
    span(m, end, y);
  });
}

// The walk covers one quadrant, mirrored four times. Reading q3 and q4 backwards joins the parts
// into one loop: bottom, right, top, left. Points on an axis stay out of q3 and q4 because q1 and
// q2 already hold them.
uint32_t GfxCollectEllipseOutline(int cx, int cy, int rx, int ry, GfxPointList* list) {
  if (list == nullptr || list->xs == nullptr || list->ys == nullptr) return 0;
  std::vector<Point> q1, q2, q3, q4;
  GfxWalkFilledEllipse(0, 0, rx, ry, [&](int x, int y) {
    q1.push_back({cx + x, cy + y});
    if (!(x == 0 && y == 0)) q2.push_back({cx - x, cy - y});
    if (x != 0 && y != 0) {
      q3.push_back({cx + x, cy - y});
      q4.push_back({cx - x, cy + y});
    }
  }, nullptr);
  std::vector<Point> outline = q1;
  outline.insert(outline.end(), q3.rbegin(), q3.rend());
  outline.insert(outline.end(), q2.begin(), q2.end());
  outline.insert(outline.end(), q4.rbegin(), q4.rend());
  Store(list, outline, Capacity(list));
  return list->count;
}

// Gives -1 outside the box of the two points, 0 within the tolerance, otherwise the distance to
// the line through them. The box widens by the tolerance's whole part if that is above 1; at
// exactly 1, a horizontal or vertical ray matches just points on its own row or column.
float GfxDistanceToRay(int px, int py, int x1, int y1, int x2, int y2, float tolerance) {
  int widen = tolerance > 1 ? static_cast<int>(tolerance) : 0;
  int left = std::min(x1, x2) - widen, right = std::max(x1, x2) + widen;
  int top = std::min(y1, y2) - widen, bottom = std::max(y1, y2) + widen;
  if (px < left || px > right || py < top || py > bottom) return -1;
  if (x1 == x2) return std::abs(px - x1) > tolerance ? -1.0f : 0.0f;
  float k = static_cast<float>(y1 - y2) / static_cast<float>(x1 - x2);
  float d = std::fabs(-k * px + py + (k * x1 - y1)) / std::sqrt(k * k + 1);
  return d <= tolerance ? 0.0f : d;
}

int GfxCutEllipseOutline(int cx, int cy, int rx, int ry, int x1, int y1, int x2, int y2,
                         GfxPointList* list) {
  if (list == nullptr || list->xs == nullptr || list->ys == nullptr) return 0;
  std::vector<Point> outline = Load(list);
  const uint32_t held = list->count;
  int result = CutOutline(cx, cy, rx, ry, x1, y1, x2, y2, outline);
  Store(list, outline, held + 1);
  return result;
}

int GfxCollectEllipseArcPoints(int cx, int cy, int rx, int ry, int x1, int y1, int x2, int y2,
                               GfxPointList* list) {
  if (list == nullptr || list->xs == nullptr || list->ys == nullptr) return 0;
  // Read before the outline call turns count from bytes into points; the cut list is stored
  // against this full capacity.
  const uint32_t room = Capacity(list);
  if (GfxCollectEllipseOutline(cx, cy, rx, ry, list) == 0) return 0;
  std::vector<Point> outline = Load(list);
  int result = CutOutline(cx, cy, rx, ry, x1, y1, x2, y2, outline);
  Store(list, outline, room);
  return result;
}

int GfxCollectEllipseArcPointsByAngles(int cx, int cy, int rx, int ry, int start, int end,
                                       GfxPointList* list) {
  int x1, y1, x2, y2;
  GfxEllipseRayPoint(cx, cy, rx, ry, start, &x1, &y1);
  GfxEllipseRayPoint(cx, cy, rx, ry, end, &x2, &y2);
  return GfxCollectEllipseArcPoints(cx, cy, rx, ry, x1, y1, x2, y2, list);
}

// Uses rx + ry on both axes, so the angle is a true one: 45 with radii 20 and 12 lies (22, -22)
// from the centre.
void GfxEllipseRayPoint(int cx, int cy, int rx, int ry, int angle, int* x, int* y) {
  *x = cx + GfxScaleByCosine(rx + ry, angle);
  *y = cy - GfxScaleBySine(rx + ry, angle);
}

// Works in place, as the write index stays behind the read index penWidth x p. With 150 points and
// width 3 it keeps 0, 3, up to 147 and then 149: 51 points.
void GfxThinPointList(GfxPointList* list, int penWidth) {
  if (list == nullptr || penWidth <= 1 || list->count <= 80) return;
  const int64_t n = list->count;
  uint32_t out = 1;  // the first point stays where it is
  for (int64_t p = 1; p <= n / penWidth - 1; ++p, ++out) {
    list->xs[out] = list->xs[penWidth * p];
    list->ys[out] = list->ys[penWidth * p];
  }
  list->xs[out] = list->xs[n - 1];
  list->ys[out] = list->ys[n - 1];
  list->count = out + 1;
}

void GfxDrawEllipseNeedle(GfxContext* ctx, int cx, int cy, int rx, int ry, int bearing) {
  if (ctx == nullptr) return;
  int x = cx, y = cy;
  GfxEllipsePoint(&x, &y, rx, ry, bearing);
  GfxDrawLine(ctx, cx, cy, x, y);
}

void GfxDrawThickEllipseNeedle(GfxContext* ctx, int cx, int cy, int rx, int ry, int bearing) {
  if (ctx == nullptr) return;
  GfxSetLineWidth(ctx, 2);
  GfxDrawEllipseNeedle(ctx, cx, cy, rx, ry, bearing);
  GfxSetLineWidth(ctx, 4);
  GfxDrawEllipseNeedle(ctx, cx, cy, rx / 3, ry / 3, bearing);
  GfxSetLineWidth(ctx, 1);
}

void GfxFillEllipsePie(GfxContext* ctx, int cx, int cy, int rx, int ry, int b1, int b2) {
  if (ctx == nullptr || b1 == b2) return;
  const GfxColour pen = ctx->penColour;
  GfxSetPenColour(ctx, ctx->fillColour);
  GfxEllipsePieSpans(cx, cy, rx, ry, b1, b2,
                     [ctx](int left, int right, int y) { GfxDrawHLine(ctx, left, right, y); });
  GfxSetPenColour(ctx, pen);
}

void GfxDrawEllipsePie(GfxContext* ctx, int cx, int cy, int rx, int ry, int start, int end) {
  // Comes before the ray points because GfxEllipseRayPoint adds rx and ry as int, which would
  // overflow for huge radii.
  if (rx > kGfxMaxShapeRadius || ry > kGfxMaxShapeRadius) return;
  int x1, y1, x2, y2;
  GfxEllipseRayPoint(cx, cy, rx, ry, start, &x1, &y1);
  GfxEllipseRayPoint(cx, cy, rx, ry, end, &x2, &y2);
  GfxDrawEllipsePieToPoints(ctx, cx, cy, rx, ry, x1, y1, x2, y2);
}

void GfxDrawEllipseArc(GfxContext* ctx, int cx, int cy, int rx, int ry, int start, int end) {
  if (rx > kGfxMaxShapeRadius || ry > kGfxMaxShapeRadius) return;
  int x1, y1, x2, y2;
  GfxEllipseRayPoint(cx, cy, rx, ry, start, &x1, &y1);
  GfxEllipseRayPoint(cx, cy, rx, ry, end, &x2, &y2);
  GfxDrawEllipseArcToPoints(ctx, cx, cy, rx, ry, x1, y1, x2, y2);
}

void GfxDrawEllipsePieToPoints(GfxContext* ctx, int cx, int cy, int rx, int ry, int x1, int y1,
                               int x2, int y2) {
  DrawEllipseSector(ctx, cx, cy, rx, ry, x1, y1, x2, y2, true);
}

void GfxDrawEllipseArcToPoints(GfxContext* ctx, int cx, int cy, int rx, int ry, int x1, int y1,
                               int x2, int y2) {
  DrawEllipseSector(ctx, cx, cy, rx, ry, x1, y1, x2, y2, false);
}
