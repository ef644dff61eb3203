#include "vistell/gfx/fills.h"

#include <gtest/gtest.h>

#include "vistell/gfx/testing/gfx_test_support.h"

namespace {

constexpr int kWhite = 0xFFFF;

class Fills : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.initialised());
    ctxHandle_ = GfxMakeContext(32, 24);
    ctx_ = ctxHandle_.get();
    ASSERT_NE(ctx_, nullptr);
    GfxClearContext(ctx_, kWhite);
  }
  void TearDown() override { ctxHandle_.reset(); }
  int At(int x, int y) const { return ContextPixel(ctx_, x, y); }
  int Count(int colour) const {
    int n = 0;
    for (int y = 0; y < ctx_->height; ++y)
      for (int x = 0; x < ctx_->width; ++x) n += At(x, y) == colour;
    return n;
  }

  GfxSession session_{65536};
  GfxContextHandle ctxHandle_;
  GfxContext* ctx_ = nullptr;
};

TEST_F(Fills, BlockCornersInAnyOrderAndContextBoundsNotClip) {
  GfxFillBlock(ctx_, 10, 8, 4, 2, 0x1234);
  EXPECT_EQ(Count(0x1234), 7 * 7);
  EXPECT_EQ(At(4, 2), 0x1234);
  EXPECT_EQ(At(10, 8), 0x1234);

  GfxClearContext(ctx_, kWhite);
  GfxSetClip(ctx_, 2, 2, 3, 3);
  GfxFillBlockRect(ctx_, RECT{-5, -5, 3, 3}, 0x1234);
  EXPECT_EQ(Count(0x1234), 16);
  EXPECT_EQ(At(0, 0), 0x1234);

  // An intersection one column wide draws nothing, as on the panel.
  GfxClearContext(ctx_, kWhite);
  GfxFillBlockRect(ctx_, RECT{5, 5, 5, 9}, 0x1234);
  GfxFillBlockRect(ctx_, RECT{30, 5, 40, 9}, 0x1234);
  EXPECT_EQ(Count(0x1234), 2 * 5);
  GfxFillBlockRect(nullptr, RECT{0, 0, 3, 3}, 0x1234);
}

TEST(GfxLighten, MixesTowardTwoFiftyTwo) {
  EXPECT_EQ(GfxLightenRgb565(0x1234, 0), 0x1234);
  EXPECT_EQ(GfxLightenRgb565(0x0000, 100), 0xFFFF);
  // Black at 50: each channel 126, so red/blue 15, green 31.
  EXPECT_EQ(GfxLightenRgb565(0x0000, 50), (15 << 11) | (31 << 5) | 15);
  // Pure red at 60: red stays 248*40/100+252*60/100 = 250 -> 31; green and blue 151.
  EXPECT_EQ(GfxLightenRgb565(0xF800, 60), (31 << 11) | (151 / 4 << 5) | (151 / 8));
}

TEST_F(Fills, GradientColumnsAndRows) {
  // Flag 0: colour changes along x, so each column is one colour.
  GfxFillGradient(ctx_, RECT{0, 0, 31, 23}, 0x0000, 0x001F, 0);
  for (int x = 0; x < 32; ++x)
    for (int y = 1; y < 24; ++y) ASSERT_EQ(At(x, y), At(x, 0)) << x;
  EXPECT_EQ(At(0, 0) & 0x1F, 1);
  EXPECT_EQ(At(31, 0), 0x001F);
  EXPECT_LT(At(10, 0), At(20, 0));
  // Flag 1: rows.
  GfxFillGradient(ctx_, RECT{0, 0, 31, 23}, 0x0000, 0x001F, 1);
  for (int y = 0; y < 24; ++y)
    for (int x = 1; x < 32; ++x) ASSERT_EQ(At(x, y), At(0, y)) << y;
  EXPECT_EQ(At(0, 23), 0x001F);
}

TEST_F(Fills, GradientByStyleShadesAndDirections) {
  // Style 2 is 100 percent: from the colour to white.
  GfxFillGradientByStyle(ctx_, RECT{0, 0, 31, 23}, 0x0010, 0, 2);
  EXPECT_EQ(GfxLightenRgb565(0x0010, 100), 0xFFFF);
  EXPECT_GE(At(5, 23) >> 11, 30) << "bottom rows reach the white shade";
  EXPECT_LE(At(5, 0) >> 11, 1) << "top rows start at the colour";
  // Direction 3: from the shade on the left to the colour on the right.
  GfxFillGradientByStyle(ctx_, RECT{0, 0, 31, 23}, 0x0010, 3, 2);
  EXPECT_EQ(At(31, 5), 0x0010);
  GfxClearContext(ctx_, kWhite);
  GfxFillGradientByStyle(ctx_, RECT{0, 0, 31, 23}, 0x0010, 4, 2);
  EXPECT_EQ(Count(kWhite), 32 * 24);
}

TEST_F(Fills, GlossyFaceFramesGradientAndBody) {
  g_GfxWhiteColour = 0xFFFE;
  GfxFillGlossyRect(ctx_, RECT{2, 2, 20, 20}, 0x001F, 0.5);
  EXPECT_EQ(At(2, 2), 0xA534);
  EXPECT_EQ(At(20, 20), 0xA534);
  EXPECT_EQ(At(3, 3), 0xFFFE);
  // The gradient runs from the light shade (red 60 percent of the way up) at
  // the top toward the pale one (20 percent) at the split, row 11.
  EXPECT_GE(At(4, 4) >> 11, (GfxLightenRgb565(0x001F, 20) >> 11));
  EXPECT_LE(At(4, 4) >> 11, (GfxLightenRgb565(0x001F, 60) >> 11));
  EXPECT_GT(At(4, 4) >> 11, At(4, 10) >> 11);
  EXPECT_EQ(At(4, 11), 0x001F);
  EXPECT_EQ(At(10, 15), 0x001F);
  EXPECT_EQ(At(10, 19), 0x001F);
  EXPECT_EQ(At(10, 20), 0xA534);

  // Fraction 0: the split is the top row, so the colour fills t..b-1 inside the frames.
  GfxClearContext(ctx_, kWhite);
  GfxFillGlossyRect(ctx_, RECT{2, 2, 20, 20}, 0x001F, 0.0);
  for (int y = 4; y <= 19; ++y) EXPECT_EQ(At(10, y), 0x001F) << y;
}

TEST(GfxFillsModes, OtherColourModesFillAndGradientWithoutFaults) {
  for (int mode : {16, 256}) {
    GfxSession session(mode);
    ASSERT_TRUE(session.initialised());
    const GfxContextHandle ctxHandle = GfxMakeContext(16, 16);
    GfxContext* ctx = ctxHandle.get();
    GfxClearContext(ctx, 0);
    GfxFillBlock(ctx, 1, 1, 6, 6, 3);
    GfxFillGradient(ctx, RECT{0, 8, 15, 15}, 1, 7, 0);
    GfxFillGradientByStyle(ctx, RECT{8, 0, 15, 7}, 2, 1, 5);
    EXPECT_EQ(ContextPixel(ctx, 3, 3), 3);
    EXPECT_NE(ContextPixel(ctx, 0, 12), ContextPixel(ctx, 15, 12));
  }
}

}  // namespace
