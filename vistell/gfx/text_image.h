// Text images: a text rendered once into an 8-bit grey picture (one byte of
// ink coverage a pixel, format 8) and drawn into a context in any RGB565
// colour, aligned in a box. Kind 0 renders with the library's built-in bold
// bitmap font (29 rows; what every caller uses); kind 1 with a TrueType
// bold sans-serif face at the record's cell height.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_types.h"

// The built-in font: a byte-layout blob with 32-bit word rows, "4B29 ",
// height 29, values A and B 23, 96 glyphs of 117 bytes (generated at build
// time from DejaVu Sans Bold by tools/mkfonts).
constexpr std::size_t kGfxTextImageFontBytes = 11624;
extern const std::uint8_t kGfxTextImageFont[kGfxTextImageFontBytes];

struct GfxTextImage {
  std::int32_t kind = 0;    // 0 built-in font, 1 TrueType bold, 2 no picture
  std::int32_t height = 0;  // cell height of kind 1
  std::int32_t size = 0;    // bytes of the picture, 0 when there is none
  GfxPicture* picture = nullptr;  // owned; free with GfxFreeTextImage
};

// Text style of the system windows' text images.
struct GfxTextImageStyle {
  std::int32_t colour = 0;       // RGB565
  std::uint8_t alignment = 0;    // low nibble 2 centre, 4 right; high nibble 0x20 middle, 0x40 bottom
  std::int32_t font = 0;         // not used: text images always take the built-in font
};

// Renders the text by the record's kind; the result is the picture's size
// (0 when nothing could be made; kind 2 and unknown kinds give 0).
int GfxMakeTextImage(GfxTextImage* image, const char* text);
void GfxFreeTextImage(GfxTextImage* image);
int GfxTextImageWidth(const GfxTextImage* image);
int GfxTextImageHeight(const GfxTextImage* image);
const std::uint8_t* GfxTextImagePixels(const GfxTextImage* image);
// The font number under which the built-in font is drawn: always 5.
int GfxTextImageFontNumber(int height);
int GfxGetTextImageWidth(const char* text, const GfxTextImageStyle& style);
int GfxGetTextImageHeight(const char* text, const GfxTextImageStyle& style);
// Draws the text's image aligned in the box, in the style's colour scaled by
// each pixel's coverage (partial ink darkens toward black).
void GfxDrawTextImage(GfxContext* ctx, const char* text, int x1, int y1, int x2, int y2,
                      const GfxTextImageStyle& style);
int GfxRoundHalfUp(double value);

// The two renderers; both return the size and fill the record's picture.
int GfxRenderPanelFontText(GfxTextImage* image, const char* text);
int GfxRenderWindowsFontText(GfxTextImage* image, const char* text);
