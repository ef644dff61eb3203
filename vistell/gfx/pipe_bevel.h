// Shaded pipes (plain and dithered), the small triangles and signs of
// scroll arrows and spin buttons, and the two-pixel bevel frame: each as
// geometry that the drawing operations fill or stroke.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/win_types.h"
#include "vistell/gfx/frame_helpers.h"

// Shade k (0 outermost .. 5 innermost) of an RGB565 pipe colour: a bright
// colour (r + g + b above 64) darkens toward the edges, another lightens.
uint16_t GfxPipeShade(uint16_t colour, int k);

struct GfxColouredRect {
  RECT rect;  // inclusive
  uint16_t colour;
};
// The fills of a plain pipe in drawing order; band 0 means (extent) / 13.
// vertical: the pipe runs top to bottom, shaded across its width.
std::vector<GfxColouredRect> GfxPipeBands(int x1, int y1, int x2, int y2, uint16_t colour,
                                          int band, bool vertical);

struct GfxContext;
// The plain pipes: band (or band width) 0 means the extent across / 13.
void GfxFillHorizontalPipe(GfxContext* ctx, int x1, int y1, int x2, int y2, uint16_t colour, int band);
void GfxFillVerticalPipe(GfxContext* ctx, int x1, int y1, int x2, int y2, uint16_t colour, int band);

// One strip of a dithered pipe: a plain fill in one system grey, or the
// two-colour pattern (run 1) of two greys.
struct GfxDitherStrip {
  RECT rect;
  bool pattern;
  GfxFrameColour first;
  GfxFrameColour second;  // pattern only
};
// vertical: a pipe running top to bottom in 13 columns; otherwise one
// running left to right in 13 rows.
std::vector<GfxDitherStrip> GfxDitheredPipeStrips(int x1, int y1, int x2, int y2, bool vertical);

std::array<POINT, 3> GfxTriangleLeftPoints(int x1, int y1, int x2, int y2);
std::array<POINT, 3> GfxTriangleRightPoints(int x1, int y1, int x2, int y2);
std::array<POINT, 3> GfxTriangleUpPoints(int x1, int y1, int x2, int y2);
std::array<POINT, 3> GfxTriangleDownPoints(int x1, int y1, int x2, int y2);
std::array<POINT, 4> GfxMinusSignPoints(int x1, int y1, int x2, int y2);
std::array<POINT, 12> GfxPlusSignPoints(int x1, int y1, int x2, int y2);

// A line of the bevel frame: white is the system slot, any other colour an
// RGB565 constant used in every colour mode.
struct GfxBevelLine {
  bool horizontal;
  int from, to, at;
  bool systemWhite;
  uint16_t colour;
};
std::vector<GfxBevelLine> GfxBevelFrameLines(const RECT& r, int style);

// The rectangle of GfxFillShadowedArrow's front arrow: moved by n pixels,
// direction 0 right, 1 left, 2 down, any other up.
RECT GfxShiftArrowRect(RECT r, int n, int direction);

// The copy of GfxPresentContextRegion after its clamping: a negative screen
// position cuts the columns or rows left of or above the screen.
struct GfxPresentRegion {
  int x1, y1, x2, y2, screenX, screenY;
};
GfxPresentRegion GfxClampPresentRegion(int x1, int y1, int x2, int y2, int screenX, int screenY);
// Copies the clamped region of the context to the screen position.
void GfxPresentContextRegion(GfxContext* ctx, int x1, int y1, int x2, int y2, int screenX,
                             int screenY);

// ---- drawing (nothing for a null context) ----
// Grey pipes of 13 strips of the system greys and their patterns.
void GfxFillVerticalPipeDithered(GfxContext* ctx, int x1, int y1, int x2, int y2);
void GfxFillHorizontalPipeDithered(GfxContext* ctx, int x1, int y1, int x2, int y2);
// Triangles and signs drawn as polygons (filled with the fill colour,
// outlined with the pen) with a pen of width 1, the width restored after.
void GfxFillTriangleLeft(GfxContext* ctx, int x1, int y1, int x2, int y2);
void GfxFillTriangleRight(GfxContext* ctx, int x1, int y1, int x2, int y2);
void GfxFillTriangleUp(GfxContext* ctx, int x1, int y1, int x2, int y2);
void GfxFillTriangleDown(GfxContext* ctx, int x1, int y1, int x2, int y2);
void GfxFillMinusSign(GfxContext* ctx, int x1, int y1, int x2, int y2);
void GfxFillPlusSign(GfxContext* ctx, int x1, int y1, int x2, int y2);
// Right and left edges, then bottom and top, in the context's pen.
void GfxDrawBoxOutline(GfxContext* ctx, int x1, int y1, int x2, int y2);
// Two-pixel frame, raised (5) or sunken (10); other styles in colour 0. The
// pen colour is left at the last line's colour.
void GfxDrawBevelFrame(GfxContext* ctx, RECT r, int style);
// The arrow in the back colour, then in the front colour in the rectangle
// moved by n (shift direction 0 right, 1 left, 2 down, other up).
void GfxFillShadowedArrow(GfxContext* ctx, RECT r, int direction, GfxColour front, GfxColour back,
                          int n, int shiftDirection);
