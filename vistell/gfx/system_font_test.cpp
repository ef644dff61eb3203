/*
 * Builds small font files with known glyph patterns, loads them through the real loader and checks
 * slots, glyph readers, measuring, line splitting and drawing against the same patterns. Most
 * tests follow one path: bytes are written to a private temporary folder, loaded, given a format
 * flag by GfxInitSystemFonts, then measured or drawn into a context or the session's painter. The
 * font state is shared by the whole process and a second load is refused while a file is loaded,
 * so tests reset it before loading again. Damaged and unsuitable files go the same way, to pin
 * down which results and empty glyphs they give.
 */
#include "vistell/gfx/system_font.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/watchdog.h"
#include "vistell/gfx/testing/font_fixtures.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/text_draw.h"

namespace {

constexpr int kWhite = 0xFFFF;
constexpr int kInk = 0x0000;
// The trail byte 0x40 is also ASCII '@', so a text walk that fails to take the pair as one
// character shows up as a wrong width.
const char kBig5Pair[] = "\xA4\x40";

// Resets the process-wide font state on both sides of a test, so neither a loaded file nor a
// replaced glyph reader carries over into the next one.
class SystemFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGfxFontState();
    folder_ = platform::MakePrivateTempFolder("fonts");
  }
  void TearDown() override {
    ResetGfxFontState();
    platform::RemoveTree(folder_);
  }
  // Opening with "wb" replaces an earlier file of the same name, which lets loops reuse the
  // default name. Empty input skips fwrite and leaves a file of zero bytes.
  std::string Write(const std::vector<std::uint8_t>& bytes, const char* name = "STD_Fonts_B.bin") {
    const std::string path = platform::JoinPath(folder_, name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  // Needs a state with nothing loaded, since the loader returns 0 otherwise. A failed ASSERT
  // leaves this helper only; the calling test runs on.
  void Load(const std::vector<std::uint8_t>& file, int flag) {
    ASSERT_EQ(GfxLoadSystemFontFile(Write(file).c_str()), 1);
    GfxInitSystemFonts(flag);
  }

  std::string folder_;
};

// A copy of the bytes with a little-endian 32-bit value written at `at`.
std::vector<std::uint8_t> PatchU32(std::vector<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  // Lowest byte first: 0x7FFFFFF0 is stored as F0 FF FF 7F. The vector is taken by value, so the
  // caller's good file stays unchanged for the next case.
  for (std::size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

// Sums single-byte glyphs only; tests with double-byte pairs add the pair's width themselves. The
// cast keeps bytes from 0x80 up from turning negative.
int TextWidth(const char* s) {
  int w = 0;
  for (const char* p = s; *p; ++p) w += FixtureWidth(static_cast<std::uint8_t>(*p));
  return w;
}

// The flag must suit the layout the blob is built in: 0 goes with kOld, 1 with kWide and kByte.
struct LayoutCase {
  const char* name;
  int flag;
  FixtureFont font;
};

// Every slot layout and row kind, drawn and compared with the pattern written.
TEST_F(SystemFonts, EachSlotLayoutAndRowKindReadsAndDraws) {
  const LayoutCase cases[] = {
      {"old, bit stream", 0, {"3A", GfxBlobLayout::kOld}},
      {"old, word rows", 0, {"4B", GfxBlobLayout::kOld}},
      {"wide 5D, bit stream", 1, {"5D", GfxBlobLayout::kWide}},
      {"wide 5C, word rows", 1, {"5C", GfxBlobLayout::kWide}},
      {"wide 5E, word rows", 1, {"5E", GfxBlobLayout::kWide}},
      {"wide 5F, bit stream", 1, {"5F", GfxBlobLayout::kWide}},
      {"byte 4B, word rows", 1, {"4B", GfxBlobLayout::kByte}},
      {"byte 3A, bit stream", 1, {"3A", GfxBlobLayout::kByte}},
  };
  GfxSession session(65536);
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the second case would find the first file still loaded and the load in Load
    // would return 0 instead of 1.
    ResetGfxFontState();
    Load(BuildFixtureFontFile({BuildFixtureBlob(c.font)}, false), c.flag);
    EXPECT_EQ(GfxGetTextWidth("AB", 0, 0), TextWidth("AB"));
    EXPECT_EQ(GfxGetTextHeight("A", 0), 7);
    EXPECT_EQ(GfxGetTextHeight("A", 22), 7);  // font 22 is slot 0 too
    GfxGlyph g;
    const std::uint8_t a = 'A';
    EXPECT_EQ(GfxReadGlyph(&a, &g, 0), 1);
    // The difference of these two values, 6 - 5 = 1, is the number of rows the screen text
    // operations move the glyph down.
    EXPECT_EQ(g.valueA, 6);
    EXPECT_EQ(g.valueB, 5);
    // The tag, not the layout, decides the row kind: 4B has word rows in both the old and the byte
    // layout.
    EXPECT_EQ(g.wordRows, c.font.tag == "4B" || c.font.tag == "5C" || c.font.tag == "5E" ? 1 : 0);

    const GfxContextHandle ctxHandle = GfxMakeContext(40, 10);
    GfxContext* ctx = ctxHandle.get();
    GfxClearContext(ctx, kWhite);
    GfxSetPenColour(ctx, kInk);
    GfxSetFont(ctx, 0);
    // Drawing starts away from the corner so that swapped or ignored coordinates fail. Here the
    // glyph's top row lands on y = 2 itself, without the one-row drop of the screen text
    // operations.
    GfxDrawText(ctx, 1, 2, "AB");
    // Inked and blank pixels are both compared, so stray ink fails as well as missing ink. 'A' is
    // 4 wide, so B must start at column 1 + 4 = 5 with no extra gap.
    for (int r = 0; r < 7; ++r) {
      for (int k = 0; k < FixtureWidth('A'); ++k)
        ASSERT_EQ(ContextPixel(ctx, 1 + k, 2 + r) == kInk, FixtureInk('A', k, r)) << k << "," << r;
      for (int k = 0; k < FixtureWidth('B'); ++k)
        ASSERT_EQ(ContextPixel(ctx, 1 + FixtureWidth('A') + k, 2 + r) == kInk, FixtureInk('B', k, r));
    }
  }
}

TEST_F(SystemFonts, ExtendedWideFontsBlankTheDeleteCharacter) {
  FixtureFont f{"5E", GfxBlobLayout::kWide};
  // With '1' here the character 0x7F takes the blank's width; with '0' it keeps its own glyph.
  f.byte7 = '1';
  Load(BuildFixtureFontFile({BuildFixtureBlob(f)}, false), 1);
  EXPECT_EQ(GfxGetTextWidth("\x7F", 0, 0), FixtureWidth(0x20));
  ResetGfxFontState();
  // The byte 0x05 is measured under this setting too, so its blank comes from the character range
  // and not from the rule for 0x7F.
  f.byte7 = '0';
  Load(BuildFixtureFontFile({BuildFixtureBlob(f)}, false), 1);
  EXPECT_EQ(GfxGetTextWidth("\x7F", 0, 0), FixtureWidth(0x7F));
  // Bytes outside 0x20..0x7F read as the blank.
  EXPECT_EQ(GfxGetTextWidth("\x05", 0, 0), FixtureWidth(0x20));
}

TEST_F(SystemFonts, DoubleByteAreasAndFontNumbers) {
  // All 22 slots are filled because the fonts measured below reach different ones: font 5 reads
  // slot 5, font 1 slot 1.
  std::vector<std::vector<std::uint8_t>> slots(kGfxFontSlots, BuildFixtureBlob({"4B", GfxBlobLayout::kByte}));
  std::vector<std::uint8_t> file = BuildFixtureFontFile(slots, true);
  // Mark glyph starts: Big5 0xA4 0x40 in both Big5 areas, GB2312 0xB0 0xA1 in both GB areas.
  const std::size_t big5_15 = kGfxBig5Area15 + GfxBig5GlyphOffset(0xA4, 0x40, 29);
  // The last argument is the glyph size in bytes: 13 x 13 = 169 bits need 22 bytes, 15 x 15 = 225
  // bits need 29.
  const std::size_t gb_13 = kGfxGbArea13 + GfxGbGlyphOffset(0xB0, 0xA1, 22);
  file[big5_15] = 0xB5;
  file[gb_13] = 0x6B;
  Load(file, 1);

  EXPECT_EQ(GfxBig5GlyphOffset(0xA1, 0x40, 22), 0u);
  // Trails 0x40..0x7E come first, 63 of them, so 0xA1 has index 63. With the 94 trails 0xA1..0xFE
  // a lead covers 157 glyphs, which puts 0xA2 0x41 at 157 + 1 = 158.
  EXPECT_EQ(GfxBig5GlyphOffset(0xA1, 0xA1, 22), 63u * 22);
  EXPECT_EQ(GfxBig5GlyphOffset(0xA2, 0x41, 22), 158u * 22);
  // This pair has a fixed byte offset that is not scaled by the glyph size.
  EXPECT_EQ(GfxBig5GlyphOffset(0xA3, 0xE1, 29), kGfxBig5FixedOffset);
  // A lead below 0xA1, or a trail in the gap between the two trail ranges, gives offset 0, the
  // area's first glyph.
  EXPECT_EQ(GfxBig5GlyphOffset(0x90, 0x41, 22), 0u);
  EXPECT_EQ(GfxBig5GlyphOffset(0xA4, 0x90, 22), 0u);
  EXPECT_EQ(GfxGbGlyphOffset(0xFF, 0x80, 29), kGfxGbFixedOffset);
  EXPECT_EQ(GfxGbGlyphOffset(0xB0, 0xA0, 29), 0u);
  // Rows hold 94 glyphs and 0xB0 - 0xA1 = 15 rows come before this one.
  EXPECT_EQ(GfxGbGlyphOffset(0xB0, 0xA1, 29), 15u * 94 * 29);

  // Fonts from 22 up repeat the slots with GB2312: 23 - 22 = slot 1, and 30 - 22 = slot 8. Readers
  // 22 and 23 are Big5 at 13 and 15 pixels, 24 and 25 GB2312 at the same sizes.
  EXPECT_EQ(GfxFontSlot(23), 1);
  EXPECT_EQ(GfxFontDoubleByteReader(23), 24);
  EXPECT_EQ(GfxFontSlot(30), 8);
  EXPECT_EQ(GfxFontDoubleByteReader(30), 25);
  EXPECT_EQ(GfxFontDoubleByteReader(3), 22);
  EXPECT_EQ(GfxFontDoubleByteReader(4), 23);

  GfxGlyph g;
  // Set beforehand so that the check for 0 below proves the double-byte reader clears it.
  g.wordRows = 1;
  EXPECT_EQ(GfxReadGlyph(reinterpret_cast<const std::uint8_t*>(kBig5Pair), &g, 5), 1);
  EXPECT_EQ(g.width, 15);
  EXPECT_EQ(g.valueA, 19);
  EXPECT_EQ(g.valueB, 15);
  EXPECT_EQ(g.doubleByteSpan, 30);
  EXPECT_EQ(g.wordRows, 0);
  EXPECT_EQ(g.bits[0], 0xB5);
  EXPECT_EQ(GfxReadGlyph(reinterpret_cast<const std::uint8_t*>("\xB0\xA1"), &g, 22), 1);
  EXPECT_EQ(g.width, 13);
  EXPECT_EQ(g.bits[0], 0x6B);
  // A GB lead below 0xA1 lands far past the area: a blank glyph, no read past the file.
  EXPECT_EQ(GfxReadGlyph(reinterpret_cast<const std::uint8_t*>("\x80\xA1"), &g, 30), 1);
  EXPECT_EQ(g.width, 15);
  EXPECT_EQ(g.bits[0], 0);

  // Measuring: a pair counts as one character of its width + 1.
  const std::string abPair = std::string("AB") + kBig5Pair;
  EXPECT_EQ(GfxGetTextWidth(abPair.c_str(), 0, 5), TextWidth("AB") + 16);
  const std::string aPairC = std::string("A") + kBig5Pair + "C";
  // The length counts bytes, not characters: 3 covers 'A' and both bytes of the pair and leaves
  // out 'C'.
  EXPECT_EQ(GfxGetTextWidth(aPairC.c_str(), 3, 5), TextWidth("A") + 16);
  EXPECT_EQ(GfxGetTextWidth(aPairC.c_str(), 0, 1), TextWidth("AC") + 14);
  // 0x40 is no GB2312 trail, yet the pair still measures 15 + 1, as the width comes from the
  // font's size.
  EXPECT_EQ(GfxGetCharWidth(kBig5Pair, 26), 16);
  EXPECT_EQ(GfxGetTextWidth("A\xA4", 0, 5), TextWidth("A") + 16) << "a lead byte before the end stops the text";
  EXPECT_EQ(GfxGetTextHeight("A", 44), 0);
  EXPECT_EQ(GfxGetTextHeight("A", -1), 0);
  EXPECT_EQ(GfxGetTextWidth("A", 0, 44), 0);
}

// The 1 is the pixel added after a double-byte character, whose own width is 0 here; single-byte
// characters add nothing.
TEST_F(SystemFonts, WithoutAFileDoubleByteCharactersMeasureOne) {
  EXPECT_EQ(GfxGetCharWidth(kBig5Pair, 5), 1);
  EXPECT_EQ(GfxGetTextWidth("AB", 0, 5), 0);
  EXPECT_EQ(GfxGetTextHeight("A", 5), 0);
}

TEST_F(SystemFonts, DrawTextBlanksAndDoubleByteGaps) {
  GfxSession session(65536);
  Load(BuildFixtureFontFile({BuildFixtureBlob({"3A", GfxBlobLayout::kByte})}, false), 1);
  const GfxContextHandle ctxHandle = GfxMakeContext(60, 10);
  GfxContext* ctx = ctxHandle.get();
  GfxSetPenColour(ctx, kInk);
  // Returns the columns that hold ink, each once and from left to right, so back() is the right
  // edge of the last glyph.
  auto render = [&](const std::string& text) {
    GfxClearContext(ctx, kWhite);
    GfxDrawText(ctx, 0, 0, text.c_str());
    std::vector<int> cols;
    for (int x = 0; x < 60; ++x)
      for (int y = 0; y < 10; ++y)
        if (ContextPixel(ctx, x, y) == kInk) {
          cols.push_back(x);
          break;
        }
    return cols;
  };
  const auto tab = render("A\tB");
  const auto spaced = render("A B");
  EXPECT_EQ(tab, spaced);
  const auto pair = render(std::string("A") + kBig5Pair + "B");
  const auto spaced1 = render("A B");
  ASSERT_FALSE(pair.empty());
  // B starts one pixel further right than after a blank: blank width + 1.
  EXPECT_EQ(pair.back(), spaced1.back() + 1);
  // 0x7F and bytes above are blanks in drawing.
  EXPECT_EQ(render("A\x7F" "B"), spaced);
  // Clipped: nothing left of the clip, nothing after the clip's right edge.
  GfxClearContext(ctx, kWhite);
  // The right edge is inclusive: column 5 may still be inked. It falls inside the second 'A',
  // which covers columns 4 to 7, so a glyph has to be cut and not merely skipped.
  GfxSetClip(ctx, 0, 0, 5, 9);
  GfxDrawText(ctx, 0, 0, "AAAA");
  for (int x = 6; x < 60; ++x)
    for (int y = 0; y < 10; ++y) ASSERT_EQ(ContextPixel(ctx, x, y), kWhite);
}

TEST_F(SystemFonts, LoadInitUnloadRegisterRestore) {
  const auto blob = BuildFixtureBlob({"4B", GfxBlobLayout::kByte});
  const std::string path = Write(BuildFixtureFontFile({blob}, false));
  EXPECT_EQ(GfxLoadSystemFontFile(path.c_str()), 1);
  EXPECT_EQ(GfxLoadSystemFontFile(path.c_str()), 0);
  GfxInitSystemFonts(1);
  const int fromFile = GfxGetTextWidth("AB", 0, 0);
  EXPECT_GT(fromFile, 0);
  // The same bytes from memory give the same fonts.
  const auto file = BuildFixtureFontFile({blob}, false);
  EXPECT_EQ(GfxLoadSystemFontBytes(file.data(), file.size()), 0) << "already loaded";
  ResetGfxFontState();
  EXPECT_EQ(GfxLoadSystemFontBytes(file.data(), file.size()), 1);
  GfxInitSystemFonts(1);
  EXPECT_EQ(GfxGetTextWidth("AB", 0, 0), fromFile);

  FixtureFont big{"4B", GfxBlobLayout::kByte};
  big.height = 11;
  const auto other = BuildFixtureBlob(big);
  // The slot points into this vector without copying it, so the vector has to outlive the
  // registration, which GfxRestoreSystemFonts ends below.
  EXPECT_EQ(GfxRegisterFont(0, other.data(), other.size()), 1);
  EXPECT_EQ(GfxGetTextHeight("A", 0), 11);
  EXPECT_EQ(GfxRegisterFont(22, other.data(), other.size()), -1);
  EXPECT_EQ(GfxRegisterFont(0, nullptr, 0), -1);
  GfxRestoreSystemFonts();
  EXPECT_EQ(GfxGetTextHeight("A", 0), 7);
  EXPECT_EQ(GfxGetTextHeight("A", 1), 0) << "a slot without a font is empty";

  GfxUnloadSystemFonts();
  EXPECT_FALSE(GfxSystemFontsLoaded());
  EXPECT_EQ(GfxGetTextHeight("A", 0), 0);
  EXPECT_EQ(GfxRegisterFont(0, other.data(), other.size()), 0) << "no file: nothing registered";
  EXPECT_EQ(GfxGetTextHeight("A", 0), 0);
  // Comes after the unload, because with a file still loaded the result would be 0 and not -1.
  EXPECT_EQ(GfxLoadSystemFontFile(platform::JoinPath(folder_, "missing.bin").c_str()), -1);
}

// Only a regular file of a font file's size is loaded: what is no such file
// is refused at once with the load's own results, and nothing stays loaded.
TEST_F(SystemFonts, WhatIsNoFontFileIsRefusedAtOnce) {
  // A pipe without a writer can block an open and /dev/zero has no end, so a loader that tried to
  // read them would hang; the watchdog turns that into a failure.
  platform::ScopedWatchdog watchdog(std::chrono::seconds(20), "loading font files that are no files");
  const std::string fifo = platform::JoinPath(folder_, "fifo.bin");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = Write({}, "large.bin");
  // Extends the empty file to 16777217 bytes, one more than the 16 MiB limit, without writing
  // them.
  ASSERT_EQ(::truncate(large.c_str(), (16 << 20) + 1), 0);
  const struct {
    std::string path;
    int result;
  } cases[] = {{"/dev/zero", -1}, {fifo, -1}, {folder_, -1}, {large, -2}, {Write({}, "empty.bin"), 1}};
  for (const auto& c : cases) {
    ResetGfxFontState();
    EXPECT_EQ(GfxLoadSystemFontFile(c.path.c_str()), c.result) << c.path;
    // The empty file counts as loaded: having no fonts in it is no load error.
    EXPECT_EQ(GfxSystemFontsLoaded(), c.result == 1) << c.path;
  }
}

TEST_F(SystemFonts, DamagedFilesReadNothingPastTheirData) {
  const auto blob = BuildFixtureBlob({"5D", GfxBlobLayout::kWide});
  const auto good = BuildFixtureFontFile({blob}, false);
  struct Damage {
    const char* name;
    std::vector<std::uint8_t> file;
    // 7 where the glyph of 'A' is still whole, 0 where it must read as empty.
    int expectHeight;
  };
  std::vector<Damage> cases;
  cases.push_back({"not DFH", good, 0});
  cases.back().file[0] = 'X';
  cases.push_back({"count above 22", good, 0});
  cases.back().file[3] = 23;
  cases.push_back({"slot offset past the end", PatchU32(good, 4, 0x7FFFFFF0), 0});
  // Forty bytes end inside the slot table: after the 4 leading bytes only 9 of the 22 offsets
  // remain.
  cases.push_back({"header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 40), 0});
  // The blob starts at 92 (4 + 22 * 4). Its first 100 bytes hold a 20-byte header and 20 table
  // entries, while 'A' is entry 33.
  cases.push_back({"blob cut in its table", std::vector<std::uint8_t>(good.begin(), good.begin() + 92 + 100), 0});
  cases.push_back({"blob cut in its glyphs", std::vector<std::uint8_t>(good.begin(), good.end() - 60), 7});
  cases.push_back({"empty file", {}, 0});
  // Works out to 92 + 20 + 4 * 33 = 244, the table entry for 'A'; the table begins with the blank,
  // 0x20.
  const std::size_t entryOfA = 92 + 20 + 4 * ('A' - 0x20);
  cases.push_back({"glyph offset past the end", PatchU32(good, entryOfA, 0xFFFFFF00u), 0});
  // A huge width: the rows would run far past the data.
  const std::uint32_t glyphOfA = platform::LoadU32LE(&good.at(entryOfA));
  // Glyph offsets count from the start of the blob, hence the 92. At 4000 pixels, seven rows as
  // one bit stream would need 3500 bytes.
  cases.push_back({"glyph wider than its data", PatchU32(good, 92 + glyphOfA, 4000), 0});
  GfxSession session(65536);
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    ResetGfxFontState();
    const std::string path = Write(d.file);
    // Damage inside the file does not fail the load; it shows later as empty slots or glyphs.
    ASSERT_EQ(GfxLoadSystemFontFile(path.c_str()), 1);
    GfxInitSystemFonts(1);
    EXPECT_EQ(GfxGetTextHeight("A", 0), d.expectHeight);
    const int w = GfxGetTextWidth("AAAA~", 0, 0);
    EXPECT_GE(w, 0);
    const GfxContextHandle ctxHandle = GfxMakeContext(30, 10);
    GfxContext* ctx = ctxHandle.get();
    GfxDrawText(ctx, 0, 0, "A~ A");
    // A whole pair followed by a lone lead byte, so drawing meets the terminating zero where a
    // trail byte would be.
    GfxDrawText(ctx, 0, 0, "\xA4\x40\xB0");
  }
}

TEST_F(SystemFonts, GlyphReaderTableAndSelectedFont) {
  int id = -1;
  GfxGlyphReader reader = nullptr;
  GfxGetGlyphReader(25, &id, &reader);
  EXPECT_EQ(id, 25);
  ASSERT_NE(reader, nullptr);
  // Captures nothing, so the unary plus below can turn it into the plain function pointer the
  // reader table takes.
  auto fixed = [](const std::uint8_t*, GfxGlyph* g) {
    *g = GfxGlyph{};
    g->width = 42;
    return 1;
  };
  // No font file is loaded here, so the width 42 can only come from the replaced reader.
  GfxSetGlyphReader(3, 103, +fixed);
  EXPECT_EQ(GfxGetCharWidth("A", 3), 42);
  EXPECT_EQ(GfxGetCharWidth("A", 25), 42) << "font 25 reads slot 3";
  // An entry without a reader measures 0. The reset in TearDown puts the table back.
  GfxSetGlyphReader(3, 3, nullptr);
  EXPECT_EQ(GfxGetCharWidth("A", 3), 0);

  GfxSelectFont(7);
  GfxPushFont(9);
  EXPECT_EQ(GfxGetSelectedFont(), 9);
  GfxPopFont();
  EXPECT_EQ(GfxGetSelectedFont(), 7);
}

TEST_F(SystemFonts, FittingAndSplittingText) {
  Load(BuildFixtureFontFile({BuildFixtureBlob({"4B", GfxBlobLayout::kByte})}, false), 1);
  // Widths: 'a' = 2 + 97 % 7 = 8, ' ' = 4.
  EXPECT_EQ(GfxFitText("aaaa", 0, 17), 2);
  // A line feed ends the fit however much room is left, and is itself counted.
  EXPECT_EQ(GfxFitText("a\naaa", 0, 100), 2);
  EXPECT_EQ(GfxFitTextAtBreak("aa aa", 0, 24), 3) << "cut inside the second word moves back after the blank";
  EXPECT_EQ(GfxFitTextAtBreak("aaaa", 0, 17), 2) << "no break: cut inside the word";
  EXPECT_EQ(GfxIsBreakChar(';'), 1);
  EXPECT_EQ(GfxIsBreakChar('a'), 0);
  EXPECT_EQ(GfxIsLeadByte(0xA4), 1);

  int starts[8] = {};
  // "\r\n", "\n\r" and a single "\r" are one break each, so the lines start at 0, 4, 8 and 10.
  EXPECT_EQ(GfxSplitTextLines("ab\r\ncd\n\rx\ry", 0, 100, 8, starts), 4);
  EXPECT_EQ(starts[1], 4);
  EXPECT_EQ(starts[2], 8);
  EXPECT_EQ(starts[3], 10);
  // Two letters take 16 of the 17 pixels and a third would need 24, so lines start at 0, 2 and 4.
  EXPECT_EQ(GfxSplitTextLines("aaaaa", 0, 17, 8, starts), 3);
  EXPECT_EQ(starts[1], 2);
  EXPECT_EQ(starts[2], 4);
  // Four lines are cut off at the given limit of 2, so the result never exceeds the room in the
  // array.
  EXPECT_EQ(GfxSplitTextLines("a\na\na\na", 0, 100, 2, starts), 2);
}

TEST_F(SystemFonts, ScreenTextLandsInThePainter) {
  GfxSession session(65536);
  // Three slots are filled because the fallback checked at the end reads font 2, which is slot 2.
  Load(BuildFixtureFontFile({BuildFixtureBlob({"4B", GfxBlobLayout::kByte}),
                             BuildFixtureBlob({"4B", GfxBlobLayout::kByte}),
                             BuildFixtureBlob({"4B", GfxBlobLayout::kByte})},
                            false),
       1);
  CEmuPainter* p = session.painter();
  p->FillRect(0, 0, 100, 40, 0xFFFF);
  // A - B = 1: the glyph drops one row.
  EXPECT_EQ(GfxScreenDrawChar(10, 10, "A", 0, 0x001F, 0), 10 + FixtureWidth('A'));
  // Eight letters need 32 pixels, two too many. Three and the dots take 12 + 18 = 30, exactly the
  // limit; a fourth would make 34.
  const int x = GfxScreenDrawTextFitted(10, 20, "AAAAAAAA", 0, 0x001F, 0x02, 10000, 30);
  // 'A' is 4 wide, '.' 6: three A and the dots fit in 30 pixels.
  EXPECT_EQ(x, 10 + 3 * FixtureWidth('A') + 3 * FixtureWidth('.'));
  // The corners given to CaptureRect are inclusive, so equal corners fetch a single pixel of two
  // bytes.
  auto screen = [p](int x, int y) {
    std::uint8_t px[2] = {};
    p->CaptureRect(x, y, x, y, px);
    return platform::LoadU16LE(px);
  };
  EXPECT_EQ(screen(10, 11), 0x001F) << "column 0 of A is inked, one row down";
  EXPECT_EQ(screen(10, 10), 0xFFFF);
  // With 0x40 the result is the starting x, not the end of a line; "AB" alone would end at 59.
  EXPECT_EQ(GfxScreenDrawTextFitted(50, 30, "AB\nCD", 0, 0x001F, 0x40), 50);
  GfxSelectFont(50);
  EXPECT_EQ(GfxScreenTextHeight(), 7) << "an invalid selection falls back to font 2";
  EXPECT_EQ(GfxScreenPutChar(0, 0, "A", -1), FixtureWidth('A'));
}

// Generated font files beside the program draw Chinese: "中文顯示" in Big5
// and "中文显示" in GB2312 (byte codes from the character sets' tables),
// each character in its own cell with ink, as the screen text draws them.
TEST_F(SystemFonts, GeneratedFilesDrawTraditionalAndSimplifiedChinese) {
  const std::string path = platform::JoinPath(platform::ProgramFolder(), "STD_Fonts_B.bin");
  // The generated files are optional: the test is skipped when they are absent, but a file that is
  // there must load.
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (probe == nullptr) GTEST_SKIP() << "the font files were not generated beside the tests";
  std::fclose(probe);
  GfxSession session(65536);
  ASSERT_EQ(GfxLoadSystemFontFile(path.c_str()), 1);
  GfxInitSystemFonts(1);
  struct Case {
    const char* text;
    int font;  // 0-3 and 4-21 read Big5, 22-25 and 26-43 GB2312
    int size;
  } cases[] = {
      {"\xA4\xA4\xA4\xE5\xC5\xE3\xA5\xDC", 4, 15},
      {"\xA4\xA4\xA4\xE5\xC5\xE3\xA5\xDC", 0, 13},
      {"\xD6\xD0\xCE\xC4\xCF\xD4\xCA\xBE", 26, 15},
      {"\xD6\xD0\xCE\xC4\xCF\xD4\xCA\xBE", 22, 13},
  };
  CEmuPainter* p = session.painter();
  auto inked = [p](int x, int y) {
    std::uint8_t px[2] = {};
    p->CaptureRect(x, y, x, y, px);
    return platform::LoadU16LE(px) == 0x001F;
  };
  for (const Case& c : cases) {
    // The screen text of system windows and message boxes.
    p->FillRect(0, 0, 200, 40, 0xFFFF);
    // Drawing starts at x = 0, so the returned end is also the total advance, and a quarter of it
    // is the step from one character to the next.
    const int end = GfxScreenDrawTextFitted(0, 0, c.text, c.font, 0x001F, 0);
    EXPECT_GE(end, 4 * c.size) << "font " << c.font;
    int x = 0;
    for (int i = 0; i < 4; ++i) {
      int ink = 0;
      // The four extra rows leave room for glyphs drawn below the given y; a 15-pixel glyph has
      // the values 19 and 15, a drop of 4.
      for (int px = x; px < x + c.size; ++px)
        for (int py = 0; py < c.size + 4; ++py) ink += inked(px, py);
      // An ideograph of a few strokes fills well over a tenth of its cell.
      EXPECT_GT(ink, c.size * c.size / 10) << "font " << c.font << " character " << i << " is blank";
      x += end / 4;
    }
  }
}

}  // namespace
