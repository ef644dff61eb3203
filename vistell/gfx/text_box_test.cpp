#include "vistell/gfx/text_box.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/folders.h"
#include "vistell/gfx/date_text.h"
#include "vistell/gfx/testing/drawing_test_fixture.h"
#include "vistell/gfx/testing/font_fixtures.h"
#include "vistell/gfx/testing/gfx_test_support.h"

namespace {

using ::testing::ElementsAre;

TEST(GfxSplitTextLines, BarsEndLines) {
  EXPECT_THAT(GfxSplitTextLines("a|b|", kGfxTextBoxBuffer, true), ElementsAre("a", "b"));
  EXPECT_THAT(GfxSplitTextLines("a||b", kGfxTextBoxBuffer, true), ElementsAre("a", "", "b"));
  EXPECT_THAT(GfxSplitTextLines("a|b", kGfxTextBoxBuffer, false), ElementsAre("a|b"));
  EXPECT_THAT(GfxSplitTextLines("", kGfxTextBoxBuffer, true), ElementsAre(""));
  // Longer texts are cut to the work buffer, and to 30 lines.
  std::string longText(100, 'x');
  EXPECT_EQ(GfxSplitTextLines(longText.c_str(), kGfxTextInBoxBuffer, true)[0].size(), 67u);
  std::string many;
  for (int i = 0; i < 40; ++i) many += "a|";
  EXPECT_EQ(GfxSplitTextLines(many.c_str(), kGfxTextBoxBuffer, true).size(), kGfxTextBoxMaxLines);
}

TEST(GfxPicturePositions, TextPictureAndAlignedPicture) {
  EXPECT_EQ(GfxTextPicturePosition(0, 0, 19, 19, 10, 5, kGfxAlignRight).x, 9);
  EXPECT_EQ(GfxAlignedPicturePosition(0, 0, 19, 19, 10, 5, kGfxAlignRight).x, 10);
  EXPECT_EQ(GfxTextPicturePosition(0, 0, 19, 19, 10, 5, kGfxAlignBottom).y, 15);
  EXPECT_EQ(GfxAlignedPicturePosition(0, 0, 19, 19, 10, 5, kGfxAlignBottom).y, 15);
  EXPECT_EQ(GfxTextPicturePosition(0, 0, 19, 19, 10, 5, kGfxAlignCentre | kGfxAlignMiddle),
            (POINT{5, 7}));
  EXPECT_EQ(GfxAlignedPicturePosition(0, 0, 19, 19, 10, 5, kGfxAlignCentre | kGfxAlignMiddle),
            (POINT{5, 7}));
  EXPECT_EQ(GfxAlignedPicturePosition(3, 4, 19, 19, 10, 5, kGfxAlignOwnPosition), (POINT{3, 4}));
}

class GfxLabelDrawing : public ::testing::Test {
 protected:
  GfxLabelDrawing() : session_(65536), ctxHandle_(GfxMakeContext(40, 20)), ctx_(ctxHandle_.get()) {
    GfxClearContext(ctx_, 0x0000);
  }
  ~GfxLabelDrawing() override { ctxHandle_.reset(); }
  int Pixel(int x, int y) const { return ContextPixel(ctx_, x, y); }

  GfxSession session_;
  GfxContextHandle ctxHandle_;
  GfxContext* ctx_;
};

TEST_F(GfxLabelDrawing, AlignedPictureRightAligned) {
  auto pic = MakePicture(10, 1, 16, std::vector<std::uint8_t>(20, 0xFF));
  GfxDrawPictureAligned(ctx_, 0, 0, 19, 5, pic.data(), kGfxAlignRight, 0, 2);
  EXPECT_EQ(Pixel(9, 2), 0);
  EXPECT_EQ(Pixel(10, 2), 0xFFFF);
  EXPECT_EQ(Pixel(19, 2), 0xFFFF);
  auto twoBit = MakePicture(8, 1, 2, {0xFF, 0xFF});
  GfxClearContext(ctx_, 0);
  GfxDrawPictureAligned(ctx_, 0, 0, 19, 5, twoBit.data(), 0, 0, 0);
  GfxDrawPictureClipped(ctx_, 0, 0, twoBit.data(), nullptr);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel(x, 0), 0);
}

