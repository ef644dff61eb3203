/*
 * Turns lines, rectangles, round shapes and polygons into pixels and runs, with width, dash and
 * fill read from the context on each call. Circles, ellipses and corner arcs all end in
 * DrawRoundShape, which walks one quadrant and either plots it mirrored or collects row ends in a
 * SpanTable; polygons fill through the same table. Pen, dash and clip are changed in the context
 * itself while a shape is drawn and put back afterwards, so a new early return must not skip that.
 * Coordinates may be any int: sums are made in 64 bits and loops are cut to the clip before they
 * start.
 */
#include "vistell/gfx/lines_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "vistell/gfx/fills.h"
#include "vistell/gfx/globals.h"

namespace {

// Colour of the ring of a dashed wide ellipse or circle.
constexpr GfxColour kDashedRingColour = 0x03EE;
// With both ends inside this box a sloped line takes at most 131072 steps along its longer axis.
constexpr int kLineBox = 0x10000;

// Saturates instead of wrapping, so an edge pushed past the int range stays on its own side of the
// context.
std::int32_t ClampToInt(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}
// A screen context draws through the painter and has no buffer of its own.
bool HasPixels(const GfxContext* ctx) { return ctx && (ctx->pixels || GfxIsScreenContext(ctx)); }
bool HasFill(const GfxContext* ctx) { return ctx->fillColour != -1; }
// Together with PenAfter this makes up the pen: before + 1 + after = width. Width 4 gives 1 and 2,
// width 3 gives 1 and 1.
int PenBefore(const GfxContext* ctx) { return (ctx->penWidth - 1) / 2; }
int PenAfter(const GfxContext* ctx) { return ctx->penWidth / 2; }
bool RowInClip(const GfxContext* ctx, int y) { return y >= ctx->clipTop && y <= ctx->clipBottom; }

// Per-call table of x values per row for filled shapes. Rows outside
// first..last collect nothing; a row takes at most `stride` values.
class SpanTable {
 public:
  // False means that there is nothing to fill or no memory; callers then return without drawing.
  // The range is tested before the sizes are computed, because a negative row count would turn
  // into a huge unsigned one.
  bool Init(int firstRow, int lastRow, int stride) {
    first_ = firstRow;
    last_ = lastRow;
    stride_ = stride;
    if (lastRow < firstRow || stride <= 0) return false;
    const std::size_t rows = static_cast<std::size_t>(lastRow - firstRow + 1);
    counts_.reset(new (std::nothrow) std::int16_t[rows]());
    values_.reset(new (std::nothrow) std::int16_t[rows * static_cast<std::size_t>(stride)]());
    return counts_ && values_;
  }
  // Values keep their order of arrival; Fill sorts them when it needs to. Clamping to 16 bits
  // keeps a far-out x on the correct side of the clip.
  void Add(int row, std::int64_t x) {
    if (row < first_ || row > last_) return;
    std::int16_t& count = counts_[row - first_];
    if (count >= stride_) return;
    values_[static_cast<std::size_t>(row - first_) * stride_ + count] =
        static_cast<std::int16_t>(std::clamp<std::int64_t>(x, -32768, 32767));
    ++count;
  }
  void AddPair(int row, int xa, int xb) {
    Add(row, xa);
    Add(row, xb);
  }
  int first() const { return first_; }
  int last() const { return last_; }

  // Fills rows from..to: one value a pixel, two a run, more sorted and
  // filled pairwise. The pen becomes the colour without dash for the call.
  void Fill(GfxContext* ctx, GfxColour colour, int from, int to) {
    GfxSavedPen keep(ctx);
    ctx->penColour = colour;
    ctx->dashed = 0;
    from = std::max(from, first_);
    to = std::min(to, last_);
    for (int row = from; row <= to; ++row) {
      const int count = counts_[row - first_];
      std::int16_t* v = &values_[static_cast<std::size_t>(row - first_) * stride_];
      if (count == 1) {
        GfxDrawHRun(ctx, v[0], v[0], row);
      } else if (count >= 2) {
        // A ring of radius 12 and pen 4 around column 20 stores 10, 30, 7, 33 in its middle row;
        // sorted, they give the runs 7..10 and 30..33. A pair alone needs no sorting, as
        // GfxDrawHRun takes its ends in either order.
        if (count > 2) std::sort(v, v + count);
        for (int i = 0; i + 1 < count; i += 2) GfxDrawHRun(ctx, v[i], v[i + 1], row);
      }
    }
  }
  void FillAll(GfxContext* ctx, GfxColour colour) { Fill(ctx, colour, first_, last_); }

