/*
 * Converts between 16-bit 5-6-5 colour words and COLORREF for the drawing code of the base
 * renderer. Widening leaves the low bits zero, so 0xFFFF becomes (248, 252, 248), and FromRgb
 * turns that back into 0xFFFF.
 */
#include "vistell/gfx/emu_16bits_renderer.h"

#include "platform/byte_io.h"

void CEmu16BitsRenderer::DrawImage(int x, int y, int w, int h, const GfxPicture* picture, GfxColour key) {
  // A key of -1 asks for an opaque copy without a transparent colour.
  DrawImageCommon(x, y, w, h, picture, key != -1, key);
}

COLORREF CEmu16BitsRenderer::ToRgb(GfxColour c) const {
  const auto u = static_cast<std::uint32_t>(c);
  return GfxRgb(static_cast<int>(((u & 0xFFFF) >> 11) << 3), static_cast<int>(((u >> 5) & 0x3F) << 2),
                static_cast<int>((u & 0x1F) << 3));
}

std::int64_t CEmu16BitsRenderer::BufferSize(int x1, int y1, int x2, int y2) const {
  return static_cast<std::int64_t>(y2 - y1 + 1) * (x2 - x1 + 1) * 2;
}

GfxColour CEmu16BitsRenderer::FromRgb(COLORREF rgb) const {
  return ((GfxRedOf(rgb) >> 3) << 11) | ((GfxGreenOf(rgb) >> 2) << 5) | (GfxBlueOf(rgb) >> 3);
}

void CEmu16BitsRenderer::CaptureRect(int x1, int y1, int x2, int y2, std::uint8_t* out) {
  std::vector<COLORREF> colours;
  // A failed capture, such as an empty rectangle, leaves out untouched.
  if (!out || !CaptureColours(x1, y1, x2, y2, &colours)) return;
  for (std::size_t i = 0; i < colours.size(); ++i)
    platform::StoreU16LE(out + 2 * i, static_cast<std::uint16_t>(FromRgb(colours[i])));
}
