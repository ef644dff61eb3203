// The CE settings windows draw from the panel's own system pictures (bank 5)
// on one face colour, with system-message labels under their icons.
#pragma once

#include <cstdint>

#include "vistell/gfx/gfx_types.h"

struct GfxContext;

constexpr GfxColour kCeWindowFace = 0xE71C;
constexpr GfxColour kCePictureBackdrop = 0xE73C;
constexpr GfxColour kCeLabelColour = 0x01EC;

// The system picture aligned in the box, the backdrop colour see-through.
void DrawCeSystemPicture(GfxContext* context, int32_t key, int32_t alignment, int x1, int y1, int x2, int y2,
                         GfxColour backdrop = kCePictureBackdrop);
// Width or height of a system picture; -1 when it is missing.
int CeSystemPictureWidth(int32_t key);
int CeSystemPictureHeight(int32_t key);
// A label: the system-message picture bottom-centred between x1 and x2 in
// a box from top as high as the picture.
void DrawCeLabel(GfxContext* context, uint32_t id, int x1, int top, int x2);
