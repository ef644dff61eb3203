/*
 * Computes shaded pipes, small triangles and signs, bevel frames and shifted arrows as plain
 * geometry and draws them into a GfxContext. Pipes, polygons and bevels are split in two: a
 * function without a context returns rectangles, points or lines, and a thin drawing function
 * passes them on to the fill, polygon and line calls. Order matters where pieces overlap, since
 * later pipe bands and bevel lines cover earlier ones. Level and upright pipes share one
 * calculation in across and along coordinates, turned into a RECT at the end.
 */
#include "vistell/gfx/pipe_bevel.h"

#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/needle_pie.h"

namespace {

using C = GfxFrameColour;

// Scales one channel in sevenths by integer division. A bright colour keeps (k + 1)/7 of its
// value, so 31 becomes 4 at k = 0 and 26 at k = 5. Any other moves (6 - k)/7 of the way to
// maximum, so a green of 0 becomes 54 at k = 0. For k from 0 to 5 the result stays within
// 0..maximum, so the packed fields cannot run into each other.
int ShadeChannel(int c, int maximum, int k, bool bright) {
  return bright ? c * (k + 1) / 7 : c + (maximum - c) * (6 - k) / 7;
}

RECT Along(bool vertical, int across1, int across2, int along1, int along2) {
  // Bands lie across the pipe: rows of a level pipe, columns of an upright one.
  return vertical ? RECT{across1, along1, across2, along2} : RECT{along1, across1, along2, across2};
}

struct StripFill {
  // False means a solid fill that reads only first; the solid rows of the table merely repeat it
  // in second.
  bool pattern;
  C first, second;
};

// Thirteen strips from black at the rims through the greys to white.
constexpr StripFill kDitherFills[13] = {
    {false, C::kBlack, C::kBlack},  {true, C::kBlack, C::kShadow}, {false, C::kShadow, C::kShadow},
    {true, C::kLight, C::kShadow},  {false, C::kLight, C::kLight}, {true, C::kLight, C::kWhite},
    {false, C::kWhite, C::kWhite},  {true, C::kLight, C::kWhite},  {false, C::kLight, C::kLight},
    {true, C::kLight, C::kShadow},  {false, C::kShadow, C::kShadow}, {true, C::kBlack, C::kShadow},
    {false, C::kBlack, C::kBlack},
};

void FillDitheredPipe(GfxContext* ctx, int x1, int y1, int x2, int y2, bool vertical) {
  if (ctx == nullptr) return;
  for (const GfxDitherStrip& s : GfxDitheredPipeStrips(x1, y1, x2, y2, vertical)) {
    const RECT& r = s.rect;
    if (s.pattern) {
      // first is the colour at the strip's top left corner, so swapping the two greys would shift
      // the pattern by one cell.
      GfxFillCheckerRuns(ctx, r.left, r.top, r.right, r.bottom, GfxFrameSystemColour(s.first),
                         GfxFrameSystemColour(s.second), 1);
    } else {
      GfxFillRect(ctx, r.left, r.top, r.right, r.bottom, GfxFrameSystemColour(s.first));
    }
  }
}

// N comes from the point array (3, 4 or 12 here), so the coordinate arrays and the count passed on
// cannot disagree with it.
template <size_t N>
void DrawThinPolygon(GfxContext* ctx, const std::array<POINT, N>& points) {
  if (ctx == nullptr) return;
  std::array<int32_t, N> xs{}, ys{};
  for (size_t i = 0; i < N; ++i) {
    xs[i] = points[i].x;
    ys[i] = points[i].y;
  }
  // The width must be read before it is set to 1, or the caller's pen could not be restored after
  // the polygon.
  const int width = ctx->penWidth;
  GfxSetLineWidth(ctx, 1);
  GfxDrawPolygon(ctx, xs.data(), ys.data(), static_cast<int>(N));
  GfxSetLineWidth(ctx, width);
}

}  // namespace

// Brightness is decided once from the sum of the raw 5, 6 and 5 bit fields, so all three channels
// move the same way. White sums to 125 and darkens; pure red sums to 31 and lightens.
uint16_t GfxPipeShade(uint16_t colour, int k) {
  const int r = colour >> 11, g = (colour >> 5) & 0x3F, b = colour & 0x1F;
  const bool bright = r + g + b > 64;
  return static_cast<uint16_t>((ShadeChannel(r, 31, k, bright) << 11) |
                               (ShadeChannel(g, 63, k, bright) << 5) | ShadeChannel(b, 31, k, bright));
}

