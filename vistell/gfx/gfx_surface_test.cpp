/*
 * Checks software surfaces and picture row conversion against literal byte layouts. The surface
 * tests go through Buffer, which pairs a surface with the memory it writes; they call the
 * surface's function table or the blits, then read pixels back from the raw bytes, so a drawing
 * mistake can't be hidden by a matching reading mistake. The conversion tests need no surface and
 * pass plain arrays with known results.
 */
#include "vistell/gfx/gfx_surface.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The surface points into bytes, so the vector must not reallocate. Tests replace the contents
// only with lists of the buffer's own length, which reuse the storage. A copied Buffer would still
// draw into the original's bytes.
struct Buffer {
  GfxSurface surface;
  std::vector<std::uint8_t> bytes;
  Buffer(int colours, int w, int h, std::uint8_t fill = 0) {
    // The mode comes first, since both the byte count and the attached stride depend on it.
    GfxInitSurface(colours, &surface);
    bytes.assign(static_cast<std::size_t>(GfxSurfaceBytesFor(colours, w, h)), fill);
    GfxAttachSurface(&surface, w, h, bytes.data());
  }
  int Pixel565(int x, int y) const {
    // Rows are found by width, because the stride of this mode counts pixels; the factor 2 turns
    // pixels into bytes.
    const std::uint8_t* p = bytes.data() + (y * surface.width + x) * 2;
    return p[0] | (p[1] << 8);
  }
  int Nibble(int x, int y) const {
    // Here the stride is in bytes: at width 5 it is 3, so pixel 4, 1 is the high nibble of byte 1
    // * 3 + 2 = 5.
    const int b = bytes[y * surface.stride + x / 2];
    return (x & 1) ? (b & 0x0F) : (b >> 4);
  }
};

TEST(GfxSurface, ModesSetFormatStrideAndBufferSize) {
  struct Case {
    int colours, w, h, bits, stride;
    // Width 5 is odd on purpose: 16 colours need (5 + 1) / 2 = 3 bytes a row and 9 for three rows,
    // while 65536 colours keep stride 5 but take 5 * 3 * 2 = 30 bytes.
    std::int64_t bytes;
  } cases[] = {{65536, 5, 3, 16, 5, 30}, {16, 5, 3, 4, 3, 9}, {256, 5, 3, 8, 5, 15}};
  for (const auto& c : cases) {
    Buffer b(c.colours, c.w, c.h);
    EXPECT_EQ(b.surface.bitsPerPixel, c.bits);
    EXPECT_EQ(b.surface.stride, c.stride);
    EXPECT_EQ(b.surface.bufferBytes, c.bytes);
    EXPECT_EQ(b.surface.bufferBytesOf(&b.surface, c.w, c.h), c.bytes);
  }
  GfxSurface four;
  GfxInitSurface(4, &four);  // no format of its own: left as it was
  EXPECT_EQ(four.setPixel, nullptr);
  EXPECT_EQ(four.colourCount, 0);
}

TEST(GfxSurface, SixteenColourPixelTouchesOnlyItsNibbleAndRefusesLargeColours) {
  Buffer b(16, 8, 2, 0xAA);
  // Pixel 3 is odd, so it is the low nibble of byte 1; the high nibble keeps its 0xA.
  b.surface.setPixel(&b.surface, 3, 0, 9);
  EXPECT_EQ(b.bytes[1], 0xA9);
  EXPECT_EQ(b.bytes[0], 0xAA);
  // 16 doesn't fit a nibble. It is refused rather than masked, which would have written 0.
  b.surface.setPixel(&b.surface, 2, 0, 16);
  EXPECT_EQ(b.bytes[1], 0xA9);
  b.surface.setPixel(&b.surface, 2, 0, 5);
  EXPECT_EQ(b.bytes[1], 0x59);
}

TEST(GfxSurface, ChecksOfSixteenAndTwoFiftySixColourSurfaces) {
  Buffer b(16, 8, 2);
  b.surface.hRun(&b.surface, 0, 8, 0, 3);  // x2 equal to the width: nothing at all
  b.surface.vRun(&b.surface, 1, 1, 0, 3);  // y2 below y1: nothing
  for (auto v : b.bytes) EXPECT_EQ(v, 0);
  // Both ends split a byte: pixel 1 is the low nibble of byte 0 and pixel 6 the high nibble of
  // byte 3, with two whole bytes between.
  b.surface.hRun(&b.surface, 1, 6, 1, 7);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(b.Nibble(x, 1), (x >= 1 && x <= 6) ? 7 : 0) << x;

  Buffer c(256, 4, 2);
  c.surface.fill(&c.surface, 0, 0, 3, 1, 0x5A);
  for (auto v : c.bytes) EXPECT_EQ(v, 0x5A);
  // 256 is one above the largest byte. Cut to eight bits it would clear the buffer to 0, so
  // unchanged bytes prove the refusal.
  c.surface.fill(&c.surface, 0, 0, 3, 1, 256);
  for (auto v : c.bytes) EXPECT_EQ(v, 0x5A);
}

