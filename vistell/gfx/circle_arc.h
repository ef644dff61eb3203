// Arcs of a circle between whole-degree angles, measured clockwise from 9
// o'clock (0 left, 90 up, 180 right, 270 down). The circle is walked once;
// where the arc starts or ends inside an octant, points are counted against
// an estimate of the octant's length, which fixes the exact pixels.
#pragma once

#include "vistell/gfx/geometry_sinks.h"

// Every point visit of the arc, in walk order (points on octant borders may
// come twice). Nothing for rejected angles or a radius below 2.
void GfxArcPoints(int cx, int cy, int r, int start, int end, const GfxPointSink& point);

// The arc's points drawn with GfxDrawPoint in the context's pen.
struct GfxContext;
void GfxDrawArc(GfxContext* ctx, int cx, int cy, int r, int start, int end);
