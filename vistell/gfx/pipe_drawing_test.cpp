#include <gtest/gtest.h>

#include "vistell/gfx/testing/drawing_test_fixture.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/masked_fill.h"
#include "vistell/gfx/pipe_bevel.h"

namespace {

TEST(GfxFillPipe, BandsAcrossThePipe) {
  GfxSession session(65536);
  const GfxContextHandle ctxHandle = GfxMakeContext(220, 180);
  GfxContext* ctx = ctxHandle.get();
  ASSERT_NE(ctx, nullptr);
  GfxFillHorizontalPipe(ctx, 10, 100, 200, 165, 0xF800, 0);
  const struct { int y, colour; } rows[] = {
      {100, 0xFEDA}, {104, 0xFEDA}, {125, 0xF924}, {129, 0xF924}, {130, 0xF800},
      {135, 0xF800}, {136, 0xF924}, {140, 0xF924}, {165, 0xFEDA},
  };
  for (auto r : rows) {
    EXPECT_EQ(ContextPixel(ctx, 10, r.y), r.colour) << r.y;
    EXPECT_EQ(ContextPixel(ctx, 200, r.y), r.colour) << r.y;
  }
  EXPECT_EQ(ContextPixel(ctx, 201, 130), 0);
  GfxClearContext(ctx, 0);
  GfxFillVerticalPipe(ctx, 100, 10, 165, 20, 0xFFFF, 0);
  EXPECT_EQ(ContextPixel(ctx, 100, 15), 0x2124);
  EXPECT_EQ(ContextPixel(ctx, 132, 15), 0xFFFF);
  GfxFillHorizontalPipe(nullptr, 0, 0, 10, 10, 0xFFFF, 0);
}

TEST(GfxPresentContextRegion, NegativeScreenPositionCutsTheRegion) {
  GfxSession session(65536);
  GfxDeviceContext* back = session.painter()->GetBackBufferDC();
  GfxScreenFillRect(0, 0, 100, 100, 0);
  const GfxContextHandle ctxHandle = GfxMakeContext(20, 10);
  GfxContext* ctx = ctxHandle.get();
  GfxClearContext(ctx, 0);
  GfxFillRect(ctx, 5, 0, 5, 9, 0xFFFF);  // column 5 white
  GfxPresentContextRegion(ctx, 0, 0, 19, 9, -5, 10);
  EXPECT_NE(back->GetPixel(0, 12), 0u);   // column 5 lands on screen column 0
  EXPECT_EQ(back->GetPixel(1, 12), 0u);
}

TEST(GfxMaskedFillHelpers, CopyAtOriginAndCheckerArea) {
  GfxSession session(65536);
  const GfxContextHandle patternHandle = GfxMakeContext(10, 10);
  GfxContext* pattern = patternHandle.get();
  const GfxContextHandle targetHandle = GfxMakeContext(200, 100);
  GfxContext* target = targetHandle.get();
  GfxClearContext(pattern, 0x1111);
  GfxClearContext(target, 0);
  GfxFillRect(pattern, 3, 4, 3, 4, 0x2222);
  GfxCopyContextAt(target, POINT{3, 4}, pattern, 100, 50);
  EXPECT_EQ(ContextPixel(target, 103, 54), 0x2222);
  EXPECT_EQ(ContextPixel(target, 104, 55), 0x1111);
  EXPECT_EQ(ContextPixel(target, 102, 54), 0);  // the first columns are cut off
  GfxSetPenAndFillColour(target, 0x0F0F);
  EXPECT_EQ(target->penColour, 0x0F0F);
  EXPECT_EQ(target->fillColour, 0x0F0F);
  RECT area{};
  ASSERT_TRUE(GfxRectCheckerArea(POINT{3, 4}, 100, 50, 40, 20, &area));
  EXPECT_EQ(area, (RECT{103, 54, 142, 73}));
  EXPECT_FALSE(GfxRectCheckerArea(POINT{3, 4}, 100, 50, 0, 20, &area));
}

using SmallShapes = GfxDrawingTest;

TEST_F(SmallShapes, DitheredPipesLeaveTheRemainder) {
  GfxFillVerticalPipeDithered(ctx_, 10, 0, 80, 9);
  // c = 5: columns 10..74; 75..80 untouched. Column 0 black, column 1 the
  // black/shadow pattern from the strip's corner, column 6 white.
  EXPECT_EQ(At(10, 0), g_GfxBlackColour);
  EXPECT_EQ(At(14, 9), g_GfxBlackColour);
  EXPECT_EQ(At(15, 0), g_GfxBlackColour);
  EXPECT_EQ(At(16, 0), g_GfxShadowColour);
  EXPECT_EQ(At(15, 1), g_GfxShadowColour);
  EXPECT_EQ(At(40, 5), g_GfxWhiteColour);
  EXPECT_EQ(At(74, 5), g_GfxBlackColour);
  EXPECT_TRUE(Untouched(75, 0, 80, 9));
  GfxClearContext(ctx_, kGround);
  GfxFillHorizontalPipeDithered(ctx_, 0, 100, 9, 170);
  // e = 5: the last band runs 160..169, row 170 stays.
  EXPECT_EQ(At(0, 160), g_GfxBlackColour);
  EXPECT_EQ(At(9, 169), g_GfxBlackColour);
  EXPECT_TRUE(Untouched(0, 170, 9, 170));
}

TEST_F(SmallShapes, TrianglesAndSignsWithAThinPen) {
  GfxSetLineWidth(ctx_, 4);
  GfxFillTriangleLeft(ctx_, 10, 20, 58, 68);
  // Points (26,44), (42,36), (42,52): outlined in the pen, filled inside.
  EXPECT_EQ(At(26, 44), kPen);
  EXPECT_EQ(At(42, 36), kPen);
  EXPECT_EQ(At(42, 52), kPen);
  EXPECT_EQ(At(36, 44), kFill);
  EXPECT_EQ(At(25, 44), kGround);
  EXPECT_EQ(At(43, 44), kGround);
  EXPECT_EQ(ctx_->penWidth, 4);
  GfxClearContext(ctx_, kGround);
  GfxFillPlusSign(ctx_, 10, 20, 58, 68);
  // Starts (22,41), (31,41), (31,32), (37,32): the bar and the upright.
  EXPECT_EQ(At(22, 41), kPen);
  EXPECT_EQ(At(31, 32), kPen);
  EXPECT_EQ(At(34, 44), kFill);
  EXPECT_EQ(At(24, 35), kGround);  // between the arms
  GfxClearContext(ctx_, kGround);
  GfxFillMinusSign(ctx_, 10, 20, 58, 68);
  EXPECT_EQ(At(34, 44), kFill);
  EXPECT_EQ(At(34, 35), kGround);
  GfxFillTriangleUp(nullptr, 0, 0, 9, 9);
}

TEST_F(SmallShapes, OutlinesAndBevels) {
  GfxDrawBoxOutline(ctx_, 10, 10, 20, 15);
  EXPECT_EQ(At(10, 12), kPen);
  EXPECT_EQ(At(20, 12), kPen);
  EXPECT_EQ(At(15, 15), kPen);
  EXPECT_EQ(At(15, 12), kGround);
  GfxDrawBoxOutline(ctx_, 30, 10, 40, 15);
  EXPECT_EQ(At(30, 10), kPen);  // a corner

  GfxDrawBevelFrame(ctx_, RECT{50, 50, 70, 60}, 5);
  EXPECT_EQ(At(50, 55), 0xCE79);                 // outer top-left
  EXPECT_EQ(At(51, 55), g_GfxWhiteColour);       // inner top-left
  EXPECT_EQ(At(70, 55), 0x10A2);                 // outer bottom-right
  EXPECT_EQ(At(69, 55), 0x94B2);                 // inner bottom-right
  EXPECT_EQ(At(70, 61), 0x10A2);                 // the right line reaches below the bottom
  EXPECT_EQ(At(70, 50), 0x10A2);                 // bottom-right lines own the corners
  EXPECT_EQ(ctx_->penColour, 0x94B2);
  GfxDrawBevelFrame(ctx_, RECT{80, 50, 100, 60}, 10);
  EXPECT_EQ(At(80, 55), 0x10A2);
  EXPECT_EQ(At(99, 55), g_GfxWhiteColour);
  GfxDrawBevelFrame(ctx_, RECT{110, 50, 130, 60}, 7);
  EXPECT_EQ(At(110, 55), 0);
}

TEST_F(SmallShapes, ShadowedArrowShiftsTheFrontArrow) {
  // An up arrow in 0,20..20,40 has its tip at 10,27; shifted up by 2 the
  // front arrow's tip is at 10,25 and the back arrow shows below it.
  GfxFillShadowedArrow(ctx_, RECT{0, 20, 20, 40}, 0, 0xFFFF, 0x0000, 2, 3);
  EXPECT_EQ(At(10, 25), 0xFFFF);
  EXPECT_EQ(At(10, 26), 0xFFFF);
  EXPECT_EQ(At(4, 33), 0x0000);   // the back arrow's base corner
  EXPECT_EQ(At(4, 31), 0xFFFF);   // the front arrow's base corner
  EXPECT_EQ(At(10, 24), kGround);
}

using MaskedFills = GfxDrawingTest;

TEST_F(MaskedFills, EllipseGradientInsideTheRimOnly) {
  GfxFillEllipseGradient(ctx_, RECT{10, 20, 49, 39}, 0x001F);
  // A 40 x 20 ellipse about 30,30: whitish at its top, the colour at its
  // bottom; the corners and the rim row stay as they were.
  EXPECT_TRUE(Untouched(10, 20, 14, 22));
  EXPECT_EQ(At(30, 20), kGround);
  const int top = At(30, 22), bottom = At(30, 38);
  EXPECT_GT(top >> 11, 25);           // much red: near white
  EXPECT_LT(bottom >> 11, 4);         // little red: near the colour
  EXPECT_GT(bottom & 0x1F, 28);
  EXPECT_TRUE(Untouched(0, 0, 219, 19));
  EXPECT_TRUE(Untouched(50, 20, 219, 39));
  // The half ellipse: a 40 x 40 mask, only its upper half filled, so the
  // rows near the rectangle's bottom are filled near the sides too; the copy
  // from the gradient stops one row short of its height, so the last row
  // stays black and is not drawn.
  GfxClearContext(ctx_, kGround);
  GfxFillHalfEllipseGradient(ctx_, RECT{10, 20, 49, 39}, 0x001F);
  EXPECT_NE(At(12, 38), kGround);
  EXPECT_EQ(At(30, 39), kGround);
  EXPECT_EQ(At(30, 20), kGround);
  EXPECT_TRUE(Untouched(10, 40, 60, 70));
}

TEST_F(MaskedFills, BlackInTheGradientLeavesHoles) {
  GfxFillRoundRectGradient(ctx_, RECT{10, 10, 59, 39}, 10, 999, 0xFFFF, 0x001F);
  EXPECT_EQ(At(10, 10), kGround);            // rounded corner
  EXPECT_EQ(At(35, 10), kGround);            // the black rim is not drawn
  EXPECT_GT(At(35, 12) >> 11, 25);           // light top
  EXPECT_LT(At(35, 37) >> 11, 4);            // the colour at the bottom
  EXPECT_TRUE(Untouched(60, 10, 80, 40));
  // A black gradient is all holes.
  GfxFillRoundRectGradient(ctx_, RECT{100, 10, 149, 39}, 10, 0, 0x0000, 0x0000);
  EXPECT_TRUE(Untouched(100, 10, 149, 39));
}

TEST_F(MaskedFills, CheckerShapes) {
  const POINT origin{3, 4};
  GfxFillRectChecker(ctx_, origin, 100, 50, 40, 20, 0xFFFF, 0x1234);
  EXPECT_EQ(At(103, 54), 0xFFFF);
  EXPECT_EQ(At(104, 54), 0x1234);
  EXPECT_NE(At(142, 73), kGround);
  EXPECT_TRUE(Untouched(102, 54, 102, 73));
  EXPECT_TRUE(Untouched(143, 54, 143, 73));
  EXPECT_TRUE(Untouched(103, 74, 142, 74));
  GfxFillRectChecker(ctx_, origin, 0, 0, 0, 20, 0xFFFF, 0x1234);
  EXPECT_TRUE(Untouched(0, 0, 60, 40));

  // A square polygon filled with white and 0x1234 (ground black, AND): both
  // colours inside, the area outside the polygon not drawn.
  const int32_t xs[] = {5, 15, 15, 5}, ys[] = {5, 5, 15, 15};
  GfxFillPolygonChecker(ctx_, POINT{0, 0}, 20, 20, 10, 10, xs, ys, 4, 0xFFFF, 0x1234);
  EXPECT_EQ(At(20, 20), 0xFFFF);
  EXPECT_EQ(At(21, 20), 0x1234);
  EXPECT_TRUE(Untouched(10, 10, 14, 29));
  // Without white (ground white, OR) the colours are kept as well.
  GfxFillPolygonChecker(ctx_, POINT{0, 0}, 20, 20, 60, 10, xs, ys, 4, 0x5555, 0x1234);
  EXPECT_EQ(At(70, 20), 0x5555);
  EXPECT_EQ(At(71, 20), 0x1234);
  EXPECT_TRUE(Untouched(60, 10, 64, 29));
  // The origin cuts the first columns and rows of the shape.
  GfxFillPolygonChecker(ctx_, POINT{8, 8}, 20, 20, 100, 100, xs, ys, 4, 0xFFFF, 0x1234);
  EXPECT_EQ(At(108, 108), 0xFFFF);
  EXPECT_TRUE(Untouched(100, 100, 107, 107));

  // White and black: the black cells share the key and stay transparent.
  GfxFillEllipseChecker(ctx_, POINT{0, 0}, 160, 160, 20, 20, 0xFFFF, 0x0000);
  EXPECT_EQ(At(160, 160), 0xFFFF);
  EXPECT_EQ(At(161, 160), kGround);
  EXPECT_TRUE(Untouched(150, 150, 151, 151));
}

}  // namespace
