/*
 * Draws and captures for 16-colour panels, translating between palette indices and window colours.
 * The constructor fixes the table that ToRgb reads and FromRgb searches, so both directions agree
 * on the colours. CaptureRect packs the indices it finds two to a byte, in rows of the size that
 * BufferSize counts.
 */
#include "vistell/gfx/emu_sc_renderer.h"

#include <cstring>

CEmuSCRenderer::CEmuSCRenderer(GfxDeviceContext* windowDc, GfxDeviceContext* backDc)
    : CEmuRenderer(windowDc, backDc) {
  for (int i = 0; i < 15; ++i) palette_[i] = GfxRgb(16 * i, 16 * i, 255);
  palette_[15] = GfxRgb(255, 255, 255);
  // The palette is what the window can really show, fixed once here.
  if (windowDc)
    for (auto& entry : palette_) entry = windowDc->NearestColour(entry);
}

void CEmuSCRenderer::DrawImage(int x, int y, int w, int h, const GfxPicture* picture, GfxColour key) {
  DrawImageCommon(x, y, w, h, picture, key != -1 && key <= 15, key);
}

COLORREF CEmuSCRenderer::ToRgb(GfxColour c) const {
  // The unsigned cast turns a negative colour into a huge value, so it too falls back to entry 15.
  return static_cast<std::uint32_t>(c) <= 15 ? palette_[c] : palette_[15];
}

std::int64_t CEmuSCRenderer::BufferSize(int x1, int y1, int x2, int y2) const {
  return static_cast<std::int64_t>((x2 - x1) / 2 + 1) * (y2 - y1 + 1);
}

GfxColour CEmuSCRenderer::FromRgb(COLORREF rgb) const {
  // Entries that the window shows alike resolve to the lowest index.
  for (int i = 0; i < 16; ++i)
    if (palette_[i] == rgb) return i;
  return 15;
}

void CEmuSCRenderer::CaptureRect(int x1, int y1, int x2, int y2, std::uint8_t* out) {
  std::vector<COLORREF> colours;
  if (!out || !CaptureColours(x1, y1, x2, y2, &colours)) return;
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  const int rowBytes = (x2 - x1) / 2 + 1;
  for (int j = 0; j < h; ++j) {
    std::uint8_t* row = out + static_cast<std::ptrdiff_t>(j) * rowBytes;
    std::memset(row, 0, static_cast<std::size_t>(rowBytes));
    for (int i = 0; i < w; ++i) {
      const int v = FromRgb(colours[static_cast<std::size_t>(j) * w + i]);
      // Even columns take the high nibble: pixels 1, 2, 3 become 0x12, 0x30.
      row[i / 2] = static_cast<std::uint8_t>(row[i / 2] | ((i & 1) ? v : v << 4));
    }
  }
}
