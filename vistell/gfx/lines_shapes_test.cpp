/*
 * Draws each primitive on a white context and reads the pixels back, mostly as the list of inked
 * columns in a row or inked rows in a column, which shows the pen band and the fill at once. The
 * first group uses a 40 x 40 context made afresh for each test. The second passes coordinates at
 * the ends of the int range under a time limit, and the third compares the painter's output with
 * an off-screen buffer. Expected numbers follow from the pen rule, so a change to the band or to
 * rounding shows up here first.
 */
#include "vistell/gfx/lines_shapes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/testing/watchdog.h"
#include "vistell/gfx/fills.h"
#include "vistell/gfx/testing/gfx_test_support.h"

namespace {

constexpr int kWhite = 0xFFFF;
constexpr int kPen = 0x001F;

// The context is released in TearDown, while the session is still alive. Tests that draw twice
// clear the context themselves, but width, dash and fill carry on from one step to the next.
class LinesShapes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.initialised());
    ctxHandle_ = GfxMakeContext(40, 40);
    ctx_ = ctxHandle_.get();
    ASSERT_NE(ctx_, nullptr);
    GfxClearContext(ctx_, kWhite);
    GfxSetPenColour(ctx_, kPen);
  }
  void TearDown() override { ctxHandle_.reset(); }

  int At(int x, int y) const { return ContextPixel(ctx_, x, y); }
  // Anything but white counts, so outline and fill are not told apart here; tests that care about
  // the colour use At.
  bool Ink(int x, int y) const { return At(x, y) != kWhite; }
  // The inked rows of column x, or the inked columns of row y.
  std::vector<int> InkedRows(int x) const {
    std::vector<int> rows;
    for (int y = 0; y < ctx_->height; ++y)
      if (Ink(x, y)) rows.push_back(y);
    return rows;
  }
  std::vector<int> InkedColumns(int y) const {
    std::vector<int> cols;
    for (int x = 0; x < ctx_->width; ++x)
      if (Ink(x, y)) cols.push_back(x);
    return cols;
  }
  int InkCount() const {
    int n = 0;
    for (int y = 0; y < ctx_->height; ++y)
      for (int x = 0; x < ctx_->width; ++x) n += Ink(x, y);
    return n;
  }
  std::vector<std::uint8_t> Snapshot() const {
    // Two bytes a pixel with rows stored one after another, which makes whole pictures comparable
    // in one step.
    return {ctx_->pixels, ctx_->pixels + ctx_->width * ctx_->height * 2};
  }
  static std::vector<int> Range(int from, int to) {
    std::vector<int> r;
    for (int i = from; i <= to; ++i) r.push_back(i);
    return r;
  }

  GfxSession session_{65536};
  GfxContextHandle ctxHandle_;
  GfxContext* ctx_ = nullptr;
};

TEST_F(LinesShapes, ThickHorizontalLineGrowsDownThenUp) {
  GfxSetLineWidth(ctx_, 3);
  GfxDrawHLine(ctx_, 5, 8, 10);
  EXPECT_EQ(InkedRows(6), (std::vector<int>{9, 10, 11}));
  GfxClearContext(ctx_, kWhite);
  GfxSetLineWidth(ctx_, 4);
  GfxDrawHLine(ctx_, 5, 8, 10);
  EXPECT_EQ(InkedRows(6), (std::vector<int>{9, 10, 11, 12}));
}

TEST_F(LinesShapes, DashedVerticalLineCompletesItsLastDash) {
  GfxSetDashed(ctx_, 1);
  GfxSetDashLength(ctx_, 3);
  // The end 10 falls in a gap and stays; the end 7 falls one row into the second dash, which is
  // completed to row 8. Both give the same picture.
  for (int y2 : {10, 7}) {
    GfxClearContext(ctx_, kWhite);
    GfxDrawVLine(ctx_, 4, 0, y2);
    EXPECT_EQ(InkedRows(4), (std::vector<int>{0, 1, 2, 6, 7, 8})) << "to " << y2;
  }
  GfxSetDashLength(ctx_, 0);  // no dash length: still a finite, solid line
  GfxClearContext(ctx_, kWhite);
  GfxDrawVLine(ctx_, 4, 2, 5);
  EXPECT_EQ(InkedRows(4), Range(2, 5));
}

