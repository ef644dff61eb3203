// Scale ticks and labels worked out from the scale rule: MainScale ticks at
// (length) / (MainScale - 1) from the top or left, values from the maximum
// (vertical) or the minimum (horizontal) a step of (max - min) /
// (MainScale - 1) apart, labels in "%Nd", "%W.Df" or "%NXH".
#include "vistell/elements/graph_scale.h"

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "vistell/elements/testing/element_test_util.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/system_font.h"

namespace {

class ScaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.initialised());
    ASSERT_EQ(GfxLoadSystemFontFile(platform::JoinPath(platform::ProgramFolder(), "STD_Fonts_A.bin").c_str()), 1);
    GfxInitSystemFonts(0);
  }
  void TearDown() override { GfxUnloadSystemFonts(); }

  static std::unique_ptr<CGraphPart7Box> Scale(KeyList keys) {
    KeyList all = {{"X", "0"}, {"Y", "0"}, {"Width", "80"}, {"Height", "101"}};
    all.insert(all.end(), keys.begin(), keys.end());
    return MakeElement<CGraphPart7Box>(0x7000A, all, {{{"FgColor", "63488"}, {"FontColor", "31"}, {"FontSize", "1"}}});
  }
  static std::vector<std::string> Texts(const ScaleLayout& layout) {
    std::vector<std::string> out;
    for (const ScaleLabel& l : layout.labels) out.push_back(l.text);
    return out;
  }

  GfxSession session_{65536};
};

TEST_F(ScaleTest, LabelTextsByFormatAndOrientation) {
  struct {
    const char* what;
    KeyList keys;
    std::vector<std::string> texts;
  } cases[] = {
      {"vertical integers padded to IntNum",
       {{"Style", "0"}, {"MinValue", "0"}, {"MaxValue", "100"}, {"MainScale", "5"}, {"IntNum", "3"}, {"ScaleStyle", "8"}},
       {"100", " 75", " 50", " 25", "  0"}},
      {"fixed point in IntNum + DotNum + 1 characters",
       {{"Style", "2"}, {"MaxValue", "100"}, {"MainScale", "3"}, {"IntNum", "3"}, {"DotNum", "1"}, {"ScaleStyle", "8"}},
       {"100.0", " 50.0", "  0.0"}},
      {"horizontal from the minimum, no blanks",
       {{"Style", "1"}, {"MinValue", "-50"}, {"MaxValue", "50"}, {"MainScale", "3"}, {"IntNum", "4"}, {"ScaleStyle", "8"}},
       {"-50", "0", "50"}},
      {"hexadecimal below the band, blanks removed",
       {{"Style", "3"}, {"ReadMemFmt", "4"}, {"MaxValue", "255"}, {"MainScale", "2"}, {"IntNum", "4"}, {"ScaleStyle", "8"}},
       {"0H", "FFH"}},
      {"hexadecimal above the band keeps its blanks",
       {{"Style", "1"}, {"ReadMemFmt", "4"}, {"MaxValue", "255"}, {"MainScale", "2"}, {"IntNum", "4"}, {"ScaleStyle", "8"}},
       {"   0H", "  FFH"}},
      {"values truncated toward zero",
       {{"Style", "0"}, {"MinValue", "0"}, {"MaxValue", "10"}, {"MainScale", "4"}, {"IntNum", "2"}, {"ScaleStyle", "8"}},
       {"10", " 6", " 3", " 0"}},
      {"no values without bit 3", {{"Style", "0"}, {"ScaleStyle", "2"}}, {}},
  };
  for (const auto& c : cases) {
    auto scale = Scale(c.keys);
    ASSERT_TRUE(scale);
    EXPECT_EQ(Texts(scale->Layout()), c.texts) << c.what;
  }
}

TEST_F(ScaleTest, TicksAtEqualDistancesWithSubTicksBetween) {
  auto scale = Scale({{"Style", "0"}, {"MainScale", "5"}, {"SubScale", "4"}, {"IntNum", "3"}, {"ScaleStyle", "8"}});
  ASSERT_TRUE(scale);
  const ScaleLayout layout = scale->Layout();
  // Box 1..100: every 24.75 pixels, the last at the far end.
  std::vector<int> ys;
  for (const RECT& t : layout.mainTicks) ys.push_back(t.top);
  EXPECT_EQ(ys, (std::vector<int>{1, 25, 50, 75, 100}));
  EXPECT_EQ(layout.subTicks.size(), 16u);
  // A fifth of a division apart: 1 + 24.75 / 5.
  EXPECT_EQ(layout.subTicks[0].top, 5);
  // The base line on the band's left, the labels in the right-hand column.
  EXPECT_EQ(layout.baseLine, (RECT{1, 1, 1, 100}));
  const int labelWidth = GfxGetTextWidth("100", 0, 1);
  EXPECT_EQ(layout.mainTicks[0].right, 79 - labelWidth);
  EXPECT_EQ(layout.labels[0].box.right, 79);
  EXPECT_EQ(layout.labels[0].box.left, 79 - labelWidth);
  // Sub ticks are four fifths of the band deep, from the base line.
  EXPECT_EQ(layout.subTicks[0].right - layout.subTicks[0].left, (79 - labelWidth - 1) * 4 / 5);
}

TEST_F(ScaleTest, DegenerateCountsAndOrientations) {
  // One main tick: no step to divide by; it stands at the start with the maximum.
  auto one = Scale({{"Style", "0"}, {"MainScale", "1"}, {"IntNum", "3"}, {"ScaleStyle", "8"}});
  ASSERT_TRUE(one);
  ScaleLayout layout = one->Layout();
  ASSERT_EQ(layout.mainTicks.size(), 1u);
  EXPECT_EQ(layout.mainTicks[0].top, 1);
  EXPECT_EQ(Texts(layout), (std::vector<std::string>{"100"}));
  EXPECT_TRUE(layout.subTicks.empty());

  auto none = Scale({{"Style", "1"}, {"MainScale", "0"}, {"ScaleStyle", "8"}});
  ASSERT_TRUE(none);
  layout = none->Layout();
  EXPECT_TRUE(layout.mainTicks.empty() && layout.labels.empty());

  // An orientation above 3 draws nothing at all.
  auto bad = Scale({{"Style", "4"}, {"ScaleStyle", "8"}});
  ASSERT_TRUE(bad);
  const GfxContextHandle ctxHandle = GfxMakeContext(80, 101);
  GfxContext* ctx = ctxHandle.get();
  GfxClearContext(ctx, g_GfxTransparentKey);
  bad->Paint(ctx);
  for (int y = 0; y < 101; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(ContextPixel(ctx, x, y), g_GfxTransparentKey) << x << "," << y;
  // A drawn scale puts its base line and ticks in FgColor.
  auto drawn = Scale({{"Style", "3"}, {"MainScale", "3"}, {"ScaleStyle", "8"}});
  drawn->Paint(ctx);
  EXPECT_EQ(ContextPixel(ctx, 40, 100), 0xF800);
}

}  // namespace
