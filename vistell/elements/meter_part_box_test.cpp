// Meter angles, scale ticks and label texts worked out by hand from the
// meter rules: angle = (v - min) x S / (max - min) truncated, 0 at or below
// the minimum and S - 1 at or above the maximum.
#include "vistell/elements/meter_part_box.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "vistell/elements/testing/element_test_util.h"

namespace {

// Type words for MakeElement; the expected angles below rest on spans of 180, 300 and 360 for
// them.
constexpr uint32_t kHalf = 0x10004, kRing = 0x20004, kFull = 0x30004;

// Extra keys go in after the range, so a ScaleNumber among them is parsed later than MaxValue.
KeyList Scale(const char* kind, const char* low, const char* high, KeyList more = {}) {
  KeyList keys{{"ReadMemLen", "3"}, {"ReadMemFmt", kind}, {"MinValue", low}, {"MaxValue", high}};
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

// Copies the text into a string, since the local buffer ends with the call.
std::string Label(const CMeterBox& m, uint32_t v) {
  char text[kMeterTextSize];
  m.FormatValue(v, text, sizeof(text));
  return text;
}

// Worked cases: 1 on the half circle is 1 x 180 / 100 = 1.8, cut to 1; 99 on the full circle is
// 356.4, cut to 356; signed -50 is 50 x 180 / 200 = 45; float 1.5 is 1.0 x 180 / 2.0 = 90. The
// maximum would give 180, so it is held at 179.
TEST(MeterAngle, ValueToAngleBySpanAndKind) {
  auto half = MakeElement<CMeterBox>(kHalf, Scale("3", "0", "100"));
  auto ring = MakeElement<CMeterBox>(kRing, Scale("3", "0", "100"));
  auto full = MakeElement<CMeterBox>(kFull, Scale("3", "0", "100"));
  auto signedHalf = MakeElement<CMeterBox>(kHalf, Scale("2", "-100", "100"));
  auto floatHalf = MakeElement<CMeterBox>(kHalf, Scale("6", "0.5", "2.5"));
  ASSERT_TRUE(half && ring && full && signedHalf && floatHalf);
  struct {
    const CMeterBox& meter;
    uint32_t value;
    int32_t angle;
  } cases[] = {
      {*half, 50, 90},   {*half, 100, 179},  {*half, 150, 179}, {*half, 0, 0},  {*half, 1, 1},
      {*ring, 25, 75},   {*ring, 100, 299},  {*full, 50, 180},  {*full, 99, 356},
      {*signedHalf, static_cast<uint32_t>(-50), 45}, {*signedHalf, static_cast<uint32_t>(-200), 0},
      {*signedHalf, 0, 90},
      {*floatHalf, std::bit_cast<uint32_t>(1.5f), 90}, {*floatHalf, std::bit_cast<uint32_t>(0.25f), 0},
      // NaN bits compare as nothing: the needle stays on the dial.
      {*floatHalf, 0x7FC00000u, 0},
  };
  // A failure prints the raw register value, so a float case shows up as its bit pattern.
  for (const auto& c : cases) EXPECT_EQ(c.meter.ValueToAngle(c.value), c.angle) << c.value;
}

// With max at or below min, any ordinary value meets one of the two end rules before the division.
// The minimum is tested first: 50 in the range 100 to 0 satisfies both rules and must give 0,
// while 150 passes the minimum and lands on S - 1.
TEST(MeterAngle, EmptyOrReversedRangeNeverDivides) {
  auto same = MakeElement<CMeterBox>(kHalf, Scale("3", "40", "40"));
  auto reversed = MakeElement<CMeterBox>(kRing, Scale("3", "100", "0"));
  ASSERT_TRUE(same && reversed);
  EXPECT_EQ(same->ValueToAngle(40), 0);
  EXPECT_EQ(same->ValueToAngle(41), 179);
  EXPECT_EQ(reversed->ValueToAngle(50), 0);
  EXPECT_EQ(reversed->ValueToAngle(150), 299);
}

TEST(MeterScale, TicksPerSpan) {
  auto half = MakeElement<CMeterPart1Box>(kHalf, Scale("3", "0", "100"));
  auto ring = MakeElement<CMeterPart2Box>(kRing, Scale("3", "0", "120"));
  auto full = MakeElement<CMeterPart3Box>(kFull, Scale("3", "0", "100"));
  ASSERT_TRUE(half && ring && full);
  // Drawing order is maximum, minimum, middle, then the ticks between; the comparison is
  // order-sensitive.
  EXPECT_EQ(half->ScaleMarks(5),
            (std::vector<ScaleMark>{{180, 100}, {0, 0}, {90, 50}, {45, 25}, {135, 75}}));
  EXPECT_EQ(half->ScaleMarks(1), (std::vector<ScaleMark>{{180, 100}}));
  // An even count has no middle tick. The three gaps are 60 degrees each, and the right-hand label
  // is counted down from the maximum: 100 - 33 = 67, where counting up would truncate 66.7 to 66.
  EXPECT_EQ(half->ScaleMarks(4), (std::vector<ScaleMark>{{180, 100}, {0, 0}, {60, 33}, {120, 67}}));
  EXPECT_TRUE(half->ScaleMarks(0).empty());
  // Both ends of the ring carry a tick, so seven labels make six gaps of 50 degrees and 20 units.
  EXPECT_EQ(ring->ScaleMarks(7), (std::vector<ScaleMark>{{-150, 0}, {-100, 20}, {-50, 40}, {0, 60}, {50, 80},
                                                         {100, 100}, {150, 120}}));
  EXPECT_EQ(ring->ScaleMarks(1), (std::vector<ScaleMark>{{150, 120}}));
  // On the closed circle the minimum and maximum share one place, so n labels make n gaps: 360 / 4
  // = 90 degrees. That place is labelled with the maximum, as bearing 360.
  EXPECT_EQ(full->ScaleMarks(4), (std::vector<ScaleMark>{{90, 25}, {180, 50}, {270, 75}, {360, 100}}));
}

TEST(MeterScale, SignedAndFloatScales) {
  auto signedHalf = MakeElement<CMeterPart1Box>(kHalf, Scale("2", "-100", "100"));
  auto floatRing = MakeElement<CMeterPart2Box>(kRing, Scale("6", "0", "1", {{"DotNum", "2"}}));
  ASSERT_TRUE(signedHalf && floatRing);
  // The middle label is the signed mean of -100 and 100; unsigned arithmetic on the same bits
  // would not give 0.
  EXPECT_EQ(signedHalf->ScaleMarks(3),
            (std::vector<ScaleMark>{{180, 100}, {0, static_cast<uint32_t>(-100)}, {90, 0}}));
  const auto marks = floatRing->ScaleMarks(4);
  ASSERT_EQ(marks.size(), 4u);
  // Compared as text because thirds have no exact float: 1/3 and 2/3 show as 0.33 and 0.67 with
  // DotNum 2.
  EXPECT_EQ(Label(*floatRing, marks[1].value), "0.33");
  EXPECT_EQ(Label(*floatRing, marks[2].value), "0.67");
}

// The count has eight bits: 100 fits, 256 wraps to 0 and is expected as 1, and an explicit
// ScaleNumber after MaxValue wins.
TEST(MeterScale, TickCountFollowsMaxValueUnlessGiven) {
  auto hundred = MakeElement<CMeterBox>(kHalf, {{"MinValue", "0"}, {"ReadMemFmt", "3"}, {"MaxValue", "100"}});
  auto wrapped = MakeElement<CMeterBox>(kHalf, {{"ReadMemFmt", "3"}, {"MinValue", "0"}, {"MaxValue", "256"}});
  auto given = MakeElement<CMeterBox>(kHalf, Scale("3", "0", "256", {{"ScaleNumber", "6"}}));
  ASSERT_TRUE(hundred && wrapped && given);
  EXPECT_EQ(hundred->GetScaleNumber(), 100);
  EXPECT_EQ(wrapped->GetScaleNumber(), 1);
  EXPECT_EQ(given->GetScaleNumber(), 6);
}

TEST(MeterKeys, LimitsTargetAndColours) {
  auto m = MakeElement<CMeterBox>(
      kHalf, Scale("3", "0", "100",
                   {{"LLimitValue", "25"}, {"HLimitValue", "75"}, {"TargetValue", "50"}, {"HRegionColor", "7"},
                    {"DeviationColor", "9"}, {"ShowTarget", "1"}, {"TargetColor", "3"}}));
  ASSERT_TRUE(m);
  // Limits and target are kept as meter angles, not register values: 25 x 180 / 100 = 45, and
  // likewise 75 gives 135 and 50 gives 90.
  EXPECT_EQ(m->GetLowLimit(), 45);
  EXPECT_EQ(m->GetHighLimit(), 135);
  EXPECT_EQ(m->GetTarget(), 90);
  // DeviationColor takes precedence over the HRegionColor of 7 given before it.
  EXPECT_EQ(m->HighRegionColour(), 9);
  EXPECT_EQ(m->TargetColour(), 3);

  auto panelLimits = MakeElement<CMeterBox>(
      kRing, Scale("3", "0", "100", {{"Variation", "1"}, {"LLimitValue", "25"}, {"HLimitValue", "75"}}));
  ASSERT_TRUE(panelLimits);
  // With Variation 1 the two limit keys have no effect, and the limits span the whole ring, 0 to
  // 300.
  EXPECT_EQ(panelLimits->GetLowLimit(), 0);
  EXPECT_EQ(panelLimits->GetHighLimit(), 300);
  auto full = MakeElement<CMeterBox>(kFull, {});
  ASSERT_TRUE(full);
  // Without keys the full circle's high limit is 359, one short of its span.
  EXPECT_EQ(full->GetHighLimit(), 359);
}

TEST(MeterText, LabelsAndInitialText) {
  auto floats = MakeElement<CMeterBox>(kHalf, Scale("6", "0", "10", {{"IntNum", "5"}, {"DotNum", "2"}}));
  auto bcd = MakeElement<CMeterBox>(kHalf, Scale("1", "0", "9999", {{"IntNum", "3"}, {"DotNum", "1"}}));
  auto hex = MakeElement<CMeterBox>(kHalf, Scale("4", "0", "255", {{"IntNum", "2"}, {"DotNum", "1"}}));
  auto binary = MakeElement<CMeterBox>(kHalf, Scale("5", "0", "15", {{"IntNum", "4"}}));
  auto signedBcd = MakeElement<CMeterBox>(kHalf, Scale("7", "0", "99", {{"IntNum", "3"}}));
  ASSERT_TRUE(floats && bcd && hex && binary && signedBcd);
  // The float text is padded with a space to IntNum characters, point and decimals included.
  EXPECT_EQ(Label(*floats, std::bit_cast<uint32_t>(3.5f)), " 3.50");
  EXPECT_EQ(Label(*bcd, 1234), "123.4");
  // Three integer digits and one decimal leave room for four, so the leading 5 is dropped.
  EXPECT_EQ(Label(*bcd, 56789), "678.9");
  EXPECT_EQ(Label(*hex, 0xAB), "A.B");
  EXPECT_EQ(Label(*signedBcd, static_cast<uint32_t>(-12)), "-12");
  // The initial text is a zero in the meter's format: no padding for the float, four digits for
  // the binary kind.
  EXPECT_STREQ(floats->GetValueText(), "0.00");
  EXPECT_STREQ(binary->GetValueText(), "0000");
  EXPECT_STREQ(bcd->GetValueText(), "0.0");
}

}  // namespace
