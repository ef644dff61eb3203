// The drawing library's program-wide state. The painter writes the system
// colour slots when a colour mode is chosen; GfxInit/GfxShutdown own the
// surface and the scratch pictures. Tests call ResetGfxGlobals() to start from
// the values the program starts with.
#pragma once

#include <array>
#include <cstdint>

#include "vistell/gfx/gfx_types.h"

class CEmuPainter;
struct GfxSurface;

// System colours of the current colour mode: 42 slots, loaded per colour count
// by LoadSystemColours; until then the 65536-colour values.
constexpr int kGfxSystemColourCount = 42;
using GfxColourTable = std::array<GfxColour, kGfxSystemColourCount>;
// The 65536-colour column: the start-up values and what every count without
// a column of its own loads.
inline constexpr GfxColourTable kGfxSystemColours65536 = {
    0x9494, 0xDEDF, 0xFFFF, 0x9000, 0xD800, 0xF800, 0x0360, 0x0480, 0x07E0, 0x000A,
    0x0014, 0x001F, 0x0494, 0x07FF, 0xDFFF, 0x9014, 0x9000, 0xB01F, 0xFFE0, 0xF81F,
    0xFB7F, 0xFB6A, 0x6A5F, 0xB5B4, 0x95BF, 0x049F, 0xB01F, 0xB49F, 0x013F, 0x036A,
    0x225F, 0x237F, 0x249F, 0x4C8A, 0x6934, 0x6DB4, 0x6DBF, 0x925F, 0x96DF, 0xB49F,
    0xB6DF, 0x0020};
extern GfxColourTable GfxSystemColours;
extern GfxColour g_GfxBlackColour;

// The named slots of GfxSystemColours.
extern GfxColour& g_GfxShadowColour;      // slot 0
extern GfxColour& g_GfxLightColour;       // slot 1
extern GfxColour& g_GfxWhiteColour;       // slot 2
extern GfxColour& g_GfxRedColour;         // slot 4
extern GfxColour& g_GfxBrightRedColour;   // slot 5
extern GfxColour& g_GfxDarkBlueColour;    // slot 10
extern GfxColour& g_GfxBlueColour;        // slot 11
extern GfxColour& g_GfxYellowColour;      // slot 18
extern GfxColour& g_GfxTransparentKey;    // slot 41

// The one painter (GfxCreatePainter .. GfxDestroyPainter).
extern CEmuPainter* g_GfxPainter;

// The module's one surface, re-pointed at each off-screen context before it is
// drawn into; null while the module is not initialised.
extern GfxSurface* g_GfxSurface;

// The four scratch pictures (each big enough for 1024 x 1024 pixels of the
// colour mode plus the header), null while the module is not initialised:
// [0] cut of a picture bound for the screen, [1] converted copy of a picture
// of another format, [2] area taken by GfxCopyContextArea, [3] cut of a
// picture wider than its screen box.
constexpr int kGfxScratchCount = 4;
extern GfxPicture* g_GfxScratch[kGfxScratchCount];
extern std::uint32_t g_GfxScratchBytes;

// Puts every global of this header back to its start value: frees the module
// state, the painter and the fonts and reloads the start-up colours.
void ResetGfxGlobals();
// All of it but the painter, which keeps its window and picture.
void ResetGfxGlobalsButPainter();
