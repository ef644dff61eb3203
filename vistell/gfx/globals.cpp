/*
 * Defines the drawing library's shared state and the resets that restore it. The full reset runs
 * the partial one first and destroys the painter last.
 */
#include "vistell/gfx/globals.h"

#include "vistell/gfx/element_font.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/private_regions.h"
#include "vistell/gfx/system_font.h"

GfxColourTable GfxSystemColours = kGfxSystemColours65536;
GfxColour g_GfxBlackColour = 0;

// These names are bound to table slots once. Assigning the whole table, as the reset does, changes
// what they read without rebinding them; g_GfxBlackColour lies outside the table and is reset
// separately.
GfxColour& g_GfxShadowColour = GfxSystemColours[0];
GfxColour& g_GfxLightColour = GfxSystemColours[1];
GfxColour& g_GfxWhiteColour = GfxSystemColours[2];
GfxColour& g_GfxRedColour = GfxSystemColours[4];
GfxColour& g_GfxBrightRedColour = GfxSystemColours[5];
GfxColour& g_GfxDarkBlueColour = GfxSystemColours[10];
GfxColour& g_GfxBlueColour = GfxSystemColours[11];
GfxColour& g_GfxYellowColour = GfxSystemColours[18];
GfxColour& g_GfxTransparentKey = GfxSystemColours[41];

CEmuPainter* g_GfxPainter = nullptr;
GfxSurface* g_GfxSurface = nullptr;
GfxPicture* g_GfxScratch[kGfxScratchCount] = {nullptr, nullptr, nullptr, nullptr};
std::uint32_t g_GfxScratchBytes = 0;

void ResetGfxGlobalsButPainter() {
  GfxFreeProjectFonts();
  ResetGfxFontState();
  GfxShutdown();
  GfxSystemColours = kGfxSystemColours65536;
  g_GfxBlackColour = 0;
  GfxResetPrivateRegions();
}

void ResetGfxGlobals() {
  ResetGfxGlobalsButPainter();
  GfxDestroyPainter();
}
