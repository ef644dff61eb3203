#include <gtest/gtest.h>

#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_test_support.h"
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
  GfxContext* ctx = GfxCreateContext(8, 8);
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
  GfxDestroyContext(ctx);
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

}  // namespace
