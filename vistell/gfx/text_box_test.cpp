#include "vistell/gfx/text_box.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "vistell/gfx/gfx_test_support.h"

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
  GfxLabelDrawing() : session_(65536), ctx_(GfxCreateContext(40, 20)) {
    GfxClearContext(ctx_, 0x0000);
  }
  ~GfxLabelDrawing() override { GfxDestroyContext(ctx_); }
  int Pixel(int x, int y) const { return ContextPixel(ctx_, x, y); }

  GfxSession session_;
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
  GfxContext* source = GfxCreateContext(10, 10);
  GfxClearContext(source, 0x00FF);
  GfxCopyContextRegion(ctx_, source, 2, 2, 4, 4, 10, 0);
  EXPECT_EQ(Pixel(12, 2), 0x00FF);
  EXPECT_EQ(Pixel(14, 4), 0x00FF);
  EXPECT_EQ(Pixel(15, 4), 0);
  EXPECT_EQ(Pixel(11, 2), 0);
  GfxDestroyContext(source);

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

}  // namespace
