/*
 * Checks the JPEG encoder by round trip: drawn test frames are encoded, read back through libjpeg
 * and compared at a few points, since lossy output cannot be compared byte for byte. One encoder
 * object serves several calls in a row, so state left over from an earlier frame or a refusal
 * would show. The picture cache is tested without a screen or a clock, by passing tick counts by
 * hand and a make function that numbers its pictures.
 */
#include "vistell/core/jpeg_encoder.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace {

struct Decoded {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Reads the JPEG back with the library's decoder.
bool Decode(const std::vector<uint8_t>& jpeg, Decoded* out) {
  // The error manager must be set before jpeg_create_decompress, which may already report through
  // it.
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), jpeg.size());
  if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) return false;
  // Output colours must be chosen after the header is read, which sets defaults, and before
  // decompression starts.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  out->width = static_cast<int>(d.output_width);
  out->height = static_cast<int>(d.output_height);
  out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out->rgb.data() + static_cast<size_t>(d.output_scanline) * out->width * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

// Four flat quadrants: red, green, blue, white; each pixel word 0xFFRRGGBB.
uint32_t QuadrantColour(int x, int y, int w, int h) {
  const bool right = x >= w / 2, bottom = y >= h / 2;
  if (!right && !bottom) return 0xFFFF0000u;
  if (right && !bottom) return 0xFF00FF00u;
  if (!right) return 0xFF0000FFu;
  return 0xFFFFFFFFu;
}

// Probes the centre of each quadrant, away from the colour edges that compression blurs; for 64 by
// 48 these are (16,12), (48,12), (16,36) and (48,36). The tolerance of 4 a channel absorbs the
// remaining loss.
void ExpectQuadrants(const Decoded& d) {
  const int w = d.width, h = d.height;
  const int probes[][2] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
  for (const auto& p : probes) {
    const uint32_t want = QuadrantColour(p[0], p[1], w, h);
    const uint8_t* px = &d.rgb[(static_cast<size_t>(p[1]) * w + p[0]) * 3];
    EXPECT_NEAR(px[0], (want >> 16) & 0xFF, 4) << p[0] << "," << p[1];
    EXPECT_NEAR(px[1], (want >> 8) & 0xFF, 4) << p[0] << "," << p[1];
    EXPECT_NEAR(px[2], want & 0xFF, 4) << p[0] << "," << p[1];
  }
}

// Within compressed data JPEG follows an 0xFF byte by 0x00 or a restart marker, so a frame marker
// cannot turn up there by chance.
bool HasMarker(const std::vector<uint8_t>& j, uint8_t marker) {
  for (size_t i = 0; i + 1 < j.size(); ++i) {
    if (j[i] == 0xFF && j[i + 1] == marker) return true;
  }
  return false;
}

}  // namespace

TEST(JpegEncoder, PainterPixelsWithPaddedRowsComeBackTopRowFirst) {
  const int w = 64, h = 48, strideWords = 70;
  // Each row has 6 filler words after its 64 pixels. An encoder that ignored the stride would take
  // them for picture and shift every later row.
  std::vector<uint32_t> pixels(static_cast<size_t>(strideWords) * h, 0xFF123456u);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * strideWords + x] = QuadrantColour(x, y, w, h);
  JpegEncoder encoder;
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(encoder.Encode({pixels.data(), w, h, strideWords * 4u, JpegPixels::kXrgb32}, &jpeg));
  // Sequential baseline: a SOF0 frame, no progressive one.
  EXPECT_TRUE(HasMarker(jpeg, 0xC0));
  EXPECT_FALSE(HasMarker(jpeg, 0xC2));
  Decoded d;
  ASSERT_TRUE(Decode(jpeg, &d));
  EXPECT_EQ(d.width, w);
  EXPECT_EQ(d.height, h);
  ExpectQuadrants(d);

  // The same object encodes the next frame, here as RGB bytes.
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = QuadrantColour(x, y, w, h);
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(c >> 16);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c);
    }
  std::vector<uint8_t> jpeg2;
  ASSERT_TRUE(encoder.Encode({rgb.data(), w, h, w * 3u, JpegPixels::kRgb888}, &jpeg2));
  ASSERT_TRUE(Decode(jpeg2, &d));
  ExpectQuadrants(d);
}

TEST(JpegEncoder, RefusesFramesItCannotEncode) {
  JpegEncoder encoder;
  std::vector<uint32_t> px(16, 0);
  // Starts with bytes in it, so that being empty afterwards proves the refusal cleared it.
  std::vector<uint8_t> out{1, 2, 3};
  EXPECT_FALSE(encoder.Encode({nullptr, 4, 4, 16, JpegPixels::kXrgb32}, &out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(encoder.Encode({px.data(), 0, 4, 16, JpegPixels::kXrgb32}, &out));
  // Four pixels of 4 bytes need 16; this stride is one byte short.
  EXPECT_FALSE(encoder.Encode({px.data(), 4, 4, 15, JpegPixels::kXrgb32}, &out));
  // The stride fits 70000 pixels, so only the width is at fault. The buffer holds just 16 words:
  // the refusal must come before any pixel is read.
  EXPECT_FALSE(encoder.Encode({px.data(), 70000, 1, 280000, JpegPixels::kXrgb32}, &out));
  // Still usable afterwards.
  EXPECT_TRUE(encoder.Encode({px.data(), 4, 4, 16, JpegPixels::kXrgb32}, &out));
}

TEST(ScreenPictureCache, RenewsAtMostEveryHalfSecond) {
  ScreenPictureCache cache;
  int made = 0;
  auto make = [&](std::vector<uint8_t>* out) {
    ++made;
    // The bytes carry the call number, so each answer tells which picture it came from.
    out->assign(3, static_cast<uint8_t>(made));
    return true;
  };
  // The first request gets a picture made for it, and starts the clock.
  EXPECT_EQ(cache.Get(1000, make), std::vector<uint8_t>(3, 1));
  // 499 ms after the first picture the copy still serves; at 1500 the full 500 ms have passed.
  EXPECT_EQ(cache.Get(1499, make), std::vector<uint8_t>(3, 1));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(cache.Get(1500, make), std::vector<uint8_t>(3, 2));
  EXPECT_EQ(cache.Get(1999, make), std::vector<uint8_t>(3, 2));
  EXPECT_EQ(cache.Get(2000, make), std::vector<uint8_t>(3, 3));
  // The tick count wraps without stalling the cache.
  ScreenPictureCache wrapped;
  wrapped.Get(0xFFFFFF00u, make);
  // Across the wrap 0x100 - 0xFFFFFF00 is 0x200, or 512 ms, so a new picture is due.
  EXPECT_EQ(wrapped.Get(0x100u, make), std::vector<uint8_t>(3, 5));
  // A failed capture caches nothing; the next request makes one at once.
  EXPECT_TRUE(wrapped.Get(0x400u, [](std::vector<uint8_t>* out) {
    // Bytes written by a failing make must not reach the caller.
    out->assign(2, 9);
    return false;
  }).empty());
  EXPECT_EQ(wrapped.Get(0x401u, make), std::vector<uint8_t>(3, 6));
}