 private:
  int first_ = 0, last_ = -1, stride_ = 0;
  std::unique_ptr<std::int16_t[]> counts_;
  std::unique_ptr<std::int16_t[]> values_;
};

// The points of one quadrant of a midpoint ellipse or circle, as offsets
// from the centre. No division: radii of 0 and 1 walk a line or a point.
template <typename Plot>
void WalkEllipse(std::int64_t rx, std::int64_t ry, Plot plot) {
  const std::int64_t rx2 = rx * rx, ry2 = ry * ry;
  std::int64_t x = 0, y = ry;
  plot(0, static_cast<int>(ry));
  // The decision value is the ellipse equation at the midpoint 1, ry - 1/2, multiplied by 4 so
  // that the quarter stays an integer. px and py hold 2 * ry2 * x and 2 * rx2 * y and are updated
  // by addition.
  std::int64_t d = rx2 + 4 * (ry2 - rx2 * ry);
  std::int64_t px = 0, py = 2 * rx2 * ry;
  // While px < py the curve is flatter than 45 degrees, so x moves on every step and y only when
  // the midpoint is not inside.
  while (px < py) {
    ++x;
    px += 2 * ry2;
    // The sign is read before d changes, because both the step in y and the increment depend on
    // the old value.
    const bool negative = d < 0;
    if (!negative) {
      --y;
      py -= 2 * rx2;
    }
    d += negative ? 4 * (ry2 + px) : 4 * (ry2 + px - py);
    plot(static_cast<int>(x), static_cast<int>(y));
  }
  // From here y moves on every step, so the decision value is rebuilt for the midpoint x + 1/2, y
  // - 1, again times 4. With rx = 0 it stays positive and the walk is a straight column: ry = 3
  // plots 0,3 to 0,0.
  d = ry2 * (2 * x + 1) * (2 * x + 1) + 4 * rx2 * (y - 1) * (y - 1) - 4 * rx2 * ry2;
  while (y > 0) {
    --y;
    py -= 2 * rx2;
    const bool positive = d > 0;
    if (!positive) {
      ++x;
      px += 2 * ry2;
    }
    d += positive ? 4 * (rx2 - py) : 4 * (rx2 - py + px);
    plot(static_cast<int>(x), static_cast<int>(y));
  }
}

template <typename Plot>
void WalkCircle(std::int64_t r, Plot plot) {
  // Walks one eighth and mirrors it across the diagonal, so points do not come in row order and
  // may repeat. Radius 1 gives just 0,1 and 1,0, which leaves the centre open.
  std::int64_t x = 0, y = r, d = 3 - 2 * r;
  while (x <= y) {
    plot(static_cast<int>(x), static_cast<int>(y));
    plot(static_cast<int>(y), static_cast<int>(x));
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
}

// Outermost and innermost x offset of each row offset 0..ry of a walked
// ellipse or circle, kept only for the offsets that reach the table's rows.
class RowExtents {
 public:
  RowExtents(int cy, const SpanTable& table, int ry) {
    // Offsets y whose row cy + y or cy - y lies in first..last.
    const std::int64_t first = table.first(), last = table.last(), c = cy;
    from_ = static_cast<int>(std::clamp<std::int64_t>(std::min(first - c, c - last), 0, std::int64_t{ry} + 1));
    // Keeps the arrays as small as the visible part: a circle of radius 30000 at row 10 in a
    // context of 20 rows needs offsets 0..10 only, although the walk still passes through all of
    // its points.
    to_ = static_cast<int>(std::clamp<std::int64_t>(std::max(last - c, c - first), -1, ry));
    const std::size_t n = to_ >= from_ ? static_cast<std::size_t>(to_ - from_ + 1) : 0;
    // -1 marks an offset that no point has reached; real offsets are never negative.
    inner_.assign(n, -1);
    outer_.assign(n, -1);
  }
  void Note(int x, int y) {
    if (y < from_ || y > to_) return;
    auto& in = inner_[static_cast<std::size_t>(y - from_)];
    auto& out = outer_[static_cast<std::size_t>(y - from_)];
    if (out < 0 || x > out) out = x;
    if (in < 0 || x < in) in = x;
  }
  int from() const { return from_; }
  int to() const { return to_; }
  int Inner(int y) const { return inner_[static_cast<std::size_t>(y - from_)]; }
  int Outer(int y) const { return outer_[static_cast<std::size_t>(y - from_)]; }

 private:
  int from_ = 0, to_ = -1;
  std::vector<int> inner_, outer_;
};

// Adds each row's pair of outermost (filled) or innermost (boundary) x.
void AddShapeRows(SpanTable& table, int cx, int cy, int rx, int ry, bool circle, bool outermost) {
  if (rx < 0 || ry < 0) return;  // a pen wider than the shape leaves no inside
  RowExtents e(cy, table, ry);
  if (circle) {
    WalkCircle(rx, [&](int x, int y) { e.Note(x, y); });
  } else {
    WalkEllipse(rx, ry, [&](int x, int y) { e.Note(x, y); });
  }
  for (int y = e.from(); y <= e.to(); ++y) {
    const int x = outermost ? e.Outer(y) : e.Inner(y);
    // Without a point there is no width to mirror, and -1 would give a reversed pair.
    if (x < 0) continue;
    table.AddPair(cy - y, cx - x, cx + x);
    // Offset 0 is the centre row itself. Adding it twice would use up the four places of the row
    // and leave none for the outer boundary of a ring.
    if (y != 0) table.AddPair(cy + y, cx - x, cx + x);
  }
}

// Radii beyond the 16-bit span values draw nothing (and keep the walks short).
constexpr int kMaxRadius = 32767;

void DrawRoundShape(GfxContext* ctx, int cx, int cy, std::int64_t radiusX, std::int64_t radiusY, bool circle) {
  // The context is tested first because the lines below read it, and the radii are still 64 bits
  // wide here, so the casts that follow lose nothing.
  if (!HasPixels(ctx) || radiusX > kMaxRadius || radiusY > kMaxRadius) return;
  const int rx = static_cast<int>(radiusX), ry = static_cast<int>(radiusY);
  // Apart from skipping hidden shapes, this puts the centre within one radius of the clip, so the
  // int sums of centre and radius below cannot overflow.
  if (std::int64_t{cx} + rx < ctx->clipLeft || std::int64_t{cx} - rx > ctx->clipRight ||
      std::int64_t{cy} + ry < ctx->clipTop || std::int64_t{cy} - ry > ctx->clipBottom) {
    return;
  }
  const int w = ctx->penWidth;
  if (HasFill(ctx) || w > 1) {
    const int grow = (w - 1) / 2;
    SpanTable table;
    // Four values a row are enough for two pairs, the inner and the outer boundary.
    if (!table.Init(std::max<int>(cy - ry - grow, ctx->clipTop), std::min<int>(cy + ry + grow, ctx->clipBottom), 4)) {
      return;
    }
    // Ring and inside have the same colour, so one run per row out to the outer radius covers
    // both.
    if (HasFill(ctx) && ctx->fillColour == ctx->penColour) {
      AddShapeRows(table, cx, cy, rx + grow, ry + grow, circle, true);
      table.FillAll(ctx, ctx->penColour);
      return;
    }
    // The order matters. At first the table holds the inner pair alone and fills the inside;
    // adding the outer pair then turns the same table into the ring. If half the pen exceeds a
    // radius there is no inner pair and the ring closes to a solid shape.
    AddShapeRows(table, cx, cy, rx - w / 2, ry - w / 2, circle, false);
    if (HasFill(ctx)) table.FillAll(ctx, ctx->fillColour);
    if (w > 1) {
      AddShapeRows(table, cx, cy, rx + grow, ry + grow, circle, true);
      // A dashed wide outline has no gaps, just another colour. A circle takes it for the dash
      // value 1, an ellipse for any value but 0.
      const bool dashedRing = circle ? ctx->dashed == 1 : ctx->dashed != 0;
      table.FillAll(ctx, dashedRing ? kDashedRingColour : ctx->penColour);
      return;
    }
  }
  // Mirrors a quadrant point into all four. Pens of width 1 come here, after the fill, so the
  // outline lies on top of it.
  auto plot4 = [&](int x, int y) {
    GfxDrawPixel(ctx, cx + x, cy + y);
    GfxDrawPixel(ctx, cx - x, cy + y);
    GfxDrawPixel(ctx, cx + x, cy - y);
    GfxDrawPixel(ctx, cx - x, cy - y);
  };
  if (circle) {
    WalkCircle(rx, plot4);
  } else {
    WalkEllipse(rx, ry, plot4);
  }
}

// A solid disc in the pen colour: the circle with pen width 1 and the fill
// set to the pen for the call.
void DrawDisc(GfxContext* ctx, int x, int y, int r) {
  GfxSavedPen keep(ctx);
  // Width 1 keeps the disc at exactly r; the caller's wider pen would enlarge it. With fill equal
  // to pen the circle takes its single-pass branch.
  ctx->penWidth = 1;
  ctx->fillColour = ctx->penColour;
  GfxDrawCircle(ctx, x, y, r);
}

}  // namespace

void GfxDrawHLine(GfxContext* ctx, int x1, int x2, int y) {
  if (!ctx) return;
  std::int64_t row = y;
  for (int i = 0; i < ctx->penWidth; ++i) {
    // The steps 0, +1, -2, +3 visit y, y + 1, y - 1, y + 2, so each extra row lands on alternating
    // sides and the band matches PenBefore and PenAfter.
    row += (i & 1) ? i : -i;
    GfxDrawHRun(ctx, x1, x2, ClampToInt(row));
  }
}

void GfxDrawVLine(GfxContext* ctx, int x, int y1, int y2) {
  if (!ctx) return;
  // The dash pattern is counted from y1 and the rows are walked upwards in value, so the smaller
  // end has to come first.
  if (y2 < y1) std::swap(y1, y2);
  const bool dashed = ctx->dashed != 0 && ctx->dashLength != 0;  // a zero dash draws solid
  if (ctx->penWidth == 1 && ctx->dashed == 0) {
    GfxDrawVRun(ctx, x, y1, y2);
    return;
  }
  const int a = PenBefore(ctx), b = PenAfter(ctx);
  const int len = ctx->dashLength;
  int last = y2;
  if (dashed) {  // a dash that starts inside the line is drawn whole
    // With dashes of 4 from row 0 to row 9 the phase is 9 % 8 = 1, inside a dash, so the end moves
    // by 4 - 1 - 1 = 2 to row 11. A line that ends in a gap keeps its end.
    const std::int64_t phase = (static_cast<std::int64_t>(y2) - y1) % (2 * len);
    if (phase < len) last = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(y2) + (len - 1 - phase), 0x7FFFFFFF));
  }
  // The clip shortens the loop only; the phase is still measured from y1, so the dashes do not
  // shift when the clip changes.
  const int from = std::max<int>(y1, ctx->clipTop), to = std::min<int>(last, ctx->clipBottom);
  for (int y = from; y <= to; ++y) {
    if (dashed && ((static_cast<std::int64_t>(y) - y1) % (2 * len)) >= len) continue;
    GfxDrawHRun(ctx, ClampToInt(std::int64_t{x} - a), ClampToInt(std::int64_t{x} + b), y);
  }
}

