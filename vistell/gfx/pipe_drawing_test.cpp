#include <gtest/gtest.h>

#include "vistell/gfx/gfx_test_support.h"
#include "vistell/gfx/masked_fill.h"
#include "vistell/gfx/pipe_bevel.h"

namespace {

TEST(GfxFillPipe, BandsAcrossThePipe) {
  GfxSession session(65536);
  GfxContext* ctx = GfxCreateContext(220, 180);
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
  GfxDestroyContext(ctx);
}

TEST(GfxPresentContextRegion, NegativeScreenPositionCutsTheRegion) {
  GfxSession session(65536);
  GfxDeviceContext* back = session.painter()->GetBackBufferDC();
  GfxScreenFillRect(0, 0, 100, 100, 0);
  GfxContext* ctx = GfxCreateContext(20, 10);
  GfxClearContext(ctx, 0);
  GfxFillRect(ctx, 5, 0, 5, 9, 0xFFFF);  // column 5 white
  GfxPresentContextRegion(ctx, 0, 0, 19, 9, -5, 10);
  EXPECT_NE(back->GetPixel(0, 12), 0u);   // column 5 lands on screen column 0
  EXPECT_EQ(back->GetPixel(1, 12), 0u);
  GfxDestroyContext(ctx);
}

TEST(GfxMaskedFillHelpers, CopyAtOriginAndCheckerArea) {
  GfxSession session(65536);
  GfxContext* pattern = GfxCreateContext(10, 10);
  GfxContext* target = GfxCreateContext(200, 100);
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
  GfxDestroyContext(pattern);
  GfxDestroyContext(target);
}

}  // namespace