// Works from both rims inward, one pair of fills per shade, and ends with the core in the unshaded
// colour. Callers must keep the list order when drawing because neighbouring fills overlap.
std::vector<GfxColouredRect> GfxPipeBands(int x1, int y1, int x2, int y2, uint16_t colour,
                                          int band, bool vertical) {
  // Across the pipe: rows y1..y2 of a horizontal pipe, columns of a vertical.
  const int a1 = vertical ? x1 : y1, a2 = vertical ? x2 : y2;
  const int l1 = vertical ? y1 : x1, l2 = vertical ? y2 : x2;
  // An extent below 13 gives h = 0: the near fills then end one pixel before they start, and the
  // core covers a1..a2, so the whole pipe shows the plain colour.
  const int h = band != 0 ? band : (a2 - a1) / 13;
  std::vector<GfxColouredRect> fills;
  for (int k = 0; k <= 5; ++k) {
    uint16_t shade = GfxPipeShade(colour, k);
    fills.push_back({Along(vertical, a1 + k * h, a1 + (k + 1) * h - 1, l1, l2), shade});
    // A far fill is h + 2 pixels deep, against h for a near one. With rows 100..165 and h = 5,
    // shade 0 takes 159..165 and shade 1 then takes 154..160, leaving 161..165 of shade 0 visible.
    fills.push_back({Along(vertical, a2 - (k + 1) * h - 1, a2 - k * h, l1, l2), shade});
  }
  // Has to come last: with the same numbers the core is 130..135 and covers rows 134 and 135 of
  // the far shade 5 fill.
  fills.push_back({Along(vertical, a1 + 6 * h, a2 - 6 * h, l1, l2), colour});
  return fills;
}

std::vector<GfxDitherStrip> GfxDitheredPipeStrips(int x1, int y1, int x2, int y2, bool vertical) {
  const int a1 = vertical ? x1 : y1, a2 = vertical ? x2 : y2;
  const int l1 = vertical ? y1 : x1, l2 = vertical ? y2 : x2;
  const int c = (a2 - a1) / 13;
  std::vector<GfxDitherStrip> strips;
  for (int i = 0; i < 13; ++i) {
    // Ends are inclusive, hence the - 1. An upright pipe across 10..80 has c = 5 and ends its last
    // strip at 74, leaving 75..80 unpainted, while the last strip of a level pipe takes up the
    // remainder.
    int end = a1 - 1 + (i + 1) * c;
    // The row bands of a horizontal pipe end one row short of y2.
    if (!vertical && i == 12) end = a2 - 1;
    const StripFill& f = kDitherFills[i];
    strips.push_back({Along(vertical, a1 + i * c, end, l1, l2), f.pattern, f.first, f.second});
  }
  return strips;
}

// The points sit a third of the size in from the edges, the tip at mid height. For 10,20..58,68 a
// third is 16, giving (26,44), (42,36) and (42,52). The other three triangles use the same insets
// with the tip on another side.
std::array<POINT, 3> GfxTriangleLeftPoints(int x1, int y1, int x2, int y2) {
  const int w = x2 - x1, h = y2 - y1;
  return {POINT{x1 + w / 3, (y1 + y2) >> 1}, POINT{x2 - w / 3, y1 + h / 3}, POINT{x2 - w / 3, y2 - h / 3}};
}

std::array<POINT, 3> GfxTriangleRightPoints(int x1, int y1, int x2, int y2) {
  const int w = x2 - x1, h = y2 - y1;
  return {POINT{x1 + w / 3, y1 + h / 3}, POINT{x2 - w / 3, (y1 + y2) >> 1}, POINT{x1 + w / 3, y2 - h / 3}};
}

std::array<POINT, 3> GfxTriangleUpPoints(int x1, int y1, int x2, int y2) {
  const int w = x2 - x1, h = y2 - y1;
  return {POINT{x1 + w / 3, y2 - h / 3}, POINT{(x1 + x2) >> 1, y1 + h / 3}, POINT{x2 - w / 3, y2 - h / 3}};
}

std::array<POINT, 3> GfxTriangleDownPoints(int x1, int y1, int x2, int y2) {
  const int w = x2 - x1, h = y2 - y1;
  return {POINT{x1 + w / 3, y1 + h / 3}, POINT{x2 - w / 3, y1 + h / 3}, POINT{(x1 + x2) >> 1, y2 - h / 3}};
}