TEST_F(LinesShapes, AxisLinesAreTheHorizontalAndVerticalLines) {
  GfxSetLineWidth(ctx_, 3);
  // The ends are given from the bottom up, so this also covers the swap in the vertical line.
  GfxDrawLine(ctx_, 7, 30, 7, 2);
  const auto viaLine = Snapshot();
  GfxClearContext(ctx_, kWhite);
  GfxDrawVLine(ctx_, 7, 2, 30);
  EXPECT_EQ(Snapshot(), viaLine);
  EXPECT_EQ(InkedColumns(10), (std::vector<int>{6, 7, 8}));

  GfxClearContext(ctx_, kWhite);
  GfxDrawLine(ctx_, 30, 5, 2, 5);
  EXPECT_EQ(InkedRows(20), (std::vector<int>{4, 5, 6}));
}

TEST_F(LinesShapes, ThinDashedLineLightsOddPointsAndEndsInWhite) {
  g_GfxWhiteColour = 0xFFDF;  // tell the end point apart from the background
  // The five points are 1,1, 2,2, 3,2, 4,3 and 5,3. Steps 0 and 2 get the pen, steps 1 and 3 stay
  // blank and step 4 is the end.
  GfxSetDashed(ctx_, 1);
  GfxDrawLine(ctx_, 1, 1, 5, 3);  // five points along x
  EXPECT_EQ(At(1, 1), kPen);
  EXPECT_EQ(At(2, 1), kWhite);
  EXPECT_EQ(At(2, 2), kWhite);
  EXPECT_EQ(At(3, 2), kPen);
  EXPECT_EQ(At(4, 2) == kWhite && At(4, 3) == kWhite, true);
  EXPECT_EQ(At(5, 3), 0xFFDF);
  EXPECT_EQ(ctx_->dashed, 1);
  EXPECT_EQ(ctx_->penColour, kPen);
}

TEST_F(LinesShapes, ThickSlopedLineSpansAcrossItsMinorAxis) {
  // dx 10, dy 5, width 3: span trunc(sqrt(125)) * 3 / 10 = 3, so rows y-1..y+1.
  GfxSetLineWidth(ctx_, 3);
  GfxDrawLine(ctx_, 5, 10, 15, 15);
  EXPECT_EQ(InkedRows(5), (std::vector<int>{9, 10, 11}));
  EXPECT_EQ(InkedRows(15), (std::vector<int>{14, 15, 16}));
  // Steep: horizontal spans.
  GfxClearContext(ctx_, kWhite);
  // With dy the longer side the span lies along x, so the band is read from a row instead of a
  // column.
  GfxDrawLine(ctx_, 10, 5, 15, 15);
  EXPECT_EQ(InkedColumns(5), (std::vector<int>{9, 10, 11}));
}

TEST_F(LinesShapes, ThinLinesStayInsideTheContext) {
  // These ends lie inside the line box, so nothing is cut beforehand: the walk visits every step
  // and those outside the context must leave no trace.
  GfxDrawLine(ctx_, -100, -50, 200, 90);
  GfxDrawLine(ctx_, 39, 39, 80, 90);
  EXPECT_GT(InkCount(), 0);
}

TEST_F(LinesShapes, RectangleFilledInThePenCoversTheWholeBand) {
  GfxSetLineWidth(ctx_, 3);
  GfxSetFillColour(ctx_, kPen);
  GfxDrawRect(ctx_, 10, 10, 8, 6);
  EXPECT_EQ(InkedColumns(12), Range(9, 18));
  EXPECT_EQ(InkedRows(12), Range(9, 16));
  // Pen 3 adds one pixel on each side of the 8 x 6 box, and the exact count shows that nothing
  // lands outside the band.
  EXPECT_EQ(InkCount(), 10 * 8);
}

TEST_F(LinesShapes, RectangleWithOtherFillKeepsOutlineAndInside) {
  GfxSetFillColour(ctx_, 0x07E0);
  GfxDrawRect(ctx_, 5, 5, 6, 5);  // 5..10 x 5..9
  EXPECT_EQ(At(5, 5), kPen);
  EXPECT_EQ(At(10, 9), kPen);
  EXPECT_EQ(At(7, 7), 0x07E0);
  EXPECT_EQ(At(11, 7), kWhite);
  EXPECT_EQ(At(4, 7), kWhite);
}

