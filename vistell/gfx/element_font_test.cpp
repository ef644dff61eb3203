/*
 * Checks how element fonts are measured and drawn, and how project entries bring them in. A test
 * builds a blob from a tag and a layout, wraps it with View, then compares sizes with FixtureWidth
 * or scans the context for ink. InkSpan takes a range of rows and gives the first and last inked
 * column, with -1 as first for blank rows. Ink stays between draws, so a scan after a second
 * picture needs GfxClearContext first.
 */
#include "vistell/gfx/element_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/folders.h"
#include "vistell/gfx/testing/element_font_fixture.h"
#include "vistell/gfx/testing/font_fixtures.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/system_font.h"

namespace {

using ElementFonts = ElementFontFixture;

// The expected width tells which glyph was chosen: a character without a glyph of its own measures
// like the blank, 0x20. With byte7 at '1' the 5E font gains 0x80, while 0x81 still falls back.
TEST_F(ElementFonts, TagsChooseLayoutAndCharacters) {
  struct Case {
    FixtureFont font;
    int c;
    int expectWidth;
  };
  FixtureFont ext{"5E", GfxBlobLayout::kWide};
  ext.lastChar = 0xFF;
  FixtureFont extOther = ext;
  extOther.byte7 = '1';
  FixtureFont f5d{"5D", GfxBlobLayout::kByte};  // "5D" in the byte layout here
  const Case cases[] = {
      {{"4B", GfxBlobLayout::kByte}, 'A', FixtureWidth('A')},
      {f5d, 'A', FixtureWidth('A')},
      {{"5C", GfxBlobLayout::kWide}, 'A', FixtureWidth('A')},
      {{"5C", GfxBlobLayout::kWide}, 0x05, FixtureWidth(0x20)},
      {ext, 0x80, FixtureWidth(0x20)},
      {extOther, 0x80, FixtureWidth(0x80)},
      {extOther, 0x81, FixtureWidth(0x20)},
      {extOther, 0xE9, FixtureWidth(0xE9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font.tag + " char " + std::to_string(c.c));
    const auto blob = BuildFixtureBlob(c.font);
    EXPECT_EQ(GfxGetElementFontCharWidth(c.c, View(blob)), c.expectWidth);
    EXPECT_EQ(GfxGetElementFontHeight(View(blob)), 7);
    EXPECT_NE(GfxGetElementFontGlyph(c.c, View(blob)), nullptr);
  }
  EXPECT_EQ(GfxGetElementFontHeight(GfxFontBlob{}), 0);
  EXPECT_EQ(GfxGetElementFontGlyph('A', GfxFontBlob{}), nullptr);
  EXPECT_EQ(GfxGetElementFontTextWidth("AB", GfxFontBlob{}), 0);
}

TEST_F(ElementFonts, DeleteIsMeasuredButDrawnAsTheBlank) {
  const auto blob = BuildFixtureBlob({"4B", GfxBlobLayout::kByte});
  EXPECT_EQ(GfxGetElementFontTextWidth("A\x7F", View(blob)), FixtureWidth('A') + FixtureWidth(0x7F));
  GfxDrawElementFontText(ctx_, "\x7F\x7F", View(blob), 0, 0);
  // Finding no ink shows the blank was drawn, and leaves the context ready for the pixel
  // comparison below without a clear.
  EXPECT_EQ(InkSpan(0, 39).first, -1);
  GfxDrawElementFontText(ctx_, "A", View(blob), 3, 2);
  for (int r = 0; r < 7; ++r)
    for (int k = 0; k < FixtureWidth('A'); ++k)
      ASSERT_EQ(ContextPixel(ctx_, 3 + k, 2 + r) == kInk, FixtureInk('A', k, r));
}

TEST_F(ElementFonts, TextStopsPastTheClip) {
  const auto blob = BuildFixtureBlob({"3A", GfxBlobLayout::kByte});
  GfxSetClip(ctx_, 0, 0, 9, 39);
  GfxDrawElementFontText(ctx_, "AAAAAAAA", View(blob), 0, 0);
  EXPECT_LE(InkSpan(0, 39).second, 9);
}

TEST_F(ElementFonts, TextBoxLinesAndAlignment) {
  const auto blob = BuildFixtureBlob({"4B", GfxBlobLayout::kByte});
  const GfxFontBlob font = View(blob);
  GfxTextStyle style;
  style.colour = kInk;
  // Line height 6: "AB|CD|" is two lines, "AB||CD" three.
  style.alignment = 0x00;
  GfxDrawElementFontTextBox(ctx_, "AB|CD|", font, 0, 0, 79, 39, style, 1, 0, 0, 0);
  EXPECT_NE(InkSpan(6, 11).first, -1);
  // Glyphs are 7 rows high on a pitch of 6, so the second line covers rows 6 to 12 and the scan
  // for a third starts at 13.
  EXPECT_EQ(InkSpan(13, 39).first, -1);
  GfxClearContext(ctx_, kWhite);
  GfxDrawElementFontTextBox(ctx_, "AB||CD", font, 0, 0, 79, 39, style, 1, 0, 0, 0);
  // The first line reaches down to row 6 and the third starts at row 12, which leaves rows 7 to 11
  // for the empty one.
  EXPECT_EQ(InkSpan(7, 11).first, -1) << "the empty middle line";
  EXPECT_NE(InkSpan(12, 17).first, -1);

  // 0x22: each line centred, the block centred vertically.
  GfxClearContext(ctx_, kWhite);
  style.alignment = 0x22;
  GfxDrawElementFontTextBox(ctx_, "AB", font, 10, 10, 49, 29, style, 0, 0, 0, 0);
  // One line of height 6 in rows 10 to 29 starts at (10 + 29 - 6) >> 1 = 16: row 16 has ink, rows
  // 0 to 15 none. Columns follow the same rule with w.
  const int w = FixtureWidth('A') + FixtureWidth('B');
  EXPECT_EQ(InkSpan(0, 39).first, (10 + 49 - w) >> 1);
  EXPECT_NE(InkSpan((10 + 29 - 6) >> 1, (10 + 29 - 6) >> 1).first, -1);
  EXPECT_EQ(InkSpan(0, ((10 + 29 - 6) >> 1) - 1).first, -1);
  // 0x04: right-aligned at the top.
  GfxClearContext(ctx_, kWhite);
  style.alignment = 0x04;
  GfxDrawElementFontTextBox(ctx_, "AB", font, 10, 10, 49, 29, style, 0, 0, 0, 0);
  EXPECT_EQ(InkSpan(0, 39).first, 49 - w);
  EXPECT_NE(InkSpan(10, 10).first, -1);
  EXPECT_EQ(ctx_->penColour, kInk);
  EXPECT_EQ(ctx_->clipRight, 79);
  // The background fill is the inverse of the colour and ignores the box.
  GfxClearContext(ctx_, kWhite);
  style.alignment = 0;
  GfxDrawElementFontTextBox(ctx_, "AB", font, 10, 10, 49, 29, style, 0, 1, -5, 0);
  EXPECT_EQ(ContextPixel(ctx_, 5, 10), (~kInk) & 0xFFFF);
}

// A wide font's height is a 32-bit field of the project: a hostile one
// (huge, or negative as signed) is held to what a glyph can be, so measuring
// and drawing neither overflow nor draw elsewhere.
TEST_F(ElementFonts, HugeHeightIsHeldToTheGlyphLimit) {
  for (std::uint32_t height : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 5000u}) {
    SCOPED_TRACE(height);
    auto blob = BuildFixtureBlob({"5C", GfxBlobLayout::kWide});
    // Overwrites the little-endian height at byte 8 and leaves the glyph data as built, so header
    // and data no longer agree.
    platform::StoreU32LE(blob.data() + 8, height);
    const GfxFontBlob font = View(blob);
    const int h = GfxGetElementFontHeight(font);
    EXPECT_GE(h, 0);
    EXPECT_LE(h, kGfxMaxGlyphSide);
    GfxTextStyle style;
    style.colour = kInk;
    for (std::uint8_t alignment : {0x00, 0x22, 0x44}) {
      style.alignment = alignment;
      // The 34 lines multiply the height: 34 x 0x7FFFFFFF does not fit in 32 bits, so the height
      // must be bounded before the block is summed.
      GfxDrawElementFontTextBox(ctx_, "A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P|Q|R|S|T|U|V|W|X|Y|Z|a|b|c|d|e|f|g|h", font, 0,
                                0, 79, 39, style, 1, 1, 0, 0);
    }
    GfxClearContext(ctx_, kWhite);
    // 0x7FFFFF00 is 255 below the int maximum, so adding an unbounded height to this row would
    // overflow.
    GfxDrawElementFontText(ctx_, "AB", font, 0, 0x7FFFFF00);
    GfxDrawElementFontText(ctx_, "AB", font, 0, -0x7FFFFF00);
    GfxDrawElementFontText(ctx_, "AB", font, 0, 0);
    // The glyph rows the header claims are not there: nothing is drawn.
    EXPECT_EQ(InkSpan(0, 39).first, -1);
  }
}

TEST_F(ElementFonts, ProjectFontEntries) {
  const auto blob = BuildFixtureBlob({"4B", GfxBlobLayout::kByte});
  // The line break and the X after the blob show that the cursor steps over both the font and the
  // break.
  std::vector<std::uint8_t> text(blob.begin(), blob.end());
  text.push_back('\r');
  text.push_back('\n');
  text.push_back('X');
  const std::string length = std::to_string(blob.size());

  // A file must be loaded for slots to take fonts.
  std::vector<std::uint8_t> file = BuildFixtureFontFile({}, false, 0);
  const std::string path = platform::JoinPath(platform::MakePrivateTempFolder("efonts"), "f.bin");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  ASSERT_EQ(GfxLoadSystemFontFile(path.c_str()), 1);
  GfxInitSystemFonts(1);

  const std::uint8_t* cursor = text.data();
  const std::uint8_t* end = text.data() + text.size();
  // A key that names no font gives 0 and leaves the cursor on the blob, which the next call then
  // reads.
  EXPECT_EQ(GfxParseProjectFont(&cursor, end, "Name", "3"), 0);
  EXPECT_EQ(GfxParseProjectFont(&cursor, end, "Font25", length.c_str()), 1);
  EXPECT_EQ(*cursor, 'X');
  for (int slot = 0; slot < kGfxFontSlots; ++slot) EXPECT_TRUE(GfxGetSlotFont(slot).empty());

  cursor = text.data();
  EXPECT_EQ(GfxParseProjectFont(&cursor, end, "Font3", length.c_str()), 1);
  EXPECT_EQ(GfxGetTextHeight("A", 3), 7);
  // 25 is the number of the entry that filled no slot; asking with it still gives the fixture's
  // width.
  EXPECT_EQ(GfxGetTextWidth("A", 0, 25), FixtureWidth('A'));

  // A length past the end of the text, or not a number, keeps nothing.
  cursor = text.data();
  const std::string tooLong = std::to_string(text.size() + 1);
  EXPECT_EQ(GfxParseProjectFont(&cursor, end, "Font4", tooLong.c_str()), -1);
  EXPECT_EQ(GfxParseProjectFont(&cursor, end, "Font4", "x"), -1);
  EXPECT_EQ(GfxParseProjectFont(&cursor, end, "Font4", "-5"), -1);
  EXPECT_EQ(cursor, text.data());

  // Freeing the copies gives the slots their system fonts back.
  GfxFreeProjectFonts();
  EXPECT_TRUE(GfxGetSlotFont(3).empty());
  // Slot 3 had no system font before the entry, as the loop over the slots showed, so its height
  // returns to 0.
  EXPECT_EQ(GfxGetTextHeight("A", 3), 0);
  platform::RemoveTree(path.substr(0, path.rfind('/')));
}

}  // namespace
