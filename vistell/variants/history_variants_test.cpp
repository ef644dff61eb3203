// Scroll bars of the B and CE history looks: which parts each bar flag
// draws and where the content rectangle ends, from the bar layout rules
// (content = W - vw by H - hw, bars of the scroll-bar width beside it).
#include "vistell/variants/history_variants.h"

#include <gtest/gtest.h>

#include "vistell/elements/process_test_util.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/scroll_bar.h"

namespace {

constexpr int kW = 100, kH = 60, kBorder = 0xF800;

class ScrollBarLooks : public ProcessTest {
 protected:
  void Paint(uint8_t flags, bool ce) {
    ctx_ = GfxCreateContext(kW, kH);
    GfxSetTransparentColour(ctx_, g_GfxTransparentKey);
    GfxClearContext(ctx_, g_GfxTransparentKey);
    GfxScrollBar bar;
    bar.barFlags = flags;
    bar.hThumbX = 20, bar.hThumbLength = 10, bar.vThumbY = 20, bar.vThumbLength = 8;
    if (ce) PaintScrollBarsCE(ctx_, bar, 0, 0, kW, kH);
    else PaintScrollBarsB(ctx_, bar, 0, 0, kW, kH, kBorder);
  }
  void TearDown() override {
    if (ctx_) GfxDestroyContext(ctx_);
    ProcessTest::TearDown();
  }
  int At(int x, int y) const { return ContextPixel(ctx_, x, y); }
  bool AnyNot(int x1, int y1, int x2, int y2, int colour) const {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (At(x, y) != colour) return true;
    return false;
  }
  GfxContext* ctx_ = nullptr;
};

TEST_F(ScrollBarLooks, WithoutBarsTheBLookOutlinesTheWholeAreaAndTheCeLookDrawsNothing) {
  Paint(0, false);
  EXPECT_EQ(At(0, 0), kBorder);
  EXPECT_EQ(At(kW - 1, kH - 1), kBorder);
  EXPECT_EQ(At(50, 30), g_GfxTransparentKey);
  GfxDestroyContext(ctx_);
  Paint(0, true);
  EXPECT_FALSE(AnyNot(0, 0, kW - 1, kH - 1, g_GfxTransparentKey));
}

TEST_F(ScrollBarLooks, AVerticalBarAloneRunsTheFullHeight) {
  const int s = g_GfxScrollBarWidth;
  Paint(2, false);
  // The content ends s columns before the right edge and at the bottom row.
  EXPECT_EQ(At(kW - 1 - s, kH - 1), kBorder);
  EXPECT_EQ(At(kW - 1 - s, 30), kBorder);
  EXPECT_NE(At(kW - 2, kH - 2), g_GfxTransparentKey);  // the down button
  EXPECT_NE(At(kW - 2, 2), g_GfxTransparentKey);       // the up button
  EXPECT_EQ(At(30, kH - 3), g_GfxTransparentKey);      // no horizontal bar
}

TEST_F(ScrollBarLooks, BothBarsFillTheCornerInWhite) {
  const int s = g_GfxScrollBarWidth;
  Paint(3, false);
  EXPECT_EQ(At(kW - 3, kH - 3), g_GfxWhiteColour);
  EXPECT_EQ(At(kW - 1 - s, kH - 1 - s), kBorder);  // the content's corner
  GfxDestroyContext(ctx_);
  Paint(3, true);
  // The CE fill reaches one column short of the right edge, the CE track
  // stops at the content's right edge.
  EXPECT_EQ(At(kW - 2, kH - 2), g_GfxWhiteColour);
  EXPECT_EQ(At(kW - 1, kH - 1), g_GfxTransparentKey);
  EXPECT_NE(At(5, kH - 2), g_GfxTransparentKey);
}

}  // namespace