TEST_F(GfxLabelDrawing, OneBitPicturesInThePenColour) {
  GfxSetPenColour(ctx_, 0x1234);
  auto pic = MakePicture(3, 2, 1, {0xA1, 0x40});  // padding bit of row 0 set
  GfxDrawPictureClipped(ctx_, 2, 3, pic.data(), nullptr);
  EXPECT_EQ(Pixel(2, 3), 0x1234);
  EXPECT_EQ(Pixel(3, 3), 0);
  EXPECT_EQ(Pixel(4, 3), 0x1234);
  EXPECT_EQ(Pixel(9, 3), 0x1234);  // padding bits are drawn too
  EXPECT_EQ(Pixel(3, 4), 0x1234);
  // With a clip rectangle only its inside changes, and the clip comes back.
  GfxClearContext(ctx_, 0);
  RECT clip{0, 0, 3, 19};
  GfxDrawPictureClipped(ctx_, 2, 3, pic.data(), &clip);
  EXPECT_EQ(Pixel(2, 3), 0x1234);
  EXPECT_EQ(Pixel(4, 3), 0);
  EXPECT_EQ(ctx_->clipRight, 39);
}

// A one-bit picture laid partly off the clip, on every side and past it:
// exactly the set bits inside the clip change, padding bits included.
TEST_F(GfxLabelDrawing, OneBitPictureMeetsTheClipOnEverySide) {
  // 21 x 5, rows of 3 bytes; a pattern with bits set near every edge.
  const int w = 21, h = 5, rowBytes = 3;
  std::vector<std::uint8_t> rows(rowBytes * h);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(0xB5 ^ (i * 0x3D));
  const auto pic = MakePicture(w, h, 1, rows);
  struct Case {
    int x, y;
    RECT clip;
  };
  const Case cases[] = {
      {3, 2, {0, 0, 39, 19}},     // all inside
      {-9, 2, {0, 0, 39, 19}},    // off the left edge, not on a byte
      {30, 17, {0, 0, 39, 19}},   // off the right and the bottom
      {5, -3, {9, 1, 17, 3}},     // a small clip inside, picture off the top
      {2, 4, {11, 0, 12, 19}},    // a clip two pixels wide across a byte
      {25, 2, {0, 0, 10, 19}},    // wholly right of the clip
      {-40, 2, {0, 0, 39, 19}},   // wholly left of the context
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    GfxClearContext(ctx_, 0);
    GfxSetPenColour(ctx_, 0x4321);
    GfxDrawPictureClipped(ctx_, c.x, c.y, pic.data(), &c.clip);
    for (int py = 0; py < 20; ++py)
      for (int px = 0; px < 40; ++px) {
        const int bx = px - c.x, by = py - c.y;
        const bool inClip = px >= c.clip.left && px <= c.clip.right && py >= c.clip.top && py <= c.clip.bottom;
        const bool bit = bx >= 0 && bx < rowBytes * 8 && by >= 0 && by < h &&
                         (rows[by * rowBytes + bx / 8] & (0x80 >> (bx % 8))) != 0;
        ASSERT_EQ(Pixel(px, py), inClip && bit ? 0x4321 : 0) << px << "," << py;
      }
  }
}

TEST_F(GfxLabelDrawing, ReversedWordRowsAndShortRecords) {
  GfxSetPenColour(ctx_, 0x1234);
  // 8 pixels wide, rows of one 32-bit word with its bytes reversed: the
  // first byte on screen is stored last.
  auto pic = MakePicture(8, 1, 1, {0x00, 0x00, 0x00, 0x80});
  pic[5] = 0x02;
  pic.resize(12 + 4);
  GfxDrawPictureClipped(ctx_, 0, 0, pic.data(), nullptr);
  EXPECT_EQ(Pixel(0, 0), 0x1234);
  // A second row starts at the next word.
  auto two = MakePicture(3, 2, 1, {0, 0, 0, 0x20, 0, 0, 0, 0x40});
  two[5] = 0x02;
  GfxClearContext(ctx_, 0);
  GfxDrawPictureClipped(ctx_, 0, 0, two.data(), nullptr);
  EXPECT_EQ(Pixel(2, 0), 0x1234);
  EXPECT_EQ(Pixel(1, 1), 0x1234);
  EXPECT_EQ(Pixel(1, 0), 0);
}

