/*
 * Checks the geometry functions on their own, with no drawing context, by comparing exact
 * coordinates and colours. Fills, strips and lines are picked by index, so reordering a returned
 * list fails here even when the set of pieces is the same. Sizes are chosen so that the integer
 * divisions can be followed by hand.
 */
#include "vistell/gfx/pipe_bevel.h"

#include <gtest/gtest.h>

namespace {

using C = GfxFrameColour;

TEST(GfxPipeShade, BrightAndDarkColours) {
  EXPECT_EQ(GfxPipeShade(0xF800, 0), 0xFEDA);
  EXPECT_EQ(GfxPipeShade(0xF800, 5), 0xF924);
  // White darkens: 31 / 7 = 4, 63 / 7 = 9 and 4 again pack to 0x2124.
  EXPECT_EQ(GfxPipeShade(0xFFFF, 0), 0x2124);
  EXPECT_EQ(GfxPipeShade(0xFFFF, 5), 0xD6DA);
  EXPECT_EQ(GfxPipeShade(0x8410, 0), 0xE75C);  // sum exactly 64: not bright
}

TEST(GfxPipeBands, HorizontalPipeRows) {
  auto fills = GfxPipeBands(10, 100, 200, 165, 0xF800, 0, false);
  ASSERT_EQ(fills.size(), 13u);
  EXPECT_EQ(fills[0].rect, (RECT{10, 100, 200, 104}));
  // 65 / 13 gives bands of 5; far fills start two rows earlier than that depth needs, hence seven
  // rows.
  EXPECT_EQ(fills[1].rect, (RECT{10, 159, 200, 165}));
  EXPECT_EQ(fills[0].colour, 0xFEDA);
  EXPECT_EQ(fills[10].rect, (RECT{10, 125, 200, 129}));
  EXPECT_EQ(fills[11].rect, (RECT{10, 134, 200, 140}));
  EXPECT_EQ(fills[11].colour, 0xF924);
  // Overlaps fills[11] in rows 134 and 135, so the core has to remain the last entry.
  EXPECT_EQ(fills[12].rect, (RECT{10, 130, 200, 135}));
  EXPECT_EQ(fills[12].colour, 0xF800);
  auto vertical = GfxPipeBands(100, 10, 165, 200, 0xF800, 0, true);
  EXPECT_EQ(vertical[1].rect, (RECT{159, 10, 165, 200}));
  // Thinner than 13 pixels: zero-height bands, no division by zero.
  auto thin = GfxPipeBands(0, 0, 10, 5, 0xF800, 0, false);
  EXPECT_EQ(thin[12].rect, (RECT{0, 0, 10, 5}));
}

TEST(GfxDitheredPipeStrips, ColumnsAndRows) {
  auto cols = GfxDitheredPipeStrips(10, 0, 80, 50, true);
  ASSERT_EQ(cols.size(), 13u);
  EXPECT_EQ(cols[0].rect, (RECT{10, 0, 14, 50}));
  // 70 / 13 is 5, so thirteen strips cover 65 columns.
  EXPECT_EQ(cols[12].rect, (RECT{70, 0, 74, 50}));  // 75..80 untouched
  EXPECT_FALSE(cols[0].pattern);
  EXPECT_EQ(cols[0].first, C::kBlack);
  EXPECT_TRUE(cols[5].pattern);
  EXPECT_EQ(cols[5].first, C::kLight);
  EXPECT_EQ(cols[5].second, C::kWhite);
  auto rows = GfxDitheredPipeStrips(0, 100, 50, 170, false);
  // Ten rows instead of five, because the last row strip stretches to y2 - 1.
  EXPECT_EQ(rows[12].rect, (RECT{0, 160, 50, 169}));
}

TEST(GfxSmallShapes, TrianglesAndSigns) {
  // Both sides measure 48: a third is 16, a quarter 12, 7/16 is 21 and 9/16 is 27.
  auto left = GfxTriangleLeftPoints(10, 20, 58, 68);
  EXPECT_EQ(left[0], (POINT{26, 44}));
  EXPECT_EQ(left[1], (POINT{42, 36}));
  EXPECT_EQ(left[2], (POINT{42, 52}));
  auto plus = GfxPlusSignPoints(10, 20, 58, 68);
  EXPECT_EQ(plus[0], (POINT{22, 41}));
  EXPECT_EQ(plus[1], (POINT{31, 41}));
  EXPECT_EQ(plus[2], (POINT{31, 32}));
  EXPECT_EQ(plus[3], (POINT{37, 32}));
  auto minus = GfxMinusSignPoints(10, 20, 58, 68);
  EXPECT_EQ(minus[2], (POINT{46, 47}));
  EXPECT_EQ(GfxTriangleUpPoints(0, 0, 30, 30)[1], (POINT{15, 10}));
  EXPECT_EQ(GfxTriangleDownPoints(0, 0, 30, 30)[2], (POINT{15, 20}));
  EXPECT_EQ(GfxTriangleRightPoints(0, 0, 30, 30)[1], (POINT{20, 15}));
}

TEST(GfxBevelFrameLines, RaisedSunkenAndOther) {
  // Indices go in pairs, vertical then horizontal: outer top left, inner top left, outer bottom
  // right, inner bottom right.
  auto raised = GfxBevelFrameLines(RECT{0, 0, 10, 10}, 5);
  ASSERT_EQ(raised.size(), 8u);
  EXPECT_EQ(raised[0].colour, 0xCE79);
  EXPECT_TRUE(raised[2].systemWhite);
  EXPECT_EQ(raised[4].to, 11);  // the outer right line reaches below the bottom
  EXPECT_EQ(raised[7].colour, 0x94B2);
  auto sunken = GfxBevelFrameLines(RECT{0, 0, 10, 10}, 10);
  EXPECT_EQ(sunken[0].colour, 0x10A2);
  EXPECT_TRUE(sunken[7].systemWhite);
  // Style 7 matches neither branch and so keeps the default pens.
  for (const auto& l : GfxBevelFrameLines(RECT{0, 0, 10, 10}, 7)) {
    EXPECT_FALSE(l.systemWhite);
    EXPECT_EQ(l.colour, 0);
  }
}

TEST(GfxPipeBevelHelpers, ShiftedArrowAndPresentClamp) {
  EXPECT_EQ(GfxShiftArrowRect(RECT{0, 10, 20, 30}, 2, 3), (RECT{0, 8, 20, 28}));
  EXPECT_EQ(GfxShiftArrowRect(RECT{0, 10, 20, 30}, 2, 1), (RECT{-2, 10, 18, 30}));
  // Only the negative axis is cut; screenY = 7 passes through unchanged.
  auto region = GfxClampPresentRegion(0, 0, 99, 49, -5, 7);
  EXPECT_EQ(region.x1, 5);
  EXPECT_EQ(region.screenX, 0);
  EXPECT_EQ(region.screenY, 7);
}

}  // namespace
