// Parts of the panel picture that only the local window may show. A window
// that draws a secret (the level passwords) names its rectangle here while it
// is open; every copy of the frame made for the web picture, a recording or a
// print has those rectangles painted over.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"

// One rectangle (panel coordinates, inclusive) per owner; set again, replaced.
void GfxSetPrivateRegion(const void* owner, const RECT& rect);
// The owner's rectangle stays masked until the next frame is presented: the
// back buffer still holds the secret until a frame without it is drawn.
void GfxClearPrivateRegion(const void* owner);
// Drops the rectangles of cleared owners (after a frame is presented).
void GfxRetirePrivateRegions();
std::vector<RECT> GfxPrivateRegions();
// Forgets every rectangle (the drawing library's reset).
void GfxResetPrivateRegions();
// Paints the rectangles over a frame copy of width x height pixels
// (0xFFRRGGBB, top row first) whose top-left is panel point (0, 0).
void GfxMaskPrivateRegions(std::vector<uint32_t>& pixels, int width, int height);
// The same with rectangles taken earlier (GfxPrivateRegions): those that
// stood when the frame copied was presented.
void GfxMaskRegions(std::vector<uint32_t>& pixels, int width, int height, const std::vector<RECT>& regions);
// The colour of the painted-over rectangles.
inline constexpr uint32_t kGfxPrivateMaskPixel = 0xFF808080u;
