/*
 * Checks the factory from the pure name choice up to finished elements. The first tests pass the
 * series and firmware as arguments and compare names, while the later ones set g_ModelId and go
 * through CreateElement. The model and the class registry are shared by the whole process, so
 * tests that change them put them back at their end. Elements that get created are deleted by the
 * test itself.
 */
#include "vistell/core/element_factory.h"

#include <gtest/gtest.h>

#include <string>

#include "vistell/core/dummy_element.h"
#include "vistell/core/element.h"
#include "vistell/core/globals.h"

namespace {

// Builds a code the way ElementClassNameFor takes it apart: Code(6, 1) is 0x10006.
constexpr uint32_t Code(uint32_t type, uint32_t subType) { return (subType << 16) | type; }
// Gives null a text of its own, because a std::string cannot be built from a null pointer and a
// missing class should show up readably in a failure.
std::string Name(const char* name) { return name ? name : "(none)"; }

// The class expected in each series; null means that the factory makes nothing there.
struct Row {
  uint32_t type, subType;
  const char *a, *b, *ce, *none;
};

// The rows favour the edges of ranges: 1:11 is the last button and 1:12 a dummy, 12:13 falls in
// the gap before 12:16, and 10:9 lies just past the last graph.
TEST(ElementFactory, ClassByTypeAndSeries) {
  const Row rows[] = {
      {1, 1, "CHMIButton", "CHMIButton", "CHMIButtonCE", "CHMIButton"},
      {1, 11, "CHMIButton", "CHMIButton", "CHMIButtonCE", "CHMIButton"},
      {1, 12, "CDummyElement", "CDummyElement", "CDummyElement", "CDummyElement"},
      {2, 3, "CLampPart3Box", "CLampPart3Box", "CLampPart3Box", "CLampPart3Box"},
      {3, 2, "CBarPart2Box", "CBarPart2BoxC", "CBarPart2BoxCE", nullptr},
      {3, 3, "CDummyElement", "CDummyElement", "CDummyElement", "CDummyElement"},
      {4, 3, "CMeterPart3Box", "CMeterPart3BoxB", "CMeterPart3BoxCE", nullptr},
      {5, 6, "CDisplayNormMsg", "CDisplayNormMsg", "CDisplayNormMsgCE", "CDisplayNormMsg"},
      {5, 7, "CDisplaySlogan", "CDisplaySloganC", "CDisplaySloganCE", nullptr},
      {6, 3, "CInputStringBox", "CInputStringBox", "CInputStringBoxCE", "CInputStringBox"},
      {7, 6, "CDummyElement", "CDummyElement", "CDummyElement", "CDummyElement"},
      {7, 7, "CMovePart7Box", "CMovePart7Box", "CMovePart7Box", "CMovePart7Box"},
      {9, 2, "CHistoryPart2Box", "CHistoryPart2BoxB", "CHistoryPart2BoxCE", nullptr},
      {9, 4, "CHistoryPart4Box", "CHistoryPart4Box", "CHistoryPart4Box", "CHistoryPart4Box"},
      {10, 8, "CGraphPart8Box", "CGraphPart8Box", "CGraphPart8Box", "CGraphPart8Box"},
      {10, 9, "CDummyElement", "CDummyElement", "CDummyElement", "CDummyElement"},
      {11, 4, "CAlarmPart4Box", "CAlarmPart4BoxADV", "CAlarmPart4BoxADV", nullptr},
      {12, 12, "CFunctionKey", "CFunctionKey", "CFunctionKeyCE", "CFunctionKey"},
      {12, 13, "CDummyElement", "CDummyElement", "CDummyElement", "CDummyElement"},
      {12, 16, "CFunctionKey", "CFunctionKey", "CFunctionKeyCE", "CFunctionKey"},
      {13, 1, "CPiePart1Box", "CPiePart1BoxB", "CPiePart1BoxB", nullptr},
      {14, 1, "CCAGPart1Box", "CCAGPart1Box_B", "CCAGPart1Box_CE", nullptr},
      {14, 2, "CCAGPipe2", "CCAGPipe2_B", "CCAGPipe2_CE", nullptr},
      {14, 7, "CCAGPipe7", "CCAGPipe7_B", "CCAGPipe7_B", nullptr},
      {15, 1, "CKeypadButton", "CKeypadButton", "CKeypadButtonCE", "CKeypadButton"},
      {16, 1, "CSliderBar", "CSliderBar", "CSliderBar", "CSliderBar"},
      {17, 1, "CDummyElement", "CDummyElement", "CDummyElement", "CDummyElement"},
      {19, 2, "CListPart2Box", "CListPart2Box", "CListPart2BoxCE", "CListPart2Box"},
      {20, 6, "CShapePart1Box", "CShapePart1Box", "CShapePart1Box", "CShapePart1Box"},
      {20, 10, "CShapePart10Box", "CShapePart10Box", "CShapePart10Box", "CShapePart10Box"},
      {22, 1, "CDummyElement", "CDummyElement", "CDummyElement", "CDummyElement"},
      {23, 1, "CFramePart1Box", "CFramePart1Box", "CFramePart1Box", "CFramePart1Box"},
  };
  for (const Row& r : rows) {
    const uint32_t code = Code(r.type, r.subType);
    const std::string at = std::to_string(r.type) + ":" + std::to_string(r.subType);
    // Firmware 0 will do for all rows, since only 6:1 depends on it and that code has its own
    // test.
    EXPECT_EQ(Name(ElementClassNameFor(code, PanelSeries::kA, 0)), Name(r.a)) << at;
    EXPECT_EQ(Name(ElementClassNameFor(code, PanelSeries::kB, 0)), Name(r.b)) << at;
    EXPECT_EQ(Name(ElementClassNameFor(code, PanelSeries::kCE, 0)), Name(r.ce)) << at;
    EXPECT_EQ(Name(ElementClassNameFor(code, PanelSeries::kNone, 0)), Name(r.none)) << at;
  }
}

TEST(ElementFactory, NumberInputFollowsTheProjectFirmware) {
  const uint32_t code = Code(6, 1);
  for (PanelSeries s : {PanelSeries::kA, PanelSeries::kB, PanelSeries::kNone}) {
    // The last value below kInputNumberBoxCFirmware, then the limit itself, which already counts
    // as new.
    EXPECT_STREQ(ElementClassNameFor(code, s, 0x2FFFF), "CInputNumberBox");
    EXPECT_STREQ(ElementClassNameFor(code, s, 0x30000), "CInputNumberBoxC");
  }
  // Firmware that would pick the older class elsewhere makes no difference on CE.
  EXPECT_STREQ(ElementClassNameFor(code, PanelSeries::kCE, 0x2FFFF), "CInputNumberBoxCE");
}

TEST(ElementFactory, SeriesComesFromTheModelCode) {
  const std::pair<uint32_t, PanelSeries> models[] = {
      {0xAE000001, PanelSeries::kA},  {0xB2000000, PanelSeries::kB}, {0x1E000000, PanelSeries::kB},
      {0xCE000010, PanelSeries::kCE}, {0xFE000000, PanelSeries::kCE}, {0xCF000000, PanelSeries::kCE},
      {0x8E000000, PanelSeries::kNone}, {0x20000000, PanelSeries::kNone}};
  for (auto [model, series] : models) {
    // CurrentPanelSeries reads the model anew on each call, so setting the global is enough.
    g_ModelId = model;
    EXPECT_EQ(CurrentPanelSeries(), series) << std::hex << model;
  }
  ResetCoreGlobals();
}

TEST(ElementFactory, CreateElementStoresTheCodeAndHonoursTheSeries) {
  ResetProjectGlobals();
  g_ModelId = 0x20000000;  // no series
  // 4:1 has a class for A, B and CE but null for no series, so nothing is created.
  EXPECT_EQ(CreateElement(Code(4, 1), 0), nullptr);
  CElement* aux = CreateElement(Code(4, 1), 1);  // aux keys are made on every model
  ASSERT_NE(aux, nullptr);
  EXPECT_EQ(aux->GetTypeCode(), Code(4, 1));
  delete aux;
  g_ModelId = 0xAE000001;
  // 2:1 names CLampPart1Box, which this test does not register, so the factory falls back to a
  // base CElement.
  CElement* lamp = CreateElement(Code(2, 1), 0);
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->GetTypeCode(), Code(2, 1));
  EXPECT_EQ(dynamic_cast<CDummyElement*>(lamp), nullptr);
  // Until its class exists the element reads the shared keys in its place.
  ProjectCursor cursor;
  // The base class takes X, where a dummy would return 0.
  EXPECT_EQ(lamp->ParseProperty(cursor, "X", "3"), 1);
  delete lamp;
  EXPECT_NE(FindElementConstructor("CDummyElement"), nullptr);
  ResetCoreGlobals();
}

}  // namespace

namespace {

// Adds nothing to CElement but a type of its own, so that dynamic_cast can tell it from the
// fallback.
class RegisteredLamp : public CElement {};
CElement* MakeRegisteredLamp() { return new RegisteredLamp(); }

TEST(ElementFactory, MakesRegisteredClassesAndForgetsThemOnClear) {
  g_ModelId = 0xAE000001;
  // The name has to be the one the table gives for 2:1 on an A model. If an earlier test created
  // that code, a null is remembered for it, and registering must clear that.
  RegisterElementClass("CLampPart1Box", &MakeRegisteredLamp);
  CElement* lamp = CreateElement(Code(2, 1), 0);
  ASSERT_NE(lamp, nullptr);
  EXPECT_NE(dynamic_cast<RegisteredLamp*>(lamp), nullptr);
  EXPECT_EQ(lamp->GetTypeCode(), Code(2, 1));
  delete lamp;
  // Also keeps the test class from being made in tests that run later.
  ClearElementClassRegistry();
  EXPECT_EQ(FindElementConstructor("CLampPart1Box"), nullptr);
  EXPECT_NE(FindElementConstructor("CDummyElement"), nullptr);
  ResetCoreGlobals();
}

}  // namespace
