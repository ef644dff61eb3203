// Basic value types of the panel drawing library.
#pragma once

#include <cstdint>

// A colour of the current colour mode: an index 0..3 or 0..15 in the 4- and
// 16-colour modes, one RRRGGGBB byte in the 256-colour mode, RGB565 in the
// 65536-colour mode. -1 means "none" for fill colours and transparent keys.
using GfxColour = std::int32_t;

// A panel picture record is a byte image: a 12-byte header and the pixel rows
// (see gfx_picture_format.h). Pointers to it are byte pointers, so picture
// banks can hand out records that sit inside their own data.
using GfxPicture = std::uint8_t;

// A Windows-style colour value, 0x00BBGGRR.
using COLORREF = std::uint32_t;

constexpr COLORREF GfxRgb(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GfxRedOf(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GfxGreenOf(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GfxBlueOf(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }
// (r, g, b), 0 to 255 each, as a 16-bit panel colour, each channel scaled
// ((140, 140, 140) -> 0x8C51).
constexpr std::uint16_t RgbTo565(int r, int g, int b) {
  return static_cast<std::uint16_t>((r * 31 / 255) << 11 | (g * 63 / 255) << 5 | (b * 31 / 255));
}

// The colour counts the drawing library knows.
constexpr int kGfxColours4 = 4;
constexpr int kGfxColours16 = 16;
constexpr int kGfxColours256 = 256;
constexpr int kGfxColours65536 = 65536;

// Size of the painter's back buffer and of the largest scratch picture side.
constexpr int kGfxBackBufferWidth = 1024;
constexpr int kGfxBackBufferHeight = 768;
constexpr int kGfxScreenLimit = 1024;

// Header bytes of a picture record.
constexpr int kGfxPictureHeaderBytes = 12;
