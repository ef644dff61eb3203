// gfx draws from the loaded project through the source core sets: project
// fonts, text pictures by language and picture references from the banks,
// and the lock icon by the panel's series.
#include "vistell/core/project_gfx_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "vistell/core/globals.h"
#include "vistell/core/picture_bank.h"
#include "vistell/gfx/testing/drawing_test_fixture.h"
#include "vistell/gfx/element_font.h"
#include "vistell/gfx/testing/element_font_fixture.h"
#include "vistell/gfx/testing/font_fixtures.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/key_face.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_box.h"

namespace {

using ::testing::ElementsAre;

class ElementFonts : public ElementFontFixture {
 protected:
  void SetUp() override {
    UseLoadedProjectForGfx();
    ElementFontFixture::SetUp();
  }
};

// A project font kept in the font bank as an .IMG "ZF" record draws the same
// text as the blob itself; a key the bank lacks, or no bank, draws nothing.
TEST_F(ElementFonts, BankFontTextBoxTakesTheFontByKey) {
  const auto blob = BuildFixtureBlob({"4B", GfxBlobLayout::kByte});
  std::vector<std::uint8_t> packed(compressBound(blob.size()));
  uLongf packedSize = packed.size();
  ASSERT_EQ(compress(packed.data(), &packedSize, blob.data(), blob.size()), Z_OK);
  platform::ByteWriter img;
  img.Bytes("ZF");
  img.U32LE(static_cast<std::uint32_t>(blob.size()));
  img.U32LE(static_cast<std::uint32_t>(packedSize));
  img.Bytes(packed.data(), packedSize);

  CPrivateAVISBitmap bank;
  ASSERT_EQ(bank.LoadImgBytes(img.bytes().data(), img.size(), kImgFont).taken(), 1u);
  ASSERT_EQ(bank.Keys().size(), 1u);
  const std::int32_t key = bank.Keys()[0];

  GfxTextStyle style;
  style.colour = kInk;
  GfxDrawBankFontTextBox(ctx_, "AB", key, 10, 10, 49, 29, style, 0, 0, 0, 0);
  EXPECT_EQ(InkSpan(0, 39).first, -1) << "no font bank";

  g_PictureBank[4] = &bank;
  GfxDrawBankFontTextBox(ctx_, "AB", key + 1, 10, 10, 49, 29, style, 0, 0, 0, 0);
  EXPECT_EQ(InkSpan(0, 39).first, -1) << "no such font";
  GfxDrawBankFontTextBox(ctx_, "AB", key, 10, 10, 49, 29, style, 0, 0, 0, 0);
  const auto fromBank = InkSpan(0, 39);
  g_PictureBank[4] = nullptr;
  EXPECT_NE(fromBank.first, -1);
  GfxClearContext(ctx_, kWhite);
  GfxDrawElementFontTextBox(ctx_, "AB", View(blob), 10, 10, 49, 29, style, 0, 0, 0, 0);
  EXPECT_EQ(InkSpan(0, 39), fromBank);
}

class GfxLabelDrawing : public ::testing::Test {
 protected:
  GfxLabelDrawing() : session_(65536), ctxHandle_(GfxMakeContext(40, 20)), ctx_(ctxHandle_.get()) {
    UseLoadedProjectForGfx();
    GfxClearContext(ctx_, 0x0000);
  }
  ~GfxLabelDrawing() override { ctxHandle_.reset(); }
  int Pixel(int x, int y) const { return ContextPixel(ctx_, x, y); }