void GfxDrawLine(GfxContext* ctx, int x1, int y1, int x2, int y2) {
  if (!HasPixels(ctx)) return;
  if (x1 == x2) {
    GfxDrawVLine(ctx, x1, y1, y2);
    return;
  }
  if (y1 == y2) {
    GfxDrawHLine(ctx, x1, x2, y1);
    return;
  }
  // Ends far outside any context are first cut to a box around the 16-bit
  // range, so the walk stays short; inside that box the steps are unchanged.
  const auto far = [](int v) { return v > kLineBox || v < -kLineBox; };
  // A cut that leaves nothing inside the box ends the call before any pen state has been touched.
  if ((far(x1) || far(x2) || far(y1) || far(y2)) &&
      !GfxClipLine(&x1, &y1, &x2, &y2, -kLineBox, -kLineBox, kLineBox, kLineBox)) {
    return;
  }
  const std::int64_t dx = std::llabs(static_cast<std::int64_t>(x2) - x1);
  const std::int64_t dy = std::llabs(static_cast<std::int64_t>(y2) - y1);
  const int sx = x2 > x1 ? 1 : -1, sy = y2 > y1 ? 1 : -1;
  const bool xMajor = dx >= dy;
  const std::int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  const int w = ctx->penWidth;
  int a = 0, b = 0;
  if (w >= 2) {
    const auto length = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    // The pen width is stretched to a span along the minor axis so that the line looks w wide
    // across its direction. For dx = dy = 10 and w = 3 it is 14 * 3 / 10 = 4, one pixel before and
    // two after.
    const std::uint64_t s = length * static_cast<std::uint64_t>(w) / static_cast<std::uint64_t>(major);
    a = static_cast<int>((s - 1) / 2);
    b = static_cast<int>(s / 2);
  }
  const bool dashed = ctx->dashed != 0;
  const GfxColour pen = ctx->penColour;
  // The loop below chooses its dash points by step number, so the flag is off during the walk and
  // set again after it.
  ctx->dashed = 0;
  auto drawPoint = [&](int x, int y) {
    if (w == 1) {
      GfxPutPixel(ctx, x, y);
    } else if (dx > dy) {
      GfxDrawVRun(ctx, x, y - a, y + b);
    } else {
      // An exact diagonal comes here too: it walks along x but draws horizontal runs, as x and y
      // both move on every step.
      GfxDrawHRun(ctx, x - a, x + b, y);
    }
  };
  std::int64_t e = 2 * minor - major;
  int x = x1, y = y1;
  // The end point is included, so major + 1 points are visited.
  for (std::int64_t i = 0; i <= major; ++i) {
    const bool end = i == major;
    if (!dashed) {
      // Even steps are drawn and odd ones left out; dashLength plays no part. The last step is
      // special: a thin pen puts a white pixel there, a wide pen nothing.
      drawPoint(x, y);
    } else if (!end && (i % 2) == 0) {
      drawPoint(x, y);
    } else if (end && w == 1) {
      ctx->penColour = g_GfxWhiteColour;
      GfxDrawPixel(ctx, x, y);
    }
    if (e < 0) {
      e += 2 * minor;
      if (xMajor) x += sx; else y += sy;
    } else {
      e += 2 * (minor - major);
      x += sx;
      y += sy;
    }
  }
  if (dashed) {
    ctx->penColour = pen;
    ctx->dashed = 1;
  }
}