TEST_F(LinesShapes, RoundRectangle) {
  // Corner diameter larger than twice the width: nothing at all.
  GfxDrawRoundRect(ctx_, 5, 5, 10, 30, 12);
  EXPECT_EQ(InkCount(), 0);

  GfxSetFillColour(ctx_, 0x07E0);
  GfxDrawRoundRect(ctx_, 5, 5, 30, 25, 10);  // r 5
  EXPECT_EQ(At(5, 5), kWhite) << "corner cut";
  EXPECT_EQ(At(17, 5), kPen) << "top edge";
  EXPECT_EQ(At(5, 15), kPen) << "left edge";
  EXPECT_EQ(At(17, 15), 0x07E0) << "inside";
  EXPECT_EQ(At(30, 25), kWhite);
  // The arc may pass through either of the two pixels; at least one of them has to be inked.
  EXPECT_NE(At(6, 7) == kWhite && At(7, 6) == kWhite, true) << "arc joins the edges";

  // Square corners with a zero diameter.
  GfxClearContext(ctx_, kWhite);
  GfxSetFillColour(ctx_, -1);
  GfxDrawRoundRect(ctx_, 5, 5, 12, 12, 0);
  EXPECT_EQ(At(5, 5), kPen);
  EXPECT_EQ(At(12, 12), kPen);
  // The box 5..12 is 8 pixels wide, so its border has 4 * 8 - 4 = 28 pixels and the inside stays
  // blank.
  EXPECT_EQ(InkCount(), 4 * 7);
}

TEST_F(LinesShapes, EllipseOutlineAndSolidFill) {
  GfxDrawEllipse(ctx_, 20, 20, 10, 6);
  EXPECT_EQ(At(20, 20), kWhite);
  EXPECT_EQ(At(10, 20), kPen);
  EXPECT_EQ(At(30, 20), kPen);
  EXPECT_EQ(At(20, 14), kPen);
  EXPECT_EQ(At(20, 26), kPen);
  EXPECT_EQ(InkedColumns(20), (std::vector<int>{10, 30}));

  GfxClearContext(ctx_, kWhite);
  GfxSetLineWidth(ctx_, 3);
  GfxSetFillColour(ctx_, kPen);
  GfxDrawEllipse(ctx_, 20, 20, 10, 6);
  // Pen 3 moves the border out by (3 - 1) / 2 = 1, so radii 10 and 6 become 11 and 7: columns
  // 9..31 and rows 13..27.
  EXPECT_EQ(InkedColumns(20), Range(9, 31));
  EXPECT_EQ(InkedRows(20), Range(13, 27));
}

TEST_F(LinesShapes, WideEllipseIsARing) {
  GfxSetLineWidth(ctx_, 4);
  GfxDrawEllipse(ctx_, 20, 20, 12, 12);
  // Outer radius 12 + 1, inner 12 - 2.
  EXPECT_EQ(InkedColumns(20), (std::vector<int>{7, 8, 9, 10, 30, 31, 32, 33}));
  GfxClearContext(ctx_, kWhite);
  GfxSetDashed(ctx_, 1);
  GfxDrawCircle(ctx_, 20, 20, 12);
  // Column 8 is 20 - 12, on the nominal circle, so it lies in the ring; a dash changes its colour
  // and leaves no gap.
  EXPECT_EQ(At(8, 20), 0x03EE);
}

TEST_F(LinesShapes, TinyRadiiDrawWithoutFaults) {
  // Pens wider than the shape are the point of this loop: width 6 with radius 1 gives an inner
  // radius of 1 - 3 = -2, so there is no inside and the ring has to close.
  for (int w : {1, 2, 3, 6}) {
    for (int fill : {-1, kPen, 0x07E0}) {
      GfxClearContext(ctx_, kWhite);
      GfxSetLineWidth(ctx_, w);
      GfxSetFillColour(ctx_, fill);
      for (int r : {0, 1}) {
        GfxDrawEllipse(ctx_, 10, 10, r, r);
        GfxDrawEllipse(ctx_, 20, 10, r, 3);
        GfxDrawEllipse(ctx_, 30, 10, 3, r);
        GfxDrawCircle(ctx_, 10, 20, r);
        GfxDrawCornerArc(ctx_, 20, 20 + r, 20 + r, 20);
        GfxDrawRoundRect(ctx_, 25, 25, 28, 28, r);
      }
      // The centre is inked in every round because radius 0 is drawn first and nothing is cleared
      // before radius 1 follows.
      EXPECT_TRUE(Ink(10, 10)) << w << " " << fill;
      EXPECT_TRUE(Ink(10, 20)) << w << " " << fill;
    }
  }
  GfxClearContext(ctx_, kWhite);
  GfxSetLineWidth(ctx_, 1);
  GfxSetFillColour(ctx_, -1);
  GfxDrawCircle(ctx_, 10, 10, 1);
  // A thin circle of radius 1 is four pixels around an open centre.
  EXPECT_EQ(InkedColumns(10), (std::vector<int>{9, 11}));
  EXPECT_EQ(InkedRows(10), (std::vector<int>{9, 11}));
}