TEST_F(GfxLabelDrawing, KeyedSixteenBitPictureSkipsItsKey) {
  GfxClearContext(ctx_, 0x0F0F);
  auto pic = MakePicture(2, 1, 16, {0x34, 0x12, 0x00, 0xF8}, 0, 0x1234);  // key flag clear
  GfxDrawPictureClipped(ctx_, 5, 5, pic.data(), nullptr);
  EXPECT_EQ(Pixel(5, 5), 0x0F0F);
  EXPECT_EQ(Pixel(6, 5), 0xF800);
  // Empty pictures draw nothing and divide by nothing.
  for (int format : {1, 4, 8, 16}) {
    auto empty = MakePicture(0, 0, format, {});
    GfxDrawPictureClipped(ctx_, 5, 5, empty.data(), nullptr);
    GfxDrawPictureAligned(ctx_, 0, 0, 19, 19, empty.data(), kGfxAlignCentre | kGfxAlignMiddle, 0, 0);
  }
  EXPECT_EQ(Pixel(5, 5), 0x0F0F);
}

TEST_F(GfxLabelDrawing, CopyContextRegionAndInversion) {
  const GfxContextHandle sourceHandle = GfxMakeContext(10, 10);
  GfxContext* source = sourceHandle.get();
  GfxClearContext(source, 0x00FF);
  GfxCopyContextRegion(ctx_, source, 2, 2, 4, 4, 10, 0);
  EXPECT_EQ(Pixel(12, 2), 0x00FF);
  EXPECT_EQ(Pixel(14, 4), 0x00FF);
  EXPECT_EQ(Pixel(15, 4), 0);
  EXPECT_EQ(Pixel(11, 2), 0);

  GfxFillRect(ctx_, 0, 0, 3, 0, static_cast<GfxColour>(g_GfxTransparentKey));
  GfxFillRect(ctx_, 4, 0, 7, 0, 0x1234);
  GfxInvertColours(ctx_, 2, 0, 5, 0);
  EXPECT_EQ(Pixel(2, 0), static_cast<int>(g_GfxTransparentKey));
  EXPECT_EQ(Pixel(4, 0), 0xEDCB);
  EXPECT_EQ(Pixel(6, 0), 0x1234);
  GfxInvertColours(ctx_, 100, 100, 120, 120);  // outside: nothing
  GfxInvertColours(nullptr, 0, 0, 5, 5);
  EXPECT_EQ(Pixel(4, 0), 0xEDCB);
}

TEST_F(GfxLabelDrawing, TextPictureAlignedAndClippedToTheBox) {
  // Ten pixels wide, right-aligned in 0..19: from 9 to one left of x2.
  const auto pic = MakePicture(10, 1, 1, {0xFF, 0xC0});
  GfxDrawTextPictureImage(ctx_, 0, 0, 19, 5, pic.data(), 0x1234, kGfxAlignRight, 0, 0);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(Pixel(x, 0) == 0x1234, x >= 9 && x <= 18) << x;
  EXPECT_EQ(ctx_->penColour, 0x1234);
  // The offset is cut at the box; the clip comes back.
  GfxClearContext(ctx_, 0);
  GfxDrawTextPictureImage(ctx_, 0, 0, 19, 5, pic.data(), 0x1234, kGfxAlignRight, 5, 0);
  EXPECT_EQ(Pixel(19, 0), 0x1234);
  EXPECT_EQ(Pixel(20, 0), 0);
  EXPECT_EQ(ctx_->clipRight, 39);
  // A 2-bit picture is accepted and draws nothing; a missing one neither.
  const auto two = MakePicture(4, 1, 2, {0x1B});
  GfxDrawTextPictureImage(ctx_, 0, 2, 19, 5, two.data(), 0x1234, 0, 0, 0);
  GfxDrawTextPictureImage(ctx_, 0, 2, 19, 5, nullptr, 0x1234, 0, 0, 0);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(Pixel(x, 2), 0) << x;
}

