/*
 * Checks which hand-overs ShownPicture accepts and which pixels a take changes. Each test plays
 * both sides in turn: it draws and presents with the painter, gives the result to the hand-over
 * and then takes it. The fixture starts from reset graphics globals and a 64 by 48 window.
 */
#include "vistell/shell/shown_picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"

namespace {

// 16-bit red and blue as the window shows them.
constexpr uint16_t kRed = 0xF800, kBlue = 0x001F;
// The five colour bits become the top bits of an eight-bit channel and the low three stay 0, so 31
// gives 0xF8 and not 0xFF. The alpha is 0xFF, which an RGB32 image reports for its pixels.
constexpr QRgb kWindowRed = 0xFFF80000u, kWindowBlue = 0xFF0000F8u;

class ShownPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGfxGlobals();
    painter = GfxCreatePainter();
    painter->Create(64, 48);
    painter->SetColourMode(65536);
    painter->SetViewport(0, 0, 64, 48);
  }
  void TearDown() override { ResetGfxGlobals(); }
  // Drawing thread's side: presents the rectangle (right, bottom outside) and hands it over.
  void PresentRect(const RECT& r) {
    std::vector<RECT> written;
    painter->Present({r}, &written);
    handOver.Give(false, written, false, {});
  }
  void PresentWhole() {
    painter->Present();
    handOver.Give(true, {}, false, {});
  }

  CEmuPainter* painter = nullptr;
  FrameHandOver handOver;
  ShownPicture shown;
  bool whole = false;
};

TEST_F(ShownPictureTest, RectanglesWaitForAWholeFrameAndThenCopyOnlyThemselves) {
  EXPECT_FALSE(shown.Take(handOver, *painter, &whole)) << "nothing handed over";
  painter->FillRect(0, 0, 63, 47, kRed);
  PresentRect({0, 0, 64, 48});
  EXPECT_FALSE(shown.Take(handOver, *painter, &whole)) << "no whole frame to lay them over yet";
  EXPECT_TRUE(shown.Image().isNull());

  PresentWhole();
  ASSERT_TRUE(shown.Take(handOver, *painter, &whole));
  EXPECT_TRUE(whole);
  EXPECT_EQ(QSize(64, 48), shown.Image().size());
  EXPECT_EQ(kWindowRed, shown.Image().pixel(63, 47));

  // The window changes in two places; only the one handed over is taken.
  painter->FillRect(0, 0, 63, 47, kBlue);
  // These rectangles are dropped instead of given to the hand-over, so the blue around (25, 25)
  // must not reach the image.
  std::vector<RECT> unseen;
  painter->Present({RECT{20, 20, 30, 30}}, &unseen);
  PresentRect({0, 0, 10, 10});
  ASSERT_TRUE(shown.Take(handOver, *painter, &whole));
  EXPECT_FALSE(whole);
  EXPECT_FALSE(shown.TakenRects().empty());
  EXPECT_EQ(kWindowBlue, shown.Image().pixel(0, 0));
  EXPECT_EQ(kWindowBlue, shown.Image().pixel(9, 9));
  // Right and bottom lie outside a rectangle: (9, 9) is the last pixel taken and (10, 10) the
  // first one left red.
  EXPECT_EQ(kWindowRed, shown.Image().pixel(10, 10));
  EXPECT_EQ(kWindowRed, shown.Image().pixel(25, 25)) << "presented, never handed over";
  // The two refused takes at the start do not count.
  EXPECT_EQ(2u, shown.Count());
}

TEST_F(ShownPictureTest, AfterAResizeRectanglesWaitForTheWholeFrameOfTheNewSize) {
  PresentWhole();
  ASSERT_TRUE(shown.Take(handOver, *painter, &whole));
  painter->ResizeWindow(80, 60);
  PresentRect({0, 0, 10, 10});
  EXPECT_FALSE(shown.Take(handOver, *painter, &whole));
  EXPECT_EQ(QSize(64, 48), shown.Image().size());
  PresentWhole();
  ASSERT_TRUE(shown.Take(handOver, *painter, &whole));
  EXPECT_EQ(QSize(80, 60), shown.Image().size());
  EXPECT_EQ(2u, shown.Count());
}

}  // namespace
