#include "vistell/gfx/needle_pie.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_surface.h"
#include "vistell/gfx/lines_shapes.h"

namespace {

// r times a table entry over its scale, truncated toward zero. In 64 bits:
// the panel's 32-bit product overflowed beyond a radius of 2147.
int Scale(int r, int32_t entry, int64_t scale) {
  return static_cast<int>(static_cast<int64_t>(r) * entry / scale);
}

// Where a ray lies on a row at distance d from the centre row.
int RayAt(int cx, int d, int k, int quadrant) {
  int off = Scale(d, GfxTangentAt(k), 10000);
  return quadrant <= 1 ? cx + off : cx - off;
}

struct PieRays {
  int ks, ke, qs, qe;
  bool big;
};

void Span(const GfxSpanSink& span, int left, int right, int y) {
  if (left < right) span(left, right, y);
}

// One row above the centre (or the centre row): spans by the start and end
// quadrants. horizontalRow marks a row at distance x of the walk, where a
// horizontal ray (reduced angle 90) is treated apart.
void UpperRow(const PieRays& p, int cx, int y, int half, int d, bool horizontalRow,
              const GfxSpanSink& span) {
  int L = cx - half, R = cx + half;
  int Ps = RayAt(cx, d, p.ks, p.qs), Pe = RayAt(cx, d, p.ke, p.qe);
  bool endLeftHalf = p.qe == 0 || p.qe == 3;
  if (p.qs == 0 || p.qs == 3) {
    if (horizontalRow && p.qs == 3 && p.qe == 3 && !p.big && p.ks == 90) Ps = L;
    if (p.qe == p.qs && !p.big) {
      Span(span, std::max(L, Ps), std::min(R, Pe), y);
    } else if (p.qe == p.qs) {
      Span(span, L, std::min(R, Pe), y);
      Span(span, std::max(L, Ps), R, y);
    } else if (p.qs == 3 && p.qe == 0) {
      Span(span, std::max(L, Ps), std::min(R, Pe), y);
    } else if (p.qs == 0 && p.qe == 3) {
      Span(span, std::max(L, Ps), R, y);
      Span(span, L, std::min(R, Pe), y);
    } else {
      Span(span, std::max(L, Ps), R, y);
    }
    return;
  }
  if (endLeftHalf) {
    if (horizontalRow && p.qe == 3 && p.ke == 90) return;
    Span(span, L, std::min(R, Pe), y);
  } else if (p.big) {
    Span(span, L, R, y);
  }
}

// One row below the centre (or the centre row again).
void LowerRow(const PieRays& p, int cx, int y, int half, int d, bool horizontalRow,
              const GfxSpanSink& span) {
  int L = cx - half, R = cx + half;
  int Ps = RayAt(cx, d, p.ks, p.qs), Pe = RayAt(cx, d, p.ke, p.qe);
  bool endUpper = p.qe == 0 || p.qe == 3;
  if (p.qs == 1 || p.qs == 2) {
    if (horizontalRow && p.qs == 1 && p.qe == 2 && p.ks == 90) Ps = R;
    if (horizontalRow && p.qs == 2 && endUpper && p.ks == 90) return;
    if (p.qe == p.qs && !p.big) {
      Span(span, std::max(L, Pe), std::min(R, Ps), y);
    } else if (p.qe == p.qs || (p.qs == 2 && p.qe == 1)) {
      Span(span, L, std::min(R, Ps), y);
      Span(span, std::max(L, Pe), R, y);
    } else if (p.qs == 1 && p.qe == 2) {
      Span(span, std::max(L, Pe), std::min(R, Ps), y);
    } else {
      Span(span, L, std::min(R, Ps), y);
    }
    return;
  }
  if (!endUpper) {
    if (horizontalRow && p.qe == 1 && p.ke == 90) return;
    Span(span, std::max(L, Pe), R, y);
  } else if (p.big) {
    Span(span, L, R, y);
  }
}

// Spans of a disc or sector fill: drawn in the fill colour as the pen colour,
// the pen colour put back afterwards.
class FillPen {
 public:
  explicit FillPen(GfxContext* ctx) : ctx_(ctx), pen_(ctx->penColour) { GfxSetPenColour(ctx, ctx->fillColour); }
  ~FillPen() { GfxSetPenColour(ctx_, pen_); }
  FillPen(const FillPen&) = delete;
  FillPen& operator=(const FillPen&) = delete;
  GfxSpanSink Sink() const {
    GfxContext* ctx = ctx_;
    return [ctx](int left, int right, int y) { GfxDrawHLine(ctx, left, right, y); };
  }

