/*
 * Works out which pixels make up frames, arrow heads, ticks, line ends and outlines, and draws
 * them. The geometry functions turn a box, a style and a few sizes into edges, points or positions
 * without touching a context. The drawing functions call them, set colours on the context and hand
 * the result to line, polygon, rectangle and circle primitives. Box edges are inclusive and y
 * grows downward. The context is the shared state: the 3D frame and the enter symbol put the pen
 * back, while arrows and ticks leave the colours they set.
 */
#include "vistell/gfx/frame_helpers.h"

#include <algorithm>
#include <cmath>

#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"

namespace {

using C = GfxFrameColour;

enum Side { kTop, kBottom, kLeft, kRight };

// Collects the edges of one frame in the order of the chained calls, which becomes the drawing
// order. The box and the screen flag are fixed at construction, so the calls for a style name only
// rings, sides and colours.
class EdgeList {
 public:
  EdgeList(int x1, int y1, int x2, int y2, bool screen)
      : x1_(x1), y1_(y1), x2_(x2), y2_(y2), screen_(screen) {}

  // Ring k's side; rings above 0 are left out when degenerate, except on
  // the screen, which draws every edge.
  EdgeList& Ring(int k, std::initializer_list<Side> sides, C colour) {
    // Sides are added in the order given, so within one call the later side owns a shared corner
    // pixel.
    for (Side side : sides) {
      bool horizontal = side == kTop || side == kBottom;
      // Both ends move inwards with k. On a box from 0 to 2, ring 1 runs from 1 to 1 and is kept,
      // while ring 2 would run from 2 to 0 and is dropped.
      int from = horizontal ? x1_ + k : y1_ + k;
      int to = horizontal ? x2_ - k : y2_ - k;
      int at = side == kTop ? y1_ + k : side == kBottom ? y2_ - k : side == kLeft ? x1_ + k : x2_ - k;
      if (screen_ || k == 0 || from <= to) edges_.push_back({horizontal, from, to, at, colour});
    }
    return *this;
  }
  // A plain edge, kept when not degenerate unless `always`.
  EdgeList& H(int from, int to, int at, C colour, bool always) {
    if (always || screen_ || from <= to) edges_.push_back({true, from, to, at, colour});
    return *this;
  }
  EdgeList& V(int from, int to, int at, C colour, bool always) {
    if (always || screen_ || from <= to) edges_.push_back({false, from, to, at, colour});
    return *this;
  }
  // Moves the edges out, so this is the last call on a list.
  std::vector<GfxFrameEdge> Take() { return std::move(edges_); }

 private:
  int x1_, y1_, x2_, y2_;
  bool screen_;
  std::vector<GfxFrameEdge> edges_;
};

// The head is sized by the height of r; the width only centres it. For a 20 x 20 box yt is 4 and d
// is 6. The left head has its base at x 13 and its tip at 7, the right head its base at 7 and its
// tip at 14, one pixel longer. The fourth point is the middle of the base and the fifth closes the
// outline.
GfxArrowHead LeftOrRightHead(const RECT& r, bool right) {
  int h = r.bottom - r.top;
  int w = r.right - r.left;
  int cx = r.left + w / 2, cy = r.top + h / 2;
  int yt = static_cast<int>(r.top + 0.2 * h);
  int d = cy - yt;
  if (right) {
    int xb = cx - d / 2;
    return {POINT{xb, yt}, POINT{xb + d + 1, yt + d}, POINT{xb, yt + 2 * d}, POINT{xb, yt + d},
            POINT{xb, yt}};
  }
  int xb = cx + d / 2;
  return {POINT{xb, yt}, POINT{xb - d, yt + d}, POINT{xb, yt + 2 * d}, POINT{xb, yt + d},
          POINT{xb, yt}};
}

// Here the width sets the size and the height only centres the head. For a 20 x 20 box d is 16 -
// 10 = 6, so the up head has its base on row 13 and its tip on row 7, and the down head the
// reverse.
GfxArrowHead UpOrDownHead(const RECT& r, bool down) {
  int w = r.right - r.left, h = r.bottom - r.top;
  int cx = r.left + w / 2, cy = r.top + h / 2;
  int d = static_cast<int>(r.right - 0.2 * w) - cx;
  int yb = down ? cy - d / 2 : cy + d / 2;
  int tip = down ? yb + d : yb - d;
  return {POINT{cx - d, yb}, POINT{cx, tip}, POINT{cx + d, yb}, POINT{cx, yb}, POINT{cx - d, yb}};
}

// Rounds a base corner coordinate: the integer part, plus 1 from a half up;
// negative values are truncated toward zero.
int RoundCorner(double v) {
  int whole = static_cast<int>(v);
  if (v >= 0 && v - whole >= 0.5) whole += 1;
  return whole;
}

// Splits the points into the separate x and y arrays that the polygon call takes. Fill, pen colour
// and pen width are whatever the context holds, so callers set them first.
void DrawHead(GfxContext* ctx, const GfxArrowHead& head) {
  std::array<int32_t, 5> xs{}, ys{};
  for (size_t i = 0; i < head.size(); ++i) {
    xs[i] = head[i].x;
    ys[i] = head[i].y;
  }
  GfxDrawPolygon(ctx, xs.data(), ys.data(), static_cast<int>(head.size()));
}

}  // namespace