void GfxDrawRect(GfxContext* ctx, int x, int y, int width, int height) {
  if (!HasPixels(ctx)) return;
  const std::int64_t a = PenBefore(ctx), b = PenAfter(ctx), X = x, Y = y;
  // Edges in 64 bits, so that far-out sizes cannot wrap.
  const int outerLeft = ClampToInt(X - a), outerRight = ClampToInt(X + width - 1 + b);
  const int rightColumn = ClampToInt(X + width - 1), bottomRow = ClampToInt(Y + height - 1);
  // The sides run between the bands of the top and bottom edges. With y = 10, height 6 and pen 3
  // those bands are 9..11 and 14..16, leaving rows 12..13.
  const int sideTop = ClampToInt(Y + 1 + b), sideBottom = ClampToInt(Y + height - 2 - a);
  if (HasFill(ctx) && ctx->fillColour == ctx->penColour && ctx->dashed == 0) {
    // Rows are cut to the clip in 64 bits before the loop, so a height of two thousand million
    // costs no more than the visible rows.
    const auto from = std::max<std::int64_t>(Y - a, ctx->clipTop);
    const auto to = std::min<std::int64_t>(Y + height + b - 1, ctx->clipBottom);
    for (auto row = static_cast<int>(from); row <= to; ++row) GfxDrawHRun(ctx, outerLeft, outerRight, row);
    return;
  }
  // The inside goes first and stays within the inner borders of the pen band; the four edges
  // follow in the caller's pen once the saved state is back.
  if (HasFill(ctx)) {
    GfxSavedPen keep(ctx);
    ctx->penColour = ctx->fillColour;
    ctx->dashed = 0;
    const auto from = std::max<std::int64_t>(sideTop, ctx->clipTop);
    const auto to = std::min<std::int64_t>(sideBottom, ctx->clipBottom);
    const int innerLeft = ClampToInt(X + 1 + b), innerRight = ClampToInt(X + width - 2 - a);
    for (auto row = static_cast<int>(from); row <= to; ++row) GfxDrawHRun(ctx, innerLeft, innerRight, row);
  }
  GfxDrawHLine(ctx, outerLeft, outerRight, y);
  GfxDrawHLine(ctx, outerLeft, outerRight, bottomRow);
  GfxDrawVLine(ctx, x, sideTop, sideBottom);
  GfxDrawVLine(ctx, rightColumn, sideTop, sideBottom);
}

