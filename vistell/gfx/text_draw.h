// Text in the system fonts: drawing into contexts, drawing straight onto the
// screen, fitting and splitting texts by width.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/system_font.h"

// Draws the text at x,y in the context's font and pen colour, clipped.
// Characters 0x20..0x7E are drawn with their glyphs, any other byte as the
// blank; a double-byte character is one blank plus one pixel (it is measured
// by the double-byte areas but the slot fonts have no glyphs for it).
void GfxDrawText(GfxContext* ctx, int x, int y, const char* text);

// Screen drawing flag: rows padded to whole bytes.
constexpr int kGfxScreenByteRows = 0x08;

// One character at x, y + (A - B) onto the screen; pixels outside 0..1023
// are skipped. Returns x + the glyph's width.
int GfxScreenDrawChar(int x, int y, const char* text, int font, GfxColour colour, int flags);
// w x h bits (`size` bytes) at x,y when the box lies inside 0..1023.
void GfxScreenDrawBitmap(int x, int y, int w, int h, const std::uint8_t* bits, std::size_t size, GfxColour colour,
                         int flags);
// Screen text flags: 0x40 right-aligns to x, 0x20 centres on x, 0x02 cuts a
// text too wide for the width and ends it with "..."; 0 means 0x11.
// The text ends at `length` bytes, a CR or an LF. Returns the x after it.
int GfxScreenDrawTextFitted(int x, int y, const char* text, int font, GfxColour colour, int flags,
                            int length = 10000, int width = 1024);

// Splits a text into at most maxLines lines at CR, LF, CR LF or LF CR, or
// where a line would grow wider than widthLimit; lineStarts receives the
// offset of each line. Returns the number of lines.
int GfxSplitTextLines(const char* text, int font, int widthLimit, int maxLines, int* lineStarts);
// Bytes of the text that fit in width (a line feed ends it, counted).
int GfxFitText(const char* text, int font, int width);
// As GfxFitText, moving a cut inside a word back to the last break character.
int GfxFitTextAtBreak(const char* text, int font, int width);
int GfxIsBreakChar(int c);
int GfxIsLeadByte(int c);

// Screen text in the selected font (font 2 when none valid is selected); a
// negative colour draws in black.
int GfxScreenCharWidth(const char* text);
int GfxScreenTextHeight();
int GfxScreenPutChar(int x, int y, const char* text, GfxColour colour);
int GfxScreenPutText(int x, int y, const char* text, GfxColour colour, int flags);