// In this mode runs and fills that overshoot are cut to the plane, where the 16-colour run above
// is dropped whole.
TEST(GfxSurface, RgbSurfaceCutsRunsToItsBuffer) {
  Buffer b(65536, 4, 2);
  b.surface.hRun(&b.surface, -5, 10, 1, 0x1234);
  // Drawn after the row, so column 0 wins at 0, 1, where the two cross.
  b.surface.vRun(&b.surface, 0, -3, 9, 0x0F0F);
  b.surface.setPixel(&b.surface, 4, 0, 0xFFFF);  // beyond the row: ignored, not row 1
  // Cut to columns 2 to 3 of row 0, which leaves pixel 1, 0 as the one never written in that row.
  b.surface.fill(&b.surface, 2, -9, 9, 0, 0x00AB);
  EXPECT_EQ(b.Pixel565(0, 0), 0x0F0F);
  EXPECT_EQ(b.Pixel565(1, 0), 0);
  EXPECT_EQ(b.Pixel565(2, 0), 0x00AB);
  EXPECT_EQ(b.Pixel565(0, 1), 0x0F0F);
  EXPECT_EQ(b.Pixel565(1, 1), 0x1234);
  EXPECT_EQ(b.Pixel565(3, 1), 0x1234);
}

TEST(GfxSurface, GradientBandsStepOneChannelLevelAtATime) {
  Buffer b(65536, 10, 1);
  b.surface.gradient(&b.surface, 0, 0, 9, 0, 0x0000, 0x001F, 0);
  // Blue has 31 levels to climb in ten pixels, three a pixel. The series starts at 4, not at the
  // first colour, and so lands exactly on the second: 4 + 9 * 3 = 31.
  const int expected[10] = {4, 7, 10, 13, 16, 19, 22, 25, 28, 31};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(b.Pixel565(x, 0), expected[x]) << x;

  Buffer v(65536, 2, 4);
  v.surface.gradient(&v.surface, 0, 0, 1, 3, 0xF800, 0x0000, 1);  // falling red, top to bottom
  EXPECT_GT(v.Pixel565(0, 0) >> 11, v.Pixel565(0, 3) >> 11);
  EXPECT_EQ(v.Pixel565(0, 3), 0x0000);
  EXPECT_EQ(v.Pixel565(1, 0), v.Pixel565(0, 0));

  Buffer same(65536, 3, 3);
  // Equal colours leave no channel to step, yet the whole area must still be filled.
  same.surface.gradient(&same.surface, 0, 0, 2, 2, 0x1234, 0x1234, 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(same.Pixel565(i % 3, i / 3), 0x1234);
}

TEST(GfxSurface, SixteenColourBlitMovesPixelsBetweenNibbles) {
  Buffer src(16, 4, 1), dst(16, 4, 1);
  // Pixels 1, 2, 3, 4 from left to right.
  src.bytes = {0x12, 0x34};
  dst.bytes = {0xFF, 0xFF};
  GfxSurfaceBlit(&dst.surface, 0, 0, 2, 1, &src.surface, 1, 0, 0);  // odd source x to even target x
  EXPECT_EQ(dst.bytes[0], 0x23);
  EXPECT_EQ(dst.bytes[1], 0xFF);
  // The inversion stays within four bits: NOT 1 is 0xE, and x 3 is the low nibble of byte 1,
  // giving 0xFE.
  GfxSurfaceBlit(&dst.surface, 3, 0, 1, 1, &src.surface, 0, 0, 3);  // NOT of pixel 1 into x 3 only
  EXPECT_EQ(dst.bytes[1], 0xFE);
  // 3 + 2 exceeds the width of 4, so the whole block is refused; not even the pixel that would fit
  // is written.
  GfxSurfaceBlit(&dst.surface, 3, 0, 2, 1, &src.surface, 0, 0, 0);  // would end beyond the row
  EXPECT_EQ(dst.bytes[1], 0xFE);
}

// 16-colour copies at every placement in the byte: each target pixel takes
// its source pixel's nibble unless that nibble is the key; the pixels around
// the block keep theirs. Widths cover a lone pixel, edges of both parities
// and runs of whole bytes.
TEST(GfxSurface, SixteenColourBlitsAtEveryNibblePlacement) {
  // Wide enough for the largest case, offset 3 plus width 16, with untouched pixels left on the
  // right to check.
  constexpr int kW = 24;
  for (int keyed = 0; keyed < 2; ++keyed)
    for (int dx : {0, 1, 2, 3})
      for (int sx : {0, 1, 2, 3})
        for (int w : {1, 2, 3, 6, 7, 16}) {
          SCOPED_TRACE(testing::Message() << "keyed " << keyed << " dx " << dx << " sx " << sx << " w " << w);
          Buffer src(16, kW, 2), dst(16, kW, 2);
          for (int x = 0; x < kW; ++x)
            for (int y = 0; y < 2; ++y) {
              // 7 and 16 share no factor, so a row runs through all 16 values before repeating.
              // The key 5 therefore turns up among ordinary pixels, at x 3 in row 0 and x 14 in
              // row 1.
              src.surface.setPixel(&src.surface, x, y, (x * 7 + y * 3) % 16);
              dst.surface.setPixel(&dst.surface, x, y, 15 - (x + y) % 16);
            }
          const int key = 5;
          std::vector<int> expected(2 * kW);
          for (int y = 0; y < 2; ++y)
            for (int x = 0; x < kW; ++x) {
              // Expected values are taken before the blit runs, starting from the target's own
              // pixel, so those outside the block or under the key must survive.
              int v = dst.Nibble(x, y);
              if (x >= dx && x < dx + w) {
                const int from = src.Nibble(sx + x - dx, y);
                if (!keyed || from != key) v = from;
              }
              expected[static_cast<std::size_t>(y * kW + x)] = v;
            }
          if (keyed)
            GfxSurfaceKeyBlit(&dst.surface, dx, 0, w, 2, &src.surface, sx, 0, 0, key);
          else
            GfxSurfaceBlit(&dst.surface, dx, 0, w, 2, &src.surface, sx, 0, 0);
          for (int y = 0; y < 2; ++y)
            for (int x = 0; x < kW; ++x) ASSERT_EQ(dst.Nibble(x, y), expected[static_cast<std::size_t>(y * kW + x)]) << x << "," << y;
        }
}

TEST(GfxSurface, RasterOpsAndKeyedBlits) {
  Buffer src(256, 3, 1), dst(256, 3, 1);
  src.bytes = {0x0F, 0x20, 0xF0};
  const struct {
    int op;
    std::uint8_t expected;
  } ops[] = {{0, 0x0F}, {1, 0x0C}, {2, 0x3F}, {3, 0xF0}, {4, 0x33}};
  for (const auto& o : ops) {
    // Refilled for each op, as AND, OR and XOR would otherwise work on the previous result.
    dst.bytes = {0x3C, 0x3C, 0x3C};
    GfxSurfaceBlit(&dst.surface, 0, 0, 1, 1, &src.surface, 0, 0, o.op);
    EXPECT_EQ(dst.bytes[0], o.expected) << o.op;
  }
  dst.bytes = {0, 0, 0};
  GfxSurfaceKeyBlit(&dst.surface, 0, 0, 3, 1, &src.surface, 0, 0, 0, 300);  // a key above 255 never matches
  EXPECT_EQ(dst.bytes, src.bytes);
  dst.bytes = {1, 1, 1};
  GfxSurfaceKeyBlit(&dst.surface, 0, 0, 3, 1, &src.surface, 0, 0, 0, 0x20);
  EXPECT_EQ(dst.bytes, (std::vector<std::uint8_t>{0x0F, 1, 0xF0}));

  Buffer s16(65536, 2, 1), d16(65536, 2, 1);
  // Little-endian pixels 0x0020 and 0x1234. The key 0x10020 cut to 16 bits equals the first, which
  // is skipped.
  s16.bytes = {0x20, 0x00, 0x34, 0x12};
  GfxSurfaceKeyBlit(&d16.surface, 0, 0, 2, 1, &s16.surface, 0, 0, 0, 0x10020);  // low 16 bits of the key
  EXPECT_EQ(d16.Pixel565(0, 0), 0);
  EXPECT_EQ(d16.Pixel565(1, 0), 0x1234);
}

TEST(GfxSurface, OverlappingBlitWithinOneBufferCopiesRowsIntact) {
  Buffer b(65536, 2, 4);
  for (int y = 0; y < 4; ++y) b.surface.hRun(&b.surface, 0, 1, y, y + 1);
  // Source rows 0 to 2 overlap target rows 1 to 3. A plain top-down copy would read rows it had
  // already overwritten and spread the value 1 to the bottom; the rows must end as 1, 1, 2, 3.
  GfxSurfaceBlit(&b.surface, 0, 1, 2, 3, &b.surface, 0, 0, 0);  // down by one row
  EXPECT_EQ(b.Pixel565(0, 1), 1);
  EXPECT_EQ(b.Pixel565(0, 2), 2);
  EXPECT_EQ(b.Pixel565(1, 3), 3);
}

TEST(GfxSurface, PictureRowsConvertToRgb565) {
  // Room for 20 RGB565 pixels, exactly the two rows of 10 in the first conversion.
  std::vector<std::uint8_t> out(40);
  const std::uint8_t oneBit[] = {0x80, 0x40, 0x00, 0xC0};  // two rows of 10 pixels, 2 bytes each
  GfxConvertPicture1(out.data(), oneBit, 10, 2);
  auto at = [&](int i) { return out[2 * i] | (out[2 * i + 1] << 8); };
  EXPECT_EQ(at(0), 0xFFFF);
  EXPECT_EQ(at(1), 0);
  EXPECT_EQ(at(9), 0xFFFF);  // second byte's second bit
  EXPECT_EQ(at(10), 0);
  EXPECT_EQ(at(18), 0xFFFF);

  // Each channel is widened to its full range: 0x92 holds red 4, green 4, blue 2 and becomes 18,
  // 36, 20, which packs to 0x9494.
  const std::uint8_t eight[] = {0xFF, 0x92, 0xE3};
  GfxConvertPicture8(out.data(), eight, 3, 1);
  EXPECT_EQ(at(0), 0xFFFF);
  EXPECT_EQ(at(1), 0x9494);
  EXPECT_EQ(at(2), 0xF81F);

  // Two-bit values run from white at 0 to black at 3, whereas a set bit in a one-bit row gives
  // white.
  const std::uint8_t two[] = {0x1B};  // 0, 1, 2, 3
  GfxConvertPicture2(out.data(), two, 4, 1);
  EXPECT_EQ(at(0), 0xFFFF);
  EXPECT_EQ(at(1), 0xA554);
  EXPECT_EQ(at(2), 0x52BA);
  EXPECT_EQ(at(3), 0x0000);

  // Three pixels take a byte and a half; the low nibble of the second byte is padding.
  const std::uint8_t four[] = {0x2C, 0xF0};
  GfxConvertPicture4(out.data(), four, 3, 1);
  EXPECT_EQ(at(0), 0x0120);
  EXPECT_EQ(at(1), 0xFEDF);
  EXPECT_EQ(at(2), 0xFFFF);
}

TEST(GfxSurface, PictureRowsConvertToSixteenAndTwoFiftySixColours) {
  std::vector<std::uint8_t> out(8, 0xEE);
  // A set bit becomes index 0 and a clear one 15, so each pair 1 0 packs to 0x0F.
  const std::uint8_t oneBit[] = {0xA0};  // 1 0 1 0
  ASSERT_TRUE(GfxConvertPictureToMode(16, out.data(), oneBit, 1, 4, 1));
  EXPECT_EQ(out[0], 0x0F);
  EXPECT_EQ(out[1], 0x0F);
  const std::uint8_t two[] = {0x1B};
  ASSERT_TRUE(GfxConvertPictureToMode(16, out.data(), two, 2, 4, 1));
  EXPECT_EQ(out[0], 0xFA);
  EXPECT_EQ(out[1], 0x50);
  // An 8-bit pixel keeps its high nibble: 0x9C gives 9 and 0x31 gives 3. The third pixel fills
  // half a byte, so only that half is checked.
  const std::uint8_t eight[] = {0x9C, 0x31, 0xF0};
  ASSERT_TRUE(GfxConvertPictureToMode(16, out.data(), eight, 8, 3, 1));
  EXPECT_EQ(out[0], 0x93);
  EXPECT_EQ(out[1] >> 4, 0xF);

  ASSERT_TRUE(GfxConvertPictureToMode(256, out.data(), two, 2, 4, 1));
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xB6);
  EXPECT_EQ(out[2], 0x6D);
  EXPECT_EQ(out[3], 0x00);
  // Four-bit values don't scale evenly into a byte: 1 stays 0x01, while 0xE becomes 0xFE.
  const std::uint8_t four[] = {0x1E};
  ASSERT_TRUE(GfxConvertPictureToMode(256, out.data(), four, 4, 2, 1));
  EXPECT_EQ(out[0], 0x01);
  EXPECT_EQ(out[1], 0xFE);

  // The refusal has to come before any read, since two 16-bit pixels would need four bytes and the
  // array has one.
  EXPECT_FALSE(GfxConvertPictureToMode(256, out.data(), four, 16, 2, 1));
  EXPECT_FALSE(GfxConvertPictureToMode(4, out.data(), four, 4, 2, 1));
}

}  // namespace
