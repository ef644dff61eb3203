// Decorations the element and window looks are built from: 3D frames in the
// system greys, arrow heads, the enter symbol, scale ticks, the heads and
// dots at the ends of line elements, and rectangle arithmetic with the
// library's inclusive edges. The geometry of each is a plain function; the
// drawing operations draw it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/win_types.h"
#include "vistell/gfx/gfx_types.h"

// Which system colour slot an edge is drawn in.
enum class GfxFrameColour { kShadow, kLight, kWhite, kBlack };

// One single-pixel edge: horizontal from..to at row `at`, or vertical
// from..to at column `at`.
struct GfxFrameEdge {
  bool horizontal;
  int from;
  int to;
  int at;
  GfxFrameColour colour;
  bool operator==(const GfxFrameEdge&) const = default;
};

// Edges of a 3D frame of style 1, 5, 6, 10 or 12 in drawing order (later
// edges win at corners); other styles give none. The screen variant draws
// every edge and has its own colour order (style 10 has a fourth ring).
std::vector<GfxFrameEdge> GfxFrame3DEdges(int x1, int y1, int x2, int y2, int style, bool screen);

// The colour of the system slot an edge names, in the current colour mode.
int32_t GfxFrameSystemColour(GfxFrameColour colour);

// Draws the edges of GfxFrame3DEdges(..., screen = true) straight onto the
// screen in the system colours (solid lines, clipped to the screen).
void GfxScreenDrawFrame3D(int x1, int y1, int x2, int y2, int style);
// The frame drawn into a context with single-pixel runs; pen colour and
// width come back as they were. Nothing for a null context.
struct GfxContext;
void GfxDrawFrame3D(GfxContext* ctx, int x1, int y1, int x2, int y2, int style);

// An arrow head: five points, the last repeating the first.
using GfxArrowHead = std::array<POINT, 5>;
// Heads of an arrow in a rectangle: directions 0 up, 1 down, 2 left, 3
// right (one head), 4 double left, 5 double right; none above 5.
std::vector<GfxArrowHead> GfxArrowHeads(const RECT& r, int direction);

// Geometry of the enter-key symbol.
struct GfxEnterSymbolShape {
  GfxArrowHead head;
  POINT shaftFrom, shaftTo;
  POINT riserFrom, riserTo;
};
GfxEnterSymbolShape GfxEnterSymbolGeometry(const RECT& r, int dx, int dy);

// Tick positions: rows (horizontal ticks, from the bottom) or columns
// (vertical ticks, from the left). None for n = 0.
std::vector<int> GfxHorizontalTickRows(int y1, int y2, int n);
std::vector<int> GfxVerticalTickColumns(int x1, int x2, int n);

// The direction of a line element inside its box, bits 8 to 10 of its Style
// word; none of them is the rising diagonal (lower left to upper right).
// Heads, end dots and shafts all read these bits and no others.
constexpr int kGfxLineFalling = 0x100;  // upper left to lower right
constexpr int kGfxLineHorizontal = 0x200;
constexpr int kGfxLineVertical = 0x400;

// The head of a line element's arrow and where the line is to end. false
// for a zero-length line or a style outside 1..4.
struct GfxArrowLineShape {
  POINT tip, corner1, corner2;
  POINT lineEnd;
};
bool GfxArrowLineGeometry(int x1, int y1, int x2, int y2, int lineWidth, int flags, int style,
                          GfxArrowLineShape* out);
// Centre of a line end's dot; false for styles other than 1, 2 and 4.
bool GfxLineEndDotCentre(int x1, int y1, int x2, int y2, int flags, int style, POINT* out);

// The rectangle GfxDrawFrameRect outlines for a pen width: shrunk so that a
// wide pen stays inside; for a plain rectangle also its width and height.
struct GfxFrameRectShape {
  RECT rect;
  int width, height;
};
GfxFrameRectShape GfxFrameRectGeometry(int x1, int y1, int x2, int y2, int penWidth);

void GfxDeflateRect(RECT* r, int dx, int dy);
void GfxDeflateRectSides(RECT* r, int left, int top, int right, int bottom);
// 1 when the intersection is not empty.
int GfxIntersectRect(RECT* out, const RECT* a, const RECT* b);
void GfxInflateRect(RECT* r, int left, int top, int right, int bottom);
RECT* GfxOffsetRect(RECT* r, int dx, int dy);
// Size of the bounding box of 0,0..w-1,h-1 turned about 0,0 by the angle.
void GfxRotateSize(int* width, int* height, int16_t degrees);

// ---- drawing ----
// The drawing operations below do nothing for a null context.

// Filled arrow head(s) of GfxArrowHeads in one colour (fill and pen colour
// are set to it and stay set). Directions 2 and 3 move the caller's
// rectangle by dx, dy first, and it stays moved; the others ignore dx, dy.
void GfxFillArrow(GfxContext* ctx, RECT* r, int direction, GfxColour colour, int dx, int dy);
void GfxFillArrowUp(GfxContext* ctx, RECT* r, GfxColour colour);
void GfxFillArrowDown(GfxContext* ctx, RECT* r, GfxColour colour);
void GfxFillArrowRight(GfxContext* ctx, RECT* r, GfxColour colour, int dx, int dy);
void GfxFillArrowLeft(GfxContext* ctx, RECT* r, GfxColour colour, int dx, int dy);
// The enter-key symbol; pen colour and width come back as they were.
void GfxDrawEnterSymbol(GfxContext* ctx, const RECT& r, GfxColour colour, int dx, int dy);
// n evenly spaced ticks; the pen colour becomes the colour and stays.
void GfxDrawHorizontalTicks(GfxContext* ctx, int x1, int y1, int x2, int y2, uint8_t n, GfxColour colour);
void GfxDrawVerticalTicks(GfxContext* ctx, int x1, int y1, int x2, int y2, uint8_t n, GfxColour colour);
// The head of a line element's arrow; *outX, *outY receive where the line
// itself is to end (left as they were when nothing is drawn).
void GfxDrawArrowLine(GfxContext* ctx, int x1, int y1, int x2, int y2, int lineWidth, int flags,
                      int style, GfxColour colour, int* outX, int* outY);
// A circle filled with the colour at one end of a line element.
void GfxDrawLineEndDot(GfxContext* ctx, int x1, int y1, int x2, int y2, int radius, int flags,
                       int style, GfxColour colour);
// The outline kept inside the rectangle for wide pens; the corner diameter
// goes unchanged to GfxDrawRoundRect (0: a plain rectangle).
void GfxDrawFrameRect(GfxContext* ctx, int x1, int y1, int x2, int y2, int cornerDiameter);
void GfxDrawLineSegment(GfxContext* ctx, int x1, int y1, int x2, int y2);
