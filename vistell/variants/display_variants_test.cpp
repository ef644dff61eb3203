// The display looks of the CE series: the gradient box with its outline and
// bevel, the transparent style, and the black raised box of an invalid value.
#include "vistell/variants/display_variants.h"

#include <gtest/gtest.h>

#include <string>

#include "vistell/gfx/globals.h"
#include "vistell/variants/testing/variant_test_util.h"

namespace {

constexpr uint32_t kNumber = 0x10005, kMessage = 0x60005, kSlogan = 0x70005;
constexpr int kBack = 0x001F, kBorder = 0xF800;

// The keys in more go behind the common ones, so a test adds only what its display needs.
KeyList Display(const char* style, KeyList more = {}) {
  KeyList keys{{"X", "0"},          {"Y", "0"},          {"Width", "60"},       {"Height", "30"},
               {"ReadMemLen", "2"}, {"ReadMemFmt", "3"}, {"ReadVar", "0100A0"}, {"Style", style},
               {"BorderColor", std::to_string(kBorder)}};
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

const std::vector<KeyList> kStates(3, KeyList{{"BgColor", std::to_string(kBack)}, {"FontColor", "65535"}});

// The pixels are RGB565: blue is the low five bits, green the six above them.
int Blue(int c) { return c & 0x1F; }
int Green(int c) { return (c >> 5) & 0x3F; }

using DisplayLooksCE = ProcessTest;

TEST_F(DisplayLooksCE, AGradientBoxOutlinedInTheBorderColour) {
  for (const char* style : {"0", "1", "2"}) {
    SCOPED_TRACE(style);
    auto number = MakeVariant<CDisplayNumberBoxCE>(kModelCE, kNumber, Display(style), kStates);
    ASSERT_TRUE(number);
    Painted p(*number);
    EXPECT_EQ(p.At(0, 15), kBorder);
    EXPECT_EQ(p.At(59, 0), kBorder);
    // Lighter at the top than at the bottom: blue stays, the others rise.
    const int top = p.At(3, 1), bottom = p.At(3, 28);
    // kBack is 0x001F, blue at its maximum of 31 and green at 0, so lightening can show only in
    // the other channels. Column 3 lies between the outline and the bevel, which starts at column
    // 5, so the same probe works for framed and unframed styles.
    EXPECT_EQ(Blue(bottom), 31);
    EXPECT_GT(Green(top), Green(bottom));
  }
}

TEST_F(DisplayLooksCE, StyleSixteenDrawsNoBackground) {
  auto number = MakeVariant<CDisplayNumberBoxCE>(kModelCE, kNumber, Display("3"), kStates);
  ASSERT_TRUE(number);
  Painted p(*number);
  EXPECT_EQ(p.At(0, 0), g_GfxTransparentKey);
  EXPECT_EQ(p.At(59, 29), g_GfxTransparentKey);
  // The outline is the only thing here in the border colour, so finding none in the whole box
  // shows that it was skipped.
  EXPECT_FALSE(p.Any(0, 0, 59, 29, kBorder));
}

TEST_F(DisplayLooksCE, AValueBeyondTheStatesIsABlackRaisedBox) {
  for (uint32_t code : {kMessage, kSlogan}) {
    SCOPED_TRACE(code);
    std::unique_ptr<CElement> display;
    const KeyList keys = Display("0", {{"nState", "2"}});
    if (code == kMessage) display = MakeVariant<CDisplayNormMsgCE>(kModelCE, code, keys, kStates);
    else display = MakeVariant<CDisplaySloganCE>(kModelCE, code, keys, kStates);
    ASSERT_TRUE(display);
    panel.Serve(0, 2, {5});
    // Refresh has to follow Serve, so that the element takes in the new value before it is
    // painted.
    display->Refresh();
    {
      Painted p(*display);
      EXPECT_EQ(p.At(30, 15), g_GfxBlackColour);
      EXPECT_NE(p.At(0, 0), g_GfxBlackColour);
      // The font colour 65535 is white, so text drawn over the black box would be found here. The
      // probe starts 3 pixels in to stay clear of the frame's light edges.
      EXPECT_FALSE(p.Any(3, 3, 56, 26, g_GfxWhiteColour));
    }
    // A valid value without a text picture: only the background.
    panel.Serve(0, 2, {1});
    display->Refresh();
    Painted p(*display);
    EXPECT_EQ(Blue(p.At(30, 28)), 31);
    EXPECT_EQ(p.At(0, 15), kBorder);
  }
}

TEST_F(DisplayLooksCE, AnElementWithoutStateDrawsNothing) {
  // No state list is passed, so Paint finds no current state and returns before the background.
  auto number = MakeVariant<CDisplayNumberBoxCE>(kModelCE, kNumber, Display("0"));
  ASSERT_TRUE(number);
  Painted p(*number);
  EXPECT_FALSE(p.Any(0, 0, 59, 29, kBorder));
}

}  // namespace
