// The slider: the button's place by the value, the bar on either side of it,
// and the drag handed to the panel as touches. Expected places are worked
// out by hand: track = length - 1 - button, d = trunc(track x share).
#include "vistell/variants/slider_bar.h"

#include <gtest/gtest.h>

#include <string>

#include "vistell/core/hmi_view.h"
#include "vistell/gfx/globals.h"
#include "vistell/variants/testing/variant_test_util.h"

namespace {

constexpr uint32_t kSlider = 0x10010;
// These are the colours that the project texts give in decimal: 0xF800 is 63488, 0x07E0 is 2016
// and 0x001F is 31. Change both forms together.
constexpr int kFg = 0xF800, kBg = 0x07E0, kBorder = 0x001F;

// The extra keys go behind the common ones, so the read format stands before MinValue and
// MaxValue, which are converted with it. The expected pixels below build on the button length of
// 20 and the bar length of 10.
KeyList Slider(const char* w, const char* h, KeyList more) {
  KeyList keys{{"X", "0"},           {"Y", "0"},         {"Width", w},          {"Height", h},
               {"ReadMemLen", "2"},  {"ReadMemFmt", "3"}, {"ReadVar", "0100A0"}, {"ButtonLength", "20"},
               {"BarLength", "10"},  {"BorderColor", "31"}};
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

const std::vector<KeyList> kState{{{"FgColor", "63488"}, {"BgColor", "2016"}}};

using SliderTest = ProcessTest;

// In every case the long side is 100, so the track is 79 and the button's half is 10. A value of
// 25 in 0..100 gives 19.75, cut to 19: the centre is 70 from the bottom and 29 from the top. A
// value of 200 gives 158, and 168 with the half added.
TEST_F(SliderTest, TheButtonSitsWhereTheValueSays) {
  struct Case {
    const char* what;
    const char *w, *h;
    KeyList keys;
    uint32_t value;
    int centre;
  } cases[] = {
      {"half of 0..100, from the left", "100", "30", {{"MinValue", "0"}, {"MaxValue", "100"}}, 50, 49},
      {"half, from the right", "100", "30", {{"MinValue", "0"}, {"MaxValue", "100"}, {"StartStyle", "1"}}, 50, 50},
      {"the value 0 from the left", "100", "30", {{"MinValue", "0"}, {"MaxValue", "100"}}, 0, 10},
      {"equal bounds: range 1", "100", "30", {{"MinValue", "40"}, {"MaxValue", "40"}}, 40, 10},
      {"above the range: beyond the end", "100", "30", {{"MinValue", "0"}, {"MaxValue", "100"}}, 200, 168},
      {"measured from the minimum", "100", "30", {{"MinValue", "100"}, {"MaxValue", "200"}}, 150, 49},
      {"below the minimum rests at the start", "100", "30", {{"MinValue", "100"}, {"MaxValue", "200"}}, 50, 10},
      {"vertical, from the bottom", "30", "100", {{"MinValue", "0"}, {"MaxValue", "100"}, {"ShowStyle", "1"}}, 25, 99 - 10 - 19},
      {"vertical, from the top", "30", "100",
       {{"MinValue", "0"}, {"MaxValue", "100"}, {"ShowStyle", "1"}, {"StartStyle", "1"}}, 25, 10 + 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto slider = MakeVariant<CSliderBar>(kModelA, kSlider, Slider(c.w, c.h, c.keys), kState);
    ASSERT_TRUE(slider);
    // The value has to be served before Refresh, which fetches it; ButtonCentre then works from
    // the stored copy without any painting.
    panel.Serve(0, 2, {c.value});
    slider->Refresh();
    EXPECT_EQ(slider->GetValue(), c.value);
    EXPECT_EQ(slider->ButtonCentre(), c.centre);
  }
}

TEST_F(SliderTest, TheBarIsFilledFromItsStartToTheButtonAndTheButtonIsDrawnOverIt) {
  // 100 x 30, bar 10 thick around row 14: rows 9 to 19, filled inside 10..18.
  auto slider = MakeVariant<CSliderBar>(kModelA, kSlider, Slider("100", "30", {{"MaxValue", "100"}}), kState);
  // No MinValue is given, so the minimum stays 0 and the range is 100. The value 50 puts the
  // centre at 49 and the button over 39..59, which is why the bar's two colours are probed at 5
  // and 80, clear of the button.
  ASSERT_TRUE(slider);
  panel.Serve(0, 2, {50});
  slider->Refresh();
  Painted p(*slider);
  EXPECT_EQ(p.At(5, 9), kBorder);
  EXPECT_EQ(p.At(5, 14), kFg);
  EXPECT_EQ(p.At(80, 14), kBg);
  EXPECT_EQ(p.At(5, 3), g_GfxTransparentKey);  // beside the bar
  // The default button over 39..59: black frame, white top line, the shadow
  // face with white and black dots from its inner corner (41, 2).
  EXPECT_EQ(p.At(39, 3), g_GfxBlackColour);
  EXPECT_EQ(p.At(59, 28), g_GfxBlackColour);
  EXPECT_EQ(p.At(45, 1), g_GfxWhiteColour);
  EXPECT_EQ(p.At(41, 2), g_GfxWhiteColour);
  // One step right and down from the white dot at (41, 2) comes a black one, and the next step is
  // white again.
  EXPECT_EQ(p.At(42, 3), g_GfxBlackColour);
  EXPECT_EQ(p.At(43, 4), g_GfxWhiteColour);
  // Row 2 has dots at 41, 45 and so on, so the plain face shows at 44.
  EXPECT_EQ(p.At(44, 2), g_GfxShadowColour);
}

TEST_F(SliderTest, TheDragGoesToThePanelAsTouchesWhileItHoldsThePen) {
  auto slider = MakeVariant<CSliderBar>(kModelA, kSlider, Slider("100", "30", {{"MaxValue", "100"}}), kState);
  ASSERT_TRUE(slider);
  // The move is answered with 1 although no pen is down, but no touch may reach the panel.
  EXPECT_EQ(slider->PenMove(5, 5), 1);
  EXPECT_TRUE(panel.touches.empty());
  EXPECT_EQ(slider->PenDown(10, 12), 1);
  EXPECT_EQ(GetCapturedElement(), slider.get());
  slider->PenMove(30, 12);
  slider->PenUp(40, 13);
  EXPECT_EQ(GetCapturedElement(), nullptr);
  EXPECT_FALSE(slider->IsDragging());
  ASSERT_EQ(panel.touches.size(), 3u);
  // Pins the event numbers of pen down, move and up in the order they were sent.
  EXPECT_EQ(panel.touches[0].event, 24u);
  EXPECT_EQ(panel.touches[1].event, 25u);
  EXPECT_EQ(panel.touches[2].event, 26u);
  EXPECT_EQ(panel.touches[1].x, 30);
  EXPECT_EQ(panel.touches[2].y, 13);
  // PenUp has cleared the drag flag, so this move must leave the count at three.
  slider->PenMove(50, 12);
  EXPECT_EQ(panel.touches.size(), 3u);
  // A slider that goes while it holds the pen takes its capture with it.
  slider->PenDown(10, 12);
  // Destroys the slider between PenDown and PenUp, so only the destructor can release the capture.
  slider.reset();
  EXPECT_EQ(GetCapturedElement(), nullptr);
}

TEST_F(SliderTest, ButtonPictureKeysCountOnlyFromTheirRecordOn) {
  auto slider = MakeVariant<CSliderBar>(
      kModelA, kSlider,
      Slider("100", "30", {{"BtnPictureOffset", "7"}, {"BtnTransEffect", "1"}, {"BtnPictureCoordX", "3"}}), kState);
  ASSERT_TRUE(slider);
  ASSERT_NE(slider->ButtonPicture(), nullptr);
  // The offset of 7 came before BtnTransEffect had made the record and was dropped, so the key
  // still has its default of -1. The x coordinate came after it and is kept.
  EXPECT_EQ(slider->ButtonPicture()->key, -1);
  EXPECT_EQ(slider->ButtonPicture()->x, 3);
  EXPECT_EQ(slider->ButtonPicture()->colourFlag, 1);
}

}  // namespace