void GfxDrawRoundRect(GfxContext* ctx, int x1, int y1, int x2, int y2, int d) {
  if (!ctx || x1 >= x2 || y1 >= y2) return;
  const int r = d / 2;
  // The radius may be as large as the whole side, not just half of it. The bound also keeps x1 + r
  // and x2 - r inside the box, so these sums cannot overflow.
  if (r < 0 || r > std::int64_t{x2} - x1 || r > std::int64_t{y2} - y1) return;
  const int a = PenBefore(ctx), b = PenAfter(ctx);
  // The two blocks form a cross that leaves the four corner squares open. Each corner arc fills
  // its own quarter, and the straight edges come last so that they lie on the fill.
  if (HasFill(ctx)) {
    GfxFillBlock(ctx, x1 + r, y1, x2 - r, y2, ctx->fillColour);
    GfxFillBlock(ctx, x1, y1 + r, x2, y2 - r, ctx->fillColour);
  }
  GfxDrawCornerArc(ctx, x1, y1 + r, x1 + r, y1);
  GfxDrawCornerArc(ctx, x2, y1 + r, x2 - r, y1);
  GfxDrawCornerArc(ctx, x1, y2 - r, x1 + r, y2);
  GfxDrawCornerArc(ctx, x2, y2 - r, x2 - r, y2);
  // With radius 0 the arcs above draw nothing, so the horizontal edges are lengthened by the pen
  // band to close the outer corners.
  if (d <= 0) {
    const int left = ClampToInt(std::int64_t{x1} - a), right = ClampToInt(std::int64_t{x2} + b);
    GfxDrawHLine(ctx, left, right, y1);
    GfxDrawHLine(ctx, left, right, y2);
    const int top = ClampToInt(std::int64_t{y1} + 1 + b), bottom = ClampToInt(std::int64_t{y2} - a - 1);
    GfxDrawVLine(ctx, x1, top, bottom);
    GfxDrawVLine(ctx, x2, top, bottom);
  } else {
    GfxDrawHLine(ctx, x1 + r, x2 - r, y1);
    GfxDrawHLine(ctx, x1 + r, x2 - r, y2);
    GfxDrawVLine(ctx, x1, y1 + r, y2 - r);
    GfxDrawVLine(ctx, x2, y1 + r, y2 - r);
  }
}

