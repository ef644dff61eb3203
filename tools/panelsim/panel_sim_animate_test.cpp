// What the simulated panel polls for display elements and how --animate
// moves their values, from the elements' own keys.
#include "tools/panelsim/panel_sim_animate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/cinmake/cinmake.h"
#include "vistell/core/globals.h"

namespace panelsim {
namespace {

PanelElement Element(uint16_t type, uint16_t subType, uint8_t memLen, std::map<std::string, std::string> keys) {
  PanelElement e;
  e.typeCode = static_cast<uint32_t>(subType) << 16 | type;
  e.read.address[0] = 0x02;
  e.read.memLen = memLen;
  e.read.count = 1;
  e.keys = std::move(keys);
  return e;
}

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
  const PanelElement bcd = Element(5, 1, 2, {{"ReadMemFmt", "1"}});
  AnimateValues(bcd, PolledItemOf(bcd), 123, v);
  EXPECT_EQ(v.at(0), 0x0123u);
  const PanelElement real = Element(5, 1, 3, {{"ReadMemFmt", "6"}});
  AnimateValues(real, PolledItemOf(real), 4, v);
  float f = 0;
  std::memcpy(&f, &v[0], 4);
  EXPECT_EQ(f, 5.0f);
  const PanelElement message = Element(5, 6, 4, {{"nState", "3"}});
  AnimateValues(message, PolledItemOf(message), 5, v);
  EXPECT_EQ(v.at(0), 1u << 2);  // state 2 as a bit
  const PanelElement text = Element(5, 2, 0, {{"StringLen", "12"}});
  AnimateValues(text, PolledItemOf(text), 7, v);
  ASSERT_EQ(v.size(), 12u);
  std::string shown;
  for (uint32_t c : v)
    if (c) shown += static_cast<char>(c);
  EXPECT_EQ(shown, "panelsim 7");
}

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
  const uint32_t before = g_ModelId;
  PanelProject panel;
  ASSERT_TRUE(ReadPanelProject(stored, panel, &error)) << error;
  EXPECT_EQ(g_ModelId, before);
  ASSERT_EQ(panel.screens.size(), 1u);
  ASSERT_EQ(panel.screens[0].elements.size(), 2u);
  EXPECT_EQ(PolledItemOf(panel.screens[0].elements[0]).count, 4);
  EXPECT_EQ(panel.screens[0].elements[1].keys.at("ReadVar"), "0100A2");
}

}  // namespace
}  // namespace panelsim
