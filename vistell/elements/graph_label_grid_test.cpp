// Grid boundaries by the tenths rule (running sum / 10 rounded half up, less
// 1), interlaced columns and rows, and a label placed by four words.
#include "vistell/elements/graph_label_grid.h"

#include <gtest/gtest.h>

#include "vistell/elements/testing/element_test_util.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/testing/gfx_test_support.h"

namespace {

constexpr int kBack = 0xFFFF, kTint = 0x07E0, kHead = 0x001F, kRowHead = 0xF800;

// "Columns" or "Rows" with its block of 16-bit sizes, then the line end.
void SizesKey(CElement& e, const char* key, std::vector<uint16_t> sizes, const char* count = nullptr) {
  std::vector<uint8_t> bytes;
  for (uint16_t s : sizes) bytes.insert(bytes.end(), {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8)});
  bytes.insert(bytes.end(), {'\r', '\n'});
  ProjectCursor cursor(bytes.data(), bytes.size());
  const std::string n = count ? count : std::to_string(sizes.size());
  e.ParseProperty(cursor, key, n.c_str());
}

TEST(TableGrid, BoundariesRoundTenthsHalfUp) {
  struct {
    std::vector<uint16_t> sizes;
    std::vector<int> at;
  } cases[] = {
      {{305, 300}, {30, 60}},
      {{304, 300}, {29, 59}},
      {{304, 301}, {29, 60}},
      {{100, 100, 100}, {9, 19, 29}},
      {{}, {}},
      // Sizes below half a pixel give boundaries before the edge: held at 0.
      {{0, 4}, {0, 0}},
      {{65535, 65535}, {6553, 13106}},
  };
  for (const auto& c : cases) EXPECT_EQ(CGraphPart8Box::Boundaries(c.sizes), c.at);
}

TEST(TableGrid, SizeBlocksAreBoundedByTheirCount) {
  auto grid = MakeElement<CGraphPart8Box>(0x8000A, {});
  ASSERT_TRUE(grid);
  SizesKey(*grid, "Columns", {305, 300});
  EXPECT_EQ(grid->GetColumnWidths(), (std::vector<uint16_t>{305, 300}));
  for (const char* count : {"3", "-2"}) {
    auto bad = MakeElement<CGraphPart8Box>(0x8000A, {});
    std::vector<uint8_t> bytes = {0x31, 0x01, '\r', '\n'};
    ProjectCursor cursor(bytes.data(), bytes.size());
    bad->ParseProperty(cursor, "Rows", count);
    EXPECT_TRUE(bad->GetRowHeights().empty()) << count;
    EXPECT_TRUE(cursor.truncated) << count;
  }
}

class GridPaint : public ::testing::Test {
 protected:
  // A 30 x 20 grid of three 10-pixel columns and two 10-pixel rows.
  int PixelOf(KeyList keys, int x, int y) {
    KeyList all = {{"X", "0"}, {"Y", "0"}, {"Width", "30"}, {"Height", "20"}, {"ColInterlaceColor", "2016"},
                   {"RowInterlaceColor", "2016"}, {"ColHeadColor", "31"}, {"RowHeadColor", "63488"}};
    all.insert(all.end(), keys.begin(), keys.end());
    auto grid = MakeElement<CGraphPart8Box>(0x8000A, all, {{{"BgColor", "65535"}}});
    EXPECT_TRUE(grid);
    if (!grid) return -1;
    SizesKey(*grid, "Columns", {100, 100, 100});
    SizesKey(*grid, "Rows", {100, 100});
    const GfxContextHandle ctxHandle = GfxMakeContext(30, 20);
    GfxContext* ctx = ctxHandle.get();
    GfxClearContext(ctx, g_GfxTransparentKey);
    grid->Paint(ctx);
    const int pixel = ContextPixel(ctx, x, y);
    return pixel;
  }
  GfxSession session_{65536};
};

