// Line and shape primitives: thick and dashed lines, rectangles, round
// rectangles, corner arcs, ellipses, circles, points, polygons and
// polylines. They draw with the context's pen colour, pen width, dash and
// fill colour and reach pixels only through the pixel and run primitives, so
// they work alike on off-screen contexts and on the screen context.
//
// A pen of width w covers a band from (w-1)/2 pixels before the nominal
// position to w/2 pixels after it. Filled shapes are drawn as runs from a
// per-call span table.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "vistell/gfx/gfx_context.h"

void GfxDrawHLine(GfxContext* ctx, int x1, int x2, int y);
void GfxDrawVLine(GfxContext* ctx, int x, int y1, int y2);
void GfxDrawLine(GfxContext* ctx, int x1, int y1, int x2, int y2);
// Outline of W x H at x,y in the pen; inside in the fill colour unless -1.
void GfxDrawRect(GfxContext* ctx, int x, int y, int width, int height);
// Rectangle with corners of diameter d; filled when the fill colour is set.
void GfxDrawRoundRect(GfxContext* ctx, int x1, int y1, int x2, int y2, int cornerDiameter);
// The quarter of the ellipse centred at xb,ya that joins xa,ya and xb,yb.
void GfxDrawCornerArc(GfxContext* ctx, int xa, int ya, int xb, int yb);
void GfxDrawEllipse(GfxContext* ctx, int cx, int cy, int rx, int ry);
void GfxDrawCircle(GfxContext* ctx, int cx, int cy, int r);
// A pixel for pens up to 2 wide, a disc of the pen's half width beyond.
void GfxDrawPoint(GfxContext* ctx, int x, int y);
// Closed polygon through n points (the context's origin added), filled when
// the fill colour is set.
void GfxDrawPolygon(GfxContext* ctx, const std::int32_t* xs, const std::int32_t* ys, int n);
void GfxDrawPolyline(GfxContext* ctx, const std::int32_t* xs, const std::int32_t* ys, int n);
void GfxDrawPolylineWithDots(GfxContext* ctx, const std::int32_t* xs, const std::int32_t* ys, int n);
void GfxDrawRectOutlineColour(GfxContext* ctx, const RECT& rect, GfxColour colour);
void GfxDrawBevelHighlight(GfxContext* ctx, const RECT& rect, GfxColour colour);
