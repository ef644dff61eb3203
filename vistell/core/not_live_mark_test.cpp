#include "vistell/core/not_live_mark.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vistell/core/globals.h"
#include "vistell/gfx/testing/gfx_test_support.h"

namespace {

// The screen's colour of an RGB565 value: each field widened by shifting.
constexpr uint32_t Rgb565(unsigned c) {
  return 0xFF000000u | (((c >> 11) & 0x1F) << 19) | (((c >> 5) & 0x3F) << 10) | ((c & 0x1F) << 3);
}
// The system colours of the 65536-colour mode the box is drawn in.
constexpr uint32_t kRed = Rgb565(0xD800), kShadow = Rgb565(0x9494), kLight = Rgb565(0xDEDF), kWhite = Rgb565(0xFFFF),
                   kBlack = Rgb565(0);

class NotLiveMarkTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetProjectGlobals(); }
  // Rendered for a panel of that size in the 65536-colour mode.
  bool RenderFor(NotLiveMark& mark, int width, int height) {
    g_PanelWidth = width;
    g_PanelHeight = height;
    return mark.Render();
  }
  GfxSession session_{65536};
  uint32_t At(const NotLiveMark& mark, int x, int y) {
    return mark.pixels()[static_cast<size_t>(y) * mark.width() + x];
  }
};

// The reconnect box of the panel, 301 x 101 pixels in the middle: the red
// fill inside a raised frame of four rings (top and left shadow, white,
// white, light from the outside in; bottom and right black, black, shadow,
// shadow; the later edge wins at a corner).
TEST_F(NotLiveMarkTest, IsTheReconnectBoxInItsPlace) {
  NotLiveMark mark;
  ASSERT_TRUE(RenderFor(mark, 800, 480));
  ASSERT_EQ(mark.width(), 301);
  ASSERT_EQ(mark.height(), 101);
  EXPECT_EQ(mark.left(), 250);
  EXPECT_EQ(mark.top(), 190);
  const struct {
    int x, y;
    uint32_t colour;
  } expected[] = {
      {150, 0, kShadow}, {150, 1, kWhite},   {150, 2, kWhite},  {150, 3, kLight}, {150, 100, kBlack},
      {150, 99, kBlack}, {150, 98, kShadow}, {150, 97, kShadow}, {0, 50, kShadow}, {3, 50, kLight},
      {300, 50, kBlack}, {297, 50, kShadow}, {300, 0, kBlack},   {0, 100, kBlack}, {299, 1, kWhite},
      {4, 4, kRed},      {296, 96, kRed},
  };
  for (const auto& e : expected) EXPECT_EQ(At(mark, e.x, e.y), e.colour) << e.x << "," << e.y;
}

// On a panel narrower and lower than the box, the box hangs over its edges
// and only what lies on the panel is laid over the frame.
TEST_F(NotLiveMarkTest, IsCutToAPanelSmallerThanTheBox) {
  NotLiveMark mark;
  ASSERT_TRUE(RenderFor(mark, 240, 60));
  EXPECT_EQ(mark.left(), -30);
  EXPECT_EQ(mark.top(), -20);
  constexpr uint32_t kFrame = 0xFF0000FFu;
  std::vector<uint32_t> frame(240 * 60, kFrame);
  mark.LayOver(frame.data(), 240, 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 240; ++x) {
      ASSERT_EQ(frame[static_cast<size_t>(y) * 240 + x], At(mark, x + 30, y + 20)) << x << "," << y;
    }
  // On a panel larger than the box, the frame around the box stays.
  ASSERT_TRUE(RenderFor(mark, 320, 240));
  std::vector<uint32_t> panel(320 * 240, kFrame);
  mark.LayOver(panel.data(), 320, 240);
  size_t laid = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool inBox = x >= 10 && x <= 310 && y >= 70 && y <= 170;
      const uint32_t got = panel[static_cast<size_t>(y) * 320 + x];
      laid += got != kFrame;
      if (!inBox) {
        ASSERT_EQ(got, kFrame) << x << "," << y;
      }
    }
  EXPECT_EQ(laid, 301u * 101u);
}

TEST_F(NotLiveMarkTest, AColourModeWithoutRendererHasNoMark) {
  GfxSession fourColours(4);
  NotLiveMark mark;
  EXPECT_FALSE(mark.Render());
  EXPECT_TRUE(mark.Empty());
  std::vector<uint32_t> frame(4, 7);
  mark.LayOver(frame.data(), 2, 2);
  EXPECT_EQ(frame, std::vector<uint32_t>(4, 7));
}

// A picture made from a frame is marked while the link's answer is the
// mark, and while it is the box but the frame was drawn without it (before
// the tries began, or while the Drawing thread was held up); the mark, in
// the box's place, also covers a box a frame still carries.
TEST(MarkOverFrame, MarksEveryPictureThatDoesNotShowTheAnswer) {
  const OverlayChoice nothing{}, mark{LinkOverlay::kMark, 0, false}, box{LinkOverlay::kReconnectBox, 2, false};
  const struct {
    OverlayChoice answer;
    bool frameCarriesBox;
    bool marked;
  } cases[] = {
      {nothing, false, false}, {nothing, true, false}, {mark, false, true},
      {mark, true, true},      {box, false, true},     {box, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer.overlay) * 10 + c.frameCarriesBox);
    EXPECT_EQ(c.marked, MarkOverFrame(c.answer, c.frameCarriesBox));
  }
}

}  // namespace
