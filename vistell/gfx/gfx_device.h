// A device context of our own: a 32-bit pixel buffer with a drawing origin
// and a display depth. It stands where the viewer once drew through Windows
// GDI (the window's client area and the memory device context of the back
// buffer), with GDI's rules where the renderers rely on them: rectangles and
// line ends are exclusive, drawing is cut to the buffer, and colours are
// brought to what a display of the given depth can show.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win_types.h"
#include "vistell/gfx/gfx_types.h"

class GfxDeviceContext {
 public:
  // displayBits: 32 or 24 (true colour), 16 (5 bits a channel) or 8.
  GfxDeviceContext(int width, int height, int displayBits = 32);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int DisplayBits() const { return displayBits_; }

  // Pixels as 0xFFRRGGBB, rows of Width() pixels, top row first: the layout
  // of a 32-bit RGB image, ready to be shown by the window.
  const std::uint32_t* Pixels() const { return pixels_.data(); }
  std::uint32_t* Pixels() { return pixels_.data(); }

  // Changes the size; the content becomes black.
  void Resize(int width, int height);

  // The drawing origin: logical x,y is device x + origin x, y + origin y.
  // Returns the previous origin.
  POINT SetOrigin(int x, int y);
  POINT Origin() const { return origin_; }

  // The colour a display of this depth shows for a colour.
  // The colour the display can show: 16-bit displays keep five bits a
  // channel. Inline: every pixel of a picture drawn to the screen asks.
  COLORREF NearestColour(COLORREF c) const {
    if (displayBits_ == 16) return c & 0x00F8F8F8u;
    return c & 0x00FFFFFFu;
  }

  // Drawing in logical coordinates; right and bottom edges exclusive.
  void SetPixel(int x, int y, COLORREF colour);
  void FillRect(int left, int top, int right, int bottom, COLORREF colour);
  // A one-pixel line from x1 to x2 (x2 itself not drawn), as GDI's LineTo.
  void HorizontalLine(int x1, int x2, int y, COLORREF colour);
  void VerticalLine(int x, int y1, int y2, COLORREF colour);
  // Rectangle gradient from colour 1 to colour 2: top to bottom when
  // vertical, left to right otherwise; channels interpolated in 16 bits.
  void GradientFill(int left, int top, int right, int bottom, COLORREF colour1, COLORREF colour2,
                    bool vertical);

  // A row of colours from logical x,y on, cut to the buffer, leaving out the
  // colours equal to `transparent`.
  void PutSpanKeyed(int x, int y, const COLORREF* colours, int n, COLORREF transparent);
  // Where a row of n pixels from logical x,y goes: its part [*from, *to) inside
  // the buffer and the device pixel of *from; null when none is inside.
  std::uint32_t* SpanAt(int x, int y, int n, int* from, int* to) {
    x += origin_.x;
    y += origin_.y;
    if (y < 0 || y >= height_ || n <= 0) return nullptr;
    *from = std::max(0, -x);
    *to = std::min(n, width_ - x);
    if (*to <= *from) return nullptr;
    return pixels_.data() + static_cast<std::ptrdiff_t>(y) * width_ + x + *from;
  }

  // The colour at a logical point; black outside the buffer.
  COLORREF GetPixel(int x, int y) const;
  // Stores a pixel at device coordinates (no origin); outside is ignored.
  void PutDevicePixel(int x, int y, COLORREF colour);

  static std::uint32_t ToPixel(COLORREF c) {
    return 0xFF000000u | (static_cast<std::uint32_t>(GfxRedOf(c)) << 16) |
           (static_cast<std::uint32_t>(GfxGreenOf(c)) << 8) | static_cast<std::uint32_t>(GfxBlueOf(c));
  }
  static COLORREF FromPixel(std::uint32_t p) {
    return GfxRgb(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                  static_cast<int>(p & 0xFF));
  }

 private:
  void FillDeviceSpan(int x1, int x2, int y, std::uint32_t pixel);

  int width_;
  int height_;
  int displayBits_;
  POINT origin_{0, 0};
  std::vector<std::uint32_t> pixels_;
};