// Reads the globals on every call, so edges hold a slot rather than a colour and a changed system
// colour shows at the next drawing. A value outside the enum gives black.
int32_t GfxFrameSystemColour(GfxFrameColour c) {
  switch (c) {
    case GfxFrameColour::kShadow: return g_GfxShadowColour;
    case GfxFrameColour::kLight: return g_GfxLightColour;
    case GfxFrameColour::kWhite: return g_GfxWhiteColour;
    case GfxFrameColour::kBlack: return g_GfxBlackColour;
  }
  return g_GfxBlackColour;
}

void GfxScreenDrawFrame3D(int x1, int y1, int x2, int y2, int style) {
  for (const GfxFrameEdge& e : GfxFrame3DEdges(x1, y1, x2, y2, style, true)) {
    // The two screen calls take their arguments in different orders: the row comes last for a
    // horizontal edge, the column first for a vertical one.
    if (e.horizontal) {
      GfxScreenDrawHLine(e.from, e.to, e.at, GfxFrameSystemColour(e.colour), 0);
    } else {
      GfxScreenDrawVLineSolid(e.at, e.from, e.to, GfxFrameSystemColour(e.colour));
    }
  }
}

void GfxDrawFrame3D(GfxContext* ctx, int x1, int y1, int x2, int y2, int style) {
  if (ctx == nullptr) return;
  const std::vector<GfxFrameEdge> edges = GfxFrame3DEdges(x1, y1, x2, y2, style, false);
  // An unknown style leaves here, before any pen setting on the context is changed.
  if (edges.empty()) return;
  const GfxColour pen = ctx->penColour;
  const int width = ctx->penWidth;
  // Each edge stands for a single row or column, so the caller's wider pen must not apply while
  // the runs are drawn.
  GfxSetLineWidth(ctx, 1);
  for (const GfxFrameEdge& e : edges) {
    GfxSetPenColour(ctx, GfxFrameSystemColour(e.colour));
    if (e.horizontal) {
      GfxDrawHRun(ctx, e.from, e.to, e.at);
    } else {
      GfxDrawVRun(ctx, e.at, e.from, e.to);
    }
  }
  GfxSetPenColour(ctx, pen);
  GfxSetLineWidth(ctx, width);
}