 private:
  GfxContext* ctx_;
  GfxColour pen_;
};

}  // namespace

POINT GfxNeedleEnd(int cx, int cy, int r, int angle) {
  int k = GfxReduceAngle(angle);
  int s = Scale(r, GfxSineAt(k), 1000000);
  int c = Scale(r, GfxCosineAt(k), 1000000);
  bool right = (angle >= 0 && angle <= 180) || angle < -180;
  bool down = (angle > 90 && angle <= 270) || (angle >= -270 && angle < -90);
  return POINT{right ? cx + s : cx - s, down ? cy + c : cy - c};
}

void GfxCircleTopSpans(int cx, int cy, int r, const GfxSpanSink& span) {
  if (r == 0 || r > kGfxMaxShapeRadius) return;
  GfxWalkCircle(r, [&](int x, int y) {
    span(cx - x, cx + x, cy - y);
    span(cx - y, cx + y, cy - x);
  });
}

bool GfxPieSpans(int cx, int cy, int r, int start, int end, const GfxSpanSink& span) {
  if (!(start < end && end - start <= 360 && start > -360 && start < 360 && end > -360 &&
        end <= 360)) {
    return false;
  }
  if (r > kGfxMaxShapeRadius) return true;
  PieRays p{GfxReduceAngle(start), GfxReduceAngle(end), GfxAngleQuadrant(start),
            GfxAngleQuadrant(end), end - start >= 180};
  GfxWalkCircle(r, [&](int x, int y) {
    UpperRow(p, cx, cy - y, x, y, false, span);
    UpperRow(p, cx, cy - x, y, x, true, span);
    LowerRow(p, cx, cy + x, y, x, true, span);
    LowerRow(p, cx, cy + y, x, y, false, span);
  });
  return true;
}

bool GfxHalfDiscSectorSpans(int cx, int cy, int r, int a, const GfxSpanSink& span) {
  if (a < 1 || a > 180) return false;
  if (r > kGfxMaxShapeRadius) return true;
  int k = a <= 90 ? 90 - a : a - 90;
  int32_t t = GfxTangentAt(k);
  GfxWalkCircle(r, [&](int x, int y) {
    int right1 = a == 180 ? cx + y : (a < 90 ? cx - Scale(x, t, 10000) : cx + Scale(x, t, 10000));
    Span(span, cx - y, std::min(right1, cx + y), cy - x);
    int right2 = a < 90 ? cx - Scale(y, t, 10000) : cx + Scale(y, t, 10000);
    Span(span, cx - x, std::min(right2, cx + x), cy - y);
  });
  return true;
}

void GfxQuarterEllipsePoints(int x1, int y1, int x2, int y2, const GfxPointSink& point) {
  if (x1 == x2 || y1 == y2) return;
  if (std::abs(int64_t{x1} - x2) > kGfxMaxShapeRadius || std::abs(int64_t{y1} - y2) > kGfxMaxShapeRadius) return;
  const int64_t a = std::abs(x1 - x2), b = std::abs(y1 - y2);
  const int64_t a2 = a * a, b2 = b * b;
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y2 < y1 ? 1 : -1;
  int64_t i = 0, j = b;
  auto plot = [&] {
    point(x1 + sx * static_cast<int>(i), y2 + sy * static_cast<int>(j));
  };
  int64_t d = a2 + 4 * (b2 - a2 * j);
  int64_t px = 0, py = 2 * a2 * j;
  while (px < py) {
    i += 1;
    px += 2 * b2;
    if (d < 0) {
      d += 4 * (b2 + px);
    } else {
      j -= 1;
      py -= 2 * a2;
      d += 4 * (b2 + px - py);
    }
    plot();
  }
  d = (2 * i + 1) * (2 * i + 1) * b2 + 4 * (j - 1) * (j - 1) * a2 - 4 * a2 * b2;
  while (j > 0) {
    j -= 1;
    py -= 2 * a2;
    if (d <= 0) {
      i += 1;
      px += 2 * b2;
      d += 4 * (a2 - py + px);
    } else {
      d += 4 * (a2 - py);
    }
    plot();
  }
}

