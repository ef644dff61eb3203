// What the simulated panel polls for display elements and how --animate
// moves their values, from the elements' own keys.
#include "tools/panelsim/panel_sim_animate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <utility>
#include <vector>
#include <string>

#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_log.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/core/element_factory.h"
#include "vistell/core/globals.h"
#include "vistell/elements/register_elements.h"
#include "vistell/variants/register_variants.h"

namespace panelsim {
namespace {

// The type fills the low half of typeCode and the subtype the high half, so (5, 2) becomes
// 0x00020005. The count starts at 1, so a larger polled count has to come from the type and the
// keys.
PanelElement Element(uint16_t type, uint16_t subType, uint8_t memLen, std::map<std::string, std::string> keys) {
  PanelElement e;
  e.typeCode = static_cast<uint32_t>(subType) << 16 | type;
  e.read.address[0] = 0x02;
  e.read.memLen = memLen;
  e.read.count = 1;
  e.keys = std::move(keys);
  return e;
}

// Each case has a read address, yet a text without StringLen and an element of type 1, subtype 7
// must list nothing. A StringLen of 300 comes back as 256 items, which pins the upper bound.
TEST(PanelSimAnimate, PolledItemsFollowTheElementKind) {
  const PanelItem text = PolledItemOf(Element(5, 2, 0, {{"StringLen", "300"}}));
  EXPECT_EQ(text.memLen, 255);
  EXPECT_EQ(text.count, 256);
  EXPECT_FALSE(PolledItemOf(Element(5, 2, 0, {})).Set());
  EXPECT_EQ(PolledItemOf(Element(4, 2, 2, {})).count, 4);
  EXPECT_EQ(PolledItemOf(Element(5, 1, 2, {})).count, 1);
  EXPECT_FALSE(PolledItemOf(Element(1, 7, 2, {})).Set());
}

TEST(PanelSimAnimate, ValuesMoveInTheElementsOwnForm) {
  std::vector<uint32_t> v;
  // Step 123 reads 0x0123, one decimal digit per nibble; plain binary would be 0x007B.
  const PanelElement bcd = Element(5, 1, 2, {{"ReadMemFmt", "1"}});
  AnimateValues(bcd, PolledItemOf(bcd), 123, v);
  EXPECT_EQ(v.at(0), 0x0123u);
  const PanelElement real = Element(5, 1, 3, {{"ReadMemFmt", "6"}});
  AnimateValues(real, PolledItemOf(real), 4, v);
  // The float arrives as its bit pattern 0x40A00000, so it is copied back with memcpy; converting
  // the integer would give 1084227584.
  float f = 0;
  std::memcpy(&f, &v[0], 4);
  EXPECT_EQ(f, 5.0f);
  // Three states repeat, so step 5 lands on 5 % 3 = 2, counted from 0.
  const PanelElement message = Element(5, 6, 4, {{"nState", "3"}});
  AnimateValues(message, PolledItemOf(message), 5, v);
  EXPECT_EQ(v.at(0), 1u << 2);  // state 2 as a bit
  const PanelElement text = Element(5, 2, 0, {{"StringLen", "12"}});
  AnimateValues(text, PolledItemOf(text), 7, v);
  ASSERT_EQ(v.size(), 12u);
  std::string shown;
  // One value holds one character, and the text fills 10 of the 12; the zero values behind it are
  // padding and stay out of the compared string.
  for (uint32_t c : v)
    if (c) shown += static_cast<char>(c);
  EXPECT_EQ(shown, "panelsim 7");
}

// The checks fit a sweep that climbs the scale in 20 steps and then turns: -100 at step 0, 100 at
// step 20, and 0 at step 30, halfway back. The limits lie a quarter in from each end, with the
// target in the middle.
TEST(PanelSimAnimate, MetersSweepTheirScaleAndKeepLimitsInside) {
  const PanelElement meter = Element(4, 1, 2, {{"MinValue", "-100"}, {"MaxValue", "100"}, {"Variation", "1"},
                                                {"ReadMemFmt", "2"}});
  std::vector<uint32_t> v;
  AnimateValues(meter, PolledItemOf(meter), 0, v);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0], 0xFF9Cu);  // -100 as a word
  EXPECT_EQ(v[1], 0xFFCEu);  // -50
  EXPECT_EQ(v[2], 50u);
  EXPECT_EQ(v[3], 0u);
  AnimateValues(meter, PolledItemOf(meter), 20, v);
  EXPECT_EQ(v[0], 100u);
  AnimateValues(meter, PolledItemOf(meter), 30, v);
  EXPECT_EQ(v[0], 0u);  // on its way down
}