// The order of the calls inside a style matters as much as the colours, because edges overlap at
// the corners and, on small boxes, along whole sides.
std::vector<GfxFrameEdge> GfxFrame3DEdges(int x1, int y1, int x2, int y2, int style, bool screen) {
  EdgeList e(x1, y1, x2, y2, screen);
  switch (style) {
    case 1:
      // The white line starts one row above the shadow line. x2 plays no part in this style.
      e.V(y1, y2, x1, C::kShadow, true).V(y1 - 1, y2, x1 + 1, C::kWhite, true);
      break;
    case 5:
      // Black comes after the ring 0 shadow here, so the top right and bottom left corners turn
      // black. White comes last and wins on tiny boxes: on one from 0 to 2 the single pixel of
      // ring 1 ends up white.
      if (!screen) {
        e.Ring(3, {kTop, kLeft}, C::kLight)
            .Ring(0, {kTop, kLeft}, C::kShadow)
            .Ring(2, {kBottom, kRight}, C::kShadow)
            .Ring(3, {kBottom, kRight}, C::kShadow)
            .Ring(0, {kBottom, kRight}, C::kBlack)
            .Ring(1, {kBottom, kRight}, C::kBlack)
            .Ring(1, {kTop, kLeft}, C::kWhite)
            .Ring(2, {kTop, kLeft}, C::kWhite);
      } else {
        // On the screen the ring 0 shadow follows the black, so those two outer corners stay in
        // the shadow colour.
        e.Ring(3, {kTop, kLeft}, C::kLight)
            .Ring(1, {kTop, kLeft}, C::kWhite)
            .Ring(2, {kTop, kLeft}, C::kWhite)
            .Ring(0, {kBottom, kRight}, C::kBlack)
            .Ring(1, {kBottom, kRight}, C::kBlack)
            .Ring(0, {kTop, kLeft}, C::kShadow)
            .Ring(2, {kBottom, kRight}, C::kShadow)
            .Ring(3, {kBottom, kRight}, C::kShadow);
      }
      break;
    // Two outlines offset by one pixel. On a box from 0 to 9 the shadow outline covers 0 to 8, and
    // the white lines lie at 1 and 9, just inside its top and left and just outside its bottom and
    // right.
    case 6:
      // The shadow pair is drawn whole whenever the box is at least two wide
      // (or high); the inner white edges only when not degenerate.
      if (screen || x1 <= x2 - 1) {
        e.H(x1, x2 - 1, y1, C::kShadow, true).H(x1, x2 - 1, y2 - 1, C::kShadow, true);
      }
      if (screen || y1 <= y2 - 1) {
        e.V(y1, y2 - 1, x1, C::kShadow, true).V(y1, y2 - 1, x2 - 1, C::kShadow, true);
      }
      e.H(x1 + 1, x2 - 2, y1 + 1, C::kWhite, false)
          .H(x1, x2, y2, C::kWhite, true)
          .V(y1 + 1, y2 - 2, x1 + 1, C::kWhite, false)
          .V(y1, y2, x2, C::kWhite, true);
      break;
    case 10:
      e.Ring(0, {kBottom, kRight, kTop, kLeft}, C::kShadow).Ring(1, {kTop, kLeft}, C::kShadow);
      if (!screen) {
        e.Ring(2, {kTop, kLeft}, C::kBlack)
            .Ring(1, {kBottom, kRight}, C::kLight)
            .Ring(2, {kBottom, kRight}, C::kWhite);
      } else {
        e.Ring(2, {kTop, kLeft}, C::kBlack)
            .Ring(3, {kTop, kLeft}, C::kBlack)
            .Ring(1, {kBottom, kRight}, C::kWhite)
            .Ring(2, {kBottom, kRight}, C::kWhite)
            .Ring(3, {kBottom, kRight}, C::kLight);
      }
      break;
    // Only the bottom and right sides are drawn, two pixels deep. The shadow pair stops at x2 - 1
    // and y2 - 1 and so shares no pixel with the black pair on a box of normal size; the two
    // branches differ in order and in keeping degenerate edges.
    case 12:
      if (!screen) {
        e.Ring(0, {kBottom, kRight}, C::kBlack)
            .H(x1, x2 - 1, y2 - 1, C::kShadow, false)
            .V(y1, y2 - 1, x2 - 1, C::kShadow, false);
      } else {
        e.H(x1, x2, y2, C::kBlack, true)
            .H(x1, x2 - 1, y2 - 1, C::kShadow, true)
            .V(y1, y2, x2, C::kBlack, true)
            .V(y1, y2 - 1, x2 - 1, C::kShadow, true);
      }
      break;
    default:
      break;
  }
  return e.Take();
}