void GfxCheckerRunPoints(int x1, int y1, int x2, int y2, int n, bool secondColour,
                         const GfxPointSink& point, int vx1, int vy1, int vx2, int vy2) {
  if (n <= 0) return;
  const int64_t period = 2LL * n;
  const int64_t top = std::max<int64_t>(y1, vy1), bottom = std::min<int64_t>(y2, vy2);
  for (int64_t y = top; y <= bottom; ++y) {
    const bool shifted = ((y - y1) % 2 == 1) != secondColour;
    const int64_t first = shifted ? int64_t{x1} + n : int64_t{x1};
    // The first run reaching the window; one starting by x2 is drawn whole.
    int64_t start = first;
    if (start + n - 1 < vx1) start += ((vx1 - (start + n - 1) + period - 1) / period) * period;
    for (; start <= x2 && start <= vx2; start += period) {
      const int64_t from = std::max<int64_t>(start, vx1), to = std::min<int64_t>(start + n - 1, vx2);
      for (int64_t x = from; x <= to; ++x) point(static_cast<int>(x), static_cast<int>(y));
    }
  }
}

void GfxDrawNeedle(GfxContext* ctx, int cx, int cy, int r, int angle) {
  if (ctx == nullptr) return;
  const POINT end = GfxNeedleEnd(cx, cy, r, angle);
  GfxDrawLine(ctx, cx, cy, end.x, end.y);
}

void GfxDrawThickNeedle(GfxContext* ctx, int cx, int cy, int r, int angle) {
  if (ctx == nullptr) return;
  GfxSetLineWidth(ctx, 2);
  GfxDrawNeedle(ctx, cx, cy, r, angle);
  GfxSetLineWidth(ctx, 4);
  GfxDrawNeedle(ctx, cx, cy, r >> 2, angle);
  GfxSetLineWidth(ctx, 1);
}

void GfxFillCircle(GfxContext* ctx, int cx, int cy, int r) {
  if (ctx == nullptr || r == 0) return;
  FillPen pen(ctx);
  GfxCircleTopSpans(cx, cy, r, pen.Sink());
}

void GfxFillPie(GfxContext* ctx, int cx, int cy, int r, int start, int end) {
  if (ctx == nullptr) return;
  FillPen pen(ctx);
  GfxPieSpans(cx, cy, r, start, end, pen.Sink());
}

void GfxFillHalfDiscSector(GfxContext* ctx, int cx, int cy, int r, int a) {
  if (ctx == nullptr || a < 1 || a > 180) return;
  FillPen pen(ctx);
  GfxHalfDiscSectorSpans(cx, cy, r, a, pen.Sink());
}

void GfxDrawQuarterEllipse(GfxContext* ctx, int x1, int y1, int x2, int y2) {
  if (ctx == nullptr) return;
  GfxQuarterEllipsePoints(x1, y1, x2, y2, [ctx](int x, int y) { GfxDrawPoint(ctx, x, y); });
}