void GfxDrawCornerArc(GfxContext* ctx, int xa, int ya, int xb, int yb) {
  if (!HasPixels(ctx) || xa == xb || ya == yb) return;
  if (std::max(xa, xb) < ctx->clipLeft || std::min(xa, xb) > ctx->clipRight || std::max(ya, yb) < ctx->clipTop ||
      std::min(ya, yb) > ctx->clipBottom) {
    return;
  }
  const std::int16_t left = ctx->clipLeft, top = ctx->clipTop, right = ctx->clipRight, bottom = ctx->clipBottom;
  // The whole ellipse is drawn with the clip cut at its centre, which leaves one quarter. For
  // 10,20 to 20,10 the centre is 20,20 and the clip ends at column 20 and row 20. A centre outside
  // the clip needs no cut on that axis: the test above has shown that the visible part lies on the
  // arc's side.
  const bool columnInside = xb >= left && xb <= right;
  const bool rowInside = ya >= top && ya <= bottom;
  if (columnInside) {
    if (xa < xb) ctx->clipRight = static_cast<std::int16_t>(xb);
    else ctx->clipLeft = static_cast<std::int16_t>(xb);
  }
  if (rowInside) {
    if (ya < yb) ctx->clipTop = static_cast<std::int16_t>(ya);
    else ctx->clipBottom = static_cast<std::int16_t>(ya);
  }
  GfxDrawEllipse(ctx, xb, ya, ClampToInt(std::llabs(std::int64_t{xa} - xb)), ClampToInt(std::llabs(std::int64_t{ya} - yb)));
  // All four sides are put back, whether or not they were cut, and nothing returns between the cut
  // and this point.
  ctx->clipLeft = left;
  ctx->clipTop = top;
  ctx->clipRight = right;
  ctx->clipBottom = bottom;
}