// A history buffer's words keep within the scale of the trend that shows
// them, and sweep most of it; a buffer no trend shows counts 0 to 999.
TEST(PanelSimAnimate, HistorySourcesStayOnTheScaleOfTheTrendShowingThem) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> trend;  // empty: no trend
    // The pairs go by word of the sample, not by curve. In the second case curve 1 reads word 1
    // through MemPos1, and its 2.5 to 5 with one decimal is 25 to 50 in the register, so that
    // range is the second pair.
    std::pair<int64_t, int64_t> first, second;  // each word's scale
  } cases[] = {
      {"one scale for both curves",
       {{"GlobeMinMax", "1"}, {"CurveMin", "0"}, {"CurveMax", "100"}, {"nField", "2"}, {"MemPos1", "0"},
        {"MemPos2", "1"}},
       {0, 100},
       {0, 100}},
      {"each curve its own, in tenths, the second on word 0",
       {{"GlobeMinMax", "0"}, {"DotNum", "1"}, {"nField", "2"}, {"MemPos1", "1"}, {"LineCurveMin1", "2.5"},
        {"LineCurveMax1", "5"}, {"MemPos2", "0"}, {"LineCurveMin2", "10"}, {"LineCurveMax2", "20"}},
       {100, 200},
       {25, 50}},
      {"no trend", {}, {0, 999}, {0, 999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PanelLog log;
    std::vector<PanelScreen> screens(1);
    if (!c.trend.empty()) {
      PanelElement trend = Element(9, 1, 2, c.trend);
      trend.keys["ReadBuffer"] = "1";
      screens[0].elements.push_back(trend);
    }
    log.Configure({}, {{"HistoryCount", "1"}, {"ReadVar1", "0300B0"}, {"ReadMemLen1", "2"}, {"SampleNumber1", "10"}},
                  screens);
    Registers registers;
    std::array<uint8_t, 20> source{};
    // The key must be parsed from the same text as ReadVar1: another address would find no values,
    // and at() would throw.
    ParseItemAddressText("0300B0", source.data());
    int64_t low[2] = {1 << 20, 1 << 20}, high[2] = {-1, -1};
    for (uint32_t step = 0; step < 2000; ++step) {
      log.Animate(registers, step);
      for (size_t k = 0; k < 2; ++k) {
        const auto value = static_cast<int64_t>(registers[source].at(k));
        low[k] = std::min(low[k], value);
        high[k] = std::max(high[k], value);
      }
    }
    const std::pair<int64_t, int64_t> scales[2] = {c.first, c.second};
    for (size_t k = 0; k < 2; ++k) {
      SCOPED_TRACE("word " + std::to_string(k));
      const auto [bottom, top] = scales[k];
      EXPECT_GE(low[k], bottom);
      EXPECT_LE(high[k], top);
      // Integer division rounds the required span down: 25 to 50 needs 22, 0 to 999 needs 899.
      // Without this check a value that never moved would pass.
      EXPECT_GE(high[k] - low[k], (top - bottom) * 9 / 10) << "the scale is not swept";
    }
  }
}

TEST(PanelSimAnimate, ElementsWhoseClassFollowsTheSeriesAreRead) {
  // A meter and a sliding text exist only on panels of a series: the panel
  // reads them with its own model.
  cinmake::Project project;
  std::string error;
  ASSERT_TRUE(cinmake::BuildProject("@model AE801001\n[Screen]\nID=1\n"
                                    "[Element]\nType=4\nSubType=1\nX=0\nY=0\nWidth=50\nHeight=50\nReadMemLen=2\n"
                                    "ReadVar=0100A0\n[Element]\nType=5\nSubType=7\nX=0\nY=60\nWidth=50\n"
                                    "Height=20\nReadMemLen=2\nReadVar=0100A2\n",
                                    project, error))
      << error;
  const std::vector<uint8_t> stored = cinmake::Gzip(project.content);
  // g_ModelId is global to the process, and OpenKeypadLocked takes the panel's model only while it
  // is 0, so reading a project must leave the value it found.
  const uint32_t before = g_ModelId;
  PanelProject panel;
  ASSERT_TRUE(ReadPanelProject(stored, panel, &error)) << error;
  EXPECT_EQ(g_ModelId, before);
  ASSERT_EQ(panel.screens.size(), 1u);
  ASSERT_EQ(panel.screens[0].elements.size(), 2u);
  EXPECT_EQ(PolledItemOf(panel.screens[0].elements[0]).count, 4);
  EXPECT_EQ(panel.screens[0].elements[1].keys.at("ReadVar"), "0100A2");
}

TEST(PanelSimAnimate, ProcessElementsArePolledAsTheViewerRegistersThem) {
  // The viewer's element classes read the same project here, so what each
  // registers can be held against what the panel polls.
  RegisterElementClasses();
  RegisterVariantClasses();
  cinmake::Project project;
  std::string error;
  ASSERT_TRUE(cinmake::BuildProject(
                  "@model AE801001\n[Screen]\nID=1\n"
                  "[Element]\nType=14\nSubType=1\nX=0\nY=0\nWidth=50\nHeight=50\nReadMemLen=2\nReadVar=0100A0\n"
                  "MinMaxVariation=1\n"
                  "[Element]\nType=3\nSubType=2\nX=0\nY=0\nWidth=50\nHeight=20\nReadMemLen=2\nReadVar=0100A1\n"
                  "MinMaxVariation=1\n"
                  "[Element]\nType=13\nSubType=3\nX=0\nY=0\nWidth=50\nHeight=20\nReadMemLen=3\nReadVar=0100A2\n"
                  "[Element]\nType=14\nSubType=6\nX=0\nY=0\nWidth=50\nHeight=20\nStyle=256\n"
                  "[Element]\nType=14\nSubType=7\nX=0\nY=0\nWidth=20\nHeight=50\nStyle=256\n"
                  "[Element]\nType=7\nSubType=2\nX=0\nY=0\nWidth=20\nHeight=20\nReadMemLen=2\nReadVar=0100A3\n"
                  "[Element]\nType=7\nSubType=4\nX=0\nY=0\nWidth=20\nHeight=20\nReadMemLen=2\nReadVar=0100A4\n"
                  "[Element]\nType=7\nSubType=7\nX=0\nY=0\nWidth=20\nHeight=20\n",
                  project, error))
      << error;
  PanelProject panel;
  ASSERT_TRUE(ReadPanelProject(cinmake::Gzip(project.content), panel, &error)) << error;
  const auto& elements = panel.screens.at(0).elements;
  ASSERT_EQ(elements.size(), 8u);
  // In project order, a count of 0 marking an element that must not be polled. The two with
  // Style=256 name no ReadVar, yet are polled for one value of memLen 3.
  const struct {
    uint8_t memLen;
    uint16_t count;
  } polled[] = {{2, 6}, {2, 4}, {3, 4}, {3, 1}, {3, 1}, {2, 3}, {2, 6}, {0, 0}};
  for (size_t i = 0; i < elements.size(); ++i) {
    SCOPED_TRACE(i);
    const PanelItem item = PolledItemOf(elements[i]);
    EXPECT_EQ(item.Set(), polled[i].count != 0);
    EXPECT_EQ(item.memLen, polled[i].memLen);
    EXPECT_EQ(item.count, polled[i].count);
    // What the viewer's element registered: the same size and count.
    if (polled[i].count) {
      EXPECT_EQ(elements[i].read.count, polled[i].count);
      EXPECT_EQ(elements[i].read.memLen, polled[i].memLen);
    }
  }
  // The two flow pipes keep their states apart.
  EXPECT_NE(PolledItemOf(elements[3]).address, PolledItemOf(elements[4]).address);
  // The panel's poll list: every polled element in project order.
  const auto& list = panel.screens.at(0).polled;
  // Seven of the eight elements are listed. The one left out is the last, so index i means the
  // same element in both lists; an unpolled element placed earlier would shift the comparison
  // below.
  ASSERT_EQ(list.size(), 7u);
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].count, polled[i].count) << i;
    EXPECT_EQ(list[i].address, PolledItemOf(elements[i]).address) << i;
  }
  // The registry outlives the test; clearing it keeps these classes from the tests that run after.
  ClearElementClassRegistry();
}

