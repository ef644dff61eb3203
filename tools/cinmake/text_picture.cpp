#include "tools/cinmake/text_picture.h"

#include "vistell/gfx/element_font.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/text_image.h"

namespace cinmake {

namespace {

// A pixel of the context in its own format (4, 8 or 16 bits).
int PixelAt(const GfxContext* ctx, int x, int y) {
  const size_t i = static_cast<size_t>(y) * ctx->width + x;
  if (ctx->bitsPerPixel == 4) {
    const int b = ctx->pixels[static_cast<size_t>(y) * ((ctx->width + 1) / 2) + x / 2];
    return (x & 1) ? (b & 0x0F) : (b >> 4);
  }
  if (ctx->bitsPerPixel == 8) return ctx->pixels[i];
  return ctx->pixels[i * 2] | ctx->pixels[i * 2 + 1] << 8;
}

}  // namespace

bool RenderTextPicture(const std::string& text, TextPicture& out) {
  const GfxFontBlob font{kGfxTextImageFont, kGfxTextImageFontBytes};
  const int w = GfxGetElementFontTextWidth(text.c_str(), font);
  const int h = GfxGetElementFontHeight(font);
  if (text.empty() || w <= 0 || h <= 0 || w > 0xFFFF) return false;
  // Drawing needs the library's painter and surface; a caller that has them
  // keeps them, with whatever colour mode it chose.
  const bool ownPainter = GfxGetPainter() == nullptr;
  if (ownPainter) GfxCreatePainter()->SetColourMode(65536);
  const bool ownLibrary = !GfxIsInitialised();
  if (ownLibrary && GfxInit(GfxGetPainter()->GetColourMode()) != 1) {
    if (ownPainter) GfxDestroyPainter();
    return false;
  }
  constexpr GfxColour kInk = 1;
  GfxContext* ctx = GfxCreateContext(w, h);
  bool made = false;
  if (ctx) {
    GfxClearContext(ctx, 0);
    GfxSetPenColour(ctx, kInk);
    GfxDrawElementFontText(ctx, text.c_str(), font, 0, 0);
    out.width = static_cast<uint16_t>(w);
    out.height = static_cast<uint16_t>(h);
    const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
    out.rows.assign(rowBytes * h, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (PixelAt(ctx, x, y) == kInk) out.rows[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
    GfxDestroyContext(ctx);
    made = true;
  }
  if (ownLibrary) GfxShutdown();
  if (ownPainter) GfxDestroyPainter();
  return made;
}

}  // namespace cinmake
