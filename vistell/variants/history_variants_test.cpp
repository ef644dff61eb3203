// Scroll bars of the B and CE history looks: which parts each bar flag
// draws and where the content rectangle ends, from the bar layout rules
// (content = W - vw by H - hw, bars of the scroll-bar width beside it).
#include "vistell/variants/history_variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "vistell/core/history_service.h"
#include "vistell/elements/testing/process_test_util.h"
#include "vistell/variants/testing/variant_test_util.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/scroll_bar.h"

namespace {

constexpr int kW = 100, kH = 60, kBorder = 0xF800;

class ScrollBarLooks : public ProcessTest {
 protected:
  void Paint(uint8_t flags, bool ce) {
    ctxHandle_ = GfxMakeContext(kW, kH);
    ctx_ = ctxHandle_.get();
    GfxSetTransparentColour(ctx_, g_GfxTransparentKey);
    GfxClearContext(ctx_, g_GfxTransparentKey);
    GfxScrollBar bar;
    bar.barFlags = flags;
    bar.hThumbX = 20, bar.hThumbLength = 10, bar.vThumbY = 20, bar.vThumbLength = 8;
    if (ce) PaintScrollBarsCE(ctx_, bar, 0, 0, kW, kH);
    else PaintScrollBarsB(ctx_, bar, 0, 0, kW, kH, kBorder);
  }
  void TearDown() override {
    ctxHandle_.reset();
    ProcessTest::TearDown();
  }
  int At(int x, int y) const { return ContextPixel(ctx_, x, y); }
  bool AnyNot(int x1, int y1, int x2, int y2, int colour) const {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (At(x, y) != colour) return true;
    return false;
  }
  GfxContextHandle ctxHandle_;
  GfxContext* ctx_ = nullptr;
};

TEST_F(ScrollBarLooks, WithoutBarsTheBLookOutlinesTheWholeAreaAndTheCeLookDrawsNothing) {
  Paint(0, false);
  EXPECT_EQ(At(0, 0), kBorder);
  EXPECT_EQ(At(kW - 1, kH - 1), kBorder);
  EXPECT_EQ(At(50, 30), g_GfxTransparentKey);
  Paint(0, true);
  EXPECT_FALSE(AnyNot(0, 0, kW - 1, kH - 1, g_GfxTransparentKey));
}

TEST_F(ScrollBarLooks, AVerticalBarAloneRunsTheFullHeight) {
  const int s = g_GfxScrollBarWidth;
  Paint(2, false);
  // The content ends s columns before the right edge and at the bottom row.
  EXPECT_EQ(At(kW - 1 - s, kH - 1), kBorder);
  EXPECT_EQ(At(kW - 1 - s, 30), kBorder);
  EXPECT_NE(At(kW - 2, kH - 2), g_GfxTransparentKey);  // the down button
  EXPECT_NE(At(kW - 2, 2), g_GfxTransparentKey);       // the up button
  EXPECT_EQ(At(30, kH - 3), g_GfxTransparentKey);      // no horizontal bar
}

TEST_F(ScrollBarLooks, BothBarsFillTheCornerInWhite) {
  const int s = g_GfxScrollBarWidth;
  Paint(3, false);
  EXPECT_EQ(At(kW - 3, kH - 3), g_GfxWhiteColour);
  EXPECT_EQ(At(kW - 1 - s, kH - 1 - s), kBorder);  // the content's corner
  Paint(3, true);
  // The CE fill reaches one column short of the right edge, the CE track
  // stops at the content's right edge.
  EXPECT_EQ(At(kW - 2, kH - 2), g_GfxWhiteColour);
  EXPECT_EQ(At(kW - 1, kH - 1), g_GfxTransparentKey);
  EXPECT_NE(At(5, kH - 2), g_GfxTransparentKey);
}

TEST(HistoryLooks, TheFactoryMakesEachSeriesItsOwnClass) {
  struct Case {
    uint32_t code, model;
    const std::type_info& made;
  } cases[] = {
      {0x10009, kModelA, typeid(CHistoryPart1Box)},  {0x10009, kModelB, typeid(CHistoryPart1BoxB)},
      {0x10009, kModelCE, typeid(CHistoryPart1BoxCE)}, {0x20009, kModelA, typeid(CHistoryPart2Box)},
      {0x20009, kModelB, typeid(CHistoryPart2BoxB)},  {0x20009, kModelCE, typeid(CHistoryPart2BoxCE)},
      {0x30009, kModelA, typeid(CHistoryPart3Box)},  {0x30009, kModelB, typeid(CHistoryPart3BoxB)},
      {0x30009, kModelCE, typeid(CHistoryPart3BoxCE)},
  };
  RegisterElementClasses();
  RegisterVariantClasses();
  for (const Case& c : cases) {
    g_ModelId = c.model;
    std::unique_ptr<CElement> e(CreateElement(c.code, 0));
    ASSERT_TRUE(e) << std::hex << c.code << " on " << c.model;
    const CElement& made = *e;
    EXPECT_EQ(typeid(made), c.made) << std::hex << c.code << " on " << c.model;
  }
  // The CE data table keeps everything of the B one but the bar's look.
  g_ModelId = kModelCE;
  std::unique_ptr<CElement> table(CreateElement(0x20009, 0));
  EXPECT_NE(dynamic_cast<CHistoryPart2BoxB*>(table.get()), nullptr);
}

// The tables of a 120 x 80 element with both bars, thumbs at 30 (15 long)
// and 25 (10 long), painted as the screen paints them. s = 20, so the
// content C is (0, 0, 99, 59).
//
// B: white under both bars (rows 60-79 of columns 0-119, columns 100-119 of
// rows 0-59); black outlines of the thumbs (30..44 x 60..78, 100..118 x
// 25..34) and of the buttons (left 1..19, right 80..98 on rows 60..78; up
// rows 1..19, down 40..59 on columns 100..118), a black triangle in each;
// C outlined in the border colour.
//
// CE: the horizontal track (0..99 x 59..78) a vertical gradient starting
// at 0xEF5D, the vertical track (98..118 x 0..59) a horizontal one; faces
// outlined in 0xA534 with white inner top, left and right lines: thumbs
// 30..45 x 59..78 and 98..118 x 25..35, left button 2..21, right 79..99,
// up rows 1..21, down 39..59; arrows in 0x528A; no outline of C, and row
// 79 and column 119 left alone.
constexpr int kTableW = 120, kTableH = 80, kFrame = 0x07E0, kBack = 0x001F;
constexpr int kWhite = 0xFFFF, kBlack = 0x0000, kOutline = 0xA534, kArrowColour = 0x528A, kTrackTop = 0xEF5D;
constexpr int kKey = -1;  // the transparent key, which the probes cannot spell

struct Probe {
  const char* what;
  int x, y, colour;
};

template <typename T>
std::unique_ptr<T> Table(uint32_t model, uint32_t code) {
  auto table = MakeVariant<T>(model, code,
                              {{"X", "0"}, {"Y", "0"}, {"Width", std::to_string(kTableW)},
                               {"Height", std::to_string(kTableH)}, {"BorderColor", std::to_string(kFrame)}},
                              {{{"BgColor", std::to_string(kBack)}}});
  if (!table) return nullptr;
  GfxScrollBar& bar = table->ScrollBar();
  bar.barFlags = 3;
  bar.hThumbX = 30, bar.hThumbLength = 15, bar.vThumbY = 25, bar.vThumbLength = 10;
  return table;
}

void Check(const Painted& p, const std::vector<Probe>& probes) {
  for (const Probe& probe : probes) {
    const int want = probe.colour == kKey ? g_GfxTransparentKey : probe.colour;
    EXPECT_EQ(p.At(probe.x, probe.y), want) << probe.what << " at " << probe.x << "," << probe.y;
  }
}

// Probes inside the element: the data table outlines its edge itself.
const std::vector<Probe> kBProbes = {
    {"C's bottom right corner in the border colour", 99, 59, kFrame},
    {"C's right edge", 99, 30, kFrame},
    {"C's bottom edge", 50, 59, kFrame},
    {"the white track left of the thumb", 25, 65, kWhite},
    {"the white track right of the thumb", 60, 70, kWhite},
    {"the white column between the right button and the vertical bar", 99, 70, kWhite},
    {"the corner square below the vertical bar", 110, 70, kWhite},
    {"the white track between the up button and the thumb", 108, 22, kWhite},
    {"the horizontal thumb's outline", 30, 60, kBlack},
    {"the horizontal thumb's far corner", 44, 78, kBlack},
    {"the horizontal thumb's centre row", 37, 69, kWhite},
    {"the left button's outline", 1, 69, kBlack},
    {"the left button's right side", 19, 69, kBlack},
    {"the right button's outline", 98, 69, kBlack},
    {"the right button's near side", 80, 69, kBlack},
    {"the vertical thumb's outline", 100, 25, kBlack},
    {"the vertical thumb's far corner", 118, 34, kBlack},
    {"the up button's outline", 100, 1, kBlack},
    {"the up button's bottom", 110, 19, kBlack},
    {"the down button's top", 110, 40, kBlack},
    {"the down button's bottom", 118, 59, kBlack},
};
// On the event table, which draws no outline of its own.
const std::vector<Probe> kBEdgeProbes = {
    {"C's corner in the border colour", 0, 0, kFrame},
    {"the white row above the up button", 110, 0, kWhite},
    {"the white column right of the vertical bar's buttons", 119, 30, kWhite},
    {"the white row under the buttons and thumb", 50, 79, kWhite},
    {"the white column left of the left button", 0, 70, kWhite},
    {"the corner", 119, 79, kWhite},
};

const std::vector<Probe> kCeProbes = {
    {"no outline of C", 50, 58, kBack},
    {"no outline of C on its right edge", 97, 30, kBack},
    {"the horizontal thumb's outline", 30, 59, kOutline},
    {"the horizontal thumb's far corner", 45, 78, kOutline},
    {"the thumb's inner top line", 37, 60, kWhite},
    {"the thumb's inner left line", 31, 70, kWhite},
    {"the left button's outline", 2, 70, kOutline},
    {"the left button's right side", 21, 70, kOutline},
    {"the left arrow", 11, 68, kArrowColour},
    {"the right button's outline", 79, 70, kOutline},
    {"the right arrow", 89, 68, kArrowColour},
    {"the vertical thumb's outline", 98, 25, kOutline},
    {"the vertical thumb's far corner", 118, 35, kOutline},
    {"the up button's outline", 98, 1, kOutline},
    {"the up button's bottom", 108, 21, kOutline},
    {"the up arrow", 108, 11, kArrowColour},
    {"the down button's outline", 98, 39, kOutline},
    {"the down button's bottom", 118, 59, kOutline},
    {"the down arrow", 108, 49, kArrowColour},
};
const std::vector<Probe> kCeEdgeProbes = {
    {"no outline of C", 0, 0, kBack},
    {"the track ends one column short", 119, 30, kKey},
    {"the fill ends one row short", 50, 79, kKey},
    {"the corner", 119, 79, kKey},
};

// Each RGB565 channel of the pixel lies between those of the two colours.
bool Between(int pixel, int from, int to) {
  for (const auto& [shift, mask] : {std::pair{11, 0x1F}, std::pair{5, 0x3F}, std::pair{0, 0x1F}}) {
    const int p = (pixel >> shift) & mask, a = (from >> shift) & mask, b = (to >> shift) & mask;
    if (p < std::min(a, b) || p > std::max(a, b)) return false;
  }
  return true;
}

class HistoryTableLooks : public ProcessTest {};

TEST_F(HistoryTableLooks, TheBLookShadesTheBarsOnWhite) {
  auto data = Table<CHistoryPart2Box>(kModelB, 0x20009);
  auto events = Table<CHistoryPart3Box>(kModelB, 0x30009);
  ASSERT_TRUE(data && events);
  {
    SCOPED_TRACE("data table");
    Painted p(*data);
    Check(p, kBProbes);
    EXPECT_EQ(p.At(119, 79), kFrame) << "the table's own outline";
  }
  SCOPED_TRACE("event table");
  Painted p(*events);
  Check(p, kBProbes);
  Check(p, kBEdgeProbes);
  // A triangle in each button, inside its outline; the black comes from
  // the triangle's lines, as no fill colour is set.
  EXPECT_TRUE(p.Any(4, 63, 16, 75, kBlack)) << "left";
  EXPECT_TRUE(p.Any(83, 63, 95, 75, kBlack)) << "right";
  EXPECT_TRUE(p.Any(103, 4, 115, 16, kBlack)) << "up";
  EXPECT_TRUE(p.Any(103, 43, 115, 56, kBlack)) << "down";
  EXPECT_FALSE(p.Any(22, 61, 28, 77, kBlack)) << "nothing on the track";
  // The thumbs are pipes: shaded next to their outline.
  EXPECT_NE(p.At(37, 61), kWhite);
  EXPECT_NE(p.At(37, 61), kBlack);
  EXPECT_NE(p.At(101, 30), kWhite);
  EXPECT_NE(p.At(101, 30), kBlack);
}

TEST_F(HistoryTableLooks, TheCeLookDrawsGradientBarsWithBevelledFaces) {
  auto data = Table<CHistoryPart2Box>(kModelCE, 0x20009);
  auto events = Table<CHistoryPart3Box>(kModelCE, 0x30009);
  ASSERT_TRUE(data && events);
  {
    SCOPED_TRACE("data table");
    Painted p(*data);
    Check(p, kCeProbes);
    EXPECT_EQ(p.At(119, 30), kFrame) << "the table's own outline";
  }
  SCOPED_TRACE("event table");
  Painted p(*events);
  Check(p, kCeProbes);
  Check(p, kCeEdgeProbes);
  // The tracks run from 0xEF5D to 0xFFFF: down the horizontal one (the
  // colour follows the row; the first columns are track, not button), across
  // the vertical one (the colour follows the column; row 0 is track above
  // the up button).
  EXPECT_TRUE(Between(p.At(25, 59), kTrackTop, kWhite));
  EXPECT_NE(p.At(25, 59), kWhite);
  EXPECT_EQ(p.At(0, 70), p.At(25, 70));
  EXPECT_EQ(p.At(60, 70), p.At(25, 70));
  EXPECT_NE(p.At(25, 77), p.At(25, 59));
  EXPECT_TRUE(Between(p.At(98, 23), kTrackTop, kWhite));
  EXPECT_NE(p.At(98, 23), kWhite);
  EXPECT_EQ(p.At(108, 0), p.At(108, 23));
  EXPECT_EQ(p.At(108, 37), p.At(108, 23));
  EXPECT_NE(p.At(116, 23), p.At(98, 23));
  // The faces run from 0xFFDF to 0xCE59: down the horizontal thumb, across
  // the vertical one.
  EXPECT_TRUE(Between(p.At(37, 75), 0xFFDF, 0xCE59));
  EXPECT_NE(p.At(37, 63), p.At(37, 75));
  EXPECT_TRUE(Between(p.At(112, 30), 0xFFDF, 0xCE59));
  EXPECT_NE(p.At(101, 30), p.At(114, 30));
}

// A trend of 200 x 150 with its scale docked at the left, 40 wide: the plot
// runs from column 40 to 199 and the bar is drawn with the content's corner
// at (40, 1): C = (40, 1, 199, 130) with the horizontal bar only.
// B: white under the bar (rows 131-150 from column 40), the left button's
// outline from column 41, the right button's from 180, C outlined in the
// border colour. CE: the track from row 130, the left button's face from
// column 42, the right button's from 179.
class TrendLooks : public ProcessTest {
 protected:
  void SetUp() override {
    ProcessTest::SetUp();
    ClearHistoryBuffers();
    HistoryBuffers.buffers.resize(1);
    HistoryBuffers.count = 1;
    HistoryBuffers.buffers[0].sample.count = 2;
    HistoryBuffers.buffers[0].ringLength = 100;
  }
  void TearDown() override {
    ClearHistoryBuffers();
    ProcessTest::TearDown();
  }
  std::unique_ptr<CHistoryPart1Box> Trend(uint32_t model) {
    auto trend = MakeVariant<CHistoryPart1Box>(
        model, 0x10009,
        {{"X", "0"}, {"Y", "0"}, {"Width", "200"}, {"Height", "150"}, {"BorderColor", std::to_string(kFrame)},
         {"ScaleDock", "1"}, {"ScaleWidth", "40"}, {"ReadBuffer", "1"}, {"MemFmt", "3"}, {"nField", "2"}},
        {{{"FgColor", "33808"}, {"BgColor", std::to_string(kBack)}, {"FontColor", "0"}}});
    if (trend) {
      EXPECT_EQ(trend->GetPlot().left, 40);
      EXPECT_EQ(trend->GetPlot().right, 199);
      EXPECT_EQ(trend->GetScrollBar().barFlags, 1);
    }
    return trend;
  }
};

TEST_F(TrendLooks, ANarrowPlotHasItsBarsBelowThePlotOnly) {
  auto b = Trend(kModelB);
  auto ce = Trend(kModelCE);
  ASSERT_TRUE(b && ce);
  {
    SCOPED_TRACE("B");
    Painted p(*b);
    Check(p, {{"C's left edge at the plot's left", 40, 60, kFrame},
              {"C's bottom edge", 100, 130, kFrame},
              {"the white column left of the left button", 40, 140, kWhite},
              {"the left button's outline", 41, 140, kBlack},
              {"the thumb's outline", 60, 131, kBlack},
              {"the right button's outline", 180, 140, kBlack}});
    EXPECT_NE(p.At(30, 140), kWhite) << "nothing of the bar under the scale";
    EXPECT_NE(p.At(30, 140), kBlack);
  }
  SCOPED_TRACE("CE");
  Painted p(*ce);
  Check(p, {{"the left button's outline", 42, 140, kOutline},
            {"the thumb's outline", 60, 130, kOutline},
            {"the right button's outline", 179, 140, kOutline},
            {"the left arrow", 51, 139, kArrowColour}});
  EXPECT_TRUE(Between(p.At(40, 140), kTrackTop, kWhite));
  EXPECT_EQ(p.At(41, 140), p.At(40, 140)) << "track, not button";
  EXPECT_FALSE(Between(p.At(30, 140), kTrackTop, kWhite)) << "nothing of the bar under the scale";
}

}  // namespace