std::vector<GfxArrowHead> GfxArrowHeads(const RECT& r, int direction) {
  switch (direction) {
    case 0: return {UpOrDownHead(r, false)};
    case 1: return {UpOrDownHead(r, true)};
    case 2: return {LeftOrRightHead(r, false)};
    case 3: return {LeftOrRightHead(r, true)};
    case 4:
    case 5: {
      int w = r.right - r.left;
      // Both heads of a double arrow are worked out in a box half as wide. The first must be taken
      // before the box moves. The move is a third of the full width, so for a width of 30 the
      // boxes are 0 to 15 and 10 to 25 and overlap.
      RECT half{r.left, r.top, r.left + w / 2, r.bottom};
      GfxArrowHead first = LeftOrRightHead(half, direction == 5);
      GfxOffsetRect(&half, w / 3, 0);
      return {first, LeftOrRightHead(half, direction == 5)};
    }
    default:
      return {};
  }
}

// dx moves the head and the shaft's end but not the riser or the shaft's start, so it changes the
// shaft's length; dy moves the whole symbol. For a 40 x 40 box at 0,0 with no offset, ddx is -10
// and ddy is 5. The shaft runs along row 25 from x 31 to 10, and the riser stands at x 32 from row
// 13 to 27.
GfxEnterSymbolShape GfxEnterSymbolGeometry(const RECT& r, int dx, int dy) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  RECT copy = r;
  GfxDeflateRect(&copy, w / 6, h / 6);
  const int ddx = dx - w / 4, ddy = dy + h / 8;
  GfxOffsetRect(&copy, ddx, ddy);
  GfxEnterSymbolShape s{};
  s.head = LeftOrRightHead(copy, false);
  // The shaft's start uses the single-precision 0.2 widened to double, so
  // for widths that are multiples of 5 it ends one pixel left of the riser.
  const double f = static_cast<double>(0.2f);
  // This is also the row of the head's tip, because the copy is shrunk equally at top and bottom
  // and moved by the same ddy.
  const int midY = r.top + h / 2 + ddy;
  s.shaftFrom = POINT{static_cast<int>(r.left + w - f * w), midY};
  s.shaftTo = POINT{r.left + w / 2 + ddx, midY};
  const int riserX = static_cast<int>(r.left + w - 0.2 * w);
  s.riserFrom = POINT{riserX, static_cast<int>(r.top + 0.2 * h + ddy)};
  s.riserTo = POINT{riserX, midY + 2};
  return s;
}

std::vector<int> GfxHorizontalTickRows(int y1, int y2, int n) {
  std::vector<int> rows;
  if (n <= 0) return rows;
  // The step is kept in 1/128 pixel and multiplied by i, so rounding does not build up from tick
  // to tick. Rows 0 to 99 with n = 4 give 12800 / 5 = 2560, or 20 pixels, hence 79, 59, 39 and 19.
  // The 64-bit type keeps the product by 128 from overflowing.
  const int64_t step = ((int64_t{y2} - y1 + 1) * 128) / (n + 1);
  for (int i = 1; i <= n; ++i) rows.push_back(static_cast<int>(y2 - ((step * i) >> 7)));
  return rows;
}

std::vector<int> GfxVerticalTickColumns(int x1, int x2, int n) {
  std::vector<int> columns;
  if (n <= 0) return columns;
  // Columns 0 to 9 with n = 2 give 1280 / 3 = 426, and 426 >> 7 and 852 >> 7 put the ticks at 3
  // and 6.
  const int64_t step = ((int64_t{x2} - x1 + 1) * 128) / (n + 1);
  for (int i = 1; i <= n; ++i) columns.push_back(static_cast<int>(x1 + ((step * i) >> 7)));
  return columns;
}

