// The pie looks of the B and CE series: the sector of the value, the empty
// and full pies drawn as halves, the range colour rule and the ring holes.
// Probes lie well inside the regions that plane geometry gives.
#include "vistell/variants/pie_variants.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "vistell/gfx/globals.h"
#include "vistell/variants/testing/variant_test_util.h"

namespace {

// The upper half of each code, 1 to 4, matches the number in the CPiePart class that the tests
// build with it.
constexpr uint32_t kHalf = 0x1000D, kFull = 0x2000D, kHalfRing = 0x3000D, kRing = 0x4000D;
constexpr int kFg = 0xF800, kBg = 0x07E0, kBorder = 0x001F, kHigh = 0xFFE0;

// The value range of 0 to 100 lets a served value be read as a percentage of the pie. The
// element's own colours stay out: they belong to the state, and only the border colour is set
// here.
KeyList Pie(const char* w, const char* h, KeyList more = {}) {
  KeyList keys{{"X", "0"},           {"Y", "0"},         {"Width", w},          {"Height", h},
               {"ReadMemLen", "2"},  {"ReadMemFmt", "3"}, {"ReadVar", "0100A0"}, {"MinValue", "0"},
               {"MaxValue", "100"},  {"BorderColor", std::to_string(kBorder)}};
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

// The foreground marks the sector of the value and the background the rest, so one pixel tells
// which side of the sector's edge it lies on.
const std::vector<KeyList> kState{{{"FgColor", std::to_string(kFg)}, {"BgColor", std::to_string(kBg)}}};

using PieLooks = ProcessTest;

// A value of 50 sweeps 90 of the 180 degrees, from the left end to straight up. The probe at x 25
// is then covered and the one at x 75 is not.
TEST_F(PieLooks, TheHalfPieFillsFromTheLeftEnd) {
  // 101 x 51: radii 49 and 50 about (50, 50).
  struct Case {
    uint32_t value;
    int left, right;  // at (25, 35) and (75, 35)
  } cases[] = {{0, kBg, kBg}, {50, kFg, kBg}, {100, kFg, kFg}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    for (uint32_t model : {kModelB, kModelCE}) {
      auto pie = MakeVariant<CPiePart1BoxB>(model, kHalf, Pie("101", "51"), kState);
      ASSERT_TRUE(pie);
      // The value has to be served before Refresh, and Painted comes last because it shows the
      // element as it stands by then.
      panel.Serve(0, 2, {c.value});
      pie->Refresh();
      Painted p(*pie);
      EXPECT_EQ(p.At(25, 35), c.left);
      EXPECT_EQ(p.At(75, 35), c.right);
    }
  }
}

// The four probes lie at 45, 135, 225 and 315 degrees clockwise from the top. A value of 60 sweeps
// 216 degrees, so it covers the first two and stops 9 degrees short of the third. At 0 and 100 the
// sector's two edges would fall on the same line, so both ends of the range have their own case.
TEST_F(PieLooks, TheFullPieFillsClockwiseFromTheTopAndDrawsEmptyAndFullAsHalves) {
  // 101 x 101: radii 49 about (50, 50).
  struct Case {
    uint32_t value;
    int upperRight, lowerRight, lowerLeft, upperLeft;
  } cases[] = {
      {0, kBg, kBg, kBg, kBg},
      {25, kFg, kBg, kBg, kBg},
      {60, kFg, kFg, kBg, kBg},
      {100, kFg, kFg, kFg, kFg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto pie = MakeVariant<CPiePart2BoxB>(kModelB, kFull, Pie("101", "101"), kState);
    ASSERT_TRUE(pie);
    panel.Serve(0, 2, {c.value});
    pie->Refresh();
    Painted p(*pie);
    EXPECT_EQ(p.At(70, 30), c.upperRight);
    EXPECT_EQ(p.At(70, 70), c.lowerRight);
    EXPECT_EQ(p.At(30, 70), c.lowerLeft);
    EXPECT_EQ(p.At(30, 30), c.upperLeft);
  }
}

// The value 60 lies above the high limit of 50. With the low limit at 20 the high region's colour
// shows; with it at 80 the limits are out of order and the state's foreground stays.
TEST_F(PieLooks, RangeColoursOnlyWithLimitsInOrder) {
  for (auto [low, colour] : {std::pair{"20", kHigh}, {"80", kFg}}) {
    SCOPED_TRACE(low);
    auto pie = MakeVariant<CPiePart2BoxB>(
        kModelB, kFull,
        Pie("101", "101", {{"ShowRange", "1"}, {"LLimitValue", low}, {"HLimitValue", "50"},
                           {"HRegionColor", std::to_string(kHigh)}}),
        kState);
    ASSERT_TRUE(pie);
    panel.Serve(0, 2, {60});
    pie->Refresh();
    Painted p(*pie);
    // This probe, at 45 degrees, is well inside the 216 degrees that 60 sweeps, so it shows the
    // sector's colour and not the background.
    EXPECT_EQ(p.At(70, 30), colour);
  }
}

TEST_F(PieLooks, RingHolesTakeTheBorderColourOrLetTheScreenThrough) {
  struct Case {
    uint32_t code;
    const char *w, *h, *style;
    int hx, hy, expected;
  } cases[] = {
      {kHalfRing, "101", "51", "0", 50, 45, kBorder},
      {kHalfRing, "101", "51", "3", 50, 45, -1},  // style 16
      {kRing, "101", "101", "0", 50, 50, kBorder},
      {kRing, "101", "101", "3", 50, 50, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " style " << c.style);
    // The class is a template argument and must be known at compile time, so the code picks the
    // branch and a base pointer holds either result.
    std::unique_ptr<CElement> pie;
    const KeyList keys = Pie(c.w, c.h, {{"Style", c.style}});
    if (c.code == kHalfRing) pie = MakeVariant<CPiePart3BoxB>(kModelB, c.code, keys, kState);
    else pie = MakeVariant<CPiePart4BoxB>(kModelB, c.code, keys, kState);
    ASSERT_TRUE(pie);
    // A full value puts the whole ring in the foreground, so the probe near the left edge does not
    // depend on where a sector ends.
    panel.Serve(0, 2, {100});
    pie->Refresh();
    Painted p(*pie);
    // No colour is negative, so -1 can stand in the table for the transparent key, which is looked
    // up here.
    EXPECT_EQ(p.At(c.hx, c.hy), c.expected == -1 ? static_cast<int>(g_GfxTransparentKey) : c.expected);
    EXPECT_EQ(p.At(5, c.hy), kFg);  // the ring itself
  }
}

TEST_F(PieLooks, APieWithoutStateDrawsNothing) {
  auto pie = MakeVariant<CPiePart4BoxB>(kModelB, kRing, Pie("40", "40"));
  ASSERT_TRUE(pie);
  Painted p(*pie);
  // The corners 0 to 39 span the whole element. The border colour is the one searched for, as it
  // is the only colour Pie sets without a state.
  EXPECT_FALSE(p.Any(0, 0, 39, 39, kBorder));
}

}  // namespace
