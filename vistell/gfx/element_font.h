// Bitmap fonts carried by a screen project: the [SysFont] entries, which are
// registered as slot fonts, and font-bank blobs that elements draw with
// directly. The element-font operations read a blob by its tag alone:
//   "5E"/"5F" with byte 7 = '0', "5C": wide layout, characters 0x20..0x7F
//   "5E"/"5F" with another byte 7: wide layout, every byte but 0x00..0x1F,
//       0x7F, 0x81, 0x8D, 0x8F, 0x90 and 0x9D
//   any other tag ("4B", "5D", ...): byte layout, characters 0x20..0x7F
// Any other character is drawn as the blank. Note that "5D" is read in the
// byte layout here while the slot reader reads it in the wide layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vistell/gfx/font_blob.h"
#include "vistell/gfx/gfx_context.h"

// Text style of the element-font text box.
struct GfxTextStyle {
  std::int32_t reserved0 = 0;
  std::int32_t reserved1 = 0;
  std::int32_t colour = 0;
  std::uint8_t alignment = 0;  // low nibble 2 centre, 4 right; high nibble 0x20 middle, 0x40 bottom
  std::int32_t font = 0;
};

// A [SysFont] entry "Font<n>=<length>" whose blob of `length` bytes starts
// at *cursor (the project text ends at `end`): the blob is copied, kept in
// the project font list and registered as slot n (numbers outside 0..21 are
// kept but not registered); *cursor moves past the blob and its line end.
// 0 when the key is not a "Font" entry; -1 when the length is not a
// positive number or runs past the end of the text (nothing is kept, the
// cursor stays); 1 otherwise.
int GfxParseProjectFont(const std::uint8_t** cursor, const std::uint8_t* end, const char* key, const char* value);
// Frees every project font; their slots get their system fonts back.
void GfxFreeProjectFonts();

int GfxGetElementFontHeight(const GfxFontBlob& font);
int GfxGetElementFontCharWidth(int c, const GfxFontBlob& font);
// First row of the glyph; null for a null font or a glyph outside the blob.
const std::uint8_t* GfxGetElementFontGlyph(int c, const GfxFontBlob& font);
int GfxGetElementFontTextWidth(const char* text, const GfxFontBlob& font);
// Draws the text with GfxDrawPoint per set pixel, in the pen colour and width.
void GfxDrawElementFontText(GfxContext* ctx, const char* text, const GfxFontBlob& font, int x, int y);
// Lines of the text (split at '|' when asked) aligned in the box.
void GfxDrawElementFontTextBox(GfxContext* ctx, const char* text, const GfxFontBlob& font, int x1, int y1, int x2,
                               int y2, GfxTextStyle style, std::uint8_t split, std::uint8_t background, int dx,
                               int dy);
// The same with a project font taken by key from the font bank
// (g_PictureBank[4]); nothing when the bank or the font is missing.
void GfxDrawBankFontTextBox(GfxContext* ctx, const char* text, std::int32_t fontKey, int x1, int y1, int x2, int y2,
                            GfxTextStyle style, std::uint8_t split, std::uint8_t background, int dx, int dy);