TEST_F(LinesShapes, CornerArcStaysInItsQuadrant) {
  GfxDrawCornerArc(ctx_, 10, 20, 20, 10);  // centre 20,20: the top-left quarter
  EXPECT_TRUE(Ink(10, 20));
  EXPECT_TRUE(Ink(20, 10));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      if (Ink(x, y)) {
        EXPECT_TRUE(x <= 20 && y <= 20) << x << "," << y;
      }
    }
  // The arc narrows the clip to its quarter while drawing, so the full 0..39 range must be back
  // afterwards.
  EXPECT_EQ(ctx_->clipRight, 39);
  EXPECT_EQ(ctx_->clipBottom, 39);
}

TEST_F(LinesShapes, Points) {
  GfxSetLineWidth(ctx_, 2);
  GfxDrawPoint(ctx_, 10, 10);
  // Pens of 1 and 2 take the single pixel branch; width 5 below gives a disc of radius 2, columns
  // 8..12.
  EXPECT_EQ(InkCount(), 1);
  GfxClearContext(ctx_, kWhite);
  GfxSetLineWidth(ctx_, 5);
  GfxDrawPoint(ctx_, 10, 10);
  EXPECT_EQ(InkedColumns(10), Range(8, 12));
  EXPECT_EQ(InkedRows(10), Range(8, 12));
  // The disc sets width 1 and a fill for itself, and neither may remain in the context.
  EXPECT_EQ(ctx_->penWidth, 5);
  EXPECT_EQ(ctx_->fillColour, -1);
  GfxClearContext(ctx_, kWhite);
  GfxSetClip(ctx_, 0, 0, 5, 5);
  GfxDrawPoint(ctx_, 10, 10);
  EXPECT_EQ(InkCount(), 0);
}

TEST_F(LinesShapes, TriangleApexIsOnePixelAndSpansFillRows) {
  GfxSetFillColour(ctx_, 0x07E0);
  GfxSetPenColour(ctx_, 0x07E0);  // pen = fill, width 1: no outline but flat edges
  const std::int32_t xs[] = {20, 30, 10};
  const std::int32_t ys[] = {5, 25, 25};
  GfxDrawPolygon(ctx_, xs, ys, 3);
  // The edge arriving at the apex adds column 20 and the peak rule adds it again, so the row is
  // one run of a single pixel.
  EXPECT_EQ(InkedColumns(5), (std::vector<int>{20}));
  // In the base row the falling edge adds 30 and the flat run adds its far end 10.
  EXPECT_EQ(InkedColumns(25), Range(10, 30));
  // Row 15: the edges cross at 20 -/+ 10 * 10 / 20 (+ half a pixel).
  const auto mid = InkedColumns(15);
  ASSERT_FALSE(mid.empty());
  EXPECT_EQ(mid.front(), 15);
  EXPECT_EQ(mid.back(), 25);
  EXPECT_EQ(mid.size(), 11u);
  EXPECT_EQ(InkedColumns(26).size(), 0u);
}

