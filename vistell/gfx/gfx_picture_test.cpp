/*
 * Checks the header readers and picture operations by comparing single pixels, bytes and sizes
 * with values worked out by hand. A test that draws opens a GfxSession for its colour mode first
 * and makes its contexts after it, so they are destroyed before that session. Where a test opens a
 * further session, the steps after it run in the new colour mode. The header and BMP import tests
 * work on bytes in memory and open no session. Pictures come from MakePicture, given size, format,
 * rows and, where wanted, key flag and key.
 */
#include "vistell/gfx/gfx_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/byte_io.h"
#include "vistell/gfx/gfx_surface.h"
#include "vistell/gfx/testing/gfx_test_support.h"

namespace {

TEST(GfxPictureFormat, HeaderReaders) {
  // A format of 0 selects the old header, so the size set below goes in bytes 2-3 and 6-7 and byte
  // 11 decides the bit depth.
  const auto oldOne = MakePicture(0, 0, 0, {});
  std::vector<std::uint8_t> old(oldOne);
  old[2] = 0x01, old[3] = 0x02;  // width 258
  old[6] = 0x00, old[7] = 0x05;  // height 5
  old[11] = 2;
  EXPECT_EQ(GfxGetPictureFormat(old.data()), 1);
  EXPECT_EQ(GfxGetPictureWidth(old.data()), 258);
  EXPECT_EQ(GfxGetPictureHeight(old.data()), 5);
  // The colour count says one bit a pixel, yet the row is sized at two bits: (258 + 3) / 4 = 65
  // bytes, not the 33 of a newer 1-bit picture.
  EXPECT_EQ(GfxGetPictureDataBytes(old.data()), 65 * 5);
  old[11] = 4;
  EXPECT_EQ(GfxGetPictureFormat(old.data()), 2);
  old[11] = 3;
  EXPECT_EQ(GfxGetPictureFormat(old.data()), 0);
  EXPECT_EQ(GfxGetPictureDataBytes(old.data()), 0);

  // Bytes a row for a picture three pixels wide: 4-bit rows round 1.5 up to 2, format 32 takes
  // three bytes a pixel and so 9, and the unlisted format 7 takes none.
  const struct {
    int format;
    std::int64_t rowBytes;
  } rows[] = {{4, 2}, {1, 1}, {2, 1}, {8, 3}, {16, 6}, {32, 9}, {7, 0}};
  for (const auto& r : rows) {
    const auto p = MakePicture(3, 2, r.format, {});
    EXPECT_EQ(GfxGetPictureDataBytes(p.data()), r.rowBytes * 2) << r.format;
  }
  const auto p = MakePicture(3, 2, 16, std::vector<std::uint8_t>(12), 1, 0x1234);
  // The record is 12 header bytes and 3 * 2 * 2 = 12 pixel bytes, so 24 fits and 23 does not. A
  // length of 11 fails before the header is looked at.
  EXPECT_TRUE(GfxPictureFits(p.data(), p.size()));
  EXPECT_FALSE(GfxPictureFits(p.data(), p.size() - 1));
  EXPECT_FALSE(GfxPictureFits(p.data(), 11));
  EXPECT_TRUE(GfxPictureIsKeyed(p.data()));
  EXPECT_EQ(GfxGetPictureKey(p.data()), 0x1234);

  // A 1-bit picture of reversed 32-bit words reads whole words a row: 9 x 2
  // needs 8 bytes, not the 4 its plain rows would.
  auto words = MakePicture(9, 2, 1, std::vector<std::uint8_t>(4));
  EXPECT_TRUE(GfxPictureFits(words.data(), words.size()));
  words[5] = kGfxPictureReversedWords;
  EXPECT_EQ(GfxGetPictureStoredBytes(words.data()), 8);
  EXPECT_FALSE(GfxPictureFits(words.data(), words.size()));
  // The check reads nothing past the header, so it can be told of four bytes the vector does not
  // have: 20 - 12 leaves exactly the 8 needed.
  EXPECT_TRUE(GfxPictureFits(words.data(), words.size() + 4));
}

TEST(GfxPicture, DrawingIsCutByTheClip) {
  GfxSession session(65536);
  const GfxContextHandle ctxHandle = GfxMakeContext(20, 10);
  GfxContext* ctx = ctxHandle.get();
  GfxClearContext(ctx, 0);
  GfxSetClip(ctx, 5, 0, 19, 9);
  std::vector<std::uint8_t> rows;
  // Pixel x holds the value x + 1, low byte first, so a drawn pixel tells which picture column it
  // came from and none equals the background 0.
  for (int x = 0; x < 6; ++x) rows.push_back(static_cast<std::uint8_t>(x + 1)), rows.push_back(0);
  const auto pic = MakePicture(6, 1, 16, rows);
  EXPECT_EQ(GfxDrawPicture(ctx, 2, 4, pic.data()), 1);  // clip left - 3
  // Context column x shows picture column x - 2, whose value is x - 1. Picture columns 0 to 2 fall
  // left of the clip, which leaves 4, 5 and 6 at columns 5 to 7.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(ContextPixel(ctx, x, 4), x >= 5 && x <= 7 ? x - 1 : 0) << x;
  EXPECT_EQ(GfxDrawPicture(ctx, 0, 0, nullptr), 0);
  EXPECT_EQ(GfxDrawPicture(nullptr, 0, 0, pic.data()), 0);
}

TEST(GfxPicture, OtherFormatsAreConvertedAndDrawnOpaque) {
  GfxSession session(65536);
  const GfxContextHandle ctxHandle = GfxMakeContext(4, 1);
  GfxContext* ctx = ctxHandle.get();
  GfxClearContext(ctx, 0x1111);
  // The nibbles are read high one first, so the three pixels are 0, E and C, and the last nibble
  // is padding. The background 0x1111 would show through at pixel 0 if the key still counted.
  const auto four = MakePicture(3, 1, 4, {0x0E, 0xC0}, 1, 0);  // keyed, key 0: ignored once converted
  GfxDrawPicture(ctx, 0, 0, four.data());
  EXPECT_EQ(ContextPixel(ctx, 0, 0), 0x0000);
  EXPECT_EQ(ContextPixel(ctx, 1, 0), 0xFFFF);
  EXPECT_EQ(ContextPixel(ctx, 2, 0), 0xFEDF);
  EXPECT_EQ(ContextPixel(ctx, 3, 0), 0x1111);
  // 24-bit and unknown formats have no conversion: nothing drawn
  for (int format : {32, 3, 64}) {
    const auto odd = MakePicture(1, 1, format, {0xFF, 0xFF, 0xFF});
    GfxDrawPicture(ctx, 3, 0, odd.data());
    EXPECT_EQ(ContextPixel(ctx, 3, 0), 0x1111) << format;
  }
  // an old header: width at bytes 2-3, height at 6-7, byte 11 = 4 (two bits)
  const std::vector<std::uint8_t> old = {0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 4, 0x1B};
  // The byte 0x1B is 00 01 10 11 in binary, so the four pixels hold 0, 1, 2 and 3 from the left.
  // Value 0 comes out as white and value 3 as black.
  GfxDrawPicture(ctx, 0, 0, old.data());
  EXPECT_EQ(ContextPixel(ctx, 0, 0), 0xFFFF);
  EXPECT_EQ(ContextPixel(ctx, 1, 0), 0xA554);
  EXPECT_EQ(ContextPixel(ctx, 3, 0), 0x0000);

  GfxSession s256(256);
  const GfxContextHandle c8Handle = GfxMakeContext(4, 1);
  GfxContext* c8 = c8Handle.get();
  GfxClearContext(c8, 7);
  // The same four values as above, now in a format 2 picture and turned into 8-bit colours: 0
  // becomes 0xFF, 1 becomes 0xB6 and 3 becomes 0x00.
  GfxDrawPicture(c8, 0, 0, MakePicture(4, 1, 2, {0x1B}).data());
  EXPECT_EQ(ContextPixel(c8, 0, 0), 0xFF);
  EXPECT_EQ(ContextPixel(c8, 1, 0), 0xB6);
  EXPECT_EQ(ContextPixel(c8, 3, 0), 0x00);
  GfxDrawPicture(c8, 0, 0, MakePicture(1, 1, 16, {0xFF, 0xFF}).data());
  EXPECT_EQ(ContextPixel(c8, 0, 0), 0xFF);  // unchanged: no 16-to-256 rule
}

TEST(GfxPicture, ConversionsBeyondTheScratchPictureUseATemporaryOne) {
  GfxSession session(16);
  // At four bits a pixel the converted rows take 1000 * 600 = 600000 bytes, while 0x80000 is
  // 524288. A smaller size here would no longer pass the limit.
  const int w = 2000, h = 600;  // more than the 16-colour limit of 0x80000 bytes
  const GfxContextHandle ctxHandle = GfxMakeContext(w, h);
  GfxContext* ctx = ctxHandle.get();
  // Colour 9 is neither of the two results expected below, so a pixel that was never drawn cannot
  // pass for a converted one.
  GfxClearContext(ctx, 9);
  std::vector<std::uint8_t> rows(static_cast<std::size_t>((w + 7) / 8) * h, 0xFF);
  // The width 2000 is a multiple of 8, so rows have no padding bits and the lowest bit of the last
  // byte is the bottom-right pixel.
  rows.back() = 0xFE;  // the last pixel is 0: white (15) in 16 colours
  GfxDrawPicture(ctx, 0, 0, MakePicture(w, h, 1, rows).data());
  EXPECT_EQ(ContextPixel(ctx, 0, 0), 0);
  EXPECT_EQ(ContextPixel(ctx, w - 2, h - 1), 0);
  EXPECT_EQ(ContextPixel(ctx, w - 1, h - 1), 15);
}

TEST(GfxPicture, ScreenPictureIsCentredOrCut) {
  GfxSession session(65536);
  GfxDeviceContext* back = session.painter()->GetBackBufferDC();
  std::vector<std::uint8_t> rows(40 * 20 * 2, 0xFF);
  // The box is 100 x 100, so the 40 x 20 picture gets margins of (100 - 40) / 2 = 30 and (100 -
  // 20) / 2 = 40. It covers x 130 to 169 and y 240 to 259, and the checks look at its corners and
  // just outside them.
  GfxScreenDrawPicture(100, 200, 199, 299, MakePicture(40, 20, 16, rows).data());
  EXPECT_EQ(back->GetPixel(130, 240), GfxRgb(248, 252, 248));
  EXPECT_EQ(back->GetPixel(129, 240), 0u);
  EXPECT_EQ(back->GetPixel(130, 239), 0u);
  EXPECT_EQ(back->GetPixel(169, 259), GfxRgb(248, 252, 248));
  EXPECT_EQ(back->GetPixel(170, 259), 0u);

  // 200 wide in a 100-pixel box: the left 100 columns
  std::vector<std::uint8_t> wide(200 * 2 * 2);
  // Both rows, 400 bytes apart, have blue in the left 100 columns and another colour in the right
  // 100. A centred cut or a squeezed picture would bring the second colour into the box.
  for (int x = 0; x < 200; ++x) wide[2 * x] = wide[400 + 2 * x] = static_cast<std::uint8_t>(x < 100 ? 0x1F : 0xE0);
  GfxScreenDrawPicture(500, 10, 599, 11, MakePicture(200, 2, 16, wide).data());
  for (int x = 495; x < 605; ++x)
    EXPECT_EQ(back->GetPixel(x, 10), (x >= 500 && x < 600) ? GfxRgb(0, 0, 248) : 0u) << x;
  // keyed and taller than the box: cut, not squeezed
  std::vector<std::uint8_t> tall(2 * 4 * 2, 0);
  tall[0] = 0x1F;   // row 0 pixel 0 blue
  tall[4] = 0xE0;   // row 1 pixel 0 green-ish
  tall[5] = 0x07;
  // The box is two rows high and the picture four. Rows 2 and 3 hold the key colour, so green at y
  // 11 shows that row 1 was drawn there and no row was skipped to make the picture fit.
  GfxScreenDrawPicture(700, 10, 701, 11, MakePicture(2, 4, 16, tall, 1, 0).data());
  EXPECT_EQ(back->GetPixel(700, 10), GfxRgb(0, 0, 248));
  EXPECT_EQ(back->GetPixel(700, 11), GfxRgb(0, 252, 0));
  EXPECT_EQ(back->GetPixel(701, 10), 0u);  // key 0 skipped
  // There is no pixel to compare here; the call just has to return.
  GfxScreenDrawPicture(1024, 0, 1100, 10, MakePicture(40, 20, 16, rows).data());  // off the screen
}

TEST(GfxPicture, TakingAPictureCarriesTheKey) {
  for (int colours : {65536, 256, 16}) {
    GfxSession session(colours);
    const GfxContextHandle ctxHandle = GfxMakeContext(8, 8);
    GfxContext* ctx = ctxHandle.get();
    GfxClearContext(ctx, 2);
    GfxSetPenColour(ctx, 5);
    GfxDrawPixel(ctx, 3, 3);
    // In 16 colours this gives 0x20 % 16 = 0, so the loop also covers a key of 0, which must still
    // set the key flag. A value of -1, used further down, means no key.
    GfxSetTransparentColour(ctx, 0x20 % colours);
    // Sized for the whole 8 x 8 context, the largest picture taken below, since GfxGetPicture is
    // not told how much room the target has.
    std::vector<std::uint8_t> pic(static_cast<std::size_t>(GfxGetPictureBytes(0, 0, 7, 7)));
    GfxGetPicture(ctx, 6, 6, 2, 2, pic.data());  // corners put in order
    EXPECT_EQ(GfxGetPictureWidth(pic.data()), 5);
    EXPECT_EQ(pic[4], ctx->bitsPerPixel);
    EXPECT_EQ(pic[5], 1);
    if (colours == 65536) {
      EXPECT_EQ(pic[10], 0x20);
      EXPECT_EQ(pic[11], 0x00);
    } else {
      EXPECT_EQ(pic[11], 0x20 % colours);
    }
    GfxSetTransparentColour(ctx, -1);
    // The corners are cut to columns 0 to 7 and rows 0 to 1, which gives the 8 x 2 picture
    // expected below.
    GfxGetPicture(ctx, -4, -4, 100, 1, pic.data());  // cut to the context
    EXPECT_EQ(GfxGetPictureWidth(pic.data()), 8);
    EXPECT_EQ(GfxGetPictureHeight(pic.data()), 2);
    EXPECT_EQ(pic[5], 0);
    // round trip: draw it back elsewhere
    GfxGetPicture(ctx, 2, 2, 4, 4, pic.data());
    GfxDrawPicture(ctx, 5, 5, pic.data());
    EXPECT_EQ(ContextPixel(ctx, 6, 6), 5);
    EXPECT_EQ(ContextPixel(ctx, 5, 5), 2);
  }
}

TEST(GfxPicture, ContextCopiesAndBlits) {
  GfxSession session(256);
  const GfxContextHandle aHandle = GfxMakeContext(10, 10);
  GfxContext* a = aHandle.get();
  const GfxContextHandle bHandle = GfxMakeContext(6, 6);
  GfxContext* b = bHandle.get();
  GfxClearContext(a, 0x11);
  GfxClearContext(b, 0);
  GfxFillRect(a, 2, 2, 3, 3, 0x22);
  // Column n of b shows column n + 1 of a. So 1,2 in b is the block's corner 2,2 in a, and 3,2 in
  // b is 4,2, just right of the block. The source is larger than b and is cut at b's edges.
  EXPECT_EQ(GfxBlitContext(b, -1, 0, a, 0, 0, 9, 9, 0), 1);  // negative x moves the source start
  EXPECT_EQ(ContextPixel(b, 1, 2), 0x22);
  EXPECT_EQ(ContextPixel(b, 3, 2), 0x11);
  EXPECT_EQ(ContextPixel(b, 5, 5), 0x11);
  EXPECT_EQ(GfxBlitContext(nullptr, 0, 0, a, 0, 0, 1, 1, 0), 0);
  GfxClearContext(b, 0);
  // The corners are inclusive, so equal corners mean one pixel. On a background of 0 the XOR
  // leaves the source colour itself, 0x22.
  GfxBlitContext(b, 0, 0, a, 2, 2, 2, 2, 4);  // XOR of one pixel
  EXPECT_EQ(ContextPixel(b, 0, 0), 0x22);
  EXPECT_EQ(ContextPixel(b, 1, 0), 0);

  GfxClearContext(b, 0);
  // Source pixels 2,2 to 4,4 land on 1,1 to 3,3: the first is in the block, the last is outside
  // it, and 4,4 in b lies past the copied area.
  GfxCopyContextArea(b, 1, 1, 3, 3, a, 2, 2, 0);
  EXPECT_EQ(ContextPixel(b, 1, 1), 0x22);
  EXPECT_EQ(ContextPixel(b, 3, 3), 0x11);
  EXPECT_EQ(ContextPixel(b, 4, 4), 0);
  EXPECT_EQ(b->rasterOp, 0);
  // a width past the source's edge becomes source width - sx - 1
  GfxClearContext(b, 0);
  // Columns 7 to 12 are asked for and a ends at 9, so the width becomes 10 - 7 - 1 = 2. Column 2
  // of b therefore stays 0, although a still has column 9 for it.
  GfxCopyContextArea(b, 0, 0, 6, 1, a, 7, 0, 0);
  EXPECT_EQ(ContextPixel(b, 1, 0), 0x11);
  EXPECT_EQ(ContextPixel(b, 2, 0), 0);

  // copy to the screen
  GfxCopyContextToScreen(a, 2, 2, 4, 4, 50, 60);
  CEmuPainter* p = session.painter();
  // In 256 colours the capture gives one byte a pixel, so three bytes hold screen columns 50 to
  // 52, which are columns 2 to 4 of a.
  std::uint8_t out[3];
  p->CaptureRect(50, 60, 52, 60, out);
  EXPECT_EQ(out[0], 0x22);
  EXPECT_EQ(out[2], 0x11);
}

// An RGB565 context copied to the screen: each 16-bit word's fields land in
// the red, green and blue bytes of the screen pixel, shifted to the top of
// each byte; a 16-bit display shows only the top five bits of each. The row
// is long enough for the wide steps of the copy and ends in a short tail.
TEST(GfxPicture, Rgb565ContextCopiedToScreenPixelByPixel) {
  for (const int displayBits : {32, 16}) {
    SCOPED_TRACE(displayBits);
    GfxSession session(65536, displayBits);
    // A step of 4 or 8 pixels leaves 3 over in a row of 43, and a step of 16 or 32 leaves 11, so
    // the row's tail is exercised at those step widths.
    constexpr int kWidth = 43;
    const GfxContextHandle contextHandle = GfxMakeContext(kWidth, 2);
    GfxContext* context = contextHandle.get();
    std::vector<std::uint16_t> words;
    // The pattern varies all three colour fields from pixel to pixel. It is written as one run,
    // with row 1 starting at byte 2 * 43 = 86, so it relies on context rows having no padding.
    for (int i = 0; i < kWidth * 2; ++i) words.push_back(static_cast<std::uint16_t>(0xF81F ^ (i * 0x0841 + i * i * 3)));
    for (int i = 0; i < kWidth * 2; ++i)
      platform::StoreU16LE(context->pixels + 2 * i, words[static_cast<std::size_t>(i)]);
    GfxCopyContextToScreen(context, 0, 0, kWidth - 1, 1, 5, 7);
    const GfxDeviceContext* back = session.painter()->GetBackBufferDC();
    for (int i = 0; i < kWidth * 2; ++i) {
      const std::uint32_t v = words[static_cast<std::size_t>(i)];
      // For the first word, 0xF81F, red is 31 * 8 = 248, green 0 and blue 248, so a 32-bit display
      // must show 0xFFF800F8.
      std::uint32_t red = (v >> 11) * 8, green = ((v >> 5) & 63) * 4, blue = (v & 31) * 8;
      if (displayBits == 16) red &= 0xF8, green &= 0xF8, blue &= 0xF8;
      const std::uint32_t expected = 0xFF000000u | red << 16 | green << 8 | blue;
      const int x = 5 + i % kWidth, y = 7 + i / kWidth;
      ASSERT_EQ(back->Pixels()[y * back->Width() + x], expected) << "pixel " << i;
    }
  }
}

TEST(GfxPicture, XorRegionAndKeyAvoidance) {
  GfxSession session(256);
  auto pic = MakePicture(2, 1, 8, {0x40, 0x01});
  // 0x40 ^ 0x60 = 0x20 meets the key and is replaced by 96, while 0x01 ^ 0x60 = 0x61 is kept as it
  // is.
  GfxXorPicture(pic.data(), 0x60);
  EXPECT_EQ(pic[12], 96);  // 0x20 is the key: moved off it
  EXPECT_EQ(pic[13], 0x61);

  GfxSession s16(16);
  auto four = MakePicture(2, 1, 4, {0x3F});
  GfxXorPicture(four.data(), 2);  // 0x3F ^ 0x22 = 0x1D, high nibble 1 = key -> 0
  EXPECT_EQ(four[12], 0x0D);

  GfxSession s65536(65536);
  auto rgb = MakePicture(1, 1, 16, {0x21, 0x00});
  // 0x21 ^ 0x01 = 0x20 is the key in this mode too, but the replacement is 64 here, not the 96 of
  // the 256-colour mode.
  GfxXorPicture(rgb.data(), 0x01);
  EXPECT_EQ(platform::LoadU16LE(rgb.data() + 12), 64);
  const GfxContextHandle ctxHandle = GfxMakeContext(4, 4);
  GfxContext* ctx = ctxHandle.get();
  GfxClearContext(ctx, 0x00F0);
  // The region's corners are inclusive: 1,1 to 2,2 becomes 0x00F0 ^ 0x0F00 = 0x0FF0, and 3,2 just
  // right of it keeps its colour.
  GfxXorRegion(ctx, 1, 1, 2, 2, 0x0F00);
  EXPECT_EQ(ContextPixel(ctx, 1, 1), 0x0FF0);
  EXPECT_EQ(ContextPixel(ctx, 0, 0), 0x00F0);
  EXPECT_EQ(ContextPixel(ctx, 3, 2), 0x00F0);
}

TEST(GfxPicture, RotationOfPointsRectanglesAndPictures) {
  RECT out;
  const RECT in{0, 0, 9, 3};
  // A quarter turn about the origin takes x,y to -y,x. The corner 9,3 goes to -3,9, and the result
  // is put back in left, top, right, bottom order. An angle of -270 must give the same box.
  GfxRotateRect(&in, &out, 0.0f, 0.0f, 90);
  EXPECT_EQ(out, (RECT{-3, 0, 0, 9}));
  GfxRotateRect(&in, &out, 0.0f, 0.0f, -270);
  EXPECT_EQ(out, (RECT{-3, 0, 0, 9}));
  GfxRotateRect(&in, &out, 0.0f, 0.0f, 180);
  EXPECT_EQ(out, (RECT{-9, -3, 0, 0}));

  POINT p;
  const POINT a{10, 0};
  GfxRotatePoint(&a, &p, 0, 0, 180);
  EXPECT_EQ(p.x, -10);
  GfxRotatePoint(&a, &p, 5, 5, 0);
  EXPECT_EQ(p, a);

  GfxSession session(65536);
  std::vector<std::uint8_t> rows(10 * 4 * 2);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) rows[(y * 10 + x) * 2] = static_cast<std::uint8_t>(y * 10 + x);
  const auto pic = MakePicture(10, 4, 16, rows, 1, 0x20);
  // A quarter turn swaps 10 x 4 to 4 x 10 and leaves no uncovered corner, so the corner colour
  // 0x7777 appears in none of the checks. The key flag and key colour must carry over to the new
  // picture.
  GfxPicture* turned = GfxRotatePicture(pic.data(), 90, 0x7777);
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(GfxGetPictureWidth(turned), 4);
  EXPECT_EQ(GfxGetPictureHeight(turned), 10);
  EXPECT_EQ(turned[5], 1);
  EXPECT_EQ(turned[10], 0x20);
  // clockwise: the source's bottom-left pixel is the top-left now
  auto at = [&](int x, int y) { return platform::LoadU16LE(turned + 12 + (y * 4 + x) * 2); };
  // Each source pixel holds row * 10 + column, and the turned pixel x,y comes from column y of row
  // 3 - x. So 0,0 is row 3, column 0, which is 30, and 3,9 is row 0, column 9, which is 9.
  EXPECT_EQ(at(0, 0), 30);
  EXPECT_EQ(at(3, 0), 0);
  EXPECT_EQ(at(3, 9), 9);
  GfxFree(turned);
  EXPECT_EQ(GfxRotatePicture(nullptr, 90, 0), nullptr);
  EXPECT_EQ(GfxRotatePicture(MakePicture(2, 2, 1, {0, 0}).data(), 90, 0), nullptr);

