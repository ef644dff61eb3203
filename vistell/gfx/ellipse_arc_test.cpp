/*
 * Checks the ellipse geometry and its drawing, mostly on an ellipse around (100, 100) with radii
 * 20 and 12, whose rim touches columns 80 and 120 and rows 88 and 112. Geometry tests collect into
 * plain arrays through Buffer. A collection overwrites the byte size in count with the number of
 * points, so a further one needs a new List. Drawing tests probe pixels for pen, fill or ground
 * colour.
 */
#include "vistell/gfx/ellipse_arc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "vistell/gfx/circle_arc.h"
#include "vistell/gfx/testing/drawing_test_fixture.h"
#include "vistell/gfx/key_face.h"

namespace {

// The list points into the vectors, so the Buffer must outlive it and keep its size while the list
// is used.
struct Buffer {
  explicit Buffer(size_t points) : xs(points), ys(points) {}
  GfxPointList List() {
    return GfxPointList{xs.data(), ys.data(), static_cast<uint32_t>(xs.size() * sizeof(int32_t))};
  }
  std::vector<int32_t> xs, ys;
};

TEST(GfxEllipseAngles, FoldScaleAndRimPoints) {
  EXPECT_EQ(GfxFoldAngle(-400), 40);
  EXPECT_EQ(GfxNormaliseAngle(-360), 0);
  EXPECT_EQ(GfxNormaliseAngle(360), 360);
  EXPECT_EQ(GfxNormaliseAngle(450), 90);
  EXPECT_EQ(GfxNormaliseAngle(-720), 360);
  EXPECT_EQ(GfxScaleBySine(1000, 210), -500);
  EXPECT_EQ(GfxScaleByCosine(1000, 120), -500);
  // Bearing 0 is up, which lowers y from 100 to 88. -90 and 450 must give the points of 270 and
  // 90.
  const struct { int bearing, x, y; } cases[] = {
      {0, 100, 88}, {90, 120, 100}, {180, 100, 112}, {270, 80, 100}, {-90, 80, 100}, {450, 120, 100},
  };
  for (auto c : cases) {
    int x = 100, y = 100;
    GfxEllipsePoint(&x, &y, 20, 12, c.bearing);
    EXPECT_EQ(x, c.x) << c.bearing;
    EXPECT_EQ(y, c.y) << c.bearing;
  }
}

TEST(GfxCollectEllipseOutline, CounterClockwiseFromTheBottom) {
  Buffer b(8 * 32);
  GfxPointList list = b.List();
  EXPECT_EQ(GfxCollectEllipseOutline(100, 100, 20, 12, &list), 92u);
  EXPECT_EQ(list.count, 92u);
  EXPECT_EQ(b.xs[0], 100);
  EXPECT_EQ(b.ys[0], 112);
  // Right, top and left points come in that order.
  int right = -1, top = -1, left = -1;
  for (int i = 0; i < 92; ++i) {
    // The checks for a negative index keep the first hit, so the order compared below is that of
    // first appearance.
    if (b.xs[i] == 120 && b.ys[i] == 100 && right < 0) right = i;
    if (b.xs[i] == 100 && b.ys[i] == 88 && top < 0) top = i;
    if (b.xs[i] == 80 && b.ys[i] == 100 && left < 0) left = i;
  }
  EXPECT_LT(0, right);
  EXPECT_LT(right, top);
  EXPECT_LT(top, left);
}

TEST(GfxCollectEllipseOutline, NeverWritesBeyondTheArrays) {
  Buffer b(10);
  // The two new places get -7 and act as guards behind the 10 that the list declares. The list is
  // built afterwards because resize may move the arrays.
  b.xs.resize(12, -7);
  b.ys.resize(12, -7);
  GfxPointList list{b.xs.data(), b.ys.data(), 10 * sizeof(int32_t)};
  EXPECT_EQ(GfxCollectEllipseOutline(100, 100, 20, 12, &list), 10u);
  EXPECT_EQ(b.xs[10], -7);
  EXPECT_EQ(b.ys[11], -7);
}

TEST(GfxCollectEllipseArcPoints, UpperRightQuarterByAngles) {
  Buffer b(8 * 32);
  GfxPointList list = b.List();
  // Math angle 0 is the right point and 90 the top, so the arc runs from (120, 100) to (100, 88).
  EXPECT_EQ(GfxCollectEllipseArcPointsByAngles(100, 100, 20, 12, 0, 90, &list), 0);
  ASSERT_GT(list.count, 2u);
  EXPECT_EQ(b.xs[0], 120);
  EXPECT_EQ(b.ys[0], 100);
  EXPECT_EQ(b.xs[list.count - 1], 100);
  EXPECT_EQ(b.ys[list.count - 1], 88);
  for (uint32_t i = 0; i < list.count; ++i) {
    EXPECT_GE(b.xs[i], 100);
    EXPECT_LE(b.ys[i], 100);
  }
  uint32_t quarter = list.count;
  // count holds points by now, so the byte size is restored before the second collection.
  list = b.List();
  GfxCollectEllipseArcPointsByAngles(100, 100, 20, 12, 90, 0, &list);
  EXPECT_EQ(list.count + quarter, 92u + 2u);  // the two end points are shared
}

TEST(GfxCollectEllipseArcPoints, SameRayClosesTheWholeOutline) {
  Buffer b(8 * 32);
  GfxPointList list = b.List();
  EXPECT_EQ(GfxCollectEllipseArcPointsByAngles(100, 100, 20, 12, 30, 30, &list), 1);
  EXPECT_EQ(list.count, 93u);
  EXPECT_EQ(b.xs[92], b.xs[0]);
  EXPECT_EQ(b.ys[92], b.ys[0]);
  // An empty outline (no room at all) gives 0 and no points.
  GfxPointList none{b.xs.data(), b.ys.data(), 0};
  // With a byte size of 0 no outline point is stored, and the collection ends before it searches
  // for a ray.
  EXPECT_EQ(GfxCollectEllipseArcPoints(100, 100, 20, 12, 0, 0, 1, 1, &none), 0);
  EXPECT_EQ(none.count, 0u);
}

TEST(GfxDistanceToRay, BoxAndLine) {
  EXPECT_EQ(GfxDistanceToRay(5, 5, 0, 0, 10, 10, 1), 0.0f);
  // A tolerance of 1 does not widen the box, so (11, 11) is outside although it lies on the line.
  EXPECT_EQ(GfxDistanceToRay(11, 11, 0, 0, 10, 10, 1), -1.0f);
  EXPECT_EQ(GfxDistanceToRay(0, 5, 0, 0, 0, 10, 1), 0.0f);
  EXPECT_EQ(GfxDistanceToRay(2, 5, 0, 0, 0, 10, 3), 0.0f);   // the box widens by 3
  // 2.5 widens the box by its whole part, 2, which leaves column 3 outside.
  EXPECT_EQ(GfxDistanceToRay(3, 5, 0, 0, 0, 10, 2.5f), -1.0f);
  // The line is y = x, so the distance is |8 - 2| / √2.
  EXPECT_NEAR(GfxDistanceToRay(2, 8, 0, 0, 10, 10, 1), 4.2426f, 1e-3);
}

TEST(GfxEllipsePieSpans, QuartersWrapAndEmpty) {
  auto fill = [](int b1, int b2) {
    std::set<std::pair<int, int>> p;
    GfxEllipsePieSpans(100, 100, 20, 12, b1, b2, [&](int l, int r, int y) {
      for (int x = l; x <= r; ++x) p.insert({x, y});
    });
    return p;
  };
  auto q = fill(0, 90);
  ASSERT_FALSE(q.empty());
  for (auto [x, y] : q) {
    EXPECT_GE(x, 100);
    EXPECT_LE(y, 100);
  }
  auto rest = fill(90, 0);
  int lowerLeft = 0;
  for (auto [x, y] : rest) {
    // The margin of one pixel allows for runs that end on the first pixel outside the sector.
    EXPECT_FALSE(x > 101 && y < 99) << x << "," << y;
    lowerLeft += (x < 100 && y > 100) ? 1 : 0;
  }
  EXPECT_GT(lowerLeft, 0);
  auto wrap = fill(300, 30);
  ASSERT_FALSE(wrap.empty());
  for (auto [x, y] : wrap) EXPECT_LE(y, 100);
  // 0 and 360 differ as numbers, so this call passes the equality check and is emptied by the edge
  // test instead; 45 and 45 stops at the check.
  EXPECT_TRUE(fill(0, 360).empty());
  EXPECT_TRUE(fill(45, 45).empty());
}

TEST(GfxThinPointList, KeepsEveryWthPoint) {
  Buffer b(150);
  for (int i = 0; i < 150; ++i) b.xs[i] = i, b.ys[i] = -i;
  // count is in points here. The loop copies 49 points, and the first and last make 51. The later
  // lists reuse the thinned arrays, as just their counts matter.
  GfxPointList list{b.xs.data(), b.ys.data(), 150};
  GfxThinPointList(&list, 3);
  ASSERT_EQ(list.count, 51u);
  EXPECT_EQ(b.xs[0], 0);
  EXPECT_EQ(b.xs[1], 3);
  EXPECT_EQ(b.xs[49], 147);
  EXPECT_EQ(b.xs[50], 149);
  GfxPointList few{b.xs.data(), b.ys.data(), 80};
  GfxThinPointList(&few, 3);
  EXPECT_EQ(few.count, 80u);
  GfxPointList wide{b.xs.data(), b.ys.data(), 90};
  GfxThinPointList(&wide, 200);  // wider than the list: first and last
  EXPECT_EQ(wide.count, 2u);
}

using EllipseDrawing = GfxDrawingTest;

TEST_F(EllipseDrawing, NeedlesToTheRim) {
  GfxDrawEllipseNeedle(ctx_, 100, 100, 20, 12, 90);
  EXPECT_EQ(At(120, 100), kPen);
  EXPECT_EQ(At(121, 100), kGround);
  GfxDrawEllipseNeedle(ctx_, 100, 100, 20, 12, 0);
  EXPECT_EQ(At(100, 88), kPen);
  EXPECT_EQ(At(100, 87), kGround);
  // Width 5 is set first to show that the 1 afterwards comes from the needle call.
  GfxSetLineWidth(ctx_, 5);
  GfxDrawThickEllipseNeedle(ctx_, 100, 100, 60, 60, 180);
  EXPECT_EQ(ctx_->penWidth, 1);
  EXPECT_EQ(At(100, 160), kPen);
}

TEST_F(EllipseDrawing, PieFillQuarters) {
  GfxFillEllipsePie(ctx_, 100, 100, 20, 12, 0, 90);
  EXPECT_EQ(At(110, 95), kFill);
  EXPECT_EQ(At(90, 95), kGround);
  EXPECT_EQ(At(110, 105), kGround);
  EXPECT_EQ(ctx_->penColour, kPen);
  GfxClearContext(ctx_, kGround);
  GfxFillEllipsePie(ctx_, 100, 100, 20, 12, 90, 0);
  // 90 clockwise to 0 is the other three quarters, so the pixel filled before must now stay
  // ground.
  EXPECT_EQ(At(110, 95), kGround);
  EXPECT_EQ(At(90, 95), kFill);
  EXPECT_EQ(At(110, 105), kFill);
  GfxClearContext(ctx_, kGround);
  GfxFillEllipsePie(ctx_, 100, 100, 20, 12, 0, 360);
  EXPECT_TRUE(Untouched(75, 85, 125, 115));
}

TEST_F(EllipseDrawing, ArcAndPieOutlines) {
  // The arc 0..90 (math angles): the upper right quarter of the rim, its
  // sector filled, no radii.
  GfxDrawEllipseArc(ctx_, 100, 100, 20, 12, 0, 90);
  EXPECT_EQ(At(120, 100), kPen);
  EXPECT_EQ(At(100, 88), kPen);
  EXPECT_EQ(At(80, 100), kGround);
  EXPECT_EQ(At(100, 112), kGround);
  EXPECT_EQ(At(108, 96), kFill);
  EXPECT_EQ(At(90, 96), kGround);
  // The pie adds both radii in the pen (the centre row from the centre to
  // the right point).
  GfxClearContext(ctx_, kGround);
  GfxDrawEllipsePie(ctx_, 100, 100, 20, 12, 0, 90);
  EXPECT_EQ(At(110, 100), kPen);
  EXPECT_EQ(At(100, 94), kPen);
  EXPECT_EQ(At(108, 96), kFill);
  // No fill: only the rim.
  GfxClearContext(ctx_, kGround);
  GfxSetFillColour(ctx_, -1);
  // From 90 counter-clockwise to 0 is the long way round, through the left and bottom points. (90,
  // 104) lies within that sector and shows the missing fill.
  GfxDrawEllipseArc(ctx_, 100, 100, 20, 12, 90, 0);
  EXPECT_EQ(At(80, 100), kPen);
  EXPECT_EQ(At(100, 112), kPen);
  EXPECT_EQ(At(90, 104), kGround);
  // A wide pen draws the thinned list as a polyline.
  GfxClearContext(ctx_, kGround);
  GfxSetLineWidth(ctx_, 3);
  // 0 to 180 is the upper half, so the top at (100, 70) is drawn and the bottom at (100, 130) is
  // not.
  GfxDrawEllipseArc(ctx_, 100, 100, 40, 30, 0, 180);
  EXPECT_EQ(At(100, 70), kPen);
  EXPECT_EQ(At(100, 130), kGround);
  // Non-positive radii draw nothing.
  GfxClearContext(ctx_, kGround);
  GfxDrawEllipsePie(ctx_, 100, 100, 0, 12, 0, 90);
  GfxDrawEllipseArc(nullptr, 100, 100, 20, 12, 0, 90);
  EXPECT_EQ(At(100, 100), kGround);
}

TEST_F(EllipseDrawing, RadiiNoPanelCanShowDrawNothing) {
  GfxDrawArc(ctx_, 100, 100, 2000000000, 0, 360);
  GfxFillEllipsePie(ctx_, 100, 100, 2000000000, 12, 0, 90);
  // 40000 + 40000 fits in an int, so here the radius limit itself is tested. The next call's radii
  // add up to 4000000000, which does not fit, so they must be refused before they are summed.
  GfxDrawEllipsePie(ctx_, 100, 100, 40000, 40000, 0, 90);
  GfxDrawEllipseArc(ctx_, 100, 100, 2000000000, 2000000000, 0, 90);
  GfxSetFillColour(ctx_, kFill);
  GfxDrawKeyFace(ctx_, 0, 0, 50, 50, 2000000000, 0);
  EXPECT_TRUE(Untouched(0, 0, kSize - 1, kSize - 1));
}

}  // namespace
