/*
 * Checks the needle, disc, sector, quarter ellipse and checker functions in two layers. The
 * geometry tests need no context: they collect the spans or points handed to a sink and compare
 * coordinates. The drawing tests then call the matching fill or draw function and read pixels
 * back, along with the pen state left behind. Expected results are literals, a disc built
 * separately from GfxWalkCircle, or, for the checker matrix, the pattern rule worked out afresh
 * for each pixel. Tests on the fixture share one ctx_ across several shapes, so they clear it
 * wherever an earlier shape would spoil a later check.
 */
#include "vistell/gfx/needle_pie.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "vistell/gfx/testing/drawing_test_fixture.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;  // (x, y)

// Spans include both ends: 3..5 on row 2 gives (3,2), (4,2) and (5,2). The set drops duplicates,
// so tests compare coverage and don't notice span order or overlap.
Pixels Rasterise(const std::function<void(const GfxSpanSink&)>& spans) {
  Pixels p;
  spans([&](int left, int right, int y) {
    for (int x = left; x <= right; ++x) p.insert({x, y});
  });
  return p;
}

// Each walked (x, y) yields four rows: cy - y and cy + y with half width x, then cy - x and cy + x
// with half width y. With r = 10, a walked (10, 0) gives the centre row cx - 10..cx + 10 and the
// single pixels at the top and bottom. It uses none of the pie code, so it can serve as that
// code's reference.
Pixels Disc(int cx, int cy, int r) {
  // The union of the rows the circle walk reaches, both halves.
  Pixels p;
  GfxWalkCircle(r, [&](int x, int y) {
    for (int i = cx - x; i <= cx + x; ++i) p.insert({i, cy - y}), p.insert({i, cy + y});
    for (int i = cx - y; i <= cx + y; ++i) p.insert({i, cy - x}), p.insert({i, cy + x});
  });
  return p;
}

// Sine and cosine are scaled by 1000000, tangent by 10000. The literals pin the stored values
// themselves, such as 500001 for the cosine of 60, so a table refilled with freshly rounded values
// would fail here.
TEST(GfxTrigTables, TellingRows) {
  const int angles[] = {0, 1, 30, 45, 60, 89, 90};
  const int sine[] = {0, 17452, 500000, 707106, 866025, 999848, 1000000};
  const int cosine[] = {1000000, 999848, 866026, 707107, 500001, 17454, 0};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(GfxSineTable[angles[i]], sine[i]) << angles[i];
    EXPECT_EQ(GfxCosineTable[angles[i]], cosine[i]) << angles[i];
  }
  const int tAngles[] = {0, 1, 30, 45, 60, 88, 89};
  const int tangent[] = {0, 175, 5773, 10000, 17320, 286352, 572857};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(GfxTangentTable[tAngles[i]], tangent[i]) << tAngles[i];
  // A right angle has no finite tangent; the substitute returned is lower than the table's entry
  // for 89 (572857), so the values don't rise all the way to 90.
  EXPECT_EQ(GfxTangentAt(90), 524287);
  // Every entry stays within two units of the exact value.
  for (int k = 0; k <= 90; ++k) {
    EXPECT_NEAR(GfxSineTable[k], std::sin(k * M_PI / 180) * 1e6, 2.5) << k;
    EXPECT_NEAR(GfxCosineTable[k], std::cos(k * M_PI / 180) * 1e6, 2.5) << k;
  }
}

