// Fixture of the drawing-operation tests: a 16-bit context cleared to a
// ground colour that no drawing uses, with a pen and a fill colour set, so a
// test probes which pixels an operation changed and to what.
#pragma once

#include <gtest/gtest.h>

#include "vistell/gfx/testing/gfx_test_support.h"

class GfxDrawingTest : public ::testing::Test {
 protected:
  static constexpr int kGround = 0x0841;
  static constexpr int kPen = 0x001F;
  static constexpr int kFill = 0xF800;
  static constexpr int kSize = 220;

  void SetUp() override {
    ctxHandle_ = GfxMakeContext(kSize, kSize);
    ctx_ = ctxHandle_.get();
    ASSERT_NE(ctx_, nullptr);
    GfxClearContext(ctx_, kGround);
    GfxSetPenColour(ctx_, kPen);
    GfxSetFillColour(ctx_, kFill);
  }
  void TearDown() override { ctxHandle_.reset(); }
  int At(int x, int y) const { return ContextPixel(ctx_, x, y); }
  // True when every pixel of the rectangle still has the ground colour.
  bool Untouched(int x1, int y1, int x2, int y2) const {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (At(x, y) != kGround) return false;
    return true;
  }

  GfxSession session_{65536};
  GfxContextHandle ctxHandle_;
  GfxContext* ctx_ = nullptr;
};