bool GfxArrowLineGeometry(int x1, int y1, int x2, int y2, int lineWidth, int flags, int style,
                          GfxArrowLineShape* out) {
  if (out == nullptr || style < 1 || style > 4) return false;
  // L is the head's length and W half the width of its base. Both grow by two for each extra pixel
  // of pen: 11 and 3 for width 1, 13 and 5 for width 2.
  const double L = 2.0 * (lineWidth - 1) + 11, W = 2.0 * (lineWidth - 1) + 3;
  const int mx = (x1 + x2) >> 1, my = (y1 + y2) >> 1;
  POINT s, e;
  // The bits are tested in this order, so vertical wins over horizontal and horizontal over
  // falling when several are set.
  if (flags & kGfxLineVertical) {
    s = {mx, y1}, e = {mx, y2};
  } else if (flags & kGfxLineHorizontal) {
    s = {x1, my}, e = {x2, my};
  } else if (flags & kGfxLineFalling) {
    // The falling diagonal, as the line elements draw their shaft: the head
    // has to sit on the corners the shaft runs to. Only bits 8 to 10 of a
    // Style word tell the direction; a higher bit (the outline-only bit 15 a
    // shape's Style shares the word with) leaves the line rising.
    s = {x1, y1}, e = {x2, y2};
  } else {
    s = {x1, y2}, e = {x2, y1};
  }
  // The head sits at e, so swapping the ends puts it at the line's start for styles 3 and 4.
  if (style >= 3) std::swap(s, e);
  const double D = std::hypot(static_cast<double>(e.x - s.x), static_cast<double>(e.y - s.y));
  // Guards the divisions below. A vertical line in a box without height ends here too, however
  // wide the box is. out is still untouched.
  if (D == 0) return false;
  const double ux = (e.x - s.x) / D, uy = (e.y - s.y) / D;
  // The base lies L back from the tip, and its corners lie W to either side along (-uy, ux), the
  // direction at right angles to the line.
  const double bx = e.x - L * ux, by = e.y - L * uy;
  out->tip = e;
  out->corner1 = POINT{RoundCorner(bx - W * uy), RoundCorner(by + W * ux)};
  out->corner2 = POINT{RoundCorner(bx + W * uy), RoundCorner(by - W * ux)};
  // The shaft stops halfway into the head. This point is truncated and not rounded like the
  // corners: a tip at x 100 with L = 11 gives 94.5 and so 94.
  out->lineEnd = POINT{static_cast<int>(e.x - (L / 2) * ux), static_cast<int>(e.y - (L / 2) * uy)};
  return true;
}

bool GfxLineEndDotCentre(int x1, int y1, int x2, int y2, int flags, int style, POINT* out) {
  if (out == nullptr || !(style == 1 || style == 2 || style == 4)) return false;
  const int mx = (x1 + x2) >> 1, my = (y1 + y2) >> 1;
  // Style 2 takes the line's start, 1 and 4 its end. For styles 2 and 4 that is the end opposite
  // the head from GfxArrowLineGeometry. A vertical line's far end is pulled in by one row; the
  // other directions use the corner itself.
  const bool second = style == 2;
  if (flags & kGfxLineVertical) {
    *out = second ? POINT{mx, y1} : POINT{mx, y2 - 1};
  } else if (flags & kGfxLineHorizontal) {
    *out = second ? POINT{x1, my} : POINT{x2, my};
  } else if (flags & kGfxLineFalling) {
    *out = second ? POINT{x1, y1} : POINT{x2, y2};
  } else {
    *out = second ? POINT{x1, y2} : POINT{x2, y1};
  }
  return true;
}

GfxFrameRectShape GfxFrameRectGeometry(int x1, int y1, int x2, int y2, int penWidth) {
  // Pen widths 1 and 2 give an inset of 0, widths 3 and 4 an inset of 1.
  const int inset = penWidth % 2 ? penWidth / 2 : (penWidth - 1) / 2;
  GfxFrameRectShape shape{RECT{x1, y1, x2, y2}, 0, 0};
  GfxDeflateRect(&shape.rect, inset, inset);
  // An odd pen gets the inclusive size, an even one a pixel less. On a box from 0 to 9 both 3 and
  // 4 shrink it to 1 to 8, with a width of 8 for pen 3 and 7 for pen 4.
  const int extra = penWidth % 2 ? 1 : 0;
  shape.width = shape.rect.right - shape.rect.left + extra;
  shape.height = shape.rect.bottom - shape.rect.top + extra;
  return shape;
}