// k is the angle to the nearest vertical, 0..90: 135 lies 45 from 180, and 300 lies 60 from 360. A
// bearing on an axis can change quadrant with its sign: 270 and -90 point the same way, yet give 3
// and 2.
TEST(GfxTrigTables, ReducedAngleAndQuadrant) {
  const struct { int angle, k, q; } cases[] = {
      {0, 0, 0},      {90, 90, 1},    {135, 45, 1},   {180, 0, 2},    {225, 45, 2},
      {270, 90, 3},   {300, 60, 3},   {360, 0, 3},    {-1, 1, 3},     {-90, 90, 2},
      {-135, 45, 2},  {-180, 0, 1},   {-200, 20, 1},  {-270, 90, 0},  {-300, 60, 0},
      {-359, 1, 0},   {89, 89, 0},    {179, 1, 1},    {269, 89, 2},   {-269, 89, 1},
  };
  for (auto c : cases) {
    EXPECT_EQ(GfxReduceAngle(c.angle), c.k) << c.angle;
    EXPECT_EQ(GfxAngleQuadrant(c.angle), c.q) << c.angle;
  }
}

// Offsets are cut towards zero on both sides of the centre. At 45 degrees, 100 * 0.707106 is 70.7,
// so the end is 100 + 70 = 170 across and 100 - 70 = 30 down; rounding would give 171 and 29.
TEST(GfxNeedleEnd, Bearings) {
  const struct { int angle, x, y; } cases[] = {
      {0, 100, 0},   {90, 200, 100}, {45, 170, 30},  {-135, 30, 170}, {180, 100, 200},
      {270, 0, 100}, {-90, 0, 100},  {135, 170, 170}, {-270, 200, 100}, {-315, 170, 30},
  };
  for (auto c : cases) {
    POINT p = GfxNeedleEnd(100, 100, 100, c.angle);
    EXPECT_EQ(p.x, c.x) << c.angle;
    EXPECT_EQ(p.y, c.y) << c.angle;
  }
  // The thick needle's inner stroke has length r >> 2: 2 for r = 10.
  POINT inner = GfxNeedleEnd(0, 0, 10 >> 2, 90);
  EXPECT_EQ(inner.x, 2);
}

// Radius 3 about row 50 reaches rows 47 to 50, centre row included. Radius 0 gives no span at all,
// not a single pixel.
TEST(GfxCircleTopSpans, UpperHalfOnly) {
  Pixels p = Rasterise([](const GfxSpanSink& s) { GfxCircleTopSpans(50, 50, 3, s); });
  int top = 1000, bottom = -1000;
  for (auto [x, y] : p) top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_EQ(top, 47);
  EXPECT_EQ(bottom, 50);
  EXPECT_TRUE(Rasterise([](const GfxSpanSink& s) { GfxCircleTopSpans(50, 50, 0, s); }).empty());
}

TEST(GfxPieSpans, QuarterHalfAndWhole) {
  const int cx = 100, cy = 100, r = 10;
  Pixels disc = Disc(cx, cy, r);
  Pixels quarter = Rasterise([&](const GfxSpanSink& s) { GfxPieSpans(cx, cy, r, 0, 90, s); });
  std::vector<int> centreRow;
  for (auto [x, y] : quarter) {
    EXPECT_GE(x, cx);
    EXPECT_LE(y, cy);
    // The set is ordered by x first, so this row is collected from left to right. Ends of 100 and
    // 110 with 11 entries therefore prove that it has no gap.
    if (y == cy) centreRow.push_back(x);
  }
  EXPECT_EQ(centreRow.front(), 100);
  EXPECT_EQ(centreRow.back(), 110);
  EXPECT_EQ(centreRow.size(), 11u);
  Pixels discQuarter;
  // Both straight edges belong to the sector, hence the inclusive comparisons on the two axes.
  for (auto [x, y] : disc) if (x >= cx && y <= cy) discQuarter.insert({x, y});
  EXPECT_EQ(quarter, discQuarter);

  Pixels whole = Rasterise([&](const GfxSpanSink& s) { GfxPieSpans(cx, cy, r, 0, 360, s); });
  EXPECT_EQ(whole, disc);

  Pixels upper = Rasterise([&](const GfxSpanSink& s) { GfxPieSpans(cx, cy, r, -90, 90, s); });
  for (auto [x, y] : upper) EXPECT_LE(y, cy);
  for (int x = cx - r; x <= cx + r; ++x) EXPECT_TRUE(upper.count({x, cy})) << x;
}

