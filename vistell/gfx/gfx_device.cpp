/*
 * Keeps a 32-bit pixel buffer and draws spans, lines, rectangles and gradients into it. Public
 * drawing calls take logical coordinates, add the origin, cut the result to the buffer and reduce
 * colours to the display's depth before storing them. PutDevicePixel and FillDeviceSpan work below
 * that step, in device coordinates, so their callers must have added the origin already.
 */
#include "vistell/gfx/gfx_device.h"

#include <algorithm>

// Negative sizes count as 0. The buffer is sized from the members, not the arguments, which works
// because they are declared, and so initialised, before it.
GfxDeviceContext::GfxDeviceContext(int width, int height, int displayBits)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      displayBits_(displayBits),
      pixels_(static_cast<std::size_t>(width_) * height_, 0xFF000000u) {}

// The origin stays as it was. Pointers taken from Pixels or SpanAt before this call may no longer
// be valid.
void GfxDeviceContext::Resize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  pixels_.assign(static_cast<std::size_t>(width_) * height_, 0xFF000000u);
}

POINT GfxDeviceContext::SetOrigin(int x, int y) {
  const POINT previous = origin_;
  origin_ = POINT{x, y};
  return previous;
}

void GfxDeviceContext::PutDevicePixel(int x, int y, COLORREF colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = ToPixel(NearestColour(colour));
}

void GfxDeviceContext::SetPixel(int x, int y, COLORREF colour) {
  PutDevicePixel(x + origin_.x, y + origin_.y, colour);
}

// Takes a finished pixel value, so the caller reduces the colour once for a whole shape.
void GfxDeviceContext::FillDeviceSpan(int x1, int x2, int y, std::uint32_t pixel) {
  // x2 exclusive, device coordinates
  if (y < 0 || y >= height_) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, width_);
  if (x2 <= x1) return;
  std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(y) * width_;
  std::fill(row + x1, row + x2, pixel);
}

void GfxDeviceContext::FillRect(int left, int top, int right, int bottom, COLORREF colour) {
  // As GDI: an empty or inverted rectangle fills nothing.
  if (right <= left || bottom <= top) return;
  const std::uint32_t pixel = ToPixel(NearestColour(colour));
  // Rows are cut here and columns in FillDeviceSpan, so a very tall rectangle costs only its
  // visible rows.
  const int y1 = std::max(top + origin_.y, 0), y2 = std::min(bottom + origin_.y, height_);
  for (int y = y1; y < y2; ++y) FillDeviceSpan(left + origin_.x, right + origin_.x, y, pixel);
}

void GfxDeviceContext::HorizontalLine(int x1, int x2, int y, COLORREF colour) {
  if (x1 == x2) return;
  const std::uint32_t pixel = ToPixel(NearestColour(colour));
  // LineTo leaves out the end point, whichever way the line runs.
  const int from = x1 < x2 ? x1 : x2 + 1;
  const int to = x1 < x2 ? x2 : x1 + 1;
  FillDeviceSpan(from + origin_.x, to + origin_.x, y + origin_.y, pixel);
}

void GfxDeviceContext::VerticalLine(int x, int y1, int y2, COLORREF colour) {
  if (y1 == y2) return;
  // Only the rows inside the buffer are visited, however long the line.
  const int from = std::max(y1 < y2 ? y1 : y2 + 1, -origin_.y);
  const int to = std::min(y1 < y2 ? y2 : y1 + 1, height_ - origin_.y);
  for (int y = from; y < to; ++y) SetPixel(x, y, colour);
}

void GfxDeviceContext::GradientFill(int left, int top, int right, int bottom, COLORREF c1, COLORREF c2,
                                    bool vertical) {
  if (right <= left || bottom <= top) return;
  const std::int64_t n = vertical ? static_cast<std::int64_t>(bottom) - top : static_cast<std::int64_t>(right) - left;
  const int a[3] = {GfxRedOf(c1) << 8, GfxGreenOf(c1) << 8, GfxBlueOf(c1) << 8};
  const int b[3] = {GfxRedOf(c2) << 8, GfxGreenOf(c2) << 8, GfxBlueOf(c2) << 8};
  // Only the bands inside the buffer are worked out.
  const std::int64_t first =
      std::max<std::int64_t>(0, vertical ? -static_cast<std::int64_t>(origin_.y) - top : -static_cast<std::int64_t>(origin_.x) - left);
  const std::int64_t last = std::min<std::int64_t>(
      n, vertical ? static_cast<std::int64_t>(height_) - origin_.y - top : static_cast<std::int64_t>(width_) - origin_.x - left);
  for (std::int64_t i = first; i < last; ++i) {
    int ch[3];
    for (int k = 0; k < 3; ++k)
      ch[k] = static_cast<int>(a[k] + (static_cast<std::int64_t>(b[k] - a[k]) * i) / n) >> 8;
    const COLORREF colour = GfxRgb(ch[0], ch[1], ch[2]);
    const int at = static_cast<int>((vertical ? top : left) + i);
    if (vertical)
      FillRect(left, at, right, at + 1, colour);
    else
      FillRect(at, top, at + 1, bottom, colour);
  }
}

COLORREF GfxDeviceContext::GetPixel(int x, int y) const {
  x += origin_.x;
  y += origin_.y;
  // Black is also what a black pixel inside gives, so the result does not tell the two apart.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return FromPixel(pixels_[static_cast<std::size_t>(y) * width_ + x]);
}

void GfxDeviceContext::PutSpanKeyed(int x, int y, const COLORREF* colours, int n, COLORREF transparent) {
  x += origin_.x;
  y += origin_.y;
  if (y < 0 || y >= height_ || n <= 0) return;
  // With x -3, ten colours and a buffer 5 wide, colours 3 to 7 go to pixels 0 to 4.
  const int from = std::max(0, -x), to = std::min(n, width_ - x);
  std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(y) * width_ + x;
  // Every pixel written, the kept ones with what they held: a loop without
  // branches the compiler does many pixels at a time.
  const COLORREF shown = NearestColour(0x00FFFFFFu);
  for (int i = from; i < to; ++i) {
    const COLORREF c = colours[i];
    row[i] = c != transparent ? ToPixel(c & shown) : row[i];
  }
}