TEST_F(GfxLabelDrawing, PictureReferenceSeeThroughColour) {
  GfxClearContext(ctx_, 0x0F0F);
  const auto pic = MakePicture(2, 1, 16, {0x34, 0x12, 0x00, 0xF8});
  GfxPictureRef ref;
  ref.key = 7;
  ref.colourFlag = 1;
  ref.colour = 0x1234;
  // Top-left: the see-through pixel and the box's background leave the target.
  GfxDrawPictureRefImage(ctx_, 10, 5, 19, 9, ref, pic.data(), 0, 0);
  EXPECT_EQ(Pixel(10, 5), 0x0F0F);
  EXPECT_EQ(Pixel(11, 5), 0xF800);
  EXPECT_EQ(Pixel(12, 5), 0x0F0F);
  // Right-aligned ends on x2; the own position ignores the offset.
  ref.alignment = kGfxAlignRight;
  GfxDrawPictureRefImage(ctx_, 10, 5, 19, 9, ref, pic.data(), 0, 0);
  EXPECT_EQ(Pixel(19, 5), 0xF800);
  ref.alignment = kGfxAlignOwnPosition;
  ref.x = 3;
  ref.y = 2;
  GfxDrawPictureRefImage(ctx_, 10, 5, 19, 9, ref, pic.data(), 4, 4);
  EXPECT_EQ(Pixel(14, 7), 0xF800);
  // Without the colour flag the transparent key is see-through and the
  // offset applies; the picture's 0x1234 pixel is drawn.
  GfxClearContext(ctx_, 0x0F0F);
  ref.colourFlag = 0;
  GfxDrawPictureRefImage(ctx_, 10, 5, 19, 9, ref, pic.data(), 1, 1);
  EXPECT_EQ(Pixel(14, 8), 0x1234);
  EXPECT_EQ(Pixel(15, 8), 0xF800);
  EXPECT_EQ(Pixel(13, 8), 0x0F0F);
  // No picture (key -1) draws nothing; the bank follows the kind.
  GfxClearContext(ctx_, 0x0F0F);
  ref.key = -1;
  GfxDrawPictureRefImage(ctx_, 10, 5, 19, 9, ref, pic.data(), 1, 1);
  EXPECT_EQ(Pixel(15, 8), 0x0F0F);
  EXPECT_EQ(GfxPictureRefBank(ref), 1);
  ref.bankKind = kGfxSystemPictureBankKind;
  EXPECT_EQ(GfxPictureRefBank(ref), 5);
}

// Text drawn in the fixture font (7 rows high; every glyph but the blank
// has ink in its first column on every row).
class TextBoxDrawing : public GfxDrawingTest {
 protected:
  void SetUp() override {
    GfxDrawingTest::SetUp();
    ResetGfxFontState();
    folder_ = platform::MakePrivateTempFolder("textbox");
    const std::string path = platform::JoinPath(folder_, "STD_Fonts_B.bin");
    const std::vector<std::uint8_t> file = BuildFixtureFontFile({BuildFixtureBlob(FixtureFont{})}, false);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    ASSERT_EQ(GfxLoadSystemFontFile(path.c_str()), 1);
    GfxInitSystemFonts(1);
  }
  void TearDown() override {
    ResetGfxFontState();
    platform::RemoveTree(folder_);
    GfxDrawingTest::TearDown();
  }
  static int Width(const char* text) {
    int w = 0;
    for (const char* p = text; *p; ++p) w += FixtureWidth(static_cast<unsigned char>(*p));
    return w;
  }
  // Ink of a glyph's first column on rows y..y+6, none on the row above.
  bool GlyphAt(int x, int y) const {
    for (int r = 0; r < 7; ++r)
      if (At(x, y + r) != kInk) return false;
    return y == 0 || At(x, y - 1) != kInk;
  }
  static constexpr int kInk = 0x07E0;
  std::string folder_;
};

