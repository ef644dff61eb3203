/*
 * A text becomes a picture of one grey byte a pixel, which is then painted into a context by
 * scaling a colour with each byte. GfxMakeTextImage picks the renderer by the record's kind, and
 * both renderers get their buffer from NewGreyPicture and hand it to the record. The measuring and
 * drawing functions at the end make a picture, use it and free it within one call. The built-in
 * font shares the global font table, occupying its number only while a text is being rendered.
 */
#include "vistell/gfx/text_image.h"

#include <cmath>
#include <cstring>

#include "platform/byte_io.h"
#include "vistell/gfx/gfx_picture_format.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_draw.h"
#include "vistell/gfx/truetype_text.h"

namespace {

constexpr int kTextImageFont = 5;
constexpr int kGreyFormat = 8;

// Pixel of an off-screen context in its own format.
GfxColour ReadContextPixel(const GfxContext* ctx, int x, int y) {
  switch (ctx->bitsPerPixel) {
    case 4: {
      // Two pixels share a byte, the even x in the high half, and an odd width rounds the row up.
      // At width 5 a row is 3 bytes, and x = 3 is the low half of byte 1.
      const int b = ctx->pixels[static_cast<std::size_t>(y) * ((ctx->width + 1) / 2) + x / 2];
      return (x & 1) ? (b & 0x0F) : (b >> 4);
    }
    case 8: return ctx->pixels[static_cast<std::size_t>(y) * ctx->width + x];
    default: return platform::LoadU16LE(ctx->pixels + (static_cast<std::size_t>(y) * ctx->width + x) * 2);
  }
}

// A grey picture of w x h with its header written; null when out of memory.
GfxPicture* NewGreyPicture(int w, int h) {
  auto* picture = static_cast<GfxPicture*>(GfxAlloc(static_cast<std::size_t>(w) * h + kGfxPictureHeaderBytes));
  if (!picture) return nullptr;
  platform::StoreU16BE(picture, static_cast<std::uint16_t>(w));
  platform::StoreU16BE(picture + 2, static_cast<std::uint16_t>(h));
  picture[4] = kGreyFormat;
  return picture;
}

// Alignment shift inside a box span: centred or at the far end.
int ShiftFor(int nibble, int centre, int end, int span, int size) {
  // With a span of 100 and a size of 40 the centred shift is 30 and the far one 60. A size larger
  // than the span gives a negative shift, so the image starts before the box.
  if (nibble == centre) return (span - size) / 2;
  if (nibble == end) return span - size;
  return 0;
}

}  // namespace

int GfxRenderPanelFontText(GfxTextImage* image, const char* text) {
  if (!image || !text || !*text) return 0;
  // The font must be registered before the text is measured, and it has to stay until the drawing
  // is done, since both look it up by number.
  GfxRegisterFont(kTextImageFont, kGfxTextImageFont, kGfxTextImageFontBytes);
  const int w = GfxGetTextWidth(text, static_cast<int>(std::strlen(text)), kTextImageFont);
  const int h = GfxGetTextHeight(text, kTextImageFont);
  // The picture header stores the width in 16 bits, so a wider text asks for width 0 instead of a
  // size the header cannot hold.
  GfxScopedContext scoped(w <= 0xFFFF ? w : 0, h);
  GfxContext* ctx = scoped.get();
  if (ctx) {
    GfxSetPenColour(ctx, g_GfxBlackColour);
    GfxFillRect(ctx, 0, 0, w - 1, h - 1, g_GfxWhiteColour);
    GfxSetFont(ctx, kTextImageFont);
    GfxDrawText(ctx, 0, 0, text);
  }
  // This runs before the check for a missing context, so a failed render does not leave the
  // built-in font registered.
  GfxRestoreSystemFonts();
  if (!ctx) return 0;
  GfxPicture* picture = NewGreyPicture(w, h);
  if (picture) {
    // Read in the context's own pixel format (a 16-colour context holds half
    // a byte a pixel, so reading 16-bit values would run past its buffer).
    std::uint8_t* grey = picture + kGfxPictureHeaderBytes;
    // The text was drawn black on white, so comparing with black gives only 255 or 0; this
    // renderer produces no partial ink.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) *grey++ = ReadContextPixel(ctx, x, y) == g_GfxBlackColour ? 255 : 0;
  }
  if (!picture) return 0;
  // The record now owns the picture. One it held before is overwritten without being freed, so a
  // record must be freed before it is rendered into again.
  image->picture = picture;
  image->size = w * h + kGfxPictureHeaderBytes;
  return image->size;
}

