#include "tools/cinmake/text_picture.h"

#include "vistell/gfx/font_blob.h"
#include "vistell/gfx/text_image.h"

namespace cinmake {

namespace {

// A glyph of the built-in font (byte layout, characters 0x20..0x7F; any
// other byte is the blank), read straight from the font's bytes so that no
// drawing state of the process is touched.
GfxGlyph Glyph(const GfxFontBlob& font, unsigned char c) {
  GfxGlyph glyph;
  GfxReadBlobGlyph(font, GfxBlobLayout::kByte, c < 0x20 || c > 0x7F ? 0x20 : c, &glyph);
  return glyph;
}

}  // namespace

bool RenderTextPicture(const std::string& text, TextPicture& out) {
  const GfxFontBlob font{kGfxTextImageFont, kGfxTextImageFontBytes};
  const int h = GfxBlobHeight(font, GfxBlobLayout::kByte);
  int w = 0;
  for (unsigned char c : text) w += Glyph(font, c).width;
  if (text.empty() || w <= 0 || h <= 0 || w > 0xFFFF) return false;
  out.width = static_cast<uint16_t>(w);
  out.height = static_cast<uint16_t>(h);
  const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
  out.rows.assign(rowBytes * h, 0);
  int x = 0;
  for (unsigned char c : text) {
    const GfxGlyph glyph = Glyph(font, c);
    const GfxRowKind kind = GfxGlyphRowKind(glyph);
    if (GfxGlyphFits(glyph, kind)) {
      GfxForEachGlyphBit(glyph.bits, glyph.width, glyph.height, kind, [&](int k, int r) {
        if (r < h) out.rows[r * rowBytes + (x + k) / 8] |= static_cast<uint8_t>(0x80 >> ((x + k) % 8));
      });
    }
    x += glyph.width;
  }
  return true;
}

}  // namespace cinmake