TEST_F(GridPaint, InterlacedColumnsRowsAndHeads) {
  // Column interiors at x 5, 15, 25 and y 15 (the body).
  EXPECT_EQ(PixelOf({{"HasInterlaceCol", "1"}}, 5, 15), kTint);
  EXPECT_EQ(PixelOf({{"HasInterlaceCol", "1"}}, 15, 15), kBack);
  EXPECT_EQ(PixelOf({{"HasInterlaceCol", "1"}}, 25, 15), kTint);
  // Above the first row boundary only with the extension.
  EXPECT_EQ(PixelOf({{"HasInterlaceCol", "1"}}, 25, 5), kBack);
  EXPECT_EQ(PixelOf({{"HasInterlaceCol", "1"}, {"HasInterlaceColExt", "1"}}, 25, 5), kTint);
  // With a head column only column 2 is tinted.
  EXPECT_EQ(PixelOf({{"HasInterlaceCol", "1"}, {"ColHeadEnabled", "1"}}, 5, 15), kHead);
  EXPECT_EQ(PixelOf({{"HasInterlaceCol", "1"}, {"ColHeadEnabled", "1"}}, 25, 15), kTint);
  // Rows: row 0 tinted right of the head column.
  EXPECT_EQ(PixelOf({{"HasInterlaceRow", "1"}}, 15, 5), kTint);
  EXPECT_EQ(PixelOf({{"HasInterlaceRow", "1"}}, 5, 5), kBack);
  EXPECT_EQ(PixelOf({{"HasInterlaceRow", "1"}}, 15, 15), kBack);
  // Both heads split the corner cell along its diagonal.
  const KeyList heads = {{"ColHeadEnabled", "1"}, {"RowHeadEnabled", "1"}};
  EXPECT_EQ(PixelOf(heads, 7, 2), kRowHead);
  EXPECT_EQ(PixelOf(heads, 2, 7), kHead);
  EXPECT_EQ(PixelOf(heads, 20, 5), kRowHead);
}

TEST_F(GridPaint, LinesAtBoundariesAndAround) {
  const KeyList lines = {{"VLineColor", "31"}, {"HLineColor", "63488"}, {"BoundLineColor", "0"}};
  EXPECT_EQ(PixelOf(lines, 9, 15), kHead);
  EXPECT_EQ(PixelOf(lines, 19, 15), kHead);
  EXPECT_EQ(PixelOf(lines, 15, 9), kRowHead);
  EXPECT_EQ(PixelOf(lines, 29, 5), 0);
  EXPECT_EQ(PixelOf(lines, 15, 19), 0);
  EXPECT_EQ(PixelOf(lines, 15, 0), 0);
}

TEST(TextLabel, PlaceWordsInTheReadFormat) {
  struct {
    const char* format;
    std::array<uint16_t, 4> words;
    RECT rect;
    int w, h;
  } cases[] = {
      {"3", {10, 20, 30, 40}, {10, 20, 39, 59}, 30, 40},
      // A negative height hides the label: nothing to draw until it grows.
      {"2", {10, 20, 30, 0xFFFB}, {10, 20, 39, 19}, 30, 0},
      {"2", {0xFFF6, 5, 8, 2}, {-10, 5, -3, 6}, 8, 2},
      // Unsigned words are never negative.
      {"3", {1, 1, 2, 0xFFFB}, {1, 1, 2, 65531}, 2, 65531},
      // BCD digits above 9 read as 0.
      {"1", {0x12, 0x1A, 0x10, 0x10}, {0x12, 0, 0x21, 0x0F}, 0x10, 0x10},
      // A float cannot be a word.
      {"6", {1, 2, 3, 4}, {0, 0, -1, -1}, 0, 0},
  };
  for (const auto& c : cases) {
    auto label = MakeElement<CGraphPart6Box>(0x6000A, {{"ReadMemFmt", c.format}, {"ReadVar", "0200A0"}, {"Vary", "1"}});
    ASSERT_TRUE(label);
    EXPECT_EQ(label->GetReadItem().count, 4);
    EXPECT_EQ(label->GetReadItem().memLen, 2);
    label->ApplyPlaceWords(c.words.data());
    EXPECT_EQ(label->GetRect(), c.rect) << c.format;
    EXPECT_EQ(label->GetDrawingWidth(), c.w) << c.format;
    EXPECT_EQ(label->GetDrawingHeight(), c.h) << c.format;
  }
}

TEST(TextLabel, StyleBit15LeavesTheBackgroundTransparent) {
  GfxSession session{65536};
  for (const char* style : {"0", "32768"}) {
    auto label = MakeElement<CGraphPart6Box>(0x6000A, {{"X", "0"}, {"Y", "0"}, {"Width", "20"}, {"Height", "10"},
                                                       {"Style", style}},
                                             {{{"FgColor", "2016"}}});
    ASSERT_TRUE(label);
    const GfxContextHandle ctxHandle = GfxMakeContext(20, 10);
    GfxContext* ctx = ctxHandle.get();
    GfxClearContext(ctx, g_GfxTransparentKey);
    label->Paint(ctx);
    EXPECT_EQ(ContextPixel(ctx, 10, 5), std::string(style) == "0" ? 0x07E0 : g_GfxTransparentKey) << style;
  }
}

}  // namespace