TEST_F(TextBoxDrawing, LinesSplitAndAligned) {
  // Split "A||B": three lines 6 rows apart (the font's height minus 1).
  GfxDrawTextBox(ctx_, 0, 0, 99, 49, 0, kInk, 0, 1, 0, "A||B", 0, 0);
  EXPECT_TRUE(GlyphAt(0, 12));
  EXPECT_EQ(At(0, 19), kGround);
  // Right-aligned ends on x2; one line centred sits at (0 + 49 - 6) >> 1.
  GfxClearContext(ctx_, kGround);
  GfxDrawTextBox(ctx_, 0, 0, 99, 49, 0, kInk, kGfxAlignRight | kGfxAlignMiddle, 0, 0, "AB", 0, 0);
  EXPECT_TRUE(GlyphAt(99 - Width("AB"), 21));
  EXPECT_EQ(At(99 - Width("AB") - 1, 24), kGround);
  // The offset moves every line; the clip keeps the text in the box and
  // comes back afterwards with the pen and the font.
  GfxClearContext(ctx_, kGround);
  GfxSetFont(ctx_, 3);
  GfxDrawTextBox(ctx_, 0, 0, 5, 49, 0, kInk, 0, 0, 0, "AB", 0, 2);
  EXPECT_TRUE(GlyphAt(Width("A"), 2));
  EXPECT_TRUE(Untouched(6, 0, 30, 20));
  EXPECT_EQ(ctx_->penColour, kPen);
  EXPECT_EQ(ctx_->font, 3);
  EXPECT_EQ(ctx_->clipRight, kSize - 1);
}

TEST_F(TextBoxDrawing, InvertedBackgroundAsWideAsTheText) {
  GfxDrawTextBox(ctx_, 10, 10, 99, 49, 0, kInk, 0, 0, 1, "AB", 0, 0);
  const int inverted = ~kInk & 0xFFFF;
  // The background covers x .. x + width and y .. y + 6.
  EXPECT_EQ(At(10 + Width("AB"), 10), inverted);
  EXPECT_EQ(At(10 + Width("AB"), 16), inverted);
  EXPECT_EQ(At(10 + Width("AB") + 1, 10), kGround);
  EXPECT_EQ(At(10 + Width("AB"), 17), kGround);
  EXPECT_TRUE(GlyphAt(10, 10));
}

TEST_F(TextBoxDrawing, InBoxFormsKeepTheirState) {
  // Centred both ways in 100 x 50 at 10,10, full line height 7: "A" at
  // 10 + 48, 10 + 18 and "B" one line below.
  GfxDrawTextInBox(ctx_, 100, 50, 0, kInk, kGfxAlignCentre | kGfxAlignMiddle, "A|B", 10, 10);
  EXPECT_TRUE(GlyphAt(10 + (100 - Width("A")) / 2, 28));
  EXPECT_TRUE(GlyphAt(10 + (100 - Width("B")) / 2, 35));
  EXPECT_EQ(ctx_->penColour, kInk);
  // The extended form splits only when asked: one line here.
  GfxClearContext(ctx_, kGround);
  GfxDrawTextInBoxEx(ctx_, 100, 50, 0, kInk, 0, "A|B", 10, 10, 0);
  EXPECT_TRUE(GlyphAt(10, 10));
  EXPECT_TRUE(GlyphAt(10 + Width("A|"), 10));
  EXPECT_TRUE(Untouched(10, 17, 60, 30));
}

TEST_F(TextBoxDrawing, DateTimeWidthOfTheTemplates) {
  EXPECT_EQ(GfxGetDateTimeTextWidth(GfxDateTimeMode(true, true, 0, 0), 0),
            Width("88:88:88 ") + Width("8888-88-88 "));
  EXPECT_EQ(GfxGetDateTimeTextWidth(GfxDateTimeMode(true, false, 1, 0), 0), Width("88:88 "));
  EXPECT_EQ(GfxGetDateTimeTextWidth(0, 0), 0);
}

}  // namespace