void GfxDeflateRect(RECT* r, int dx, int dy) {
  if (r == nullptr) return;
  // A direction that cannot take the full amount is left as it was, not clamped. Exactly half of
  // the inclusive width is still allowed: 0 to 3 shrunk by 2 becomes 2 to 1, an empty range.
  if (2 * dx <= r->right - r->left + 1) r->left += dx, r->right -= dx;
  if (2 * dy <= r->bottom - r->top + 1) r->top += dy, r->bottom -= dy;
}

void GfxDeflateRectSides(RECT* r, int left, int top, int right, int bottom) {
  if (r == nullptr) return;
  // The sum of both sides is doubled, so together they may take at most half of the inclusive
  // width: 3 and 3 are refused on 0 to 9.
  if (2 * (left + right) <= r->right - r->left + 1) r->left += left, r->right -= right;
  if (2 * (top + bottom) <= r->bottom - r->top + 1) r->top += top, r->bottom -= bottom;
}

int GfxIntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return 0;
  // Built in a local first, so out may be the same rectangle as a or b. It is stored even when the
  // result is 0, and is then inverted in at least one direction.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  *out = r;
  return r.right >= r.left && r.bottom >= r.top ? 1 : 0;
}

void GfxInflateRect(RECT* r, int left, int top, int right, int bottom) {
  if (r == nullptr) return;
  r->left -= left, r->top -= top, r->right += right, r->bottom += bottom;
}

RECT* GfxOffsetRect(RECT* r, int dx, int dy) {
  if (r == nullptr) return r;
  r->left += dx, r->right += dx, r->top += dy, r->bottom += dy;
  return r;
}

void GfxRotateSize(int* width, int* height, int16_t degrees) {
  if (width == nullptr || height == nullptr) return;
  // Edges are inclusive, so the size loses one on the way in and regains it on the way out: 10 x
  // 20 turned by 90 degrees gives 20 x 10.
  const RECT in{0, 0, *width - 1, *height - 1};
  RECT out{};
  GfxRotateRect(&in, &out, 0.0f, 0.0f, degrees);
  *width = out.right - out.left + 1;
  *height = out.bottom - out.top + 1;
}

void GfxFillArrow(GfxContext* ctx, RECT* r, int direction, GfxColour colour, int dx, int dy) {
  if (ctx == nullptr || r == nullptr) return;
  // Has to come before the heads are computed, since they are taken from the moved rectangle.
  if (direction == 2 || direction == 3) GfxOffsetRect(r, dx, dy);
  GfxSetFillColour(ctx, colour);
  GfxSetPenColour(ctx, colour);
  for (const GfxArrowHead& head : GfxArrowHeads(*r, direction)) DrawHead(ctx, head);
}

void GfxFillArrowUp(GfxContext* ctx, RECT* r, GfxColour colour) { GfxFillArrow(ctx, r, 0, colour, 0, 0); }
void GfxFillArrowDown(GfxContext* ctx, RECT* r, GfxColour colour) { GfxFillArrow(ctx, r, 1, colour, 0, 0); }
// The move stays in r, so repeated calls with a non-zero dx or dy walk the arrow along.
void GfxFillArrowRight(GfxContext* ctx, RECT* r, GfxColour colour, int dx, int dy) {
  GfxFillArrow(ctx, r, 3, colour, dx, dy);
}
void GfxFillArrowLeft(GfxContext* ctx, RECT* r, GfxColour colour, int dx, int dy) {
  GfxFillArrow(ctx, r, 2, colour, dx, dy);
}

