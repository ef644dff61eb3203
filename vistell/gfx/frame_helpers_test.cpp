/*
 * Checks the geometry functions and rectangle helpers by value, without a context or a screen.
 * Most expectations are exact coordinates worked out from small boxes, so a change of rounding,
 * drawing order or degenerate handling shows up as a different number. Edge lists are compared in
 * order, because later edges paint over earlier ones.
 */
#include "vistell/gfx/frame_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

using C = GfxFrameColour;


// On a box from 0 to 2 ring 1 shrinks to 1..1 and survives, while rings 2 and 3 would run from 2
// to 0 and from 3 to -1 and are dropped.
TEST(GfxFrame3DEdges, RaisedFrameOnASmallBoxKeepsRingsZeroAndOne) {
  auto edges = GfxFrame3DEdges(0, 0, 2, 2, 5, false);
  std::set<int> rings;
  for (const auto& e : edges) {
    int ring = e.horizontal ? e.from : e.from;  // ring k starts at k on a box from 0
    rings.insert(ring);
  }
  EXPECT_EQ(rings, (std::set<int>{0, 1}));
  EXPECT_EQ(edges.size(), 8u);  // ring 0 and ring 1, four sides each
  // The screen draws every edge, degenerate or not.
  EXPECT_EQ(GfxFrame3DEdges(0, 0, 2, 2, 5, true).size(), 16u);
  // A style number without a case gives an empty list, not a default frame.
  EXPECT_TRUE(GfxFrame3DEdges(0, 0, 20, 20, 7, false).empty());
}

TEST(GfxFrame3DEdges, SunkenOrderAndColours) {
  auto edges = GfxFrame3DEdges(10, 20, 30, 40, 10, false);
  // Each row is horizontal, from, to, at, colour. For ring 1 the ends move in by one on both
  // sides, so 10..30 becomes 11..29.
  const std::vector<GfxFrameEdge> expected = {
      {true, 10, 30, 40, C::kShadow},  {false, 20, 40, 30, C::kShadow},
      {true, 10, 30, 20, C::kShadow},  {false, 20, 40, 10, C::kShadow},
      {true, 11, 29, 21, C::kShadow},  {false, 21, 39, 11, C::kShadow},
      {true, 12, 28, 22, C::kBlack},   {false, 22, 38, 12, C::kBlack},
      {true, 11, 29, 39, C::kLight},   {false, 21, 39, 29, C::kLight},
      {true, 12, 28, 38, C::kWhite},   {false, 22, 38, 28, C::kWhite},
  };
  EXPECT_EQ(edges, expected);
  // The pressed scroll-bar arrow on the screen: a fourth ring, ring 1 white.
  auto screen = GfxFrame3DEdges(79, 0, 99, 20, 10, true);
  EXPECT_EQ(screen.size(), 16u);
  // Ten edges come first: four of ring 0 and the top and left of rings 1, 2 and 3. Index 10 is
  // therefore the bottom of ring 1.
  EXPECT_EQ(screen[10], (GfxFrameEdge{true, 80, 98, 19, C::kWhite}));
  EXPECT_EQ(screen.back(), (GfxFrameEdge{false, 3, 17, 96, C::kLight}));
}

TEST(GfxFrame3DEdges, SeparatorEtchedAndShadowStyles) {
  // The right edge at 9 has no effect on this style, and the white line starts one row above the
  // box.
  EXPECT_EQ(GfxFrame3DEdges(5, 0, 9, 10, 1, false),
            (std::vector<GfxFrameEdge>{{false, 0, 10, 5, C::kShadow}, {false, -1, 10, 6, C::kWhite}}));
  // Etched on a 2 x 2 box: the inner white edges are degenerate and left out.
  auto etched = GfxFrame3DEdges(0, 0, 1, 1, 6, false);
  // Four shadow edges and the two outer white ones; the inner white pair would run from 1 to -1.
  EXPECT_EQ(etched.size(), 6u);
  EXPECT_EQ(GfxFrame3DEdges(0, 0, 1, 1, 6, true).size(), 8u);
  auto shadow = GfxFrame3DEdges(0, 0, 9, 4, 12, false);
  EXPECT_EQ(shadow, (std::vector<GfxFrameEdge>{{true, 0, 9, 4, C::kBlack},
                                              {false, 0, 4, 9, C::kBlack},
                                              {true, 0, 8, 3, C::kShadow},
                                              {false, 0, 3, 8, C::kShadow}}));
  auto screenShadow = GfxFrame3DEdges(0, 0, 9, 4, 12, true);
  // On the screen both horizontal edges come before the vertical ones, so the shadow row moves up
  // to index 1.
  EXPECT_EQ(screenShadow[1], (GfxFrameEdge{true, 0, 8, 3, C::kShadow}));
}