  // 8-bit pictures are turned at their own pixel size
  const auto eight = MakePicture(3, 1, 8, {1, 2, 3});
  // The 3 x 1 row becomes a column one byte wide with no row padding, so its three pixels follow
  // each other at bytes 12, 13 and 14.
  GfxPicture* e = GfxRotatePicture(eight.data(), 90, 9);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(GfxGetPictureWidth(e), 1);
  EXPECT_EQ(e[12], 1);
  EXPECT_EQ(e[14], 3);
  GfxFree(e);
}

std::vector<std::uint8_t> MakeBmp(int w, int h, int bits, int compression, int extraRows = 0) {
  // BMP rows are padded to four bytes: three 16-bit pixels are 48 bits, so (48 + 31) / 32 = 2
  // words, or 8 bytes with 2 of padding.
  const int stride = ((bits * w + 31) / 32) * 4;
  // The two headers take 14 + 40 = 54 bytes; compression 3 adds three 4-byte masks before the
  // pixels, which makes 66.
  const int start = compression == 3 ? 66 : 54;
  std::vector<std::uint8_t> bmp(static_cast<std::size_t>(start + stride * (h + extraRows)));
  bmp[0] = 'B', bmp[1] = 'M';
  platform::StoreU32LE(bmp.data() + 2, static_cast<std::uint32_t>(bmp.size()));
  platform::StoreU32LE(bmp.data() + 10, static_cast<std::uint32_t>(start));
  platform::StoreU32LE(bmp.data() + 14, 40);
  platform::StoreU32LE(bmp.data() + 18, static_cast<std::uint32_t>(w));
  platform::StoreU32LE(bmp.data() + 22, static_cast<std::uint32_t>(h));
  platform::StoreU16LE(bmp.data() + 26, 1);
  platform::StoreU16LE(bmp.data() + 28, static_cast<std::uint16_t>(bits));
  platform::StoreU32LE(bmp.data() + 30, static_cast<std::uint32_t>(compression));
  // With h = 2, the first stored row holds 16, 17, 18 and the second 0, 1, 2.
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x)  // stored bottom-up: value = picture row * 16 + x
      platform::StoreU16LE(bmp.data() + start + r * stride + x * 2, static_cast<std::uint16_t>((h - 1 - r) * 16 + x));
  return bmp;
}