TEST_F(LinesShapes, PolygonWithFlatTopAndOutline) {
  // The fill differs from the pen here, so the full outline is drawn over the spans, unlike in the
  // triangle test.
  GfxSetFillColour(ctx_, 0x07E0);
  const std::int32_t xs[] = {10, 25, 25, 10};
  const std::int32_t ys[] = {10, 10, 20, 20};
  GfxDrawPolygon(ctx_, xs, ys, 4);
  EXPECT_EQ(At(17, 15), 0x07E0);
  // No edge crosses row 10 at column 25, as the right side starts there; the flat run supplies
  // that value and the outline then covers the row.
  EXPECT_EQ(At(17, 10), kPen);
  EXPECT_EQ(At(10, 15), kPen);
  EXPECT_EQ(At(25, 20), kPen);
  EXPECT_EQ(At(26, 15), kWhite);
  // The origin moves every point.
  GfxClearContext(ctx_, kWhite);
  ctx_->originX = 5;
  GfxDrawPolygon(ctx_, xs, ys, 4);
  // The right side moves from 25 to 30 and the left side to 15, so column 10 is outside now.
  EXPECT_EQ(At(30, 15), kPen);
  EXPECT_EQ(At(10, 15), kWhite);
}

TEST_F(LinesShapes, PolylineDiscsAndOutlines) {
  GfxSetLineWidth(ctx_, 3);
  const std::int32_t xs[] = {5, 20, 20};
  const std::int32_t ys[] = {5, 5, 30};
  GfxDrawPolyline(ctx_, xs, ys, 3);
  // The first line begins at column 5, so ink at column 4 can come only from the disc of radius 1
  // on that point.
  EXPECT_TRUE(Ink(4, 5) && Ink(5, 4) && Ink(5, 6));
  EXPECT_EQ(ctx_->penWidth, 3);

  GfxClearContext(ctx_, kWhite);
  GfxDrawRectOutlineColour(ctx_, RECT{2, 2, 12, 8}, 0xF800);
  EXPECT_EQ(At(2, 2), 0xF800);
  EXPECT_EQ(At(12, 8), 0xF800);
  EXPECT_EQ(At(7, 5), kWhite);
  // Top and bottom have 11 pixels each; the sides add the 5 rows between them, as the corners are
  // shared.
  EXPECT_EQ(InkCount(), 2 * 11 + 2 * 5);
  EXPECT_EQ(ctx_->penColour, kPen);

  GfxClearContext(ctx_, kWhite);
  GfxDrawBevelHighlight(ctx_, RECT{2, 2, 12, 8}, 0xF800);
  EXPECT_EQ(InkedColumns(3), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(InkedRows(10), Range(2, 8));
}

TEST_F(LinesShapes, NullContextsDrawNothing) {
  const std::int32_t xs[] = {1, 2, 3};
  GfxDrawLine(nullptr, 0, 0, 5, 5);
  GfxDrawRect(nullptr, 0, 0, 5, 5);
  GfxDrawRoundRect(nullptr, 0, 0, 5, 5, 2);
  GfxDrawEllipse(nullptr, 5, 5, 2, 2);
  GfxDrawPolygon(nullptr, xs, xs, 3);
  // A valid context with no points must return before the first point is read for the outline.
  GfxDrawPolygon(ctx_, xs, xs, 0);
  EXPECT_EQ(InkCount(), 0);
}

}  // namespace

