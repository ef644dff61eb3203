// The alarm displays of B and CE panels against panelsim over loopback: the
// viewer's element asks for its strips through the driver facade (deferred, as
// the Processing thread runs them), panelsim draws its alarm table into them (a
// bitmap file on CE), and a touch on the display changes what the panel draws
// next. Expected pixels follow panelsim's look: rows of 16 pixels from y = 2,
// an alarm on in its "AlarmColor", the selected row on blue.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ui_services.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/testing/sim_session_test_util.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/core/project_file.h"
#include "vistell/core/screen.h"
#include "vistell/elements/register_elements.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/link/globals.h"
#include "vistell/link/virtual_comm.h"
#include "vistell/variants/alarm_variants.h"
#include "vistell/variants/register_variants.h"

namespace {

constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kWhite = 0xFFFF;

// Three alarms, the first two in red and green; the current-alarm table
// (three rows of 16 pixels) and the moving sign.
std::string Description(const char* model) {
  return std::string("@model ") + model + R"(
[Application]
DefaultScreen=1
[Alarm]
RecordNumber=20
AlarmCount=3
ReadVar=0400A0
Message1-0=1
AlarmColor1=63488
AlarmOn1=1
Message2-0=2
AlarmColor2=2016
AlarmOn2=1
Message3-0=3
AlarmOn3=1
[Screen]
ID=1
[Element]
Type=11
SubType=2
X=10
Y=10
Width=120
Height=50
StateColor=20
[State]
Value=0
[Element]
Type=11
SubType=4
X=10
Y=70
Width=120
Height=20
MoveCount=2
MoveTime=40
[State]
Value=0
)";
}

struct Param {
  const char* model;
  uint32_t code;
};

class AlarmDisplaysEndToEnd : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    platform::SetTickSource([this] { return tick; });
    ResetLinkGlobals();
    ResetCoreGlobals();
    platform::SetUiServices(&ui);
    ASSERT_TRUE(
        panelsim_test::StartSim(Description(GetParam().model), panelsim_test::WithPassword("pw"), project, sim));
    ASSERT_TRUE(panelsim_test::ConnectTo(*sim, vc, "pw"));
    g_Drivers = {&vc};
    g_ModelId = GetParam().code;
    RegisterElementClasses();
    RegisterVariantClasses();
    ProjectHeader header;
    ASSERT_TRUE(ParseProjectHeader(project.content.data(), project.content.size(), header));
    ASSERT_EQ(ParseProjectText(project.content.data(), project.content.size(), size_t{header.textOffset} + 4, {},
                               content),
              0)
        << content.error;
    ASSERT_EQ(content.screens.size(), 1u);
    g_ModelId = GetParam().code;
  }
  void TearDown() override {
    g_Drivers.clear();
    DropDeferredPanelRequests();
    ReleaseCapturedElement();
    vc.Client().CloseSocket();
    sim.reset();
    platform::SetUiServices(nullptr);
    ResetLinkGlobals();
    ResetCoreGlobals();
    platform::SetTickSource(nullptr);
  }
  // The panel's alarm word: one bit an alarm.
  void SetAlarms(uint32_t bits) {
    std::array<uint8_t, 20> address{};
    ParseItemAddressText("0400A0", address.data());
    sim->SetValues(address, {bits});
  }
  CElement* Element(size_t i) { return content.screens[0]->GetElements().at(i); }
  // Refreshes as the Processing thread does until the pass is over: each
  // refresh takes the answer of the last request and asks for the next.
  void Pass(CElement& e) {
    tick += 600;
    for (int i = 0; i < 40; ++i) {
      e.Refresh();
      if (RunDeferredPanelRequests() == 0) break;
    }
  }
  // Of the element's painted rows top..bottom, the pixels in the colour.
  int Count(CElement& e, int top, int bottom, uint16_t colour) {
    const std::vector<int> pixels = Pixels(e);
    const int w = e.GetDrawingWidth();
    int n = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = 0; x < w; ++x) n += pixels[static_cast<size_t>(y) * w + x] == colour;
    return n;
  }
  std::vector<int> Pixels(CElement& e) {
    const GfxContextHandle ctxHandle = GfxMakeContext(e.GetDrawingWidth(), e.GetDrawingHeight());
    GfxContext* ctx = ctxHandle.get();
    e.Paint(ctx);
    std::vector<int> out;
    for (int y = 0; y < e.GetDrawingHeight(); ++y)
      for (int x = 0; x < e.GetDrawingWidth(); ++x) out.push_back(ContextPixel(ctx, x, y));
    return out;
  }

  uint32_t tick = 1000000;
  GfxSession session{65536};
  platform::RecordingUiServices ui;
  cinmake::Project project;
  CProjectContent content;
  std::unique_ptr<panelsim::PanelSim> sim;
  VirtualComm vc;
};

TEST_P(AlarmDisplaysEndToEnd, TheTableShowsThePanelsAlarmsAndATouchSelectsARow) {
  CElement& table = *Element(0);
  ASSERT_NE(dynamic_cast<CAlarmPart2BoxADV*>(&table), nullptr);
  SetAlarms(0b011);  // alarms 1 and 2 on

  Pass(table);
  // Row 0 (y 2..17) alarm 1 in red, row 1 (18..33) alarm 2 in green.
  EXPECT_GT(Count(table, 2, 17, kRed), 20);
  EXPECT_EQ(Count(table, 2, 17, kGreen), 0);
  EXPECT_GT(Count(table, 18, 33, kGreen), 20);
  EXPECT_EQ(Count(table, 34, 48, kRed) + Count(table, 34, 48, kGreen), 0);
  EXPECT_GT(Count(table, 34, 48, kWhite), 100);

  // A touch on the second row at panel (60, 10 + 2 + 16 + 5).
  table.PenDown(60, 33);
  table.PenUp(60, 33);
  Pass(table);
  EXPECT_GT(Count(table, 18, 33, kBlue), 1000) << "the selected row";
  EXPECT_EQ(Count(table, 18, 33, kGreen), 0) << "its text in white";
  EXPECT_EQ(Count(table, 2, 17, kBlue), 0);

  // The panel clears alarm 1: alarm 2 moves up.
  SetAlarms(0b010);
  Pass(table);
  EXPECT_GT(Count(table, 2, 17, kGreen), 20);
  EXPECT_EQ(Count(table, 2, 17, kRed), 0);
}

TEST_P(AlarmDisplaysEndToEnd, TheSignMovesUntilATouchStopsIt) {
  CElement& sign = *Element(1);
  ASSERT_NE(dynamic_cast<CAlarmPart4BoxADV*>(&sign), nullptr);
  SetAlarms(0b001);

  Pass(sign);
  const std::vector<int> first = Pixels(sign);
  EXPECT_GT(Count(sign, 0, 19, kRed), 20);
  Pass(sign);
  EXPECT_NE(Pixels(sign), first) << "600 ms on the band has moved";
  sign.PenDown(20, 80);
  sign.PenUp(20, 80);
  Pass(sign);
  const std::vector<int> stopped = Pixels(sign);
  Pass(sign);
  EXPECT_EQ(Pixels(sign), stopped);
  sign.PenDown(20, 80);
  sign.PenUp(20, 80);
  Pass(sign);
  EXPECT_NE(Pixels(sign), stopped);
}

INSTANTIATE_TEST_SUITE_P(Series, AlarmDisplaysEndToEnd,
                         ::testing::Values(Param{"B2801001", 0xB2801001}, Param{"CE801001", 0xCE801001}),
                         [](const auto& info) { return std::string(info.param.code >> 28 == 0xB ? "B" : "CE"); });

}  // namespace
