// Which window pixels show a part of the back buffer: a frame in which only
// some rectangles changed is presented and shown in those alone.
#pragma once

#include "platform/win_types.h"
#include "vistell/gfx/emu_renderer.h"

// Whether the transform turns by a multiple of 90 degrees, the only turns
// that take a rectangle to a rectangle.
bool GfxIsQuarterTurn(const GfxPresentTransform& t);

// The window rectangle whose pixels show back-buffer rectangle `back` when the
// back buffer, its origin at `origin`, is presented with `t` into a window of
// winW x winH. Right and bottom lie outside both rectangles. Empty (right <=
// left or bottom <= top) when no window pixel shows any of it (a zoom below 1
// drops rows and columns); the whole window for a turn that is not a quarter.
RECT GfxPresentedRect(const GfxPresentTransform& t, POINT origin, const RECT& back, int winW, int winH);