// A bar from 1/4 to 3/4 of the width and from 7/16 to 9/16 of the height. Multiplying before
// dividing keeps the precision of the integer fractions: 7 * 48 / 16 is 21.
std::array<POINT, 4> GfxMinusSignPoints(int x1, int y1, int x2, int y2) {
  const int w = x2 - x1, h = y2 - y1;
  return {POINT{x1 + w / 4, y1 + 7 * h / 16}, POINT{x1 + 3 * w / 4, y1 + 7 * h / 16},
          POINT{x1 + 3 * w / 4, y1 + 9 * h / 16}, POINT{x1 + w / 4, y1 + 9 * h / 16}};
}

std::array<POINT, 12> GfxPlusSignPoints(int x1, int y1, int x2, int y2) {
  const int w = x2 - x1, h = y2 - y1;
  const int q = w / 4, a = 7 * w / 16, b = 9 * w / 16, e = 3 * w / 4;
  const int qh = h / 4, ah = 7 * h / 16, bh = 9 * h / 16, eh = 3 * h / 4;
  // Walks the outline clockwise on screen from the upper left corner of the left arm. The points
  // must stay in this order, as the polygon joins neighbours; the level bar equals the minus
  // sign's.
  const int off[12][2] = {{q, ah}, {a, ah}, {a, qh}, {b, qh}, {b, ah}, {e, ah},
                          {e, bh}, {b, bh}, {b, eh}, {a, eh}, {a, bh}, {q, bh}};
  std::array<POINT, 12> pts;
  for (int i = 0; i < 12; ++i) pts[i] = POINT{x1 + off[i][0], y1 + off[i][1]};
  return pts;
}

std::vector<GfxBevelLine> GfxBevelFrameLines(const RECT& r, int style) {
  struct Pen {
    bool white;
    uint16_t colour;
  };
  // These defaults are what any style other than 5 and 10 gets: eight lines in colour 0.
  Pen outerTL{false, 0}, innerTL{false, 0}, outerBR{false, 0}, innerBR{false, 0};
  if (style == 5) {
    outerTL = {false, 0xCE79}, innerTL = {true, 0}, outerBR = {false, 0x10A2}, innerBR = {false, 0x94B2};
  } else if (style == 10) {
    outerTL = {false, 0x10A2}, innerTL = {false, 0x94B2}, outerBR = {false, 0xCE79}, innerBR = {true, 0};
  }
  const int l = r.left, t = r.top, rr = r.right, b = r.bottom;
  auto line = [](bool horizontal, int from, int to, int at, Pen p) {
    return GfxBevelLine{horizontal, from, to, at, p.white, p.colour};
  };
  // The bottom and right lines follow the top and left ones, so they own the shared corners. Their
  // ends also reach one pixel further: for bottom 60 the outer right line runs to 61.
  return {line(false, t, b, l, outerTL),          line(true, l, rr, t, outerTL),
          line(false, t + 1, b - 1, l + 1, innerTL), line(true, l + 1, rr - 1, t + 1, innerTL),
          line(false, t, b + 1, rr, outerBR),     line(true, l, rr, b, outerBR),
          line(false, t + 1, b, rr - 1, innerBR), line(true, l + 1, rr, b - 1, innerBR)};
}

// r is a copy, offset in place and returned through the comma operator, so the caller's rectangle
// stays as it was.
RECT GfxShiftArrowRect(RECT r, int n, int direction) {
  switch (direction) {
    case 0: return GfxOffsetRect(&r, n, 0), r;
    case 1: return GfxOffsetRect(&r, -n, 0), r;
    case 2: return GfxOffsetRect(&r, 0, n), r;
    default: return GfxOffsetRect(&r, 0, -n), r;
  }
}

GfxPresentRegion GfxClampPresentRegion(int x1, int y1, int x2, int y2, int screenX, int screenY) {
  // Must read the raw position before the clamp below turns it into 0: screenX = -5 makes x1 5, so
  // source column 5 lands on screen column 0.
  if (screenX < 0) x1 = -screenX;
  if (screenY < 0) y1 = -screenY;
  auto clamp = [](int v) { return v < 0 ? 0 : v; };
  return {clamp(x1), clamp(y1), clamp(x2), clamp(y2), clamp(screenX), clamp(screenY)};
}

