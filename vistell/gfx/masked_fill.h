// Fills in other shapes than rectangles: a gradient or a two-colour pattern
// drawn into a temporary context, cut to the shape by a mask and drawn with
// one colour made transparent. The origin is the calling element's x, y pair.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "vistell/gfx/gfx_types.h"

struct GfxContext;

// The source's area from origin to its size copied to origin + x, y (the
// source's transparent key skipped).
void GfxCopyContextAt(GfxContext* target, const POINT& origin, GfxContext* source, int x, int y);
void GfxSetPenAndFillColour(GfxContext* ctx, GfxColour colour);
// The rectangle GfxFillRectChecker covers; false (nothing) for a zero size.
bool GfxRectCheckerArea(const POINT& origin, int x, int y, int w, int h, RECT* out);

// ---- shaped fills (nothing for a null context or an empty size) ----
// The ellipse inscribed in the rectangle with a gradient from white at the
// top to the colour at the bottom; the rim and every black pixel stay
// transparent.
void GfxFillEllipseGradient(GfxContext* ctx, const RECT& r, GfxColour colour);
// The upper half of the ellipse as wide as the rectangle and twice as high.
void GfxFillHalfEllipseGradient(GfxContext* ctx, const RECT& r, GfxColour colour);
// The rounded rectangle with a gradient from colour1 at the top to colour2 at
// the bottom; `unused` is read by no step.
void GfxFillRoundRectGradient(GfxContext* ctx, const RECT& r, int cornerDiameter, int unused,
                              GfxColour colour1, GfxColour colour2);
// Two-colour checkerboards cut to a polygon (points within a w x h area) or
// to the ellipse of w x h about cx, cy, and copied from the origin on.
void GfxFillPolygonChecker(GfxContext* ctx, const POINT& origin, int w, int h, int x, int y,
                           const int32_t* xs, const int32_t* ys, int n, GfxColour colour1,
                           GfxColour colour2);
void GfxFillEllipseChecker(GfxContext* ctx, const POINT& origin, int cx, int cy, int w, int h,
                           GfxColour colour1, GfxColour colour2);
void GfxFillRectChecker(GfxContext* ctx, const POINT& origin, int x, int y, int w, int h,
                        GfxColour colour1, GfxColour colour2);
