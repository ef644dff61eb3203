// The bar, slogan and frame classes of the B and CE series: which class each
// series gets, the deviation bar of the B series with its panel-supplied
// limits, the CE gauge look, the B slogan's invalid and empty states, and
// the frame that draws nothing. Lengths are worked out by hand:
// trunc(extent x offset / range) in the box shrunk by 1.
#include "vistell/variants/bar_variants.h"

#include <gtest/gtest.h>

#include <string>

#include "vistell/gfx/globals.h"
#include "vistell/variants/shape_box.h"
#include "vistell/variants/slider_bar.h"
#include "vistell/variants/slogan_variants.h"
#include "vistell/variants/testing/variant_test_util.h"

namespace {

constexpr uint32_t kBar = 0x10003, kDeviation = 0x20003, kSlogan = 0x70005, kFrame = 0x10017;
constexpr uint32_t kNoSeries = 0x50000000;
constexpr int kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kBorder = 0x8410;

int Red(int c) { return (c >> 11) & 0x1F; }

KeyList Gauge(KeyList more) {
  KeyList keys{{"X", "0"},          {"Y", "0"},         {"Width", "102"},     {"Height", "20"},
               {"ReadMemLen", "2"}, {"ReadMemFmt", "3"}, {"ReadVar", "0100A0"}, {"MinValue", "0"},
               {"MaxValue", "100"}, {"BorderColor", std::to_string(kBorder)}};
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

const std::vector<KeyList> kBlueState{{{"FgColor", std::to_string(kRed)}, {"BgColor", std::to_string(kBlue)}}};

using Variants = ProcessTest;

TEST_F(Variants, EachSeriesGetsItsOwnClass) {
  struct Case {
    const char* what;
    uint32_t model, code;
    bool (*is)(CElement*);
  } cases[] = {
      {"A bar", kModelA, kBar, [](CElement* e) { return dynamic_cast<CBarPart1BoxCE*>(e) == nullptr; }},
      {"CE bar", kModelCE, kBar, [](CElement* e) { return dynamic_cast<CBarPart1BoxCE*>(e) != nullptr; }},
      {"A deviation", kModelA, kDeviation, [](CElement* e) { return dynamic_cast<CBarPart2BoxC*>(e) == nullptr; }},
      {"B deviation", kModelB, kDeviation,
       [](CElement* e) { return dynamic_cast<CBarPart2BoxC*>(e) && !dynamic_cast<CBarPart2BoxCE*>(e); }},
      {"CE deviation", kModelCE, kDeviation, [](CElement* e) { return dynamic_cast<CBarPart2BoxCE*>(e) != nullptr; }},
      {"A slogan", kModelA, kSlogan, [](CElement* e) { return dynamic_cast<CDisplaySloganC*>(e) == nullptr; }},
      {"B slogan", kModelB, kSlogan, [](CElement* e) { return dynamic_cast<CDisplaySloganC*>(e) != nullptr; }},
      {"CE frame", kModelCE, kFrame, [](CElement* e) { return dynamic_cast<CFramePart1Box*>(e) != nullptr; }},
      {"B slider", kModelB, 0x10010, [](CElement* e) { return dynamic_cast<CSliderBar*>(e) != nullptr; }},
      {"CE ring", kModelCE, 0x90014, [](CElement* e) { return dynamic_cast<CShapePart9Box*>(e) != nullptr; }},
      {"B polygon of SubType 8", kModelB, 0x80014,
       [](CElement* e) { return dynamic_cast<CShapePart1Box*>(e) != nullptr; }},
  };
  RegisterElementClasses();
  RegisterVariantClasses();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_ModelId = c.model;
    std::unique_ptr<CElement> e(CreateElement(c.code, 0));
    ASSERT_TRUE(e);
    EXPECT_TRUE(c.is(e.get()));
  }
  g_ModelId = kNoSeries;
  EXPECT_EQ(CreateElement(kDeviation, 0), nullptr);
  EXPECT_EQ(CreateElement(kSlogan, 0), nullptr);
}

TEST_F(Variants, TheBDeviationBarShowsTheDeviationFromItsStandard) {
  // Inside box 1..100: extent 99; standard 50 at 1 + 49.
  auto bar = MakeVariant<CBarPart2BoxC>(
      kModelB, kDeviation,
      Gauge({{"ShowRange", "1"}, {"StandardValue", "50"}, {"DeviationValue", "10"}, {"DeviationColor", "2016"}}),
      kBlueState);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->GetLowLimit(), 50u);
  EXPECT_EQ(bar->GetHighLimit(), 10u);
  panel.Serve(0, 2, {50});
  bar->Refresh();
  {
    // The value on the standard: a one-pixel line in the deviation colour.
    Painted p(*bar);
    EXPECT_EQ(p.At(50, 10), kGreen);
    EXPECT_EQ(p.At(49, 10), kBlue);
    EXPECT_EQ(p.At(51, 10), kBlue);
  }
  panel.Serve(0, 2, {150});
  bar->Refresh();
  {
    // Far beyond the deviation, at the top of the range: plain, to the far edge.
    Painted p(*bar);
    EXPECT_EQ(p.At(50, 10), kRed);
    EXPECT_EQ(p.At(100, 10), kRed);
    EXPECT_EQ(p.At(49, 10), kBlue);
  }
}

