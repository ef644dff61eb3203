// The B meter looks: where the ticks of each scale count fall on each dial,
// checked against positions worked out here with the C library's sine and
// cosine from the dial geometry the looks are given (box, frame, radii). A
// tick is found when a pixel of the scale colour lies within a pixel of the
// expected point, part way between the rim and the tick's inner end.
#include "vistell/variants/meter_variants.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "vistell/variants/ce_look.h"
#include "vistell/variants/testing/variant_test_util.h"

namespace {

constexpr uint32_t kHalf = 0x10004, kRing = 0x20004, kFull = 0x30004;
constexpr int kScale = 0x001F, kRule = 0xF800;

KeyList Meter(int n, KeyList more = {}) {
  KeyList keys{{"X", "0"},           {"Y", "0"},         {"Width", "301"},       {"Height", "301"},
               {"ReadMemLen", "2"},  {"ReadMemFmt", "3"}, {"ReadVar", "0100A0"}, {"MinValue", "0"},
               {"MaxValue", "100"},  {"ScaleNumber", std::to_string(n)},        {"ScaleColor", std::to_string(kScale)},
               {"RuleColor", std::to_string(kRule)}, {"StitchColor", "2016"}, {"DisNumShow", "1"}};
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

const std::vector<KeyList> kWhite{{{"FgColor", "65535"}, {"BgColor", "65535"}}};

bool Near(const Painted& p, double x, double y, int colour) {
  const int ix = static_cast<int>(std::lround(x)), iy = static_cast<int>(std::lround(y));
  return p.Any(ix - 1, iy - 1, ix + 1, iy + 1, colour);
}

double Rad(double degrees) { return degrees * std::numbers::pi / 180; }

using MeterLooksB = ProcessTest;

TEST_F(MeterLooksB, HalfDialTicksByScaleCount) {
  // 401 x 231, no frame: inner box 1..399 x 1..229, shrunk by 13 and 7, its
  // bottom raised by 5: dial 14..386 x 8..217, radii 186 and 209 about (200, 217).
  const double cx = 200, cy = 217, rx = 186, ry = 209;
  struct Case {
    int n;
    std::vector<int> right, left;  // degrees up from the horizontal
    std::vector<int> none;
  } cases[] = {
      {0, {}, {}, {0, 45, 90}},
      {1, {0}, {}, {45, 90}},
      {2, {0}, {}, {45, 60, 90}},
      {3, {0, 90}, {}, {45, 60}},
      {4, {0, 60}, {60}, {30, 90}},
      {5, {0, 45, 90}, {45}, {30, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    auto meter = MakeVariant<CMeterPart1BoxB>(kModelB, kHalf, Meter(c.n, {{"Width", "401"}, {"Height", "231"}}), kWhite);
    ASSERT_TRUE(meter);
    // The needle at 20 of 100 (36 degrees from the left end) stays clear of the ticks.
    panel.Serve(0, 2, {20});
    meter->Refresh();
    Painted p(*meter);
    auto at = [&](int t, bool left) {
      const double across = 0.94 * rx * std::cos(Rad(t)) * (left ? -1 : 1);
      return Near(p, cx + across, cy - 0.94 * ry * std::sin(Rad(t)), kScale);
    };
    for (int t : c.right) EXPECT_TRUE(at(t, false)) << "right " << t;
    for (int t : c.left) EXPECT_TRUE(at(t, true)) << "left " << t;
    for (int t : c.none) {
      EXPECT_FALSE(at(t, false)) << "right " << t;
      EXPECT_FALSE(at(t, true)) << "left " << t;
    }
    if (c.n == 0) {
      EXPECT_FALSE(p.Any(0, 0, 400, 230, kScale));
    }
  }
}

TEST_F(MeterLooksB, HalfDialSubTicksStopAtTheTop) {
  const double cx = 200, cy = 217, rx = 186, ry = 209;
  // Three labels and one sub-tick between two: q = 90, u = 45.
  auto meter = MakeVariant<CMeterPart1BoxB>(
      kModelB, kHalf, Meter(3, {{"Width", "401"}, {"Height", "231"}, {"SubScaleNumber", "1"}}), kWhite);
  ASSERT_TRUE(meter);
  Painted p(*meter);
  auto rim = [&](int t, bool left) {
    return Near(p, cx + (rx - 1.5) * std::cos(Rad(t)) * (left ? -1 : 1), cy - (ry - 1.5) * std::sin(Rad(t)), kScale);
  };
  EXPECT_TRUE(rim(45, false));
  EXPECT_TRUE(rim(45, true));
  EXPECT_FALSE(rim(30, false));
  EXPECT_FALSE(rim(70, true));
}

TEST_F(MeterLooksB, RoundDialsPlaceTicksOnTheirBearings) {
  // 301 x 301, no frame: dial 6..294; radii 144 about (150, 154) for the
  // 300-degree dial, (150, 150) for the full one, whose scale uses 145.
  struct Case {
    uint32_t code;
    int n;
    double cy, r;
    std::vector<int> ticks, none;  // compass bearings
  } cases[] = {
      {kRing, 7, 154, 144, {210, 260, 310, 0, 50, 100, 150}, {25, 75, 180, 235}},
      {kRing, 1, 154, 144, {150}, {210, 0, 90}},
      {kFull, 4, 150, 145, {90, 180, 270, 0}, {45, 135, 225}},
      {kFull, 1, 150, 145, {0}, {90, 180, 270}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << std::dec << " n=" << c.n);
    std::unique_ptr<CMeterBox> meter;
    if (c.code == kRing) meter = MakeVariant<CMeterPart2BoxB>(kModelB, c.code, Meter(c.n), kWhite);
    else meter = MakeVariant<CMeterPart3BoxB>(kModelB, c.code, Meter(c.n), kWhite);
    ASSERT_TRUE(meter);
    panel.Serve(0, 2, {20});
    meter->Refresh();
    Painted p(*meter);
    auto at = [&](int a) {
      return Near(p, 150 + 0.94 * c.r * std::sin(Rad(a)), c.cy - 0.94 * c.r * std::cos(Rad(a)), kScale);
    };
    for (int a : c.ticks) EXPECT_TRUE(at(a)) << a;
    for (int a : c.none) EXPECT_FALSE(at(a)) << a;
  }
}

TEST_F(MeterLooksB, LabelsFollowTheDataKind) {
  struct Case {
    const char *kind, *low, *high, *dots;
    int64_t k, n;
    double expected;
  } cases[] = {
      {"2", "-100", "100", "0", 1, 3, -33},  // -33.3 truncated toward zero
      {"3", "0", "100", "0", 1, 3, 33},
      {"6", "0", "1", "2", 1, 3, 0.33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto meter = MakeVariant<CMeterPart3BoxB>(
        kModelB, kFull, Meter(4, {{"ReadMemFmt", c.kind}, {"MinValue", c.low}, {"MaxValue", c.high}, {"DotNum", c.dots}}),
        kWhite);
    ASSERT_TRUE(meter);
    const uint32_t v = CMeterLooksB::LabelStep(*meter, c.k, c.n);
    if (std::string(c.kind) == "6") {
      EXPECT_FLOAT_EQ(std::bit_cast<float>(v), static_cast<float>(c.expected));
    } else {
      EXPECT_EQ(static_cast<int32_t>(v), static_cast<int32_t>(c.expected));
    }
  }
}

TEST_F(MeterLooksB, AMeterWithoutStateDrawsNothing) {
  auto meter = MakeVariant<CMeterPart2BoxB>(kModelB, kRing, Meter(5));
  ASSERT_TRUE(meter);
  Painted p(*meter);
  EXPECT_FALSE(p.Any(0, 0, 300, 300, kRule));
}

}  // namespace

namespace {

using MeterLooksCE = ProcessTest;

TEST_F(MeterLooksCE, TheCachedDialIsRebuiltExactlyWhenALimitOrTheShownTargetChanges) {
  for (uint32_t code : {kRing, kFull}) {
    SCOPED_TRACE(code);
    std::unique_ptr<CMeterBox> made;
    const KeyList keys = Meter(5, {{"Variation", "1"}, {"ShowRange", "1"}, {"DisNumShow", "0"}});
    if (code == kRing) made = MakeVariant<CMeterPart2BoxCE>(kModelCE, code, keys, kWhite);
    else made = MakeVariant<CMeterPart3BoxCE>(kModelCE, code, keys, kWhite);
    ASSERT_TRUE(made);
    auto rebuilds = [&] {
      if (code == kRing) return static_cast<CMeterPart2BoxCE&>(*made).Cache().Rebuilds();
      return static_cast<CMeterPart3BoxCE&>(*made).Cache().Rebuilds();
    };
    // Value, low limit, high limit, target.
    auto paintWith = [&](std::vector<uint32_t> items) {
      panel.Serve(0, 2, items);
      made->Refresh();
      Painted p(*made);
      return rebuilds();
    };
    // Limits of 0 and no target: still built at the first paint.
    EXPECT_EQ(paintWith({10, 0, 0, 0}), 1);
    EXPECT_EQ(paintWith({60, 0, 0, 0}), 1);  // the value moves only the needle
    EXPECT_EQ(paintWith({60, 0, 0, 40}), 1);  // the target is not shown
    EXPECT_EQ(paintWith({60, 20, 0, 40}), 2);  // low above high: both move to the end
    EXPECT_EQ(paintWith({60, 20, 80, 40}), 3);
    EXPECT_EQ(paintWith({60, 20, 80, 40}), 3);
    EXPECT_EQ(paintWith({60, 30, 80, 40}), 4);
  }
  // With the target shown, a new target rebuilds and the same one does not.
  auto shown = MakeVariant<CMeterPart3BoxCE>(kModelCE, kFull, Meter(5, {{"Variation", "1"}, {"ShowTarget", "1"}}), kWhite);
  ASSERT_TRUE(shown);
  for (auto [target, expected] : {std::pair{40u, 1}, {40u, 1}, {50u, 2}}) {
    panel.Serve(0, 2, {10, 20, 80, target});
    shown->Refresh();
    Painted p(*shown);
    EXPECT_EQ(shown->Cache().Rebuilds(), expected) << target;
  }
}

TEST_F(MeterLooksCE, TheDialStaysCachedWhileTheNeedleMoves) {
  auto meter = MakeVariant<CMeterPart2BoxCE>(kModelCE, kRing, Meter(7, {{"StitchColor", "0"}}), kWhite);
  ASSERT_TRUE(meter);
  panel.Serve(0, 2, {0});
  meter->Refresh();
  {
    // The value 0 points the needle at 210 degrees (lower left): its tip lies
    // at 90 per cent of the radii from the centre (150, 150) of the dial
    // 5..295 (radii 145).
    Painted p(*meter);
    const double tipX = 150 - 0.85 * 145 * std::sin(Rad(30)), tipY = 150 + 0.85 * 145 * std::cos(Rad(30));
    EXPECT_TRUE(Near(p, tipX, tipY, 0));
  }
  panel.Serve(0, 2, {100});
  meter->Refresh();
  Painted p(*meter);
  // 100 of 100 points at 150 degrees (lower right).
  EXPECT_TRUE(Near(p, 150 + 0.85 * 145 * std::sin(Rad(30)), 150 + 0.85 * 145 * std::cos(Rad(30)), 0));
  EXPECT_FALSE(Near(p, 150 - 0.85 * 145 * std::sin(Rad(30)), 150 + 0.85 * 145 * std::cos(Rad(30)), 0));
  EXPECT_EQ(meter->Cache().Rebuilds(), 1);
}

TEST_F(MeterLooksCE, TheHubGreyTruncatesTheColourReference) {
  EXPECT_EQ(ColorRefToRgb565(140, 140, 140), 0x8C71);
  EXPECT_EQ(ColorRefToRgb565(255, 255, 255), 0xFFFF);
  EXPECT_EQ(ColorRefToRgb565(7, 3, 7), 0);
}

}  // namespace
