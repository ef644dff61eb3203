/*
 * Exercises text images end to end: a generated font file is loaded, an image is built from text,
 * and its size, pixels and drawing into a context are checked. The font state is shared between
 * tests, so each test resets it before loading a file and again when it is done. The temporary
 * folder goes last, after that reset. Later tests leave the fixture aside and check colour modes,
 * rounding and the two generated font files lying next to the program.
 */
#include "vistell/gfx/text_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/folders.h"
#include "vistell/gfx/testing/font_fixtures.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_draw.h"

namespace {

// Writes a fixture font file into the folder, loads it and sets up its slots.
void LoadFixtureFile(const std::string& folder, const std::vector<std::uint8_t>& file) {
  // The file is closed before loading, because buffered bytes may not have reached the disk until
  // then. The slots are set up last, once the load has returned 1. A failed ASSERT here leaves
  // just this helper, and the calling test carries on.
  const std::string path = platform::JoinPath(folder, "f.bin");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  ASSERT_EQ(GfxLoadSystemFontFile(path.c_str()), 1);
  GfxInitSystemFonts(1);
}

class TextImages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.initialised());
    ResetGfxFontState();
    folder_ = platform::MakePrivateTempFolder("textimg");
  }
  void TearDown() override {
    ResetGfxFontState();
    platform::RemoveTree(folder_);
  }
  // Text images register their font into a slot, which needs a loaded file.
  void LoadEmptyFontFile() {
    LoadFixtureFile(folder_, BuildFixtureFontFile({BuildFixtureBlob({"4B", GfxBlobLayout::kByte})}, false, 1));
  }

  // As a member, the session opens before SetUp and closes after TearDown, so both font resets run
  // while it is alive.
  GfxSession session_{65536};
  std::string folder_;
};

TEST_F(TextImages, TwelveOClockImageSize) {
  LoadEmptyFontFile();
  // The expected size is one byte per pixel plus a 12-byte header: 4 * 13 + 7 = 59 columns, 59 *
  // 29 = 1711 pixels, 1723 bytes in all.
  GfxTextImage image;
  // Four digits of 13 and a colon of 7, 29 rows.
  EXPECT_EQ(GfxMakeTextImage(&image, "12:00"), 59 * 29 + 12);
  EXPECT_EQ(GfxTextImageWidth(&image), 59);
  EXPECT_EQ(GfxTextImageHeight(&image), 29);
  EXPECT_EQ(image.picture[4], 8);
  // The end pointer is exclusive, so this covers header bytes 5 to 11; the pixels begin at byte
  // 12.
  EXPECT_TRUE(std::all_of(image.picture + 5, image.picture + 12, [](std::uint8_t b) { return b == 0; }));
  const std::uint8_t* grey = GfxTextImagePixels(&image);
  ASSERT_NE(grey, nullptr);
  int ink = 0;
  for (int y = 0; y < 29; ++y)
    for (int x = 0; x < 59; ++x) {
      const int v = grey[y * 59 + x];
      // The system font gives pure on or off ink, with no grey steps between.
      EXPECT_TRUE(v == 0 || v == 255);
      if (v) {
        ++ink;
        EXPECT_GE(y, 5) << "ink lies in rows 5..28";
      }
    }
  EXPECT_GT(ink, 100);
  GfxFreeTextImage(&image);
  EXPECT_EQ(image.picture, nullptr);

  GfxTextImageStyle style;
  // One term for each character in order, A, M, W, the space and i, with no extra gap between
  // them: 75 in total.
  EXPECT_EQ(GfxGetTextImageWidth("AMW i", style), 17 + 21 + 23 + 7 + 7);
  EXPECT_EQ(GfxGetTextImageHeight("x", style), 29);
  // The system font is back in slot 5 afterwards.
  EXPECT_TRUE(GfxGetSlotFont(5).empty());
  EXPECT_EQ(GfxTextImageFontNumber(40), 5);
}

TEST_F(TextImages, KindsAndMissingFonts) {
  GfxTextImage image;
  // SetUp has just cleared the font state and nothing is loaded yet. The record then reports width
  // -1 and no pixels, while the measuring function answers 0.
  EXPECT_EQ(GfxMakeTextImage(&image, "12"), 0) << "no font file: the font cannot take its slot";
  EXPECT_EQ(image.picture, nullptr);
  EXPECT_EQ(GfxTextImageWidth(&image), -1);
  EXPECT_EQ(GfxTextImagePixels(&image), nullptr);
  EXPECT_EQ(GfxGetTextImageWidth("12", GfxTextImageStyle{}), 0);

  LoadEmptyFontFile();
  // Kind 2 also fails but clears the size, unlike kind 7 below, which leaves it alone. The sizes
  // 99 and 5 are set beforehand to tell the two outcomes apart.
  image.kind = 2;
  image.size = 99;
  EXPECT_EQ(GfxMakeTextImage(&image, "12"), 0);
  EXPECT_EQ(image.size, 0);
  image.kind = 7;
  image.size = 5;
  EXPECT_EQ(GfxMakeTextImage(&image, "12"), 0);
  EXPECT_EQ(image.size, 5) << "an unknown kind leaves the record";

  // Kind 1: a TrueType bold face at the record's height; full ink reads 254.
  GfxTextImage tt;
  tt.kind = 1;
  tt.height = 20;
  // An ASSERT, since the pixels are read through a pointer further down.
  ASSERT_GT(GfxMakeTextImage(&tt, "Hi"), 0);
  EXPECT_EQ(GfxTextImageHeight(&tt), 20);
  EXPECT_GT(GfxTextImageWidth(&tt), 10);
  const std::uint8_t* grey = GfxTextImagePixels(&tt);
  // The record's size counts the 12 header bytes, so they are taken off to get the end of the
  // pixels.
  EXPECT_EQ(*std::max_element(grey, grey + tt.size - 12), 254);
  GfxFreeTextImage(&tt);
}

