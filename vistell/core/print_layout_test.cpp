#include "vistell/core/print_layout.h"

#include <gtest/gtest.h>

TEST(PrintMulDiv, RoundsHalfAwayFromZero) {
  EXPECT_EQ(PrintMulDiv(479, 600, 72), 3992);  // 3991.67
  EXPECT_EQ(PrintMulDiv(3, 1, 2), 2);
  EXPECT_EQ(PrintMulDiv(-3, 1, 2), -2);
  EXPECT_EQ(PrintMulDiv(5, 5, 0), -1);
  EXPECT_EQ(PrintMulDiv(INT32_MAX, 600, 72), -1);
}

struct FitCase {
  int32_t w, h, dpiX, dpiY, pageW, pageH;
  int32_t wantW, wantH;
};

TEST(FitPrintedPicture, ShrinksToThePageKeepingProportions) {
  const FitCase cases[] = {
      // The old one-pixel-short picture on a 600 dpi printer, 4800 pixels wide.
      {799, 479, 600, 600, 4800, 6000, 4800, 2877},
      // The whole 800 x 480 frame on the same page.
      {800, 480, 600, 600, 4800, 6000, 4800, 2879},
      // Small enough: one point per panel pixel, never enlarged.
      {320, 240, 300, 300, 2400, 3300, 1333, 1000},
      // Taller than the page after fitting the width: then fitted to the height.
      {480, 800, 600, 600, 4800, 4000, 2399, 4000},
      // Both limits: width first, then height.
      {1024, 768, 600, 600, 4800, 2000, 2666, 2000},
      // Unequal resolutions.
      {800, 600, 600, 300, 100000, 100000, 6667, 2500},
      // No page or no picture: nothing to print.
      {800, 480, 600, 600, 0, 6000, 0, 0},
      {0, 480, 600, 600, 4800, 6000, 0, 0},
  };
  for (const auto& c : cases) {
    const PrintedSize s = FitPrintedPicture(c.w, c.h, c.dpiX, c.dpiY, c.pageW, c.pageH);
    EXPECT_EQ(s.width, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.wantH) << c.w << "x" << c.h;
  }
}

TEST(PlanScreenPrint, PrintsTheWholeFrameAndEveryCopy) {
  ScreenPrintPlan plan = PlanScreenPrint(800, 480, 600, 600, 4800, 6000, 3, false);
  EXPECT_EQ(plan.sourceWidth, 800);
  EXPECT_EQ(plan.sourceHeight, 480);
  EXPECT_EQ(plan.targetX, 0);
  EXPECT_EQ(plan.targetY, 0);
  EXPECT_EQ(plan.target.width, 4800);
  EXPECT_EQ(plan.target.height, 2879);
  EXPECT_EQ(plan.pageRepeats, 3);

  EXPECT_EQ(PlanScreenPrint(800, 480, 600, 600, 4800, 6000, 3, true).pageRepeats, 1);
  EXPECT_EQ(PlanScreenPrint(800, 480, 600, 600, 4800, 6000, 0, false).pageRepeats, 1);
}