// Refused are equal angles, a start after the end, and ranges too far round. A whole turn is
// accepted as 0..360 in the test above, but not as -360..0.
TEST(GfxPieSpans, RejectedAnglesDrawNothing) {
  const std::pair<int, int> rejected[] = {{30, 30}, {90, 30}, {-360, 0}, {0, 361}, {-100, 300}};
  for (auto [s, e] : rejected) {
    int spans = 0;
    EXPECT_FALSE(GfxPieSpans(0, 0, 10, s, e, [&](int, int, int) { ++spans; })) << s << ".." << e;
    EXPECT_EQ(spans, 0);
  }
}

TEST(GfxPieSpans, LowerQuartersStayBelowTheCentre) {
  Pixels lowerRight = Rasterise([](const GfxSpanSink& s) { GfxPieSpans(0, 0, 20, 90, 180, s); });
  ASSERT_FALSE(lowerRight.empty());
  for (auto [x, y] : lowerRight) {
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
  }
  // The end works out as 360, so this sector is the 60 degrees leading up to 12 o'clock and stays
  // above the centre.
  Pixels wrapped = Rasterise([](const GfxSpanSink& s) { GfxPieSpans(0, 0, 20, 300, 390 - 30, s); });
  for (auto [x, y] : wrapped) EXPECT_LE(y, 0);
}

// The angle counts from the left horizontal, not from 12 o'clock, so 90 covers the upper left
// quarter and 180 the whole upper half. One row above the centre, the half disc must reach at
// least 9 pixels to each side.
TEST(GfxHalfDiscSectorSpans, QuarterAndHalf) {
  Pixels q = Rasterise([](const GfxSpanSink& s) { GfxHalfDiscSectorSpans(50, 50, 10, 90, s); });
  ASSERT_FALSE(q.empty());
  for (auto [x, y] : q) {
    EXPECT_LE(x, 50);
    EXPECT_LE(y, 50);
  }
  Pixels half = Rasterise([](const GfxSpanSink& s) { GfxHalfDiscSectorSpans(50, 50, 10, 180, s); });
  EXPECT_TRUE(half.count({59, 49}));
  EXPECT_TRUE(half.count({41, 49}));
  EXPECT_FALSE(GfxHalfDiscSectorSpans(50, 50, 10, 0, [](int, int, int) {}));
  EXPECT_FALSE(GfxHalfDiscSectorSpans(50, 50, 10, 181, [](int, int, int) {}));
}

// The centre is (x1, y2), here the origin, and the curve runs from (0, 10) to (10, 0). The start
// is left out, so the first point is (1, 10). With x1 equal to x2 there is no width and no point
// comes out.
TEST(GfxQuarterEllipsePoints, FromStartToEnd) {
  std::vector<std::pair<int, int>> pts;
  GfxQuarterEllipsePoints(0, 10, 10, 0, [&](int x, int y) { pts.push_back({x, y}); });
  ASSERT_FALSE(pts.empty());
  EXPECT_EQ(pts.front(), std::make_pair(1, 10));
  EXPECT_EQ(pts.back(), std::make_pair(10, 0));
  for (auto [x, y] : pts) EXPECT_NEAR(std::hypot(x, y), 10.0, 1.0);
  int n = 0;
  GfxQuarterEllipsePoints(5, 5, 5, 9, [&](int, int) { ++n; });
  EXPECT_EQ(n, 0);
}

