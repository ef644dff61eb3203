/*
 * Checks arcs first as points collected through a sink, then as pixels drawn into a context. At
 * radius 20 an octant is estimated at (20 * 10) / 14 = 14 points while the walk visits 15, and
 * degrees become points by * 1000 / 3214. The expected values rest on that integer rounding and on
 * the order of the walk.
 */
#include "vistell/gfx/circle_arc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "vistell/gfx/testing/gfx_test_support.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

Points Arc(int r, int start, int end) {
  Points p;
  GfxArcPoints(100, 100, r, start, end, [&](int x, int y) { p.push_back({x, y}); });
  return p;
}

TEST(GfxArcPoints, VisitCounts) {
  // At radius 20 a full circle is 8 octants of 15 points, 120, while 0..1 rounds to 1000 / 3214 =
  // 0 points.
  const struct { int r, start, end; size_t visits; } cases[] = {
      {20, 0, 360, 120}, {20, 0, 90, 30},   {20, 10, 20, 3},  {20, 0, 1, 0},
      {20, 45, 90, 14},  {20, -45, 135, 60}, {20, -10, -5, 0}, {20, 30, 30, 0},
      {20, 0, 361, 0},   {20, 300, 361, 6},  {2, 0, 360, 16},  {1, 0, 360, 0},
      {0, 0, 360, 0},    {20, 90, 30, 0},
  };
  for (auto c : cases) {
    EXPECT_EQ(Arc(c.r, c.start, c.end).size(), c.visits)
        << "r " << c.r << " " << c.start << ".." << c.end;
  }
}

TEST(GfxArcPoints, PointsOfPartialOctants) {
  // Both ends lie in octant 0: 10 * 1000 / 3214 = 3 points are skipped, then the 10-degree span
  // draws the next 3.
  EXPECT_THAT(Arc(20, 10, 20), ::testing::ElementsAre(std::make_pair(80, 97), std::make_pair(80, 96),
                                                       std::make_pair(81, 95)));
  Points quarter = Arc(20, 0, 90);
  EXPECT_EQ(quarter.front(), std::make_pair(80, 100));
  EXPECT_TRUE(std::find(quarter.begin(), quarter.end(), std::make_pair(100, 80)) != quarter.end());
  for (auto [x, y] : quarter) {
    EXPECT_LE(x, 100);
    EXPECT_LE(y, 100);
  }
  // 45..90: the first 14 of octant 1's 15 points, from the top leftward,
  // without the point on the diagonal.
  Points upper = Arc(20, 45, 90);
  EXPECT_EQ(upper.front(), std::make_pair(100, 80));
  for (auto [x, y] : upper) EXPECT_LT(100 - x, 100 - y) << x << "," << y;
}

TEST(GfxArcPoints, WrappedArcRunsThroughZero) {
  // Octant 7 gives 14 points, octants 0 to 2 give 15 each and octant 3 gives 1, which makes 60.
  Points p = Arc(20, -45, 135);
  // Octant 7 (below the left point) contributes, the lower right does not.
  bool belowLeft = false;
  for (auto [x, y] : p) {
    EXPECT_FALSE(x > 100 && y > 100) << x << "," << y;
    if (x < 100 && y > 100) belowLeft = true;
  }
  EXPECT_TRUE(belowLeft);
  // The end octant gives only its last point, on the 135-degree diagonal.
  EXPECT_EQ(p.size(), 60u);
  int onDiagonal = 0;
  for (auto [x, y] : p) onDiagonal += (x > 100 && x - 100 == 100 - y) ? 1 : 0;
  // Octant 2 ends on the same diagonal point, so it may be counted more than once.
  EXPECT_GE(onDiagonal, 1);
}

TEST(GfxDrawArc, DrawsTheCountedPointsInThePen) {
  GfxSession session(65536);
  const GfxContextHandle ctxHandle = GfxMakeContext(200, 200);
  GfxContext* ctx = ctxHandle.get();
  ASSERT_NE(ctx, nullptr);
  GfxClearContext(ctx, 0);
  GfxSetPenColour(ctx, 0xFFFF);
  GfxDrawArc(ctx, 100, 100, 20, 10, 20);
  std::vector<std::pair<int, int>> lit;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      if (ContextPixel(ctx, x, y) != 0) lit.push_back({x, y});
  // The scan runs row by row, but the expected points are ordered by x first.
  std::sort(lit.begin(), lit.end());
  EXPECT_EQ(lit, (Points{{80, 96}, {80, 97}, {81, 95}}));
  // A wide pen puts a disc at every point.
  GfxClearContext(ctx, 0);
  GfxSetLineWidth(ctx, 3);
  GfxDrawArc(ctx, 100, 100, 20, 10, 20);
  EXPECT_NE(ContextPixel(ctx, 79, 97), 0);
  GfxDrawArc(nullptr, 100, 100, 20, 0, 360);
}

}  // namespace