TEST_F(TextImages, DrawnAlignedInTheColourScaledByInk) {
  LoadEmptyFontFile();
  const GfxContextHandle ctxHandle = GfxMakeContext(100, 50);
  GfxContext* ctx = ctxHandle.get();
  GfxClearContext(ctx, 0xFFFF);
  // A pen colour different from the style's, so that the check further down can tell whether
  // drawing put it back.
  GfxSetPenColour(ctx, 0x1234);
  GfxTextImageStyle style;
  style.colour = 0xF81F;
  style.alignment = 0x22;
  GfxDrawTextImage(ctx, "12:00", 0, 0, 99, 49, style);
  int minX = 100, maxX = -1, minY = 50, maxY = -1;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x)
      if (ContextPixel(ctx, x, y) != 0xFFFF) {
        // System font ink is full strength, so scaling by ink leaves the style's colour unchanged.
        EXPECT_EQ(ContextPixel(ctx, x, y), 0xF81F);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  // Shift (99 - 59) / 2 = 20 across, (49 - 29) / 2 = 10 down.
  EXPECT_GE(minX, 20);
  EXPECT_LE(maxX, 78);
  EXPECT_GE(minY, 15);
  EXPECT_LE(maxY, 38);
  EXPECT_EQ(ctx->penColour, 0x1234);

  // Right and bottom: an image larger than the box shifts left and up.
  GfxClearContext(ctx, 0xFFFF);
  // The shifts are now negative: 40 - 59 = -19 across and 20 - 29 = -9 down. Image row 9 falls on
  // context row 0, hence the ink expected there, and the last image column lands on 39, so column
  // 41 stays white.
  style.alignment = 0x44;
  GfxDrawTextImage(ctx, "12:00", 0, 0, 40, 20, style);
  bool inkAtTop = false;
  for (int x = 0; x < 100; ++x) inkAtTop |= ContextPixel(ctx, x, 0) != 0xFFFF;
  EXPECT_TRUE(inkAtTop);
  for (int y = 0; y < 50; ++y) EXPECT_EQ(ContextPixel(ctx, 41, y), 0xFFFF);
}

TEST(TextImageModes, SixteenColourContextsRenderTheSameImage) {
  // The bytes are copied out because each image is freed and its session closed before the two are
  // compared.
  std::vector<std::uint8_t> images[2];
  int n = 0;
  for (int mode : {65536, 16}) {
    GfxSession session(mode);
    ResetGfxFontState();
    const std::string folder = platform::MakePrivateTempFolder("textimg16");
    LoadFixtureFile(folder, BuildFixtureFontFile({}, false, 0));
    GfxTextImage image;
    ASSERT_GT(GfxMakeTextImage(&image, "Wi 9"), 0);
    images[n++].assign(image.picture, image.picture + image.size);
    GfxFreeTextImage(&image);
    ResetGfxFontState();
    platform::RemoveTree(folder);
  }
  EXPECT_EQ(images[0], images[1]);
}

// The values fit adding a half and then cutting the fraction: -2.7 + 0.5 = -2.2 gives -2, where a
// floor would give -3.
TEST(TextImageRounding, HalfUpTowardZeroForNegatives) {
  EXPECT_EQ(GfxRoundHalfUp(2.5), 3);
  EXPECT_EQ(GfxRoundHalfUp(2.49), 2);
  EXPECT_EQ(GfxRoundHalfUp(-2.5), -2);
  EXPECT_EQ(GfxRoundHalfUp(-2.7), -2);
}

TEST(GeneratedFontFiles, LoadBesideTheProgramsAndMeasure) {
  GfxSession session(65536);
  for (const char* name : {"STD_Fonts_A.bin", "STD_Fonts_B.bin"}) {
    SCOPED_TRACE(name);
    // Clears the fonts of the previous file, so the second round can't measure with them.
    ResetGfxFontState();
    const std::string path = platform::JoinPath(platform::ProgramFolder(), name);
    ASSERT_EQ(GfxLoadSystemFontFile(path.c_str()), 1);
    // Character 10 of the name is the letter A or B, so renaming the files would break this
    // choice. The flag also decides the height expected of font 21, 300 or 103.
    const int flag = name[10] == 'B' ? 1 : 0;
    GfxInitSystemFonts(flag);
    EXPECT_EQ(GfxGetTextHeight("A", 0), 8);
    EXPECT_EQ(GfxGetTextHeight("A", 10), 72);
    EXPECT_EQ(GfxGetTextHeight("A", 21), flag ? 300 : 103);
    EXPECT_GT(GfxGetTextWidth("Hello", 0, 2), 20);
    // With flag 1 font 21 must be strictly wider than font 20; with flag 0 the subtracted 1 lets
    // equal widths pass too.
    EXPECT_GT(GfxGetTextWidth("WWW", 0, 21), GfxGetTextWidth("WWW", 0, 20) - (flag ? 0 : 1));
    EXPECT_EQ(GfxGetCharWidth("\xA3\x44", 5), 16) << "Big5 capital alpha";
    const GfxContextHandle ctxHandle = GfxMakeContext(200, 40);
    GfxContext* ctx = ctxHandle.get();
    GfxClearContext(ctx, 0xFFFF);
    GfxSetPenColour(ctx, 0);
    GfxSetFont(ctx, 4);
    GfxDrawText(ctx, 0, 0, "Vistell");
    int ink = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 200; ++x) ink += ContextPixel(ctx, x, y) == 0;
    EXPECT_GT(ink, 50);
  }
  ResetGfxFontState();
}

}  // namespace