namespace {

// The pattern's pixels on the context's own buffer, a row at a time. Every
// row of the pattern covers the same columns, x1 to the end of the last run
// that starts at or before x2, and shows one of two rows by its parity from
// y1; in 65536 colours those two rows are built once and copied down the
// rows, in the other modes their pixels go through the surface's own
// pixel writer (which refuses a colour the mode lacks, as for a point).
void FillCheckerSpans(GfxContext* ctx, GfxSurface* s, int x1, int y1, int x2, int y2, GfxColour colour1,
                      GfxColour colour2, int n) {
  if (x2 < x1 || y2 < y1) return;
  const int64_t end = int64_t{x1} + ((int64_t{x2} - x1) / n + 1) * n - 1;
  const int64_t left = std::max<int64_t>({x1, ctx->clipLeft, 0, s->originX});
  const int64_t right = std::min<int64_t>({end, ctx->clipRight, s->width - 1, int64_t{s->originX} + s->viewWidth - 1});
  const int64_t top = std::max<int64_t>({y1, ctx->clipTop, 0, s->originY});
  const int64_t bottom =
      std::min<int64_t>({y2, ctx->clipBottom, s->height - 1, int64_t{s->originY} + s->viewHeight - 1});
  if (left > right || top > bottom) return;
  // The colour of column x on a row of parity p (0: the rows of y1).
  auto colourAt = [&](int64_t x, int64_t p) { return ((x - x1) / n + p) % 2 == 0 ? colour1 : colour2; };
  if (s->colourCount != 65536) {
    for (int64_t y = top; y <= bottom; ++y)
      for (int64_t x = left; x <= right; ++x)
        s->setPixel(s, static_cast<int>(x), static_cast<int>(y), colourAt(x, (y - y1) & 1));
    return;
  }
  const auto count = static_cast<size_t>(right - left + 1);
  std::vector<uint8_t> rows(4 * count);
  for (int64_t p = 0; p < 2; ++p) {
    uint8_t* row = rows.data() + 2 * count * static_cast<size_t>(p);
    for (int64_t x = left; x <= right; ++x, row += 2) {
      const auto c = static_cast<uint32_t>(colourAt(x, p));
      row[0] = static_cast<uint8_t>(c);
      row[1] = static_cast<uint8_t>(c >> 8);
    }
  }
  for (int64_t y = top; y <= bottom; ++y) {
    uint8_t* to = s->pixels + ((y - s->originY) * s->stride + (left - s->originX)) * 2;
    std::memcpy(to, rows.data() + 2 * count * static_cast<size_t>((y - y1) & 1), 2 * count);
  }
}

}  // namespace

void GfxFillCheckerRuns(GfxContext* ctx, int x1, int y1, int x2, int y2, GfxColour colour1,
                        GfxColour colour2, uint8_t n) {
  if (ctx == nullptr || n == 0) return;
  // One colour in runs of one pixel covers the clipped rectangle exactly:
  // a block fill gives the same pixels without a call per pixel.
  if (colour1 == colour2 && n == 1 && ctx->rasterOp == 0) {
    const int l = std::max(x1, static_cast<int>(ctx->clipLeft)), t = std::max(y1, static_cast<int>(ctx->clipTop));
    const int r = std::min(x2, static_cast<int>(ctx->clipRight)), b = std::min(y2, static_cast<int>(ctx->clipBottom));
    if (l <= r && t <= b) GfxFillRect(ctx, l, t, r, b, colour1);
    return;
  }
  if (!GfxIsScreenContext(ctx)) {
    // The pattern's points are single pixels of the pen's colour, clipped
    // and without the raster op: a context's own buffer takes them as rows.
    GfxSurface* s = GfxAttachContext(ctx);
    if (s != nullptr && s->pixels != nullptr && s->setPixel != nullptr)
      FillCheckerSpans(ctx, s, x1, y1, x2, y2, colour1, colour2, n);
    return;
  }
  const GfxColour pen = ctx->penColour;
  const int width = ctx->penWidth;
  GfxSetLineWidth(ctx, 1);
  auto plot = [ctx](int x, int y) { GfxDrawPoint(ctx, x, y); };
  const int l = ctx->clipLeft, t = ctx->clipTop, r = ctx->clipRight, b = ctx->clipBottom;
  GfxSetPenColour(ctx, colour1);
  GfxCheckerRunPoints(x1, y1, x2, y2, n, false, plot, l, t, r, b);
  GfxSetPenColour(ctx, colour2);
  GfxCheckerRunPoints(x1, y1, x2, y2, n, true, plot, l, t, r, b);
  GfxSetPenColour(ctx, pen);
  GfxSetLineWidth(ctx, width);
}