TEST(GfxPicture, BmpImportTurnsRowsTheRightWayUp) {
  for (int compression : {0, 3}) {
    const auto bmp = MakeBmp(3, 2, 16, compression);
    std::vector<std::uint8_t> pic(12 + 12, 0);
    pic[6] = 0xAB;
    ASSERT_EQ(GfxBmpToPicture(bmp.data(), bmp.size(), pic.data(), pic.size()), 1);
    EXPECT_EQ(GfxGetPictureWidth(pic.data()), 3);
    EXPECT_EQ(GfxGetPictureHeight(pic.data()), 2);
    EXPECT_EQ(pic[4], 16);
    EXPECT_EQ(pic[6], 0xAB);  // bytes 5 to 11 left as they were
    EXPECT_EQ(platform::LoadU16LE(pic.data() + 12), 0);
    EXPECT_EQ(platform::LoadU16LE(pic.data() + 12 + 4), 2);
    // Byte 6 of the rows starts picture row 1, because the 8-byte BMP rows lose their padding and
    // become 6 bytes each in the picture.
    EXPECT_EQ(platform::LoadU16LE(pic.data() + 12 + 6), 16);
  }
}

TEST(GfxPicture, BadBmpImagesGiveNoPicture) {
  // The filler lets the comparison in the loop catch even one byte written before an image is
  // turned down.
  std::vector<std::uint8_t> pic(64, 0x5A);
  const std::vector<std::uint8_t> before = pic;
  auto good = MakeBmp(3, 2, 16, 0);
  auto shortImage = good;
  shortImage.pop_back();
  auto deep = MakeBmp(3, 2, 24, 0);
  auto rle = MakeBmp(3, 2, 16, 1);
  auto topDown = good;
  platform::StoreU32LE(topDown.data() + 22, static_cast<std::uint32_t>(-2));
  auto huge = MakeBmp(3, 2, 16, 0);
  // Two rows of 60000 pixels would need 240000 bytes, far more than the image holds.
  platform::StoreU32LE(huge.data() + 18, 60000);
  std::vector<std::uint8_t> tiny(20, 0);
  for (const auto* image : {&shortImage, &deep, &rle, &topDown, &huge, &tiny}) {
    EXPECT_EQ(GfxBmpToPicture(image->data(), image->size(), pic.data(), pic.size()), 0);
    EXPECT_EQ(pic, before);
  }
  // Header and pixels take 12 + 3 * 2 * 2 = 24 bytes. The vector is larger, so the refusal at 23
  // comes from the size passed in.
  EXPECT_EQ(GfxBmpToPicture(good.data(), good.size(), pic.data(), 23), 0);  // target too small
  EXPECT_EQ(GfxBmpToPicture(good.data(), good.size(), pic.data(), 24), 1);
}

}  // namespace