int GfxRenderWindowsFontText(GfxTextImage* image, const char* text) {
  if (!image || !text) return 0;
  GfxTrueTypeText rendered;
  if (!GfxRenderTrueTypeText(text, image->height, &rendered)) return 0;
  GfxPicture* picture = NewGreyPicture(rendered.width, rendered.height);
  if (!picture) return 0;
  std::uint8_t* grey = picture + kGfxPictureHeaderBytes;
  // The picture was allocated for width * height bytes, so the coverage must not hold more entries
  // than that.
  for (std::size_t i = 0; i < rendered.coverage.size(); ++i) {
    // White ink on black read back through the 0.333 weights: full ink is 254.
    const float v = rendered.coverage[i];
    // The cast drops the fraction: 255 gives 254.7 and is stored as 254, 128 becomes 127, and the
    // faintest ink, 1, becomes 0 and is skipped when drawn.
    grey[i] = static_cast<std::uint8_t>(v * 0.333f + (v * 0.333f + v * 0.333f));
  }
  image->picture = picture;
  image->size = rendered.width * rendered.height + kGfxPictureHeaderBytes;
  return image->size;
}

int GfxMakeTextImage(GfxTextImage* image, const char* text) {
  if (!image) return 0;
  int size;
  switch (image->kind) {
    case 0: size = GfxRenderPanelFontText(image, text); break;
    case 1: size = GfxRenderWindowsFontText(image, text); break;
    case 2: size = 0; break;
    default: return 0;
  }
  // A failed renderer leaves the record as it was, so it is cleared here, and the accessors then
  // report no picture. An unknown kind returns earlier and leaves the record unchanged.
  if (size == 0) {
    image->size = 0;
    image->picture = nullptr;
  }
  return size;
}

void GfxFreeTextImage(GfxTextImage* image) {
  if (!image || !image->picture) return;
  GfxFree(image->picture);
  // Clearing the pointer makes a second call harmless, and the zero size makes the accessors
  // answer -1 or null.
  image->picture = nullptr;
  image->size = 0;
}

int GfxTextImageWidth(const GfxTextImage* image) {
  return image && image->size != 0 ? GfxGetPictureWidth(image->picture) : -1;
}
int GfxTextImageHeight(const GfxTextImage* image) {
  return image && image->size != 0 ? GfxGetPictureHeight(image->picture) : -1;
}
const std::uint8_t* GfxTextImagePixels(const GfxTextImage* image) {
  return image && image->size != 0 ? image->picture + kGfxPictureHeaderBytes : nullptr;
}
int GfxTextImageFontNumber(int /*height*/) { return kTextImageFont; }

int GfxGetTextImageWidth(const char* text, const GfxTextImageStyle& /*style*/) {
  // A fresh record has kind 0, so the built-in font is measured whatever the style says. Each call
  // renders the whole text, and an empty or null one gives 0.
  GfxTextImage image;
  if (GfxMakeTextImage(&image, text) == 0) return 0;
  const int w = GfxTextImageWidth(&image);
  GfxFreeTextImage(&image);
  return w;
}

int GfxGetTextImageHeight(const char* text, const GfxTextImageStyle& /*style*/) {
  GfxTextImage image;
  if (GfxMakeTextImage(&image, text) == 0) return 0;
  const int h = GfxTextImageHeight(&image);
  GfxFreeTextImage(&image);
  return h;
}

void GfxDrawTextImage(GfxContext* ctx, const char* text, int x1, int y1, int x2, int y2,
                      const GfxTextImageStyle& style) {
  if (!ctx) return;
  GfxTextImage image;
  if (GfxMakeTextImage(&image, text) == 0 || !image.picture) return;
  const int w = GfxTextImageWidth(&image), h = GfxTextImageHeight(&image);
  const int dx = ShiftFor(style.alignment & 0x0F, 2, 4, x2 - x1, w);
  const int dy = ShiftFor(style.alignment & 0xF0, 0x20, 0x40, y2 - y1, h);
  const GfxColour c = style.colour;
  // GfxDrawPixel takes its colour from the context, so the pen is changed for each pixel and put
  // back after the loop.
  const GfxColour pen = ctx->penColour;
  const std::uint8_t* grey = GfxTextImagePixels(&image);
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const int v = grey[static_cast<std::size_t>(j) * w + i];
      // Pixels without ink are left alone, so the target shows through around the letters.
      if (v == 0) continue;
      // Each RGB565 channel is scaled separately and rounded down. For colour 0xF800, a value of
      // 128 turns red 31 into 15, giving 0x7800, and 255 keeps the colour exactly.
      const int r = static_cast<int>(((c >> 11) & 0x1F) * static_cast<double>(v) / 255.0);
      const int g = static_cast<int>(((c >> 5) & 0x3F) * static_cast<double>(v) / 255.0);
      const int b = static_cast<int>((c & 0x1F) * static_cast<double>(v) / 255.0);
      ctx->penColour = (r << 11) | (g << 5) | b;
      GfxDrawPixel(ctx, x1 + dx + i, y1 + dy + j);
    }
  }
  ctx->penColour = pen & 0xFFFF;
  GfxFreeTextImage(&image);
}

int GfxRoundHalfUp(double value) {
  // The fraction is what remains after cutting: 2.5 leaves 0.5 and gives 3, while 2.4 gives 2.
  const double whole = std::trunc(value);
  return static_cast<int>(whole) + (value - whole >= 0.5 ? 1 : 0);
}
