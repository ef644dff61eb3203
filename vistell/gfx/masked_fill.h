// Fills in other shapes than rectangles: a gradient or a two-colour pattern
// drawn into a temporary context, cut to the shape by a mask and drawn with
// one colour made transparent. The origin is the calling element's x, y pair.
#pragma once

#include "platform/win_types.h"
#include "vistell/gfx/gfx_types.h"

struct GfxContext;

// The source's area from origin to its size copied to origin + x, y (the
// source's transparent key skipped).
void GfxCopyContextAt(GfxContext* target, const POINT& origin, GfxContext* source, int x, int y);
void GfxSetPenAndFillColour(GfxContext* ctx, GfxColour colour);
// The rectangle GfxFillRectChecker covers; false (nothing) for a zero size.
bool GfxRectCheckerArea(const POINT& origin, int x, int y, int w, int h, RECT* out);
