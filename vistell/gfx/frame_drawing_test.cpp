#include <gtest/gtest.h>

#include "vistell/gfx/testing/drawing_test_fixture.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/scroll_bar.h"

namespace {

// The back-buffer pixel a colour becomes, found by drawing it off to the side.
COLORREF ScreenColourOf(GfxDeviceContext* back, GfxColour c) {
  GfxScreenSetPixel(1000, 700, c);
  return back->GetPixel(1000, 700);
}

TEST(GfxScreenDrawFrame3D, PressedScrollArrowOnTheScreen) {
  GfxSession session(65536);
  GfxDeviceContext* back = session.painter()->GetBackBufferDC();
  GfxScreenFillRect(0, 0, 200, 200, 0x0000);
  GfxScrollBar bar;
  bar.barFlags = kGfxScrollVertical;
  bar.vTotal = 10;
  bar.vPage = 4;
  bar.vPosition = 3;
  bar.vThumbLength = 20;
  bar.penX = 90;
  bar.penY = 5;
  bar.penEvent = kGfxPenDown;
  EXPECT_EQ(GfxHandleScrollBarPen(0, 0, 100, 100, &bar), kGfxScrollUpArrow);
  const COLORREF shadow = ScreenColourOf(back, g_GfxShadowColour);
  const COLORREF white = ScreenColourOf(back, g_GfxWhiteColour);
  const COLORREF black = ScreenColourOf(back, g_GfxBlackColour);
  const COLORREF light = ScreenColourOf(back, g_GfxLightColour);
  EXPECT_EQ(back->GetPixel(79, 0), shadow);    // ring 0
  EXPECT_EQ(back->GetPixel(99, 20), shadow);
  EXPECT_EQ(back->GetPixel(81, 2), black);     // ring 2 top-left
  EXPECT_EQ(back->GetPixel(90, 19), white);    // ring 1 bottom: white on the screen
  EXPECT_EQ(back->GetPixel(90, 17), light);    // ring 3 bottom
  EXPECT_EQ(back->GetPixel(90, 10), 0u);       // inside untouched
  // A pen down in the track draws nothing.
  GfxScreenFillRect(0, 0, 200, 200, 0x0000);
  bar.penY = 50;
  EXPECT_EQ(GfxHandleScrollBarPen(0, 0, 100, 100, &bar), kGfxScrollVerticalTrack);
  for (int x = 75; x < 100; ++x) EXPECT_EQ(back->GetPixel(x, 0), 0u);
}

TEST(GfxDrawFrame3D, ContextFrameRestoresThePen) {
  GfxSession session(65536);
  const GfxContextHandle ctxHandle = GfxMakeContext(8, 8);
  GfxContext* ctx = ctxHandle.get();
  ASSERT_NE(ctx, nullptr);
  GfxClearContext(ctx, 0x1234);
  GfxSetPenColour(ctx, 0x0F0F);
  GfxSetLineWidth(ctx, 3);
  GfxDrawFrame3D(ctx, 0, 0, 2, 2, 5);
  EXPECT_EQ(ctx->penColour, 0x0F0F);
  EXPECT_EQ(ctx->penWidth, 3);
  EXPECT_EQ(ContextPixel(ctx, 0, 0), static_cast<int>(g_GfxShadowColour));
  EXPECT_EQ(ContextPixel(ctx, 2, 2), static_cast<int>(g_GfxBlackColour));
  EXPECT_EQ(ContextPixel(ctx, 1, 1), static_cast<int>(g_GfxWhiteColour));  // ring 1 top-left comes last
  EXPECT_EQ(ContextPixel(ctx, 3, 3), 0x1234);
  GfxClearContext(ctx, 0x1234);
  GfxDrawFrame3D(ctx, 0, 0, 7, 7, 7);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(ContextPixel(ctx, x, y), 0x1234);
  GfxDrawFrame3D(nullptr, 0, 0, 7, 7, 5);
}

TEST(GfxRotateSize, BoundingBoxOfTheTurnedSize) {
  int w = 10, h = 20;
  GfxRotateSize(&w, &h, 90);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 10);
  w = 10, h = 20;
  GfxRotateSize(&w, &h, 0);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 20);
}

