#include "vistell/gfx/circle_arc.h"

#include "vistell/gfx/lines_shapes.h"

namespace {

// The counters of one arc, shared by all octants and used up as the walk
// visits the points of the start and end octants.
struct ArcCounters {
  int fs, fe;   // start and end octants
  int hs, he;   // points before the start / end inside their octants
  int ls, le;   // points after them
  int span;     // arc (or, wrapped, gap) length in points when below 45 degrees
  bool wrapped; // negative start: the arc runs through 0
  int start, end;
};

// Takes one point from counter c: true while it lasts.
bool Take(int& c) {
  if (c <= 0) return false;
  --c;
  return true;
}

bool Visit(ArcCounters& a, int k) {
  bool even = k % 2 == 0;
  if (k == a.fs && k == a.fe) {
    if (!a.wrapped) {
      // Skip to the start, then draw the arc's points.
      if (Take(even ? a.hs : a.le)) return false;
      return Take(a.span);
    }
    // The gap lies inside this octant: draw up to it, skip it, draw on.
    if (Take(even ? a.he : a.ls)) return true;
    return !Take(a.span);
  }
  if (k == a.fs) return even ? !Take(a.hs) : Take(a.ls);
  if (k == a.fe) return even ? Take(a.he) : !Take(a.le);
  int upper = k == 7 ? 360 : 45 * (k + 1);
  return (a.start <= 45 * k && (k == 7 ? a.end == 360 : a.end >= upper)) ||
         a.start <= 45 * k - 360;
}

}  // namespace

void GfxArcPoints(int cx, int cy, int r, int start, int end, const GfxPointSink& point) {
  if (start >= end || (start < 0 && end < 0) || start - end < -360) return;
  // Radii 0 and 1 give an octant of no points, for which the counts have no
  // value; a huge radius would make the angle per point 0.
  if (r > kGfxMaxShapeRadius) return;
  const int n = (r * 10) / 14;
  if (n <= 0 || n > 45000) return;
  const int g = 45000 / n;

  ArcCounters a{};
  a.start = start;
  a.end = end;
  a.wrapped = start < 0;
  if (!a.wrapped) {
    a.fs = start / 45;
    a.hs = start % 45;
    a.span = end - start;
  } else {
    int s = -start;
    a.fs = 8 - s / 45 - (s % 45 != 0 ? 1 : 0);
    a.hs = s % 45;
    a.span = 360 - s - end;
  }
  a.fe = end / 45;
  a.he = end % 45;
  a.he = a.he * 1000 / g;
  a.hs = a.hs * 1000 / g;
  if (a.wrapped && a.hs != 0) a.hs = n - a.hs;
  a.le = n - a.he;
  a.ls = n - a.hs;
  if (a.span < 45) a.span = a.span * 1000 / g;

  GfxWalkCircle(r, [&](int x, int y) {
    const int px[8] = {cx - y, cx - x, cx + x, cx + y, cx + y, cx + x, cx - x, cx - y};
    const int py[8] = {cy - x, cy - y, cy - y, cy - x, cy + x, cy + y, cy + y, cy + x};
    for (int k = 0; k < 8; ++k) {
      if (!(k == 0 || a.fs <= k || a.fe >= k)) continue;
      if (Visit(a, k)) point(px[k], py[k]);
    }
  });
}

void GfxDrawArc(GfxContext* ctx, int cx, int cy, int r, int start, int end) {
  if (ctx == nullptr) return;
  GfxArcPoints(cx, cy, r, start, end, [ctx](int x, int y) { GfxDrawPoint(ctx, x, y); });
}