TEST(GfxArrowHeads, DirectionsAndSizes) {
  auto up = GfxArrowHeads(RECT{0, 0, 20, 20}, 0);
  ASSERT_EQ(up.size(), 1u);
  // The half width is 16 - 10 = 6, which puts the base on row 13 and the tip six rows above it.
  const POINT expectedUp[5] = {{4, 13}, {10, 7}, {16, 13}, {10, 13}, {4, 13}};
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(up[0][i] == expectedUp[i]) << i;
  auto down = GfxArrowHeads(RECT{0, 0, 20, 20}, 1);
  EXPECT_TRUE(down[0][1] == (POINT{10, 13}));
  auto right = GfxArrowHeads(RECT{0, 0, 20, 20}, 3);
  auto left = GfxArrowHeads(RECT{0, 0, 20, 20}, 2);
  // yt = 4, d = 6: the right tip lies one pixel further out.
  EXPECT_TRUE(right[0][1] == (POINT{14, 10}));
  EXPECT_TRUE(left[0][1] == (POINT{7, 10}));
  auto doubled = GfxArrowHeads(RECT{0, 0, 30, 20}, 5);
  ASSERT_EQ(doubled.size(), 2u);
  // The second head is the first moved by a third of the full width, 30 / 3.
  EXPECT_EQ(doubled[1][0].x - doubled[0][0].x, 10);
  EXPECT_TRUE(GfxArrowHeads(RECT{0, 0, 20, 20}, 6).empty());
}

TEST(GfxEnterSymbolGeometry, ShaftEndsLeftOfTheRiser) {
  auto s = GfxEnterSymbolGeometry(RECT{0, 0, 40, 40}, 0, 0);
  EXPECT_EQ(s.riserFrom.x, 32);
  EXPECT_EQ(s.shaftFrom.x, 31);  // 0.2f in double arithmetic
  // The middle row 20 plus 40 / 8; the riser goes two rows further down.
  EXPECT_EQ(s.shaftFrom.y, 25);
  EXPECT_EQ(s.riserTo.y, 27);
  // Half the width less a quarter of it: 20 - 10.
  EXPECT_EQ(s.shaftTo.x, 10);
}

TEST(GfxTicks, SpacingWithSevenFractionBits) {
  EXPECT_EQ(GfxHorizontalTickRows(0, 99, 4), (std::vector<int>{79, 59, 39, 19}));
  EXPECT_EQ(GfxVerticalTickColumns(0, 99, 4), (std::vector<int>{20, 40, 60, 80}));
  EXPECT_TRUE(GfxHorizontalTickRows(0, 99, 0).empty());
  // The step is 128 / 2 = 64, half a pixel, which the shift cuts to 0.
  EXPECT_EQ(GfxVerticalTickColumns(0, 0, 1), (std::vector<int>{0}));  // one tick, zero width
}

