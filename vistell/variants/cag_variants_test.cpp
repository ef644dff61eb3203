// Tank and pipe looks of the B and CE series: the level bar in its chart
// rectangle, the range colour rule and the flow blocks of the flow pipes.
// Expected rows and columns are worked out by hand from the chart and the
// block rules: h = trunc(chart height x value / range).
#include "vistell/variants/cag_variants.h"

#include <gtest/gtest.h>

#include <string>

#include "vistell/gfx/globals.h"
#include "vistell/variants/testing/variant_test_util.h"

namespace {

constexpr uint32_t kTank = 0x1000E, kLevelPipe = 0x2000E, kFlowAcross = 0x6000E, kElbow = 0x5000E;
constexpr int kFg = 0xF800, kBg = 0x07E0, kHigh = 0xFFE0, kTarget = 0x001F;

KeyList Tank(KeyList more = {}) {
  // A chart of 20 x 51 at (10, 5): rows 5..55, extent 50.
  KeyList keys{{"X", "0"},           {"Y", "0"},           {"Width", "40"},      {"Height", "60"},
               {"ReadMemLen", "2"},  {"ReadMemFmt", "3"},   {"ReadVar", "0100A0"}, {"MinValue", "0"},
               {"MaxValue", "100"},  {"ChartX", "10"},      {"ChartY", "5"},      {"ChartW", "20"},
               {"ChartH", "51"}};
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

const std::vector<KeyList> kState{{{"FgColor", std::to_string(kFg)}, {"BgColor", std::to_string(kBg)}}};

using CagLooks = ProcessTest;

TEST_F(CagLooks, TheBLevelRisesInItsChart) {
  struct Case {
    const char* what;
    uint32_t code;
    KeyList more;
    uint32_t value;
    int levelTop;       // first row of the level colour at column 15
    int colour;
  } cases[] = {
      {"value 0: only the bottom row", kTank, {}, 0, 55, kFg},
      {"half: 25 rows up", kLevelPipe, {}, 50, 30, kFg},
      {"full: the whole chart", kTank, {}, 100, 5, kFg},
      {"above the high limit", kTank, {{"ShowRange", "1"}, {"LLimitValue", "10"}, {"HLimitValue", "40"},
                                        {"HRegionColor", std::to_string(kHigh)}}, 50, 30, kHigh},
      {"limits out of order: plain", kTank, {{"ShowRange", "1"}, {"LLimitValue", "40"}, {"HLimitValue", "40"},
                                              {"HRegionColor", std::to_string(kHigh)}}, 50, 30, kFg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CElement> tank;
    if (c.code == kTank) tank = MakeVariant<CCAGPart1Box_B>(kModelB, c.code, Tank(c.more), kState);
    else tank = MakeVariant<CCAGPipe2_B>(kModelB, c.code, Tank(c.more), kState);
    ASSERT_TRUE(tank);
    panel.Serve(0, 2, {c.value});
    tank->Refresh();
    Painted p(*tank);
    EXPECT_EQ(p.At(15, c.levelTop), c.colour);
    if (c.levelTop > 5) {
      EXPECT_EQ(p.At(15, c.levelTop - 1), kBg);
    }
    EXPECT_EQ(p.At(15, 55), c.colour);
    EXPECT_EQ(p.At(5, 30), g_GfxTransparentKey);  // beside the chart
  }
}

TEST_F(CagLooks, AnOtherStyleGrowsDownAndTheTargetIsALine) {
  auto tank = MakeVariant<CCAGPart1Box_B>(
      kModelB, kTank,
      Tank({{"Style", "1"}, {"ShowTarget", "1"}, {"TargetValue", "20"}, {"TargetColor", std::to_string(kTarget)}}),
      kState);
  ASSERT_TRUE(tank);
  panel.Serve(0, 2, {50});
  tank->Refresh();
  Painted p(*tank);
  EXPECT_EQ(p.At(15, 5), kFg);
  EXPECT_EQ(p.At(15, 29), kFg);
  EXPECT_EQ(p.At(15, 40), kBg);
  // t = trunc(50 x 0.2) = 10: a 2-pixel line at 5 + 10.
  EXPECT_EQ(p.At(15, 15), kTarget);
  EXPECT_EQ(p.At(15, 16), kTarget);
}

TEST_F(CagLooks, TheCeLevelIsTwoShadedBandsInAnOutlinedGradient) {
  auto tank = MakeVariant<CCAGPart1Box_CE>(kModelCE, kTank, Tank(), kState);
  ASSERT_TRUE(tank);
  panel.Serve(0, 2, {100});
  tank->Refresh();
  Painted p(*tank);
  // The chart 10..30 x 5..56 outlined; the bands inside, reaching the top row inside.
  EXPECT_EQ(p.At(10, 30), 0xB5B6);
  EXPECT_EQ(p.At(30, 30), 0xB5B6);
  for (int y : {6, 30, 55}) {
    EXPECT_GE((p.At(13, y) >> 11) & 0x1F, 24) << y;
    EXPECT_GE((p.At(27, y) >> 11) & 0x1F, 24) << y;
  }
  EXPECT_NE(p.At(13, 30), p.At(27, 30));
}

TEST_F(CagLooks, FlowBlocksMoveAlongThePipe) {
  // 35 x 10: d = 10, n = 5; blocks for i = 1, 3, 5 across rows 2..7.
  const std::vector<KeyList> states(3, KeyList{{"FgColor", std::to_string(kFg)}});
  struct Case {
    int32_t flow;
    std::vector<int> on, off;
  } cases[] = {
      {1, {10, 20, 30, 34}, {5, 25}},  // i d - p .. (i + 1) d - p: 10..20, 30..40, 50..60
      {2, {0, 10, 20, 30}, {5, 25}},   // (i - 2) d + p .. (i - 1) d + p: -10..0, 10..20, 30..40
      {0, {}, {0, 10, 15, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flow);
    auto pipe = MakeVariant<CCAGPipe6_B>(kModelB, kFlowAcross, {{"Width", "35"}, {"Height", "10"}}, states);
    ASSERT_TRUE(pipe);
    pipe->SelectState(c.flow);
    Painted p(*pipe);
    for (int x : c.on) EXPECT_EQ(p.At(x, 4), kFg) << x;
    for (int x : c.off) EXPECT_NE(p.At(x, 4), kFg) << x;
    EXPECT_NE(p.At(c.on.empty() ? 0 : c.on[0], 1), kFg);
  }
  auto elbow = MakeVariant<CCAGPipe5_B>(kModelCE, kElbow, {{"Width", "20"}, {"Height", "20"}}, states);
  ASSERT_TRUE(elbow);
  Painted p(*elbow);
  EXPECT_FALSE(p.Any(0, 0, 19, 19, kFg));
}

}  // namespace
