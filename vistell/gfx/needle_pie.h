// Needles, disc and sector fills, a quarter ellipse and a two-colour pattern
// over the fixed whole-degree tables. Bearings are degrees clockwise from 12
// o'clock; screen y grows downward.
#pragma once

#include <climits>

#include "platform/win_types.h"
#include "vistell/gfx/geometry_sinks.h"
#include "vistell/gfx/gfx_types.h"
#include "vistell/gfx/trig_tables.h"

// End point of a needle of length r at a bearing (-360..360) from cx, cy.
POINT GfxNeedleEnd(int cx, int cy, int r, int angle);
// Rows of the upper half disc (cy - r .. cy), as GfxFillCircle fills them.
void GfxCircleTopSpans(int cx, int cy, int r, const GfxSpanSink& span);
// Spans of the sector from start clockwise to end; false (and no spans) when
// the angles are not accepted.
bool GfxPieSpans(int cx, int cy, int r, int start, int end, const GfxSpanSink& span);
// Spans of the upper half disc between the left horizontal and the ray a
// degrees clockwise from it; false for a outside 1..180.
bool GfxHalfDiscSectorSpans(int cx, int cy, int r, int a, const GfxSpanSink& span);
// The quarter ellipse from x1, y1 (not plotted) to x2, y2 about x1, y2.
void GfxQuarterEllipsePoints(int x1, int y1, int x2, int y2, const GfxPointSink& point);
// Pixels of one colour of the pattern over x1,y1..x2,y2 with runs of n: the
// first colour starts its runs at x1 on even rows, the second at x1 + n. Only
// points inside the visible window vx1,vy1..vx2,vy2 are handed on (the pattern
// keeps its phase from x1, y1), so a huge area costs only its visible part.
void GfxCheckerRunPoints(int x1, int y1, int x2, int y2, int n, bool secondColour,
                         const GfxPointSink& point, int vx1 = INT_MIN, int vy1 = INT_MIN,
                         int vx2 = INT_MAX, int vy2 = INT_MAX);

// ---- drawing (nothing for a null context) ----
struct GfxContext;
// A line of length r from cx, cy at the bearing, in the context's pen.
void GfxDrawNeedle(GfxContext* ctx, int cx, int cy, int r, int angle);
// Width 2 at length r, then width 4 at r >> 2; the pen width is 1 after.
void GfxDrawThickNeedle(GfxContext* ctx, int cx, int cy, int r, int angle);
// The disc and sector fills draw in the fill colour (made the pen colour for
// the call, the pen colour restored).
void GfxFillCircle(GfxContext* ctx, int cx, int cy, int r);
void GfxFillPie(GfxContext* ctx, int cx, int cy, int r, int start, int end);
void GfxFillHalfDiscSector(GfxContext* ctx, int cx, int cy, int r, int a);
void GfxDrawQuarterEllipse(GfxContext* ctx, int x1, int y1, int x2, int y2);
// Pen width and colour come back as they were.
void GfxFillCheckerRuns(GfxContext* ctx, int x1, int y1, int x2, int y2, GfxColour colour1,
                        GfxColour colour2, uint8_t n);