TEST_F(Variants, TheBDeviationBarTakesLimitsAndBoundsFromThePanel) {
  auto bar = MakeVariant<CBarPart2BoxC>(kModelB, kDeviation,
                                        Gauge({{"Variation", "1"}, {"MinMaxVariation", "1"}, {"ShowRange", "1"}}),
                                        kBlueState);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->GetReadItem().count, 6);
  // Value 80, standard 20, deviation 70, target 0, bounds 0..200.
  panel.Serve(0, 2, {80, 20, 70, 0, 200, 0});
  bar->Refresh();
  EXPECT_EQ(bar->GetRange(), 200);
  EXPECT_EQ(bar->GetLowLimit(), 20u);
  Painted p(*bar);
  // ps = trunc(99 x 0.1) = 9, pv = trunc(99 x 0.4) = 39; standard not above the deviation: plain.
  EXPECT_EQ(p.At(5, 10), kBlue);
  EXPECT_EQ(p.At(10, 10), kRed);
  EXPECT_EQ(p.At(40, 10), kRed);
  EXPECT_EQ(p.At(41, 10), kBlue);
}

TEST_F(Variants, TheCeBarsDrawGlossyHalvesInAGradientBox) {
  auto bar = MakeVariant<CBarPart1BoxCE>(
      kModelCE, kBar, Gauge({{"BarStyle", "1"}, {"ShowTarget", "1"}, {"TargetValue", "80"}, {"TargetColor", "2016"}}),
      kBlueState);
  ASSERT_TRUE(bar);
  panel.Serve(0, 2, {50});
  bar->Refresh();
  Painted p(*bar);
  // Without a style: the box 1..100 x 1..18 outlined in the border colour.
  EXPECT_EQ(p.At(1, 10), kBorder);
  EXPECT_EQ(p.At(50, 18), kBorder);
  EXPECT_NE(p.At(0, 10), kBorder);
  // The bar fills 1 .. 1 + 49 in shades of red, the rest is shades of blue.
  for (int y = 3; y <= 16; ++y) {
    EXPECT_GE(Red(p.At(25, y)), 24) << y;
    EXPECT_LT(Red(p.At(75, y)), 24) << y;
  }
  // The two halves across the bar are shaded apart.
  EXPECT_NE(p.At(25, 3), p.At(25, 16));
  // The target, two pixels wide at 1 + trunc(99 x 0.8).
  EXPECT_EQ(p.At(80, 10), kGreen);
  EXPECT_EQ(p.At(81, 10), kGreen);

  auto deviation = MakeVariant<CBarPart2BoxCE>(
      kModelCE, kDeviation,
      Gauge({{"ShowRange", "1"}, {"StandardValue", "50"}, {"DeviationValue", "10"}, {"DeviationColor", "63488"},
             {"Style", "1"}}),
      {{{"FgColor", std::to_string(kBlue)}, {"BgColor", std::to_string(kBlue)}}});
  ASSERT_TRUE(deviation);
  deviation->Refresh();
  panel.Serve(0, 2, {50});
  deviation->Refresh();
  Painted d(*deviation);
  // A style: the outline at the edge, the area 7 pixels in; the line at the standard.
  EXPECT_EQ(d.At(0, 10), kBorder);
  const int at = 7 + (101 - 14) / 2;
  EXPECT_GE(Red(d.At(at, 10)), 24);
  EXPECT_LT(Red(d.At(at - 2, 10)), 24);
  EXPECT_LT(Red(d.At(at + 2, 10)), 24);
}

TEST_F(Variants, TheBSloganShowsABlackRaisedBoxBeyondItsStatesAndOnlyItsFrameWithoutText) {
  KeyList keys{{"X", "0"},          {"Y", "0"},          {"Width", "60"},      {"Height", "30"},
               {"ReadMemLen", "2"}, {"ReadMemFmt", "3"}, {"ReadVar", "0100A0"}, {"nState", "3"}};
  std::vector<KeyList> states(3, KeyList{{"BgColor", std::to_string(kBlue)}});
  auto slogan = MakeVariant<CDisplaySloganC>(kModelB, kSlogan, keys, states);
  ASSERT_TRUE(slogan);
  panel.Serve(0, 2, {3});
  slogan->Refresh();
  {
    Painted p(*slogan);
    // Black inside, the raised frame's light top-left line, and no "?".
    EXPECT_EQ(p.At(30, 15), g_GfxBlackColour);
    EXPECT_NE(p.At(0, 0), g_GfxBlackColour);
    EXPECT_FALSE(p.Any(5, 5, 54, 24, g_GfxWhiteColour));
  }
  panel.Serve(0, 2, {2});
  slogan->Refresh();
  EXPECT_EQ(slogan->GetStateIndex(), 2);
  Painted p(*slogan);
  EXPECT_EQ(p.At(30, 15), kBlue);
  EXPECT_FALSE(p.Any(1, 1, 58, 28, g_GfxWhiteColour));
}

TEST_F(Variants, TheFrameElementDrawsNothing) {
  auto frame = MakeVariant<CFramePart1Box>(kModelA, kFrame, {{"Width", "20"}, {"Height", "10"}, {"Style", "1"}},
                                           kBlueState);
  ASSERT_TRUE(frame);
  Painted p(*frame);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(p.At(x, y), g_GfxTransparentKey);
}

}  // namespace