// Both colours go into one map, the second after the first. A pixel claimed by both would end as 2
// and one claimed by neither would read 0, so the rows catch overlaps as well as gaps. At x = 4
// the run number is 4 / 2 = 2, which is even, so row 0 has the first colour.
TEST(GfxCheckerRunPoints, RunsOfTwo) {
  std::map<std::pair<int, int>, int> colour;
  GfxCheckerRunPoints(0, 0, 5, 1, 2, false, [&](int x, int y) { colour[{x, y}] = 1; });
  GfxCheckerRunPoints(0, 0, 5, 1, 2, true, [&](int x, int y) { colour[{x, y}] = 2; });
  const int row0[] = {1, 1, 2, 2, 1, 1};
  const int row1[] = {2, 2, 1, 1, 2, 2};
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ((colour[{x, 0}]), row0[x]) << x;
    EXPECT_EQ((colour[{x, 1}]), row1[x]) << x;
  }
  // A run that starts at x2 is drawn whole, past x2.
  std::vector<int> xs;
  GfxCheckerRunPoints(0, 0, 4, 0, 2, false, [&](int x, int) { xs.push_back(x); });
  EXPECT_THAT(xs, ::testing::ElementsAre(0, 1, 4, 5));
  int none = 0;
  GfxCheckerRunPoints(0, 0, 4, 0, 0, false, [&](int, int) { ++none; });
  EXPECT_EQ(none, 0);
}

class NeedlePieDrawing : public GfxDrawingTest {
 protected:
  // Scans the whole context, so pixels that land outside the expected shape turn up too.
  Pixels Drawn(int colour) const {
    Pixels p;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (At(x, y) == colour) p.insert({x, y});
    return p;
  }
};

// The end pixel is part of the line: 110 + 100 = 210 is drawn, 211 is not. At -135 each offset is
// 70, which puts the end at (40, 180).
TEST_F(NeedlePieDrawing, NeedlesEndOnTheirBearing) {
  GfxDrawNeedle(ctx_, 110, 110, 100, 90);
  EXPECT_EQ(At(210, 110), kPen);
  EXPECT_EQ(At(211, 110), kGround);
  EXPECT_EQ(At(109, 110), kGround);
  GfxDrawNeedle(ctx_, 110, 110, 100, -135);
  EXPECT_EQ(At(40, 180), kPen);
  EXPECT_EQ(At(39, 181), kGround);
  // The thick needle: width 2 to the end, width 4 for a quarter of it.
  GfxClearContext(ctx_, kGround);
  // A width other than 1 shows that the thick needle leaves the width at 1 instead of restoring
  // it. Row 102 lies 8 above the centre, within the inner stroke; row 71 lies 39 above, where only
  // the long stroke reaches.
  GfxSetLineWidth(ctx_, 3);
  GfxDrawThickNeedle(ctx_, 110, 110, 40, 0);
  EXPECT_EQ(ctx_->penWidth, 1);
  EXPECT_EQ(At(110, 71), kPen);
  EXPECT_EQ(At(112, 71), kGround);  // the long stroke is 2 wide
  EXPECT_EQ(At(112, 102), kPen);    // the inner stroke (10 long) is 4 wide
}