TEST(GfxArrowLineGeometry, HeadAndLineEnd) {
  GfxArrowLineShape s{};
  // With y1 equal to y2 the rising diagonal is itself horizontal, so no direction bit is needed.
  ASSERT_TRUE(GfxArrowLineGeometry(0, 0, 100, 0, 1, 0, 1, &s));
  EXPECT_TRUE(s.tip == (POINT{100, 0}));
  EXPECT_TRUE(s.corner1 == (POINT{89, 3}));
  EXPECT_TRUE(s.corner2 == (POINT{89, -3}));
  EXPECT_TRUE(s.lineEnd == (POINT{94, 0}));
  ASSERT_TRUE(GfxArrowLineGeometry(0, 0, 100, 0, 1, 0, 3, &s));  // reversed
  EXPECT_TRUE(s.tip == (POINT{0, 0}));
  // Half of the length 11 is 5.5, truncated to 5.
  EXPECT_TRUE(s.lineEnd == (POINT{5, 0}));
  ASSERT_TRUE(GfxArrowLineGeometry(10, 0, 10, 50, 2, 0x400, 1, &s));
  EXPECT_TRUE(s.tip == (POINT{10, 50}));
  // Pen width 2 makes the head 13 long and 5 to either side: 50 - 13 = 37 and 10 - 5 = 5.
  EXPECT_TRUE(s.corner1 == (POINT{5, 37}));
  EXPECT_FALSE(GfxArrowLineGeometry(5, 5, 5, 5, 1, 0, 1, &s));
  EXPECT_FALSE(GfxArrowLineGeometry(0, 0, 10, 0, 1, 0, 5, &s));
}

// Every direction with a head at either end, on the box (0,0)-(30,20) with
// pen width 1 (head length 11, half-width 3). Bit 0x100 is the falling
// diagonal from the upper left to the lower right, no direction bit the
// rising one, as the line elements draw their shafts. The base corners are
// worked out by hand: on the diagonals the unit vector is (30, 20) / 36.0555.
TEST(GfxArrowLineGeometry, EachDirectionPutsItsHeadOnTheLinesOwnEnd) {
  // The falling head to the lower right shows both kinds of rounding: its second corner is at x
  // 22.51 and becomes 23, while its line end at y 16.95 is cut to 16.
  const struct {
    const char* what;
    int flags, style;
    POINT tip, corner1, corner2, lineEnd;
  } cases[] = {
      {"vertical, down", 0x400, 1, {15, 20}, {12, 9}, {18, 9}, {15, 14}},
      {"vertical, up", 0x400, 3, {15, 0}, {18, 11}, {12, 11}, {15, 5}},
      {"horizontal, right", 0x200, 1, {30, 10}, {19, 13}, {19, 7}, {24, 10}},
      {"horizontal, left", 0x200, 3, {0, 10}, {11, 7}, {11, 13}, {5, 10}},
      {"falling, to the lower right", 0x100, 1, {30, 20}, {19, 16}, {23, 11}, {25, 16}},
      {"falling, to the upper left", 0x100, 3, {0, 0}, {11, 4}, {7, 9}, {4, 3}},
      {"rising, to the upper right", 0, 1, {30, 0}, {23, 9}, {19, 4}, {25, 3}},
      {"rising, to the lower left", 0, 3, {0, 20}, {7, 11}, {11, 16}, {4, 16}},
  };
  for (const auto& c : cases) {
    for (int style : {c.style, c.style + 1}) {  // 2 and 4 put their heads where 1 and 3 do
      GfxArrowLineShape s{};
      ASSERT_TRUE(GfxArrowLineGeometry(0, 0, 30, 20, 1, c.flags, style, &s)) << c.what;
      EXPECT_TRUE(s.tip == c.tip) << c.what << ": tip " << s.tip.x << "," << s.tip.y;
      EXPECT_TRUE(s.corner1 == c.corner1) << c.what << ": corner " << s.corner1.x << "," << s.corner1.y;
      EXPECT_TRUE(s.corner2 == c.corner2) << c.what << ": corner " << s.corner2.x << "," << s.corner2.y;
      EXPECT_TRUE(s.lineEnd == c.lineEnd) << c.what << ": line end " << s.lineEnd.x << "," << s.lineEnd.y;
    }
  }
}