namespace {

TEST(LinesShapesExtremes, HugeCoordinatesEndQuicklyAndDrawWhatShows) {
  // Far ends are clipped before the walk; a clip or a walk that never ends
  // fails here instead of hanging the run.
  const platform::ScopedWatchdog watchdog(std::chrono::seconds(10), "drawing at huge coordinates");
  GfxSession session(65536);
  const GfxContextHandle ctxHandle = GfxMakeContext(20, 20);
  GfxContext* ctx = ctxHandle.get();
  GfxClearContext(ctx, kWhite);
  GfxSetPenColour(ctx, kPen);
  // The cut to the line box keeps both ends on the diagonal, so 5,5 is hit exactly and 5,6 is
  // missed.
  GfxDrawLine(ctx, -2000000000, -2000000000, 2000000000, 2000000000);  // the diagonal
  EXPECT_EQ(ContextPixel(ctx, 5, 5), kPen);
  EXPECT_EQ(ContextPixel(ctx, 5, 6), kWhite);
  // The distance in x is 4294967295, which fits neither int nor a 32-bit difference; it must be
  // computed in 64 bits.
  GfxDrawLine(ctx, -2147483647 - 1, 3, 2147483647, 4);
  GfxSetFillColour(ctx, 0x07E0);
  // The far edges lie outside the context, so the visible part is the inside, with the left and
  // top edges at 2.
  GfxDrawRect(ctx, 2, 2, 2000000000, 2000000000);
  EXPECT_EQ(ContextPixel(ctx, 10, 10), 0x07E0);
  GfxDrawEllipse(ctx, 10, 10, 2000000000, 5);  // beyond 16-bit spans: nothing
  GfxDrawCircle(ctx, 10, 10, 30000);           // large but walkable: the rows that show
  // Radius 75000 passes the size test of the box but exceeds what the round shapes accept, so the
  // arcs add nothing and the cross of blocks does the filling.
  GfxDrawRoundRect(ctx, -100000, -100000, 100000, 100000, 150000);
  const std::int32_t xs[] = {-2000000000, 2000000000, 0};
  const std::int32_t ys[] = {-2000000000, -2000000000, 2000000000};
  GfxDrawPolygon(ctx, xs, ys, 3);
  // From here on no pixels are checked: the calls only have to end in time without a fault when
  // sums start at the ends of the int range.
  constexpr int kMax = 2147483647, kMin = -2147483647 - 1;
  GfxSetLineWidth(ctx, 4);
  GfxDrawRoundRect(ctx, kMin, kMin, kMax, kMax, 0);
  GfxDrawRoundRect(ctx, kMin, kMin, kMax, kMax, 8);
  GfxDrawRect(ctx, kMax, kMax, kMax, kMax);
  GfxDrawRect(ctx, kMin, kMin, kMax, kMax);
  GfxDrawHLine(ctx, kMin, kMax, kMax);
  GfxDrawHLine(ctx, kMin, kMax, kMin);
  GfxDrawVLine(ctx, kMax, kMin, kMax);
  GfxDrawPolyline(ctx, xs, ys, 3);
  // The absolute value of kMin is 2147483648, one more than an int holds, so the radius check has
  // to see it in 64 bits.
  GfxDrawEllipse(ctx, kMax, kMin, kMin, kMin);
  GfxDrawCircle(ctx, 5, 5, kMin);
  GfxDrawCornerArc(ctx, kMin, kMax, kMax, kMin);
}

}  // namespace

namespace {

// The same shapes on the screen context and off-screen give the same pixels.
TEST(LinesShapesScreen, ScreenAndOffScreenRoadsAgree) {
  GfxSession session(65536);
  CEmuPainter* painter = session.painter();
  int owner = 0;
  // The screen context has no buffer: every shape must go through the painter.
  const GfxContextHandle screenHandle(GfxCreateScreenContext(64, 48, &owner));
  GfxContext* screen = screenHandle.get();
  ASSERT_NE(screen, nullptr);
  // If the screen context had a buffer, the comparison below would not exercise the painter at
  // all.
  ASSERT_EQ(screen->pixels, nullptr);
  const GfxContextHandle offHandle = GfxMakeContext(64, 48);
  GfxContext* off = offHandle.get();
  // One function draws on both contexts, so any difference comes from the way pixels are written.
  // The shapes cover rings with a fill, clipped arcs, polygon spans and a thin sloped line.
  auto draw = [](GfxContext* ctx) {
    GfxClearContext(ctx, kWhite);
    GfxSetPenColour(ctx, kPen);
    GfxSetLineWidth(ctx, 3);
    GfxSetFillColour(ctx, 0x07E0);
    GfxDrawEllipse(ctx, 20, 20, 12, 9);
    GfxDrawRoundRect(ctx, 36, 4, 60, 30, 10);
    GfxSetLineWidth(ctx, 1);
    const std::int32_t xs[] = {4, 30, 16};
    const std::int32_t ys[] = {34, 36, 46};
    GfxDrawPolygon(ctx, xs, ys, 3);
    GfxDrawLine(ctx, 0, 47, 63, 30);
  };
  draw(screen);
  draw(off);
  std::vector<std::uint8_t> shown(64 * 48 * 2);
  // The last column and row are included, so 0..63 by 0..47 fills the buffer of 64 * 48 pixels
  // exactly.
  painter->CaptureRect(0, 0, 63, 47, shown.data());
  int differing = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      differing += platform::LoadU16LE(&shown[static_cast<std::size_t>((y * 64 + x) * 2)]) != ContextPixel(off, x, y);
  // Counting first gives one failure with the size of the difference instead of one message a
  // pixel.
  EXPECT_EQ(differing, 0);
}

}  // namespace
