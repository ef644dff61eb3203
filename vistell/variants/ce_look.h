// Colours of the CE looks.
#pragma once

#include <cstdint>

// An RGB triple as RGB565 by keeping the top bits of each channel (no
// scaling, unlike the window chrome's conversion): (140, 140, 140) gives 0x8C71.
constexpr uint16_t ColorRefToRgb565(int r, int g, int b) {
  return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xF8) >> 3));
}

inline constexpr uint16_t kCeHubGrey = ColorRefToRgb565(140, 140, 140);
static_assert(kCeHubGrey == 0x8C71);