TEST(GfxLineEndDotCentre, ByFlagsAndStyle) {
  POINT p{};
  // Only the vertical line's far end is a pixel short of the box, row 19 instead of 20.
  const struct { int flags, style, x, y; } cases[] = {
      {0x400, 1, 5, 19}, {0x400, 2, 5, 0}, {0x200, 4, 10, 10}, {0x200, 2, 0, 10},
      {0x100, 1, 10, 20}, {0x100, 2, 0, 0}, {0, 1, 10, 0},     {0, 2, 0, 20},
  };
  for (auto c : cases) {
    ASSERT_TRUE(GfxLineEndDotCentre(0, 0, 10, 20, c.flags, c.style, &p));
    EXPECT_TRUE(p == (POINT{c.x, c.y})) << c.flags << " " << c.style;
  }
  EXPECT_FALSE(GfxLineEndDotCentre(0, 0, 10, 20, 0, 3, &p));
}

TEST(GfxFrameRectGeometry, InsetByPenWidth) {
  auto one = GfxFrameRectGeometry(0, 0, 9, 9, 1);
  EXPECT_EQ(one.rect.left, 0);
  EXPECT_EQ(one.width, 10);
  auto three = GfxFrameRectGeometry(0, 0, 9, 9, 3);
  EXPECT_EQ(three.rect.left, 1);
  EXPECT_EQ(three.rect.right, 8);
  // Pen 3 counts both edges of 1..8; pen 4 has the same rectangle but a width one less.
  EXPECT_EQ(three.width, 8);
  auto four = GfxFrameRectGeometry(0, 0, 9, 9, 4);
  EXPECT_EQ(four.rect.left, 1);
  EXPECT_EQ(four.width, 7);
}

TEST(GfxRectHelpers, DeflateIntersectInflateOffset) {
  RECT r{0, 0, 3, 3};
  // Twice 2 just fits the inclusive width of 4, so the rectangle turns inside out; 3 does not fit
  // and changes nothing.
  GfxDeflateRect(&r, 2, 2);
  EXPECT_TRUE(r.left == 2 && r.top == 2 && r.right == 1 && r.bottom == 1);
  r = RECT{0, 0, 3, 3};
  GfxDeflateRect(&r, 3, 3);
  EXPECT_TRUE(r.left == 0 && r.right == 3);
  r = RECT{0, 0, 9, 3};
  GfxDeflateRect(&r, 3, 3);  // each direction on its own
  EXPECT_TRUE(r.left == 3 && r.right == 6 && r.top == 0 && r.bottom == 3);
  r = RECT{0, 0, 9, 9};
  // The limit is met exactly in both directions: 2 * (1 + 4) and 2 * (2 + 3) are both 10, the
  // inclusive size.
  GfxDeflateRectSides(&r, 1, 2, 4, 3);
  EXPECT_TRUE(r.left == 1 && r.right == 5 && r.top == 2 && r.bottom == 6);
  r = RECT{0, 0, 9, 9};
  // 2 * (3 + 3) is 12 and exceeds 10, so the sides stay, although four columns would have been
  // left.
  GfxDeflateRectSides(&r, 3, 0, 3, 0);
  EXPECT_TRUE(r.left == 0 && r.right == 9);
  RECT out{};
  RECT a{0, 0, 5, 5}, b{5, 5, 9, 9}, c{6, 6, 9, 9};
  // Sharing the single pixel 5,5 counts as an intersection because the edges are inclusive.
  EXPECT_EQ(GfxIntersectRect(&out, &a, &b), 1);
  EXPECT_TRUE(out.left == 5 && out.top == 5 && out.right == 5 && out.bottom == 5);
  EXPECT_EQ(GfxIntersectRect(&out, &a, &c), 0);
  r = RECT{10, 10, 20, 20};
  GfxInflateRect(&r, 1, 2, 3, 4);
  EXPECT_TRUE(r.left == 9 && r.top == 8 && r.right == 23 && r.bottom == 24);
  EXPECT_EQ(GfxOffsetRect(&r, -9, 2), &r);
  EXPECT_TRUE(r.left == 0 && r.top == 10 && r.right == 14 && r.bottom == 26);
}

}  // namespace