namespace {

// A picture put on the screen and taken back from the screen context comes
// back byte for byte, in each colour mode.
TEST(GfxPicture, ScreenCaptureRoundTrip) {
  for (int colours : {65536, 256, 16}) {
    SCOPED_TRACE(colours);
    GfxSession session(colours);
    const int bits = colours == 16 ? 4 : colours == 256 ? 8 : 16;
    const int w = 13, h = 7;  // odd width: the 16-colour rows end in half a byte
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(GfxSurfaceBytesFor(colours, w, h)));
    // The factor 101 is odd, so the bytes run through all 256 values before they repeat and
    // neighbouring bytes differ.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 101 + 7);
    // At 13 pixels a 16-colour row takes 7 bytes and the low half of the last one holds no pixel.
    // It is cleared because the picture taken back is compared whole and is expected to have zero
    // there.
    if (colours == 16)
      for (int y = 0; y < h; ++y) rows[static_cast<std::size_t>(y * 7 + 6)] &= 0xF0;
    const auto pic = MakePicture(w, h, bits, rows);
    int owner = 0;
    const GfxContextHandle screenHandle(GfxCreateScreenContext(100, 50, &owner));
    GfxContext* screen = screenHandle.get();
    ASSERT_NE(screen, nullptr);
    GfxDrawPicture(screen, 30, 20, pic.data());
    std::vector<std::uint8_t> back(static_cast<std::size_t>(GfxGetPictureBytes(0, 0, w - 1, h - 1)));
    GfxGetPicture(screen, 30, 20, 30 + w - 1, 20 + h - 1, back.data());
    // The 12 header bytes are left out of the comparison. Comparing vectors also checks the
    // length, so GfxGetPictureBytes must agree with GfxSurfaceBytesFor plus the header.
    EXPECT_EQ(std::vector<std::uint8_t>(back.begin() + 12, back.end()), rows);
  }
}

}  // namespace