TEST_F(NeedlePieDrawing, DiscAndSectorFillsInTheFillColour) {
  GfxFillCircle(ctx_, 100, 100, 3);
  const Pixels disc = Drawn(kFill);
  int top = 1000, bottom = -1;
  for (const auto& p : disc) top = std::min(top, p.second), bottom = std::max(bottom, p.second);
  EXPECT_EQ(top, 97);
  EXPECT_EQ(bottom, 100);  // only the upper half and the centre row
  EXPECT_TRUE(disc.count({103, 100}));
  EXPECT_EQ(ctx_->penColour, kPen);

  // The small disc covers (99, 100), which must read as ground after the next fill.
  GfxClearContext(ctx_, kGround);
  GfxFillPie(ctx_, 100, 100, 10, 0, 90);
  for (int x = 100; x <= 110; ++x) EXPECT_EQ(At(x, 100), kFill) << x;
  EXPECT_EQ(At(99, 100), kGround);
  EXPECT_EQ(At(105, 95), kFill);
  EXPECT_EQ(At(95, 95), kGround);
  EXPECT_EQ(At(105, 105), kGround);
  EXPECT_EQ(ctx_->penColour, kPen);

  // Equal angles: nothing, and the pen colour stays.
  GfxClearContext(ctx_, kGround);
  GfxFillPie(ctx_, 100, 100, 10, 30, 30);
  EXPECT_TRUE(Drawn(kFill).empty());
  EXPECT_EQ(ctx_->penColour, kPen);

  // -90..90: the upper half and the whole centre row.
  GfxFillPie(ctx_, 100, 100, 10, -90, 90);
  EXPECT_EQ(At(90, 100), kFill);
  EXPECT_EQ(At(110, 100), kFill);
  EXPECT_EQ(At(95, 95), kFill);
  EXPECT_EQ(At(100, 102), kGround);

  GfxClearContext(ctx_, kGround);
  GfxFillHalfDiscSector(ctx_, 100, 100, 10, 90);
  EXPECT_EQ(At(95, 95), kFill);
  EXPECT_EQ(At(105, 95), kGround);
  // Not cleared first: (105, 95) is still ground after the quarter, so a refused angle must leave
  // it so.
  GfxFillHalfDiscSector(ctx_, 100, 100, 10, 0);  // outside 1..180
  EXPECT_EQ(At(105, 95), kGround);
  EXPECT_EQ(ctx_->penColour, kPen);
}

TEST_F(NeedlePieDrawing, QuarterEllipseAndCheckerRuns) {
  GfxDrawQuarterEllipse(ctx_, 0, 10, 10, 0);
  EXPECT_EQ(At(10, 0), kPen);      // the end point is plotted
  EXPECT_EQ(At(0, 10), kGround);   // the start point is not
  EXPECT_EQ(At(1, 10), kPen);

  GfxClearContext(ctx_, kGround);
  // A width of 3 tests two things: the runs must still be one pixel high, leaving row 2 as ground,
  // and the width must come back afterwards.
  GfxSetLineWidth(ctx_, 3);
  GfxFillCheckerRuns(ctx_, 0, 0, 5, 1, 0x1111, 0x2222, 2);
  const int row0[] = {0x1111, 0x1111, 0x2222, 0x2222, 0x1111, 0x1111};
  const int row1[] = {0x2222, 0x2222, 0x1111, 0x1111, 0x2222, 0x2222};
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(At(x, 0), row0[x]) << x;
    EXPECT_EQ(At(x, 1), row1[x]) << x;
  }
  EXPECT_EQ(At(0, 2), kGround);
  EXPECT_EQ(ctx_->penWidth, 3);
  EXPECT_EQ(ctx_->penColour, kPen);
}