  GfxSession session_;
  GfxContextHandle ctxHandle_;
  GfxContext* ctx_;
};

// Pictures looked up in the project's banks, which the test fills from .IMG
// records the way a project's picture file fills them.
class BankPictureDrawing : public GfxLabelDrawing {
 protected:
  ~BankPictureDrawing() override { ResetProjectGlobals(); }
  // Loads the pictures as records of the tag into the bank and returns their
  // keys (their offsets in the file).
  static std::vector<std::int32_t> Load(CPrivateAVISBitmap& bank, const char* tag, std::uint8_t type,
                                        const std::vector<std::vector<std::uint8_t>>& pictures) {
    platform::ByteWriter img;
    std::vector<std::int32_t> keys;
    for (const auto& picture : pictures) {
      std::vector<std::uint8_t> packed(compressBound(picture.size()));
      uLongf packedSize = packed.size();
      EXPECT_EQ(compress(packed.data(), &packedSize, picture.data(), picture.size()), Z_OK);
      keys.push_back(static_cast<std::int32_t>(img.size()));
      img.Bytes(tag, 2);
      img.U32LE(static_cast<std::uint32_t>(picture.size()));
      img.U32LE(static_cast<std::uint32_t>(packedSize));
      img.Bytes(packed.data(), packedSize);
    }
    EXPECT_TRUE(bank.LoadImgBytes(img.bytes().data(), img.size(), type));
    EXPECT_EQ(bank.Keys(), keys);
    return keys;
  }
  // The columns of row y that hold the colour.
  std::vector<int> Columns(int y, int colour) const {
    std::vector<int> xs;
    for (int x = 0; x < 40; ++x)
      if (Pixel(x, y) == colour) xs.push_back(x);
    return xs;
  }
  CPrivateAVISBitmap texts_, pictures_, system_;
};

TEST_F(BankPictureDrawing, TextPicturesByTheCurrentLanguage) {
  constexpr int kInk = 0x1234;
  const auto keys = Load(texts_, "ZT", kImgText,
                         {MakePicture(10, 1, 1, {0xFF, 0xC0}), MakePicture(4, 1, 1, {0xF0})});
  const std::int32_t wide = keys[0], narrow = keys[1];
  const std::vector<std::int32_t> byLanguage{narrow, wide};

  // No text bank: a missing picture.
  EXPECT_EQ(GfxGetTextPictureWidth({}, wide), -1);
  GfxDrawTextPicture(ctx_, 0, 0, 19, 5, {}, wide, kInk, 0, 0, 0);
  EXPECT_THAT(Columns(0, kInk), ElementsAre());
  g_PictureBank[3] = &texts_;

  // Without languages the key argument holds, whatever the array says; a
  // right-aligned 10-pixel picture in 0..19 starts at 9.
  EXPECT_EQ(GfxGetTextPictureWidth(byLanguage, wide), 10);
  EXPECT_EQ(GfxGetTextPictureWidth({}, 12345), -1);
  EXPECT_EQ(GfxGetTextPictureWidth({}, -1), -1);
  GfxDrawTextPicture(ctx_, 0, 0, 19, 5, byLanguage, wide, kInk, kGfxAlignRight, 0, 0);
  EXPECT_THAT(Columns(0, kInk), ElementsAre(9, 10, 11, 12, 13, 14, 15, 16, 17, 18));

  // With languages the current language's entry is the key: language 0 the
  // narrow picture, centred at (0 + 19 - 3) >> 1 = 8 and moved by the offset.
  g_TotalLanguage = 3;
  g_CurrentLanguage = 0;
  EXPECT_EQ(GfxGetTextPictureWidth(byLanguage, wide), 4);
  GfxClearContext(ctx_, 0);
  GfxDrawTextPicture(ctx_, 0, 0, 19, 5, byLanguage, wide, kInk, kGfxAlignCentre | kGfxAlignBottom, 1, 0);
  EXPECT_THAT(Columns(5, kInk), ElementsAre(9, 10, 11, 12));
  g_CurrentLanguage = 1;
  EXPECT_EQ(GfxGetTextPictureWidth(byLanguage, narrow), 10);
  // A language the array has no entry for, or no array, is a missing key.
  g_CurrentLanguage = 2;
  EXPECT_EQ(GfxGetTextPictureWidth(byLanguage, wide), -1);
  EXPECT_EQ(GfxPickLanguageEntry(byLanguage, wide), 0);
  g_CurrentLanguage = 0;
  EXPECT_EQ(GfxGetTextPictureWidth({}, wide), -1);
  GfxClearContext(ctx_, 0);
  GfxDrawTextPicture(ctx_, 0, 0, 19, 5, {}, wide, kInk, 0, 0, 0);
  EXPECT_THAT(Columns(0, kInk), ElementsAre());
  EXPECT_EQ(GfxPickLanguageEntry(byLanguage, wide), narrow);
  g_TotalLanguage = 0;
  EXPECT_EQ(GfxPickLanguageEntry(byLanguage, 77), 77);

  // At a point, in the pen colour, cut by the clip rectangle; key -1 draws nothing.
  GfxClearContext(ctx_, 0);
  GfxSetPenColour(ctx_, kInk);
  const RECT clip{0, 0, 7, 19};
  GfxDrawTextPictureAt(ctx_, 5, 3, wide, &clip);
  GfxDrawTextPictureAt(ctx_, 5, 4, -1, nullptr);
  GfxDrawTextPictureAt(ctx_, 5, 6, narrow, nullptr);
  EXPECT_THAT(Columns(3, kInk), ElementsAre(5, 6, 7));
  EXPECT_THAT(Columns(4, kInk), ElementsAre());
  EXPECT_THAT(Columns(6, kInk), ElementsAre(5, 6, 7, 8));
  EXPECT_EQ(ctx_->clipRight, 39);
}

TEST_F(BankPictureDrawing, PictureReferencesFromTheBankOfTheirKind) {
  // The same key in both banks: the picture bank's is 2 x 1, the system one 3 x 2.
  const std::int32_t key =
      Load(pictures_, "ZA", kImgPicture, {MakePicture(2, 1, 16, {0x34, 0x12, 0x00, 0xF8})})[0];
  EXPECT_EQ(Load(system_, "ZA", kImgPicture, {MakePicture(3, 2, 16, std::vector<std::uint8_t>(12, 0x1F))})[0],
            key);
  GfxClearContext(ctx_, 0x0F0F);
  GfxPictureRef ref;
  ref.key = key;
  ref.colourFlag = 1;
  ref.colour = 0x1234;
  ref.alignment = kGfxAlignRight;

  // No banks yet: nothing to measure or draw.
  EXPECT_EQ(GfxGetPictureRefWidth(ref), -1);
  EXPECT_EQ(GfxGetPictureRefHeight(ref), -1);
  GfxDrawPictureRef(ctx_, 10, 5, 19, 9, ref, 0, 0);
  EXPECT_THAT(Columns(5, 0xF800), ElementsAre());

  g_PictureBank[1] = &pictures_;
  g_PictureBank[5] = &system_;
  EXPECT_EQ(GfxGetPictureRefWidth(ref), 2);
  EXPECT_EQ(GfxGetPictureRefHeight(ref), 1);
  // Right-aligned in 10..19: the see-through 0x1234 pixel leaves the target.
  GfxDrawPictureRef(ctx_, 10, 5, 19, 9, ref, 0, 0);
  EXPECT_THAT(Columns(5, 0xF800), ElementsAre(19));
  EXPECT_EQ(Pixel(18, 5), 0x0F0F);

  ref.bankKind = kGfxSystemPictureBankKind;
  EXPECT_EQ(GfxGetPictureRefWidth(ref), 3);
  EXPECT_EQ(GfxGetPictureRefHeight(ref), 2);
  GfxDrawPictureRef(ctx_, 10, 5, 19, 9, ref, 0, 0);
  EXPECT_THAT(Columns(6, 0x1F1F), ElementsAre(17, 18, 19));

  // A key no bank holds, or key -1, is no picture.
  GfxClearContext(ctx_, 0x0F0F);
  for (const std::int32_t missing : {key + 1, -1}) {
    ref.key = missing;
    EXPECT_EQ(GfxGetPictureRefWidth(ref), -1);
    EXPECT_EQ(GfxGetPictureRefHeight(ref), -1);
    GfxDrawPictureRef(ctx_, 10, 5, 19, 9, ref, 0, 0);
  }
  EXPECT_EQ(Columns(5, 0x0F0F).size(), 40u);
  EXPECT_EQ(Columns(6, 0x0F0F).size(), 40u);
}

class KeyFaceDrawing : public GfxDrawingTest {
 protected:
  static constexpr int kKey = 0x0001;
  void SetUp() override {
    GfxDrawingTest::SetUp();
    UseLoadedProjectForGfx();
    GfxSetTransparentColour(ctx_, kKey);
  }
  void TearDown() override {
    GfxDrawingTest::TearDown();
    ResetCoreGlobals();
  }
};

TEST_F(KeyFaceDrawing, LockIconDesignBySeries) {
  // B series: a 21 x 21 icon centred in the 40 x 20 box, at x1 + 10.
  g_ModelId = 0xB0000000;
  GfxDrawLockIcon(ctx_, 0, 0, 39, 19);
  EXPECT_TRUE(Untouched(0, 0, 9, 19));
  EXPECT_TRUE(Untouched(31, 0, 39, 19));
  bool red = false;
  for (int y = 0; y < 20; ++y)
    for (int x = 10; x <= 30; ++x) red = red || At(x, y) == g_GfxBrightRedColour;
  EXPECT_TRUE(red);
  // A series: the padlock fills the box; its body is red, its keyhole black.
  GfxClearContext(ctx_, kGround);
  g_ModelId = 0xAE000000;
  GfxDrawLockIcon(ctx_, 100, 100, 139, 139);
  EXPECT_EQ(At(100 + 10, 100 + 30), g_GfxBrightRedColour);
  EXPECT_EQ(At(100 + 20, 100 + 27), g_GfxBlackColour);  // keyhole circle t(0.5W), t(0.66H)
  EXPECT_EQ(At(100, 100), kGround);                      // outside the shackle: transparent
  EXPECT_EQ(ctx_->penColour, kPen);
}

}  // namespace