void GfxFillHorizontalPipe(GfxContext* ctx, int x1, int y1, int x2, int y2, uint16_t colour, int band) {
  if (ctx == nullptr) return;
  for (const GfxColouredRect& f : GfxPipeBands(x1, y1, x2, y2, colour, band, false)) {
    GfxFillRect(ctx, f.rect.left, f.rect.top, f.rect.right, f.rect.bottom, f.colour);
  }
}

void GfxFillVerticalPipe(GfxContext* ctx, int x1, int y1, int x2, int y2, uint16_t colour, int band) {
  if (ctx == nullptr) return;
  for (const GfxColouredRect& f : GfxPipeBands(x1, y1, x2, y2, colour, band, true)) {
    GfxFillRect(ctx, f.rect.left, f.rect.top, f.rect.right, f.rect.bottom, f.colour);
  }
}

void GfxPresentContextRegion(GfxContext* ctx, int x1, int y1, int x2, int y2, int screenX,
                             int screenY) {
  if (ctx == nullptr) return;
  GfxPresentRegion r = GfxClampPresentRegion(x1, y1, x2, y2, screenX, screenY);
  GfxCopyContextToScreen(ctx, r.x1, r.y1, r.x2, r.y2, r.screenX, r.screenY);
}

void GfxFillVerticalPipeDithered(GfxContext* ctx, int x1, int y1, int x2, int y2) {
  FillDitheredPipe(ctx, x1, y1, x2, y2, true);
}

void GfxFillHorizontalPipeDithered(GfxContext* ctx, int x1, int y1, int x2, int y2) {
  FillDitheredPipe(ctx, x1, y1, x2, y2, false);
}

void GfxFillTriangleLeft(GfxContext* ctx, int x1, int y1, int x2, int y2) {
  DrawThinPolygon(ctx, GfxTriangleLeftPoints(x1, y1, x2, y2));
}
void GfxFillTriangleRight(GfxContext* ctx, int x1, int y1, int x2, int y2) {
  DrawThinPolygon(ctx, GfxTriangleRightPoints(x1, y1, x2, y2));
}
void GfxFillTriangleUp(GfxContext* ctx, int x1, int y1, int x2, int y2) {
  DrawThinPolygon(ctx, GfxTriangleUpPoints(x1, y1, x2, y2));
}
void GfxFillTriangleDown(GfxContext* ctx, int x1, int y1, int x2, int y2) {
  DrawThinPolygon(ctx, GfxTriangleDownPoints(x1, y1, x2, y2));
}
void GfxFillMinusSign(GfxContext* ctx, int x1, int y1, int x2, int y2) {
  DrawThinPolygon(ctx, GfxMinusSignPoints(x1, y1, x2, y2));
}
void GfxFillPlusSign(GfxContext* ctx, int x1, int y1, int x2, int y2) {
  DrawThinPolygon(ctx, GfxPlusSignPoints(x1, y1, x2, y2));
}

void GfxDrawBoxOutline(GfxContext* ctx, int x1, int y1, int x2, int y2) {
  if (ctx == nullptr) return;
  GfxDrawVLine(ctx, x2, y1, y2);
  GfxDrawVLine(ctx, x1, y1, y2);
  GfxDrawHLine(ctx, x1, x2, y2);
  GfxDrawHLine(ctx, x1, x2, y1);
}

void GfxDrawBevelFrame(GfxContext* ctx, RECT r, int style) {
  if (ctx == nullptr) return;
  for (const GfxBevelLine& line : GfxBevelFrameLines(r, style)) {
    // The greys are RGB565 constants in every colour mode; only white is a slot.
    GfxSetPenColour(ctx, line.systemWhite ? g_GfxWhiteColour : line.colour);
    if (line.horizontal) {
      // The two line calls take their arguments in different orders: from, to, at here, but at,
      // from, to for the vertical one.
      GfxDrawHLine(ctx, line.from, line.to, line.at);
    } else {
      GfxDrawVLine(ctx, line.at, line.from, line.to);
    }
  }
}

void GfxFillShadowedArrow(GfxContext* ctx, RECT r, int direction, GfxColour front, GfxColour back,
                          int n, int shiftDirection) {
  if (ctx == nullptr) return;
  // The back arrow goes first so that the front one covers it where they overlap. direction and
  // shiftDirection use separate codes: an arrow of direction 0 points up, whereas shift 0 moves
  // right.
  GfxFillArrow(ctx, &r, direction, back, 0, 0);
  RECT moved = GfxShiftArrowRect(r, n, shiftDirection);
  GfxFillArrow(ctx, &moved, direction, front, 0, 0);
}
