// Block fills, two-colour gradients and the shaded faces built from them.
// Rectangles are inclusive on every side. Block fills are limited by the
// context's size, not by its clip rectangle.
#pragma once

#include "platform/win_types.h"
#include "vistell/gfx/gfx_context.h"

// Puts the corners in order and fills the block.
void GfxFillBlock(GfxContext* ctx, int x1, int y1, int x2, int y2, GfxColour colour);
// Fills the part of the rectangle that lies inside the context. As on the
// panel, an intersection one column wide or one row high draws nothing.
void GfxFillBlockRect(GfxContext* ctx, const RECT& rect, GfxColour colour);
// Two-colour gradient; the flag selects the direction as the screen painter
// and the surfaces read it (1: colour bands run down the rows).
void GfxFillGradient(GfxContext* ctx, const RECT& rect, GfxColour colour1, GfxColour colour2, int vertical);
// Gradient between a colour and its lighter shade; direction 0..3 picks the
// order and the flag, style picks how much lighter (RGB565 colours).
void GfxFillGradientByStyle(GfxContext* ctx, const RECT& rect, GfxColour colour, int direction, int style);
// The glossy bar face: grey and white frames, a pale gradient down to the
// split at `fraction` of the height, the colour below it (RGB565 colours).
void GfxFillGlossyRect(GfxContext* ctx, const RECT& rect, GfxColour colour, double fraction);
void GfxScreenFillGlossyRect(int x1, int y1, int x2, int y2, double fraction, GfxColour colour,
                             GfxColour frameColour);
// Mixes an RGB565 colour `percent` of the way toward 252 grey-white.
GfxColour GfxLightenRgb565(GfxColour colour, int percent);
