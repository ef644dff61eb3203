// Ellipse geometry of the B and CE meters, dials and shapes: rim points by
// bearing (clockwise from 12 o'clock), the filled-ellipse walk, sector
// fills, and the outline point list that carries an arc between the
// collection and the drawing. Math angles (counter-clockwise from 3 o'clock)
// name the ray points of arcs and pies.
#pragma once

#include <cstdint>
#include <functional>

#include "vistell/gfx/geometry_sinks.h"

// Point buffer of an outline. On entry to a collection count is the byte
// size of each array; on return the number of points. A collection never
// writes more points than the arrays hold.
struct GfxPointList {
  int32_t* xs;
  int32_t* ys;
  uint32_t count;
};

// Angle into 0..360 (360 stays 360).
int GfxNormaliseAngle(int a);
// The normalised angle folded onto 0..90.
int GfxFoldAngle(int a);
int GfxScaleBySine(int v, int a);
int GfxScaleByCosine(int v, int a);
// Moves x, y to the rim point of the ellipse rx, ry in the bearing.
void GfxEllipsePoint(int* x, int* y, int rx, int ry, int bearing);

// Rows of the filled-ellipse walk: start column x0, row y, width w.
using GfxRowSink = std::function<void(int x0, int y, int w)>;
// The walk; step receives every step's point (x, y) relative to the centre,
// row every emitted row.
void GfxWalkFilledEllipse(int cx, int cy, int rx, int ry, const GfxPointSink& step,
                          const GfxRowSink& row);
// Runs of the sector from bearing b1 clockwise to b2, as the pie draws them.
void GfxEllipsePieSpans(int cx, int cy, int rx, int ry, int b1, int b2, const GfxSpanSink& span);

// The collections take the arrays' byte size in count and stay within it.
uint32_t GfxCollectEllipseOutline(int cx, int cy, int rx, int ry, GfxPointList* list);
// The list holds the outline's points (count = points); when both rays pick
// the same point the whole outline is closed with its first point again, so
// the arrays need room for one point more than they hold.
int GfxCutEllipseOutline(int cx, int cy, int rx, int ry, int x1, int y1, int x2, int y2,
                         GfxPointList* list);
int GfxCollectEllipseArcPoints(int cx, int cy, int rx, int ry, int x1, int y1, int x2, int y2,
                               GfxPointList* list);
int GfxCollectEllipseArcPointsByAngles(int cx, int cy, int rx, int ry, int start, int end,
                                       GfxPointList* list);
float GfxDistanceToRay(int px, int py, int x1, int y1, int x2, int y2, float tolerance);
// The ray point at distance rx + ry of a math angle.
void GfxEllipseRayPoint(int cx, int cy, int rx, int ry, int angle, int* x, int* y);
// Thinning of a wide pen's outline: the first point, every w-th, the last.
void GfxThinPointList(GfxPointList* list, int penWidth);

// ---- drawing (nothing for a null context) ----
struct GfxContext;
// A line from the centre to the rim point of the bearing, in the pen.
void GfxDrawEllipseNeedle(GfxContext* ctx, int cx, int cy, int rx, int ry, int bearing);
// Width 2 to the rim, width 4 to a third of it; the pen width is 1 after.
void GfxDrawThickEllipseNeedle(GfxContext* ctx, int cx, int cy, int rx, int ry, int bearing);
// The sector b1 clockwise to b2 in the fill colour (pen colour restored).
void GfxFillEllipsePie(GfxContext* ctx, int cx, int cy, int rx, int ry, int b1, int b2);
// Sectors between math angles, or between the rays through two points,
// counter-clockwise: filled in the fill colour unless -1, outlined in the pen
// unless -1; the pie with both radii and a centre dot, the arc with its rim
// only. Nothing for rx or ry below 1.
void GfxDrawEllipsePie(GfxContext* ctx, int cx, int cy, int rx, int ry, int start, int end);
void GfxDrawEllipseArc(GfxContext* ctx, int cx, int cy, int rx, int ry, int start, int end);
void GfxDrawEllipsePieToPoints(GfxContext* ctx, int cx, int cy, int rx, int ry, int x1, int y1,
                               int x2, int y2);
void GfxDrawEllipseArcToPoints(GfxContext* ctx, int cx, int cy, int rx, int ry, int x1, int y1,
                               int x2, int y2);