void GfxDrawEllipse(GfxContext* ctx, int cx, int cy, int rx, int ry) {
  // Negative radii count as positive. The 64-bit absolute value matters for the smallest int,
  // which has no positive int counterpart.
  DrawRoundShape(ctx, cx, cy, std::llabs(rx), std::llabs(ry), false);
}

void GfxDrawCircle(GfxContext* ctx, int cx, int cy, int r) {
  const std::int64_t radius = std::llabs(r);
  DrawRoundShape(ctx, cx, cy, radius, radius, true);
}

void GfxDrawPoint(GfxContext* ctx, int x, int y) {
  // The position alone decides: a wide point centred outside the clip draws nothing, even if its
  // disc would reach in.
  if (!ctx || x < ctx->clipLeft || x > ctx->clipRight || !RowInClip(ctx, y)) return;
  if (ctx->penWidth <= 2) {
    GfxDrawPixel(ctx, x, y);
  } else {
    DrawDisc(ctx, x, y, (ctx->penWidth - 1) / 2);
  }
}

void GfxDrawPolyline(GfxContext* ctx, const std::int32_t* xs, const std::int32_t* ys, int n) {
  if (!HasPixels(ctx) || !xs || !ys || n <= 0) return;
  for (int i = 1; i < n; ++i) GfxDrawLine(ctx, xs[i - 1], ys[i - 1], xs[i], ys[i]);
  // Discs over the points round the joints and ends that wide lines leave open. A single point
  // gives no line, so it shows with pens of 3 or more only.
  if (ctx->penWidth >= 3) {
    const int r = (ctx->penWidth - 1) / 2;
    for (int i = 0; i < n; ++i) DrawDisc(ctx, xs[i], ys[i], r);
  }
}

void GfxDrawPolylineWithDots(GfxContext* ctx, const std::int32_t* xs, const std::int32_t* ys, int n) {
  if (!HasPixels(ctx) || !xs || !ys || n <= 0) return;
  for (int i = 1; i < n; ++i) GfxDrawLine(ctx, xs[i - 1], ys[i - 1], xs[i], ys[i]);
  const int r = 2 * ctx->penWidth;
  for (int i = 0; i < n; ++i) DrawDisc(ctx, xs[i], ys[i], r);
}