using FrameDrawing = GfxDrawingTest;

TEST_F(FrameDrawing, ArrowHeadsFilledInOneColour) {
  RECT r{0, 0, 20, 20};
  GfxFillArrow(ctx_, &r, 0, 0xF800, 0, 0);
  // d = 6: base row 13 from 4 to 16, tip at 10,7.
  EXPECT_EQ(At(10, 7), 0xF800);
  EXPECT_EQ(At(4, 13), 0xF800);
  EXPECT_EQ(At(16, 13), 0xF800);
  EXPECT_EQ(At(10, 11), 0xF800);  // inside
  EXPECT_EQ(At(10, 6), kGround);
  EXPECT_EQ(At(10, 14), kGround);
  EXPECT_EQ(ctx_->fillColour, 0xF800);
  EXPECT_EQ(ctx_->penColour, 0xF800);
  // A right head moves the caller's rectangle; up and down ignore dx, dy.
  GfxFillArrowRight(ctx_, &r, 0x001F, 2, 0);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 22);
  GfxFillArrow(ctx_, &r, 1, 0x001F, 5, 5);
  EXPECT_EQ(r.left, 2);
  // Above 5 nothing is drawn.
  GfxClearContext(ctx_, kGround);
  GfxFillArrow(ctx_, &r, 6, 0x001F, 0, 0);
  EXPECT_TRUE(Untouched(0, 0, 25, 25));
}

TEST_F(FrameDrawing, TicksFromTheBottomAndTheLeft) {
  const GfxContextHandle tallHandle = GfxMakeContext(10, 100);
  GfxContext* tall = tallHandle.get();
  GfxClearContext(tall, kGround);
  GfxDrawHorizontalTicks(tall, 2, 0, 7, 99, 4, 0x07E0);
  for (int y = 0; y < 100; ++y) {
    const bool tick = y == 79 || y == 59 || y == 39 || y == 19;
    ASSERT_EQ(ContextPixel(tall, 4, y) == 0x07E0, tick) << y;
  }
  EXPECT_EQ(ContextPixel(tall, 1, 79), kGround);
  EXPECT_EQ(tall->penColour, 0x07E0);
  // None: nothing drawn, the pen unchanged.
  GfxSetPenColour(tall, 0x1111);
  GfxDrawHorizontalTicks(tall, 0, 0, 9, 99, 0, 0x07E0);
  EXPECT_EQ(tall->penColour, 0x1111);
  // A single tick sits in the middle.
  GfxDrawVerticalTicks(ctx_, 0, 0, 99, 5, 1, 0x07E0);
  EXPECT_EQ(At(50, 3), 0x07E0);
  EXPECT_EQ(At(49, 3), kGround);
  EXPECT_EQ(At(51, 3), kGround);
}

TEST_F(FrameDrawing, ArrowLineHeadAndLineEnd) {
  int ox = -1, oy = -1;
  GfxSetPenColour(ctx_, 0x001F);
  GfxDrawArrowLine(ctx_, 0, 10, 100, 10, 1, 0, 1, 0xF800, &ox, &oy);
  EXPECT_EQ(ox, 94);
  EXPECT_EQ(oy, 10);
  EXPECT_EQ(ctx_->fillColour, 0xF800);
  // Tip and corners (89,13), (89,7) carry the outline in the pen colour,
  // the inside the fill.
  EXPECT_EQ(At(100, 10), 0x001F);
  EXPECT_EQ(At(89, 13), 0x001F);
  EXPECT_EQ(At(89, 7), 0x001F);
  EXPECT_EQ(At(93, 10), 0xF800);
  EXPECT_EQ(At(88, 10), kGround);
  // Zero length and an unknown style draw nothing and leave the out point.
  ox = oy = -1;
  GfxClearContext(ctx_, kGround);
  GfxDrawArrowLine(ctx_, 5, 5, 5, 5, 1, 0, 1, 0xF800, &ox, &oy);
  GfxDrawArrowLine(ctx_, 0, 10, 100, 10, 1, 0, 5, 0xF800, &ox, &oy);
  EXPECT_EQ(ox, -1);
  EXPECT_EQ(At(100, 10), kGround);
}

