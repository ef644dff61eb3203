/*
 * Draws and captures for 256-colour panels, using a small level table for each channel and a
 * 256-entry table that leads back from a channel value to its bits. ToRgb reads the levels,
 * FromRgb joins the reverse entries, and CaptureRect runs FromRgb over the captured pixels. The
 * levels must be final before the reverse tables are built, because they serve as the indices.
 */
#include "vistell/gfx/emu_tfs_renderer.h"

#include <cstring>

CEmuTFSRenderer::CEmuTFSRenderer(GfxDeviceContext* windowDc, GfxDeviceContext* backDc)
    : CEmuRenderer(windowDc, backDc) {
  static constexpr std::uint8_t kLevels8[8] = {0, 36, 73, 109, 146, 182, 219, 255};
  static constexpr std::uint8_t kLevels4[4] = {0, 85, 170, 255};
  std::memcpy(red_, kLevels8, 8);
  std::memcpy(green_, kLevels8, 8);
  std::memcpy(blue_, kLevels4, 4);
  // On a 16-bit display each level becomes what the display shows for it, so
  // that a captured colour finds its level again.
  if (windowDc && windowDc->DisplayBits() == 16) {
    for (auto& r : red_) r = static_cast<std::uint8_t>(GfxRedOf(windowDc->NearestColour(GfxRgb(r, 0, 0))));
    for (auto& g : green_) g = static_cast<std::uint8_t>(GfxGreenOf(windowDc->NearestColour(GfxRgb(0, g, 0))));
    for (auto& b : blue_) b = static_cast<std::uint8_t>(GfxBlueOf(windowDc->NearestColour(GfxRgb(0, 0, b))));
  }
  // Zeroed first, so a channel value that matches no level reads as level 0.
  std::memset(reverseRed_, 0, sizeof reverseRed_);
  std::memset(reverseGreen_, 0, sizeof reverseGreen_);
  std::memset(reverseBlue_, 0, sizeof reverseBlue_);
  // Each entry holds its level already shifted into place, so FromRgb only has to OR. Where two
  // levels have become equal, the higher one is kept.
  for (int i = 0; i < 8; ++i) reverseRed_[red_[i]] = static_cast<std::uint8_t>(i << 5);
  for (int i = 0; i < 8; ++i) reverseGreen_[green_[i]] = static_cast<std::uint8_t>(i << 2);
  for (int i = 0; i < 4; ++i) reverseBlue_[blue_[i]] = static_cast<std::uint8_t>(i);
}

void CEmuTFSRenderer::DrawImage(int x, int y, int w, int h, const GfxPicture* picture, GfxColour key) {
  DrawImageCommon(x, y, w, h, picture, key != -1 && key <= 255, key);
}

COLORREF CEmuTFSRenderer::ToRgb(GfxColour c) const {
  // With the unadjusted levels 0xE3 gives (255, 0, 255), and FromRgb turns that back into 0xE0 | 0
  // | 3.
  return GfxRgb(red_[(c >> 5) & 7], green_[(c >> 2) & 7], blue_[c & 3]);
}

std::int64_t CEmuTFSRenderer::BufferSize(int x1, int y1, int x2, int y2) const {
  return static_cast<std::int64_t>(y2 - y1 + 1) * (x2 - x1 + 1);
}

GfxColour CEmuTFSRenderer::FromRgb(COLORREF rgb) const {
  return reverseRed_[GfxRedOf(rgb)] | reverseGreen_[GfxGreenOf(rgb)] | reverseBlue_[GfxBlueOf(rgb)];
}

void CEmuTFSRenderer::CaptureRect(int x1, int y1, int x2, int y2, std::uint8_t* out) {
  std::vector<COLORREF> colours;
  if (!out || !CaptureColours(x1, y1, x2, y2, &colours)) return;
  for (std::size_t i = 0; i < colours.size(); ++i) out[i] = static_cast<std::uint8_t>(FromRgb(colours[i]));
}
