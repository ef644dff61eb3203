/*
 * Paints a front panel as one palette index per pixel and packs it into an 8-bit BMP file in
 * memory. DrawBezel lays body, display window and numbered keys on a Canvas in that order, later
 * fills covering earlier ones. BezelBmpFile adds headers and palette to those pixels.
 */
#include "tools/mkbezel/bezel_bitmap.h"

#include <cstdio>
#include <string>

#include "platform/byte_io.h"

namespace {

// Rectangles leave out their right and bottom edges, and Fill clips them to the canvas, so callers
// may pass ones that stick out.
class Canvas {
 public:
  Canvas(int32_t w, int32_t h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, kInkBody) {}

  void Fill(int32_t l, int32_t t, int32_t r, int32_t b, uint8_t ink) {
    for (int32_t y = t < 0 ? 0 : t; y < b && y < h_; ++y)
      for (int32_t x = l < 0 ? 0 : l; x < r && x < w_; ++x) px_[static_cast<size_t>(y) * w_ + x] = ink;
  }
  // A raised (or sunken) bevel of the given width just inside the rectangle.
  void Bevel(int32_t l, int32_t t, int32_t r, int32_t b, int32_t width, uint8_t light, uint8_t shade) {
    // Each pass draws a ring one pixel further in. Shade follows light and so wins the lower left
    // and upper right corners.
    for (int32_t i = 0; i < width; ++i) {
      Fill(l + i, t + i, r - i, t + i + 1, light);
      Fill(l + i, t + i, l + i + 1, b - i, light);
      Fill(l + i, b - i - 1, r - i, b - i, shade);
      Fill(r - i - 1, t + i, r - i, b - i, shade);
    }
  }
  const std::vector<uint8_t>& pixels() const { return px_; }

 private:
  int32_t w_, h_;
  std::vector<uint8_t> px_;
};

// 3 x 5 digits, one row a byte (bit 2 = left column).
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

void DrawLabel(Canvas& c, const BezelKeyRect& r, int number) {
  char label[16];
  snprintf(label, sizeof label, "F%d", number);
  const std::string text = label;
  constexpr int kScale = 3, kAdvance = 4 * kScale;
  // The gap after the last character is taken off so that the label centres: "F1" is 2 * 12 - 3 =
  // 21 wide.
  const int32_t width = static_cast<int32_t>(text.size()) * kAdvance - kScale;
  const int32_t left = (r.left + r.right - width) / 2, top = (r.top + r.bottom - 5 * kScale) / 2;
  for (size_t i = 0; i < text.size(); ++i) {
    for (int row = 0; row < 5; ++row) {
      // "F": a full top row, the stem and a half-length middle bar.
      const uint8_t bits = text[i] == 'F' ? (row == 0 ? 7 : row == 2 ? 6 : 4) : kDigits[text[i] - '0'][row];
      for (int col = 0; col < 3; ++col) {
        if (!(bits & (4 >> col))) continue;
        const int32_t x = left + static_cast<int32_t>(i) * kAdvance + col * kScale, y = top + row * kScale;
        c.Fill(x, y, x + kScale, y + kScale, kInkLabel);
      }
    }
  }
}

// Pixels index this table, so its order must match the ink values.
constexpr uint8_t kPalette[][3] = {
    {0, 0, 0},        {52, 54, 60},    {96, 98, 106},   {24, 25, 28},
    {176, 178, 184},  {232, 234, 238}, {104, 106, 112}, {20, 40, 90},
};

}  // namespace

std::vector<uint8_t> DrawBezel(const BezelPicture& p) {
  Canvas c(p.width, p.height);
  c.Bevel(0, 0, p.width, p.height, 3, kInkBodyLight, kInkBodyShade);
  // The display sits in a sunken window.
  const int32_t l = p.displayLeft, t = p.displayTop, r = l + p.displayWidth, b = t + p.displayHeight;
  // Light and shade are swapped to make it look sunken. The ring lies outside the display area.
  c.Bevel(l - 3, t - 3, r + 3, b + 3, 3, kInkBodyShade, kInkBodyLight);
  c.Fill(l, t, r, b, kInkDisplay);
  if (p.keys != nullptr) {
    int number = 0;
    for (const BezelKeyRect& k : p.keys->keys) {
      c.Fill(k.left, k.top, k.right, k.bottom, kInkKey);
      c.Bevel(k.left, k.top, k.right, k.bottom, 2, kInkKeyLight, kInkKeyShade);
      // Counting up first makes the first key F1.
      DrawLabel(c, k, ++number);
    }
  }
  return c.pixels();
}

std::vector<uint8_t> BezelBmpFile(const BezelPicture& p) {
  const std::vector<uint8_t> pixels = DrawBezel(p);
  // Rows are padded to a multiple of 4, so a width of 5 takes 8 bytes.
  const uint32_t stride = (static_cast<uint32_t>(p.width) + 3) & ~3u;
  const uint32_t paletteBytes = 256 * 4;
  const uint32_t offset = 14 + 40 + paletteBytes;
  const uint32_t imageBytes = stride * static_cast<uint32_t>(p.height);
  platform::ByteWriter w;
  w.Bytes("BM", 2);
  w.U32LE(offset + imageBytes);
  w.U32LE(0);
  w.U32LE(offset);
  w.U32LE(40);
  w.U32LE(static_cast<uint32_t>(p.width));
  w.U32LE(static_cast<uint32_t>(p.height));  // positive: bottom row first
  w.U16LE(1);
  w.U16LE(8);
  w.U32LE(0);  // no compression
  w.U32LE(imageBytes);
  w.U32LE(2835);  // 72 dpi
  w.U32LE(2835);
  w.U32LE(256);
  w.U32LE(0);
  for (uint32_t i = 0; i < 256; ++i) {
    // Entries past the end of the table repeat entry 0, black.
    const uint8_t* rgb = i < std::size(kPalette) ? kPalette[i] : kPalette[0];
    // BMP palettes store blue, green, red and a zero byte.
    w.U8(rgb[2]);
    w.U8(rgb[1]);
    w.U8(rgb[0]);
    w.U8(0);
  }
  for (int32_t y = p.height - 1; y >= 0; --y) {
    w.Bytes(&pixels[static_cast<size_t>(y) * p.width], static_cast<size_t>(p.width));
    w.Zeros(stride - static_cast<uint32_t>(p.width));
  }
  return w.Release();
}