// Every pattern a checker fill draws, in each colour mode, against the rule
// itself worked pixel by pixel: on the rows of y1 (and every second row
// after) the first colour runs n pixels from x1, the second the next n, and
// so on; the other rows start with the second colour; a run that starts at
// or before x2 is drawn whole; nothing lands outside the clip rectangle or
// the context, and a colour the mode lacks is not drawn.
TEST(GfxFillCheckerRuns, EveryPatternInEveryModeMatchesTheRulePixelByPixel) {
  // The last mode repeats the 256-colour one with a first colour of 0x300, beyond its limit, so
  // those runs must stay ground.
  struct Mode {
    int colours, ground, colour1, colour2;
  } modes[] = {{65536, 0x0841, 0xF800, 0x07E0}, {256, 0x11, 0xE0, 0x1C}, {16, 0x3, 0x9, 0xC}, {256, 0x11, 0x300, 0x1C}};
  // The areas include negative corners, a clip smaller than the pattern, an x2 left of x1 (nothing
  // drawn) and a run wider than the area.
  struct Area {
    int x1, y1, x2, y2, n;
    RECT clip;
  } areas[] = {
      {0, 0, 39, 29, 1, {0, 0, 39, 29}},       {3, 2, 30, 20, 1, {0, 0, 39, 29}},
      {-7, -3, 33, 25, 2, {0, 0, 39, 29}},     {5, 4, 20, 9, 3, {0, 0, 39, 29}},  // the last run passes x2
      {1, 1, 38, 28, 5, {6, 3, 27, 21}},       {-100, -50, 200, 100, 4, {0, 0, 39, 29}},
      {10, 5, 9, 20, 1, {0, 0, 39, 29}},       {2, 7, 37, 7, 255, {0, 0, 39, 29}},
  };
  for (const Mode& m : modes) {
    GfxSession session(m.colours);
    for (const Area& a : areas) {
      SCOPED_TRACE(::testing::Message() << m.colours << " colours, " << a.x1 << "," << a.y1 << ".." << a.x2 << ","
                                        << a.y2 << " runs of " << a.n);
      const GfxContextHandle handle = GfxMakeContext(40, 30);
      GfxContext* ctx = handle.get();
      ASSERT_NE(ctx, nullptr);
      GfxClearContext(ctx, m.ground);
      GfxSetClip(ctx, a.clip.left, a.clip.top, a.clip.right, a.clip.bottom);
      GfxFillCheckerRuns(ctx, a.x1, a.y1, a.x2, a.y2, m.colour1, m.colour2, static_cast<uint8_t>(a.n));
      const int limit = m.colours == 65536 ? 0x10000 : m.colours;
      int wrong = 0;
      for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
          int expected = m.ground;
          const bool inClip = x >= a.clip.left && x <= a.clip.right && y >= a.clip.top && y <= a.clip.bottom;
          if (inClip && y >= a.y1 && y <= a.y2 && x >= a.x1) {
            // Area 5,4..20,9 with runs of 3: pixel (21, 5) is in run 16 / 3 = 5, which starts at
            // 20 and so is drawn whole. Odd run and odd row agree, giving the first colour. Pixel
            // 23 opens run 6, past x2, and stays ground. The x >= x1 test must come first, since
            // division towards zero would put pixels just left of x1 in run 0.
            const int run = (x - a.x1) / a.n;
            const bool runStarted = a.x1 + run * a.n <= a.x2;
            const bool firstColour = (run % 2 == 0) == ((y - a.y1) % 2 == 0);
            const int colour = firstColour ? m.colour1 : m.colour2;
            if (runStarted && colour < limit) expected = colour;
          }
          // Mismatches go on being counted, but only the first three of each area are reported.
          if (ContextPixel(ctx, x, y) != expected && ++wrong <= 3)
            ADD_FAILURE() << "pixel " << x << "," << y << ": " << ContextPixel(ctx, x, y) << " not " << expected;
        }
      }
    }
  }
}

TEST_F(NeedlePieDrawing, HugeShapesCostOnlyWhatShows) {
  // A checker far out keeps its phase from x1, y1 and visits only the context.
  GfxFillCheckerRuns(ctx_, -1000000000, -1000000000, 2000000000, 2000000000, 0x1111, 0x2222, 1);
  EXPECT_EQ(At(0, 0), 0x1111);
  EXPECT_EQ(At(1, 0), 0x2222);
  EXPECT_EQ(At(0, 1), 0x2222);
  EXPECT_EQ(At(kSize - 1, kSize - 1), 0x1111);
  // Radii no panel can show (a damaged record) draw nothing.
  GfxClearContext(ctx_, kGround);
  GfxFillCircle(ctx_, 100, 100, 2000000000);
  GfxFillPie(ctx_, 100, 100, 2000000000, 0, 90);
  GfxFillHalfDiscSector(ctx_, 100, 100, 2000000000, 90);
  GfxDrawQuarterEllipse(ctx_, -2000000000, 100, 2000000000, 0);
  EXPECT_TRUE(Untouched(0, 0, kSize - 1, kSize - 1));
}

}  // namespace