void GfxDrawPolygon(GfxContext* ctx, const std::int32_t* xs, const std::int32_t* ys, int n) {
  if (!ctx || !xs || !ys || n <= 0) return;
  std::vector<std::int32_t> px(static_cast<std::size_t>(n)), py(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The origin is added here once; the outline below is drawn from these moved copies.
    px[static_cast<std::size_t>(i)] = ClampToInt(std::int64_t{xs[i]} + ctx->originX);
    py[static_cast<std::size_t>(i)] = ClampToInt(std::int64_t{ys[i]} + ctx->originY);
  }
  // Indices wrap both ways, so X(-1) is the last point and X(n) the first.
  auto X = [&](int i) { return px[static_cast<std::size_t>(((i % n) + n) % n)]; };
  auto Y = [&](int i) { return py[static_cast<std::size_t>(((i % n) + n) % n)]; };
  struct Flat {
    int row, from, to;
  };
  std::vector<Flat> flats;
  bool flatOutline = false;
  if (HasFill(ctx)) {
    // A thin outline in the fill colour would repaint the borders of the spans, so only the
    // horizontal edges are drawn afterwards.
    flatOutline = ctx->penWidth == 1 && ctx->penColour == ctx->fillColour;
    SpanTable table;
    if (!table.Init(ctx->clipTop, ctx->clipBottom, n)) return;
    // Edges: x crossings in 8-bit fixed point for the rows after the start
    // row up to and including the end row.
    for (int i = 1; i <= n; ++i) {
      const std::int64_t xs0 = X(i - 1), ys0 = Y(i - 1), xe = X(i), ye = Y(i);
      if (ye == ys0) continue;
      const std::int64_t dir = ye > ys0 ? 1 : -1;
      const std::int64_t rows = (ye - ys0) * dir;
      // From 20,5 to 30,25 the step is 10 * 256 / 20 = 128, half a pixel a row. At row 15, k = 10
      // gives (5120 + 128 + 1280) >> 8 = 25.
      const std::int64_t step = ((xe - xs0) * 256) / rows;
      // Only the steps that land on the clip's rows.
      const std::int64_t kFirst = std::max<std::int64_t>(1, dir > 0 ? ctx->clipTop - ys0 : ys0 - ctx->clipBottom);
      const std::int64_t kLast = std::min<std::int64_t>(rows, dir > 0 ? ctx->clipBottom - ys0 : ys0 - ctx->clipTop);
      for (std::int64_t k = kFirst; k <= kLast; ++k) {
        const std::int64_t row = ys0 + k * dir;
        table.Add(static_cast<int>(row), (xs0 * 256 + 128 + k * step) >> 8);
      }
    }
    // Vertices: a peak or valley takes its x twice; so does a flat one, by
    // the x at the far end of the flat run.
    for (int i = 0; i < n; ++i) {
      const std::int64_t dyOut = std::int64_t{Y(i + 1)} - Y(i);
      if (dyOut == 0 && flatOutline) flats.push_back({Y(i), X(i), X(i + 1)});
      if (!RowInClip(ctx, Y(i))) continue;
      const std::int64_t dyIn = std::int64_t{Y(i)} - Y(i - 1);
      // At a peak or valley only the arriving edge has added its end, so the second value comes
      // from here and the tip becomes a run of one pixel.
      if ((dyIn > 0 && dyOut < 0) || (dyIn < 0 && dyOut > 0)) {
        table.Add(Y(i), X(i));
      } else if (dyOut == 0 && dyIn != 0) {
        int j = i + 1;
        for (int guard = 0; guard < n && Y(j + 1) == Y(j); ++guard) ++j;
        // The run counts as a peak or valley only if the outline leaves it the way it came. A flat
        // step in a falling side adds nothing.
        const std::int64_t next = std::int64_t{Y(j + 1)} - Y(j);
        if ((next > 0 && dyIn < 0) || (next < 0 && dyIn > 0)) table.Add(Y(i), X(j));
      }
    }
    const auto [lo, hi] = std::minmax_element(py.begin(), py.end());
    table.Fill(ctx, ctx->fillColour, *lo, *hi);
  }
  if (flatOutline) {
    for (const Flat& f : flats) GfxDrawHRun(ctx, f.from, f.to, f.row);
    return;
  }
  GfxDrawPolyline(ctx, px.data(), py.data(), n);
  // The polyline is open, so the edge from the last point to the first is drawn separately.
  GfxDrawLine(ctx, px[static_cast<std::size_t>(n - 1)], py[static_cast<std::size_t>(n - 1)], px[0], py[0]);
}

void GfxDrawRectOutlineColour(GfxContext* ctx, const RECT& rect, GfxColour colour) {
  if (!ctx) return;
  GfxSavedPen keep(ctx);
  ctx->penColour = colour;
  // Right and bottom are drawn as part of the outline: 2..12 covers 11 columns.
  ctx->penWidth = 1;
  GfxDrawHLine(ctx, rect.left, rect.right, rect.top);
  GfxDrawHLine(ctx, rect.left, rect.right, rect.bottom);
  GfxDrawVLine(ctx, rect.left, rect.top, rect.bottom);
  GfxDrawVLine(ctx, rect.right, rect.top, rect.bottom);
}

void GfxDrawBevelHighlight(GfxContext* ctx, const RECT& rect, GfxColour colour) {
  if (!ctx) return;
  GfxSavedPen keep(ctx);
  ctx->penColour = colour;
  ctx->penWidth = 1;
  // The lines lie inside the rectangle: for 2,2 to 12,8 they are row 3, column 3 and column 10,
  // each running the full length of its side.
  GfxDrawLine(ctx, rect.left, rect.top + 1, rect.right, rect.top + 1);
  GfxDrawLine(ctx, rect.left + 1, rect.top, rect.left + 1, rect.bottom);
  GfxDrawLine(ctx, rect.right - 2, rect.top, rect.right - 2, rect.bottom);
}