TEST(PanelSimAnimate, ProcessValuesSweepFlowAndMove) {
  std::vector<uint32_t> v;
  const PanelElement tank =
      Element(14, 1, 2, {{"MinValue", "0"}, {"MaxValue", "200"}, {"MinMaxVariation", "1"}, {"ReadMemFmt", "3"}});
  PanelItem item = tank.read;
  // The item decides how many values are filled, six here. At step 10 of the 20-step climb the
  // level is half of 200, and the last two values are the ends of the scale, the top first.
  item.count = 6;
  AnimateValues(tank, item, 10, v);
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0], 100u);
  EXPECT_EQ(v[4], 200u);
  EXPECT_EQ(v[5], 0u);
  const PanelElement flow = Element(14, 6, 3, {});
  std::vector<uint32_t> states;
  // The five steps span one cycle of 100: state 1, then 0, state 2, 0 again, and back to state 1.
  for (uint32_t step : {0u, 25u, 50u, 75u, 100u}) {
    AnimateValues(flow, PolledItemOf(flow), step, v);
    states.push_back(v[0]);
  }
  EXPECT_EQ(states, (std::vector<uint32_t>{1, 0, 2, 0, 1}));
  // An ellipse moved by its centre (Vary 1) and coloured (Vary 4).
  const PanelElement ball =
      Element(7, 5, 2, {{"Vary", "5"}, {"X", "100"}, {"Y", "50"}, {"Width", "40"}, {"Height", "20"}});
  item = ball.read;
  item.count = 6;
  // Vary 5 is 1 + 4, so both parts apply. The centre starts from 100 + 40 / 2 = 120 and 50 + 20 /
  // 2 = 60; at step 5 only x is displaced.
  AnimateValues(ball, item, 5, v);
  EXPECT_EQ(v[0], 130u);  // centre x 120, 10 to the right
  EXPECT_EQ(v[1], 60u);
  EXPECT_EQ(v[2], 0x001Fu);
  EXPECT_EQ(v[3], 0u);
}

}  // namespace
}  // namespace panelsim