void GfxDrawEnterSymbol(GfxContext* ctx, const RECT& r, GfxColour colour, int dx, int dy) {
  if (ctx == nullptr) return;
  const GfxEnterSymbolShape s = GfxEnterSymbolGeometry(r, dx, dy);
  {
    GfxSavedPen saved(ctx);
    GfxSetFillColour(ctx, colour);
    GfxSetPenColour(ctx, colour);
    DrawHead(ctx, s.head);
    // Set only after the head, whose outline uses the caller's line width; the shaft and the riser
    // are three pixels wide.
    GfxSetLineWidth(ctx, 3);
    GfxDrawLine(ctx, s.shaftFrom.x, s.shaftFrom.y, s.shaftTo.x, s.shaftTo.y);
    GfxDrawLine(ctx, s.riserFrom.x, s.riserFrom.y, s.riserTo.x, s.riserTo.y);
  }
  // Only the pen comes back: the head's fill colour stays set for the caller.
  GfxSetFillColour(ctx, colour);
}

void GfxDrawHorizontalTicks(GfxContext* ctx, int x1, int y1, int x2, int y2, uint8_t n, GfxColour colour) {
  // Returning before the pen is set keeps the caller's colour when there are no ticks.
  if (ctx == nullptr || n == 0) return;
  GfxSetPenColour(ctx, colour);
  for (int y : GfxHorizontalTickRows(y1, y2, n)) GfxDrawHLine(ctx, x1, x2, y);
}

void GfxDrawVerticalTicks(GfxContext* ctx, int x1, int y1, int x2, int y2, uint8_t n, GfxColour colour) {
  if (ctx == nullptr || n == 0) return;
  GfxSetPenColour(ctx, colour);
  for (int x : GfxVerticalTickColumns(x1, x2, n)) GfxDrawVLine(ctx, x, y1, y2);
}

void GfxDrawArrowLine(GfxContext* ctx, int x1, int y1, int x2, int y2, int lineWidth, int flags,
                      int style, GfxColour colour, int* outX, int* outY) {
  GfxArrowLineShape shape{};
  if (ctx == nullptr || !GfxArrowLineGeometry(x1, y1, x2, y2, lineWidth, flags, style, &shape)) return;
  // Only the fill is set, so the outline keeps the caller's pen colour. The shaft is not drawn
  // here; the out point tells the caller where to end it.
  GfxSetFillColour(ctx, colour);
  const int32_t xs[3] = {shape.tip.x, shape.corner1.x, shape.corner2.x};
  const int32_t ys[3] = {shape.tip.y, shape.corner1.y, shape.corner2.y};
  GfxDrawPolygon(ctx, xs, ys, 3);
  if (outX != nullptr) *outX = shape.lineEnd.x;
  if (outY != nullptr) *outY = shape.lineEnd.y;
}

void GfxDrawLineEndDot(GfxContext* ctx, int x1, int y1, int x2, int y2, int radius, int flags,
                       int style, GfxColour colour) {
  POINT centre{};
  if (ctx == nullptr || !GfxLineEndDotCentre(x1, y1, x2, y2, flags, style, &centre)) return;
  GfxSetFillColour(ctx, colour);
  GfxDrawCircle(ctx, centre.x, centre.y, radius);
}

void GfxDrawFrameRect(GfxContext* ctx, int x1, int y1, int x2, int y2, int cornerDiameter) {
  if (ctx == nullptr) return;
  // The inset follows the context's current pen width, so the line width must be set before this
  // call.
  const GfxFrameRectShape s = GfxFrameRectGeometry(x1, y1, x2, y2, ctx->penWidth);
  // The plain rectangle is passed as a corner and a size, the rounded one as two corners.
  if (cornerDiameter == 0) {
    GfxDrawRect(ctx, s.rect.left, s.rect.top, s.width, s.height);
  } else {
    GfxDrawRoundRect(ctx, s.rect.left, s.rect.top, s.rect.right, s.rect.bottom, cornerDiameter);
  }
}

void GfxDrawLineSegment(GfxContext* ctx, int x1, int y1, int x2, int y2) { GfxDrawLine(ctx, x1, y1, x2, y2); }
