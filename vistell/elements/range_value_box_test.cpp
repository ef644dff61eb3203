// The range-value model and the bars, tanks and pies drawn from it.
// Expected offsets, lengths, rows and radii are worked out by hand from the
// model's rules: offset = value - minimum, 0 below the minimum, the range
// above the maximum; length = trunc(extent x offset / range).
#include "vistell/elements/range_value_box.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "vistell/elements/bar_part_box.h"
#include "vistell/elements/cag_part_box.h"
#include "vistell/elements/pie_part_box.h"
#include "vistell/elements/testing/process_test_util.h"

namespace {

constexpr uint32_t kBar = 0x10003, kDeviation = 0x20003, kTank = 0x1000E, kLevelPipe = 0x2000E;
constexpr uint32_t kHalfDisc = 0x1000D, kPie = 0x2000D, kHalfRing = 0x3000D, kRing = 0x4000D;

KeyList Range(const char* memLen, const char* kind, const char* low, const char* high, KeyList more = {}) {
  KeyList keys{{"ReadMemLen", memLen}, {"ReadMemFmt", kind}, {"ReadVar", "0100A0"}, {"MinValue", low},
               {"MaxValue", high}};
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

using RangeModel = ProcessTest;

TEST_F(RangeModel, ValuesTakeOffsetFormByKindAndSize) {
  struct Case {
    const char* what;
    const char *memLen, *kind, *low, *high;
    size_t bytes;
    uint32_t word;
    uint32_t offset;
  } cases[] = {
      {"above the maximum: the whole range", "2", "3", "0", "100", 2, 150, 100},
      {"signed below the minimum", "3", "2", "0", "100", 4, static_cast<uint32_t>(-5), 0},
      {"signed word extended to -10, below 20", "2", "2", "20", "120", 2, 0xFFF6, 0},
      {"signed word inside a negative range", "2", "2", "-100", "100", 2, 0xFFF6, 90},
      {"BCD word", "2", "1", "0", "9999", 2, 0x0125, 125},
      {"signed BCD word", "2", "7", "-200", "0", 2, 0xF125, 75},
      {"bad BCD digit read as 9", "2", "1", "0", "9999", 2, 0x12A4, 1294},
      {"unsigned double word", "3", "3", "1000", "2000", 4, 1500, 500},
      {"another size code reads 0", "1", "3", "0", "100", 1, 77, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bar = MakeElement<CBarPart1Box>(kBar, Range(c.memLen, c.kind, c.low, c.high));
    ASSERT_TRUE(bar);
    panel.Serve(0, c.bytes, {c.word, 0, 0, 0});
    bar->Refresh();
    EXPECT_EQ(bar->GetValue(), c.offset);
  }
}

TEST_F(RangeModel, AnEmptyOrUnknownItemChangesNothingAndEqualBoundsNeverDivide) {
  auto bar = MakeElement<CBarPart1Box>(kBar, Range("2", "3", "40", "40"));
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->GetRange(), 1);
  panel.Serve(0, 2, {90});
  bar->Refresh();
  EXPECT_EQ(bar->GetValue(), 0u);
  EXPECT_EQ(bar->Proportion(bar->GetValue(), 300), 0);
  auto other = MakeElement<CBarPart1Box>(kBar, Range("2", "3", "0", "100"));
  panel.Serve(0, 2, {30});
  other->Refresh();
  panel.items.clear();
  other->Refresh();
  EXPECT_EQ(other->GetValue(), 30u);
}

TEST_F(RangeModel, BoundsFromThePanelRescaleTheSameValue) {
  auto tank = MakeElement<CCAGPart1Box>(kTank, Range("2", "3", "0", "100", {{"MinMaxVariation", "1"}}));
  ASSERT_TRUE(tank);
  EXPECT_EQ(tank->GetReadItem().count, 6);
  panel.Serve(0, 2, {50, 0, 0, 0, 100, 0});
  tank->Refresh();
  EXPECT_EQ(tank->Proportion(tank->GetValue(), 200), 100);
  panel.Serve(0, 2, {50, 0, 0, 0, 200, 0});
  tank->Refresh();
  EXPECT_EQ(tank->GetRange(), 200);
  EXPECT_EQ(tank->Proportion(tank->GetValue(), 200), 50);
  // The deviation bar reads no bounds: its item stays at four words.
  auto deviation = MakeElement<CBarPart2Box>(kDeviation, Range("2", "3", "0", "100", {{"MinMaxVariation", "1"}}));
  EXPECT_EQ(deviation->GetReadItem().count, 4);
}

TEST_F(RangeModel, LimitsFromTheProjectOrThePanel) {
  auto constant = MakeElement<CBarPart1Box>(
      kBar, Range("2", "3", "20", "120",
                  {{"LLimitValue", "30"}, {"HLimitValue", "70"}, {"TargetValue", "220"}, {"HRegionColor", "7"},
                   {"DeviationColor", "9"}}));
  ASSERT_TRUE(constant);
  EXPECT_EQ(constant->GetLowLimit(), 10u);
  EXPECT_EQ(constant->GetHighLimit(), 50u);
  EXPECT_EQ(constant->GetTarget(), 100u);
  EXPECT_EQ(constant->HighRegionColour(), 9);

  // Variation: the project's limits are ignored, the panel's words 1 to 3
  // arrive raw and are brought into offset form at every refresh.
  auto panelLimits = MakeElement<CBarPart1Box>(
      kBar, Range("2", "3", "20", "120", {{"Variation", "1"}, {"LLimitValue", "30"}, {"HLimitValue", "70"}}));
  EXPECT_EQ(panelLimits->GetLowLimit(), 0u);
  EXPECT_EQ(panelLimits->GetHighLimit(), 0u);
  panel.Serve(0, 2, {60, 25, 100, 200});
  panelLimits->Refresh();
  EXPECT_EQ(panelLimits->GetValue(), 40u);
  EXPECT_EQ(panelLimits->GetLowLimit(), 5u);
  EXPECT_EQ(panelLimits->GetHighLimit(), 80u);
  EXPECT_EQ(panelLimits->GetTarget(), 100u);

  // The deviation bar keeps its standard value and deviation even then.
  auto deviation = MakeElement<CBarPart2Box>(
      kDeviation, Range("2", "3", "0", "100", {{"Variation", "1"}, {"StandardValue", "50"}, {"DeviationValue", "10"}}));
  EXPECT_EQ(deviation->GetLowLimit(), 50u);
  EXPECT_EQ(deviation->GetHighLimit(), 10u);

  // A limit written in the project follows bounds the panel moves.
  auto moving = MakeElement<CCAGPart1Box>(
      kTank, Range("2", "3", "0", "100", {{"MinMaxVariation", "1"}, {"LLimitValue", "30"}}));
  panel.Serve(0, 2, {50, 0, 0, 0, 100, 20});
  moving->Refresh();
  EXPECT_EQ(moving->GetLowLimit(), 10u);
}

// Value texts read with the data kind given before them: before "ReadMemFmt"
// none, and bounds and limits keep theirs (0 to 100, none).
TEST_F(RangeModel, ValueKeysBeforeTheDataKindLeaveTheirFields) {
  auto bar = MakeElement<CBarPart1Box>(
      kBar, {{"MinValue", "20"}, {"MaxValue", "50"}, {"LLimitValue", "30"}, {"HLimitValue", "40"},
             {"ReadMemLen", "2"}, {"ReadMemFmt", "3"}, {"ReadVar", "0100A0"}});
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->GetMinimum(), 0u);
  EXPECT_EQ(bar->GetMaximum(), 100u);
  EXPECT_EQ(bar->GetRange(), 100);
  panel.Serve(0, 2, {60, 0, 0, 0});
  bar->Refresh();
  EXPECT_EQ(bar->GetValue(), 60u);
  // After the kind the same keys take effect, and limits follow.
  auto later = MakeElement<CBarPart1Box>(kBar, Range("2", "3", "20", "50", {{"LLimitValue", "30"}}));
  ASSERT_TRUE(later);
  EXPECT_EQ(later->GetRange(), 30);
  EXPECT_EQ(later->GetLowLimit(), 10u);
}

TEST_F(RangeModel, FloatValuesFillByTheirShareOfTheRange) {
  auto bar = MakeElement<CBarPart1Box>(kBar, Range("3", "6", "1.0", "3.0"));
  ASSERT_TRUE(bar);
  struct {
    float value;
    int pixels;
  } cases[] = {{2.0f, 50}, {1.5f, 25}, {3.0f, 100}, {9.0f, 100}, {0.5f, 0}, {-4.0f, 0}};
  for (const auto& c : cases) {
    panel.Serve(0, 4, {FloatBits(c.value), 0, 0, 0});
    bar->Refresh();
    EXPECT_EQ(bar->Proportion(bar->GetValue(), 100), c.pixels) << c.value;
  }
  panel.Serve(0, 4, {0x7FC00000u, 0, 0, 0});  // not a number
  bar->Refresh();
  EXPECT_EQ(bar->Proportion(bar->GetValue(), 100), 0);
  auto flat = MakeElement<CBarPart1Box>(kBar, Range("3", "6", "2.0", "2.0"));
  panel.Serve(0, 4, {FloatBits(5.0f), 0, 0, 0});
  flat->Refresh();
  EXPECT_EQ(flat->Proportion(flat->GetValue(), 100), 0);
}

// ---- bars ----

const ElementState& StateOf(const CElement& e) { return *e.GetState(); }

TEST_F(RangeModel, BarColoursByRegionOnlyWhenTheLimitsAreInOrder) {
  auto bar = MakeElement<CBarPart1Box>(
      kBar, Range("2", "3", "0", "100", {{"ShowRange", "1"}, {"LLimitValue", "30"}, {"HLimitValue", "70"},
                                         {"LRegionColor", "2"}, {"HRegionColor", "3"}}),
      {{{"FgColor", "1"}}});
  auto swapped = MakeElement<CBarPart1Box>(
      kBar, Range("2", "3", "0", "100", {{"ShowRange", "1"}, {"LLimitValue", "70"}, {"HLimitValue", "30"},
                                         {"LRegionColor", "2"}, {"HRegionColor", "3"}}),
      {{{"FgColor", "1"}}});
  ASSERT_TRUE(bar && swapped);
  const struct {
    uint32_t value;
    GfxColour ordered, reversed;
  } cases[] = {{80, 3, 1}, {20, 2, 1}, {70, 1, 1}, {30, 1, 1}, {50, 1, 1}};
  for (const auto& c : cases) {
    panel.Serve(0, 2, {c.value, 0, 0, 0});
    bar->Refresh();
    swapped->Refresh();
    EXPECT_EQ(bar->BarColour(StateOf(*bar)), c.ordered) << c.value;
    EXPECT_EQ(swapped->BarColour(StateOf(*swapped)), c.reversed) << c.value;
  }
}

constexpr int kFg = 0x07E0, kBg = 0xFFFF, kBorder = 0x8410, kTargetColour = 0xF800;

KeyList BarKeys(const char* style, const char* barStyle, KeyList more = {}) {
  KeyList keys = Range("2", "3", "0", "100",
                       {{"Style", style}, {"BorderColor", std::to_string(kBorder)}, {"BarStyle", barStyle}});
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}
std::vector<KeyList> Colours() {
  return {{{"FgColor", std::to_string(kFg)}, {"BgColor", std::to_string(kBg)}}};
}

TEST_F(RangeModel, BarFillsFromItsAnchorEdge) {
  // A 103 x 30 bar of style 0: the outline, then the bar area 1..101 (an
  // extent of 100) by 1..28.
  for (const char* barStyle : {"0", "1"}) {
    SCOPED_TRACE(barStyle);
    auto bar = MakeElement<CBarPart1Box>(kBar, BarKeys("0", barStyle, {{"Width", "103"}, {"Height", "30"}}),
                                         Colours());
    panel.Serve(0, 2, {25, 0, 0, 0});
    bar->Refresh();
    Painted p(*bar);
    EXPECT_EQ(p.At(0, 10), kBorder);
    const bool fromRight = barStyle[0] == '0';
    // 25 of 100: 25 pixels beyond the anchor column, 26 columns in all.
    EXPECT_EQ(p.At(fromRight ? 101 : 1, 10), kFg);
    EXPECT_EQ(p.At(fromRight ? 76 : 26, 10), kFg);
    EXPECT_EQ(p.At(fromRight ? 75 : 27, 10), kBg);
  }
  // Value 0 still colours the anchor column (the fill is inclusive); the
  // maximum fills the whole area.
  auto up = MakeElement<CBarPart1Box>(kBar, BarKeys("0", "2", {{"Width", "20"}, {"Height", "103"}}), Colours());
  panel.Serve(0, 2, {0, 0, 0, 0});
  up->Refresh();
  {
    Painted p(*up);
    EXPECT_EQ(p.RowsOf(10, kFg), 1);
    EXPECT_EQ(p.At(10, 101), kFg);
  }
  panel.Serve(0, 2, {100, 0, 0, 0});
  up->Refresh();
  Painted full(*up);
  EXPECT_EQ(full.RowsOf(10, kFg), 101);
}

TEST_F(RangeModel, BarTargetLineAndFrame) {
  // BarStyle 1, a bar area of 101 pixels: the target of 50 at x = l + 50,
  // two pixels wide.
  auto bar = MakeElement<CBarPart1Box>(
      kBar, BarKeys("0", "1", {{"Width", "103"}, {"Height", "30"}, {"ShowTarget", "1"}, {"TargetValue", "50"},
                               {"TargetColor", std::to_string(kTargetColour)}}),
      Colours());
  panel.Serve(0, 2, {10, 0, 0, 0});
  bar->Refresh();
  Painted p(*bar);
  EXPECT_EQ(p.At(51, 15), kTargetColour);
  EXPECT_TRUE(p.At(50, 15) == kTargetColour || p.At(52, 15) == kTargetColour);
  EXPECT_EQ(p.At(53, 15), kBg);
  // A raised frame on an element 30 wide: the bar area is x 9 to 20.
  auto framed = MakeElement<CBarPart1Box>(kBar, BarKeys("1", "1", {{"Width", "30"}, {"Height", "30"}}), Colours());
  panel.Serve(0, 2, {100, 0, 0, 0});
  framed->Refresh();
  Painted f(*framed);
  EXPECT_EQ(f.At(2, 15), kBorder);
  EXPECT_EQ(f.At(9, 15), kFg);
  EXPECT_EQ(f.At(20, 15), kFg);
  EXPECT_NE(f.At(21, 15), kFg);
  // A BarStyle the bar does not know draws frame and text only.
  auto none = MakeElement<CBarPart1Box>(kBar, BarKeys("0", "4", {{"Width", "30"}, {"Height", "30"}}), Colours());
  none->Refresh();
  Painted n(*none);
  EXPECT_FALSE(n.Any(0, 0, 29, 29, kFg));
}

TEST_F(RangeModel, DeviationBarRunsBetweenTheStandardAndTheValue) {
  // Standard 50, deviation 10, minimum 0 on an area of extent 100.
  auto bar = MakeElement<CBarPart2Box>(
      kDeviation, BarKeys("0", "0", {{"Width", "103"}, {"Height", "30"}, {"ShowRange", "1"},
                                     {"StandardValue", "50"}, {"DeviationValue", "10"},
                                     {"DeviationColor", std::to_string(kTargetColour)}}),
      Colours());
  const struct {
    uint32_t value;
    int from, to, colour;
  } cases[] = {{55, 51, 56, kTargetColour}, {65, 51, 66, kFg}, {40, 41, 51, kTargetColour}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    panel.Serve(0, 2, {c.value, 0, 0, 0});
    bar->Refresh();
    Painted p(*bar);
    EXPECT_EQ(p.At(c.from, 15), c.colour);
    EXPECT_EQ(p.At(c.to, 15), c.colour);
    EXPECT_EQ(p.At(c.from - 1, 15), kBg);
    EXPECT_EQ(p.At(c.to + 1, 15), kBg);
  }
  // Its own guard: a deviation not below the standard colours nothing.
  auto wide = MakeElement<CBarPart2Box>(
      kDeviation, BarKeys("0", "0", {{"ShowRange", "1"}, {"StandardValue", "50"}, {"DeviationValue", "60"},
                                     {"DeviationColor", "5"}}),
      Colours());
  panel.Serve(0, 2, {52, 0, 0, 0});
  wide->Refresh();
  EXPECT_EQ(wide->DeviationBarColour(StateOf(*wide)), kFg);
  // BarStyle 2 and 3 draw no bar.
  auto upright = MakeElement<CBarPart2Box>(kDeviation, BarKeys("0", "2", {{"Width", "30"}, {"Height", "30"}}),
                                           Colours());
  upright->Refresh();
  Painted u(*upright);
  EXPECT_FALSE(u.Any(0, 0, 29, 29, kFg));
}

// ---- tank and level pipe ----

TEST_F(RangeModel, TankLevelRowsAreTheValuesShareOfThePolygon) {
  // Height 1071: the level polygon runs from 2H/9 = 238 to 7H/8 = 937, 700
  // rows.
  const KeyList keys = Range("2", "3", "0", "100", {{"Style", "0"}, {"Width", "90"}, {"Height", "1071"}});
  auto tank = MakeElement<CCAGPart1Box>(kTank, keys, Colours());
  ASSERT_TRUE(tank);
  for (const auto& [value, rows] : std::vector<std::pair<uint32_t, int>>{{50, 350}, {0, 0}, {100, 700}, {150, 700}}) {
    panel.Serve(0, 2, {value, 0, 0, 0});
    tank->Refresh();
    Painted p(*tank);
    EXPECT_EQ(p.RowsOf(45, kFg), rows) << value;
    if (rows) {
      EXPECT_EQ(p.At(45, 937), kFg);
    }
    if (rows && rows < 700) {
      EXPECT_EQ(p.At(45, 937 - rows), kBg);
    }
  }
}

TEST_F(RangeModel, TankRegionsHaveNoOrderCheck) {
  auto tank = [&](const char* low, const char* high) {
    return MakeElement<CCAGPart1Box>(
        kTank, Range("2", "3", "0", "100", {{"Width", "90"}, {"Height", "180"}, {"ShowRange", "1"},
                                            {"LLimitValue", low}, {"HLimitValue", high},
                                            {"LRegionColor", "2"}, {"HRegionColor", "3"}}),
        {{{"FgColor", "1"}}});
  };
  auto ordered = tank("20", "80"), reversed = tank("80", "20");
  const struct {
    uint32_t value;
    GfxColour ordered, reversed;
  } cases[] = {{90, 3, 3}, {10, 2, 2}, {50, 1, 3}};
  for (const auto& c : cases) {
    panel.Serve(0, 2, {c.value, 0, 0, 0});
    ordered->Refresh();
    reversed->Refresh();
    Painted a(*ordered), b(*reversed);
    // The level colour low in the level polygon.
    EXPECT_EQ(a.At(45, 156), c.ordered) << c.value;
    EXPECT_EQ(b.At(45, 156), c.reversed) << c.value;
  }
}

TEST_F(RangeModel, LevelPipeColoursRowsFromTheBottomOfItsBar) {
  // H = 139: the bar box is 13H/18 = 100 high from H/6 = 23.
  auto pipe = MakeElement<CCAGPipe2>(kLevelPipe,
                                     Range("2", "3", "0", "100", {{"Style", "0"}, {"Width", "90"}, {"Height", "139"}}),
                                     Colours());
  ASSERT_TRUE(pipe);
  panel.Serve(0, 2, {50, 0, 0, 0});
  pipe->Refresh();
  {
    Painted p(*pipe);
    EXPECT_EQ(p.RowsOf(45, kFg), 50);
    EXPECT_EQ(p.At(45, 23 + 50), kFg);
    EXPECT_EQ(p.At(45, 23 + 99), kFg);
    EXPECT_EQ(p.At(45, 23 + 49), kBg);
  }
  panel.Serve(0, 2, {0, 0, 0, 0});
  pipe->Refresh();
  Painted empty(*pipe);
  EXPECT_EQ(empty.RowsOf(45, kFg), 0);
}

TEST_F(RangeModel, TargetRowsLieOneRowBelowTheirLevel) {
  // Level pipe: h = 100 from row 23; the target of 50 lands at h - 50 + 1.
  auto pipe = MakeElement<CCAGPipe2>(
      kLevelPipe, Range("2", "3", "0", "100", {{"Style", "0"}, {"Width", "90"}, {"Height", "139"},
                                               {"ShowTarget", "1"}, {"TargetValue", "50"},
                                               {"TargetColor", std::to_string(kTargetColour)}}),
      Colours());
  pipe->Refresh();
  {
    Painted p(*pipe);
    EXPECT_EQ(p.At(45, 23 + 51), kTargetColour);
    EXPECT_EQ(p.RowsOf(45, kTargetColour), 1);
  }
  // Tank of 1071 rows: the polygon's 700 rows end at 937; 50 % is 350 rows,
  // and the target row is 937 - 350 + 1.
  auto tank = MakeElement<CCAGPart1Box>(
      kTank, Range("2", "3", "0", "100", {{"Style", "0"}, {"Width", "90"}, {"Height", "1071"}, {"ShowTarget", "1"},
                                          {"TargetValue", "50"}, {"TargetColor", std::to_string(kTargetColour)}}),
      Colours());
  tank->Refresh();
  Painted t(*tank);
  EXPECT_EQ(t.At(45, 937 - 350 + 1), kTargetColour);
  EXPECT_EQ(t.RowsOf(45, kTargetColour), 1);
}

// Full tanks and level pipes of 9, 2 and 1 pixels with the target at 0. Tank
// (frame style 0): the level polygon's rows are 2H/9 to 7H/8, all in the level
// colour when full, and the target row lies one row below the polygon,
// y = 7H/8 + 1, from x = W/9 to 8W/9: at 9 x 9 rows 2 to 7 and row 8; at 2 and
// 1 pixels that row is below the element. Level pipe: the bar box starts at
// (W/9, H/6) and is 13H/18 high; the target row h + 1 lies below it, undrawn.
TEST_F(RangeModel, TinyTanksAndPipesKeepTheirLevelAndTargetInside) {
  for (int size : {9, 2, 1}) {
    SCOPED_TRACE(size);
    const std::string side = std::to_string(size);
    const KeyList keys = {{"Style", "0"}, {"Width", side}, {"Height", side}, {"ShowTarget", "1"},
                          {"TargetValue", "0"}, {"TargetColor", std::to_string(kTargetColour)}};
    auto tank = MakeElement<CCAGPart1Box>(kTank, Range("2", "3", "0", "100", keys), Colours());
    auto pipe = MakeElement<CCAGPipe2>(kLevelPipe, Range("2", "3", "0", "100", keys), Colours());
    ASSERT_TRUE(tank && pipe);
    panel.Serve(0, 2, {100, 0, 0, 0});
    tank->Refresh();
    pipe->Refresh();
    Painted t(*tank), p(*pipe);
    const int last = size - 1;
    EXPECT_FALSE(p.Any(0, 0, last, last, kTargetColour)) << "pipe";
    if (size == 9) {
      EXPECT_EQ(t.At(4, 4), kFg);
      EXPECT_EQ(t.At(4, 7), kFg);
      EXPECT_EQ(t.At(1, 8), kTargetColour);
      EXPECT_EQ(t.At(8, 8), kTargetColour);
      EXPECT_EQ(t.RowsOf(4, kTargetColour), 1);
      EXPECT_EQ(p.At(4, 3), kFg);
    } else {
      EXPECT_FALSE(t.Any(0, 0, last, last, kTargetColour)) << "tank";
    }
  }
}

// ---- pies ----

KeyList PieKeys(const char* style, KeyList more = {}) {
  KeyList keys = Range("2", "3", "0", "100",
                       {{"Style", style}, {"BorderColor", std::to_string(kBorder)}, {"Width", "200"}, {"Height", "100"},
                        {"TargetColor", std::to_string(kTargetColour)}});
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

TEST_F(RangeModel, HalfDiscCentreRadiusSectorAndNeedle) {
  auto pie = MakeElement<CPiePart1Box>(kHalfDisc, PieKeys("0", {{"ShowTarget", "1"}, {"TargetValue", "25"}}),
                                       Colours());
  ASSERT_TRUE(pie);
  panel.Serve(0, 2, {50, 0, 0, 0});
  pie->Refresh();
  Painted p(*pie);
  // Radius 99 about (99, 99): the left quarter in the value's colour.
  EXPECT_EQ(p.At(2, 98), kFg);
  EXPECT_EQ(p.At(40, 80), kFg);
  EXPECT_EQ(p.At(140, 60), kBg);
  EXPECT_EQ(p.At(197, 98), kBg);
  EXPECT_EQ(p.At(120, 1), kBorder);  // 100.2 from the centre
  EXPECT_EQ(p.At(110, 2), kBg);      // 97.6 from the centre
  // The needle at -45 degrees, up and to the left.
  EXPECT_TRUE(p.Any(55, 55, 59, 59, kTargetColour));
  EXPECT_FALSE(p.Any(139, 55, 143, 59, kTargetColour));

  // Style "1": the frame at 5, inside (9, 9) to (190, 90), radius 80 about
  // (99, 90).
  auto framed = MakeElement<CPiePart1Box>(kHalfDisc, PieKeys("1"), Colours());
  panel.Serve(0, 2, {100, 0, 0, 0});
  framed->Refresh();
  Painted f(*framed);
  EXPECT_EQ(f.At(99 - 79, 89), kFg);
  EXPECT_EQ(f.At(99 + 79, 89), kFg);
  EXPECT_EQ(f.At(99 - 82, 89), kBorder);
  EXPECT_EQ(f.At(99 - 81, 89), kBorder);
  EXPECT_EQ(f.At(99, 90 - 80), kFg);
  EXPECT_EQ(f.At(99, 90 - 81), kBorder);
}

TEST_F(RangeModel, FullPieCentreRadiusAndSectorFromTwelve) {
  auto pie = MakeElement<CPiePart2Box>(kPie, PieKeys("0", {{"ShowTarget", "1"}, {"TargetValue", "25"}}), Colours());
  ASSERT_TRUE(pie);
  panel.Serve(0, 2, {50, 0, 0, 0});
  pie->Refresh();
  {
    // Radius 49 about (99, 49); the right half in the value's colour.
    Painted p(*pie);
    EXPECT_EQ(p.At(130, 60), kFg);
    EXPECT_EQ(p.At(70, 40), kBg);
    EXPECT_EQ(p.At(99 - 47, 49), kBg);
    EXPECT_EQ(p.At(99 - 52, 49), kBorder);
    // The target needle points right from the centre.
    EXPECT_TRUE(p.Any(125, 48, 135, 50, kTargetColour));
  }
  panel.Serve(0, 2, {100, 0, 0, 0});
  pie->Refresh();
  {
    Painted p(*pie);
    EXPECT_EQ(p.At(70, 40), kFg);
  }
  panel.Serve(0, 2, {0, 0, 0, 0});
  pie->Refresh();
  Painted p(*pie);
  EXPECT_FALSE(p.Any(51, 1, 147, 97, kFg));
}

TEST_F(RangeModel, RingsAndTheirHubs) {
  struct Case {
    uint32_t code;
    const char* style;
    int cx, cy, outer, hub;  // radii of the value disc and of the hub
    bool clearHub;
  } cases[] = {
      {kHalfRing, "0", 99, 99, 100, 67, false},
      {kHalfRing, "3", 99, 99, 100, 67, true},
      {kRing, "0", 99, 49, 50, 25, false},
      {kRing, "3", 99, 49, 49, 25, true},
      {kRing, "1", 99, 49, 40, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " style " + c.style);
    auto ring = MakeElement<CPieBox>(c.code, PieKeys(c.style), Colours());
    ASSERT_TRUE(ring);
    panel.Serve(0, 2, {100, 0, 0, 0});
    ring->Refresh();
    Painted p(*ring);
    EXPECT_EQ(p.At(c.cx, c.cy - c.outer + 2), kFg);
    EXPECT_EQ(p.At(c.cx, c.cy - c.hub - 2), kFg);
    EXPECT_EQ(p.At(c.cx, c.cy - c.hub + 2), c.clearHub ? g_GfxTransparentKey : kBorder);
  }
}

TEST_F(RangeModel, PieRegionColoursSkipAZeroValue) {
  auto pie = MakeElement<CPiePart2Box>(
      kPie, PieKeys("0", {{"ShowRange", "1"}, {"LLimitValue", "30"}, {"HLimitValue", "70"}, {"LRegionColor", "2"},
                          {"HRegionColor", "3"}}),
      {{{"FgColor", "1"}}});
  const struct {
    uint32_t value;
    GfxColour colour;
  } cases[] = {{0, 1}, {10, 2}, {50, 1}, {90, 3}};
  for (const auto& c : cases) {
    panel.Serve(0, 2, {c.value, 0, 0, 0});
    pie->Refresh();
    EXPECT_EQ(pie->PieColour(StateOf(*pie)), c.colour) << c.value;
  }
}

}  // namespace