TEST_F(FrameDrawing, LineEndDotAtTheStyleEnd) {
  // Style 1, no flags: the dot sits at x2, y1; style 2 at x1, y2.
  GfxSetPenColour(ctx_, 0x001F);
  GfxDrawLineEndDot(ctx_, 10, 10, 40, 40, 3, 0, 1, 0xF800);
  EXPECT_EQ(At(40, 10), 0xF800);
  EXPECT_EQ(At(43, 10), 0x001F);  // the circle's rim in the pen
  EXPECT_EQ(At(10, 40), kGround);
  GfxDrawLineEndDot(ctx_, 10, 10, 40, 40, 3, 0, 2, 0x07E0);
  EXPECT_EQ(At(10, 40), 0x07E0);
  GfxClearContext(ctx_, kGround);
  GfxDrawLineEndDot(ctx_, 10, 10, 40, 40, 3, 0, 3, 0xF800);
  EXPECT_EQ(At(40, 10), kGround);
}

TEST_F(FrameDrawing, FrameRectKeepsAWidePenInside) {
  for (int pen : {1, 2, 3, 4}) {
    GfxClearContext(ctx_, kGround);
    GfxSetPenColour(ctx_, 0xF800);
    GfxSetFillColour(ctx_, -1);
    GfxSetLineWidth(ctx_, pen);
    GfxDrawFrameRect(ctx_, 10, 10, 29, 29, 0);
    for (int y = 5; y < 35; ++y) {
      for (int x = 5; x < 35; ++x) {
        const bool inside = x >= 10 && x <= 29 && y >= 10 && y <= 29;
        if (!inside) {
          ASSERT_EQ(At(x, y), kGround) << "pen " << pen << " at " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(At(10, 20), 0xF800) << pen;
    EXPECT_EQ(At(29, 20), 0xF800) << pen;
    EXPECT_EQ(At(20, 29), 0xF800) << pen;
    EXPECT_EQ(At(20, 20), kGround) << pen;
  }
  // A corner diameter rounds the corners: the corner pixel stays clear.
  GfxClearContext(ctx_, kGround);
  GfxSetLineWidth(ctx_, 1);
  GfxDrawFrameRect(ctx_, 10, 10, 29, 29, 8);
  EXPECT_EQ(At(10, 10), kGround);
  EXPECT_EQ(At(10, 20), 0xF800);
  GfxDrawFrameRect(nullptr, 0, 0, 5, 5, 0);
}

TEST_F(FrameDrawing, EnterSymbolRestoresThePen) {
  GfxSetPenColour(ctx_, 0x1111);
  GfxSetLineWidth(ctx_, 1);
  GfxDrawEnterSymbol(ctx_, RECT{0, 0, 50, 40}, 0xF800, 0, 0);
  EXPECT_EQ(ctx_->penColour, 0x1111);
  EXPECT_EQ(ctx_->penWidth, 1);
  // dx' = -12, dy' = 5: the riser at x = trunc(50 - 10) = 40 from row 13 down
  // to the shaft's row 25, plus 2; the shaft three pixels thick from x 39
  // (the single-precision 0.2) to 13.
  EXPECT_EQ(At(40, 14), 0xF800);
  EXPECT_EQ(At(40, 27), 0xF800);
  EXPECT_EQ(At(40, 11), kGround);
  EXPECT_EQ(At(32, 25), 0xF800);
  EXPECT_EQ(At(32, 24), 0xF800);
  EXPECT_EQ(At(32, 26), 0xF800);
  EXPECT_EQ(At(32, 28), kGround);
  GfxDrawLineSegment(ctx_, 60, 50, 70, 50);
  EXPECT_EQ(At(65, 50), 0x1111);
}

}  // namespace
