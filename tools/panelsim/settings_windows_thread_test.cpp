// panelsim's settings windows played as a panel: touches at the places the
// mirror draws the controls change what the window's reads report.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/sim_session_test_util.h"
#include "vistell/core/globals.h"
#include "vistell/link/rpc_client.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/lcd_param_win.h"

namespace {

const char* kDescription = R"(@model AE320401
[Application]
DefaultScreen=1
[Screen]
ID=1
)";

struct SettingsSim : ::testing::Test {
  void SetUp() override {
    ResetCoreGlobals();
    ASSERT_TRUE(panelsim_test::StartSim(kDescription, panelsim_test::WithPassword("1"), sim));
    ASSERT_TRUE(panelsim_test::LogIn(*sim, client, "1"));
  }
  void TearDown() override {
    client.CloseSocket();
    sim.reset();
    ResetSyswinGlobals();
    ResetCoreGlobals();
  }
  void Pen(uint32_t command, int32_t x, int32_t y) {
    uint32_t px = static_cast<uint32_t>(x), py = static_cast<uint32_t>(y);
    ASSERT_GE(client.Request(command, 1, &px, &py, nullptr, 2000), 0);
  }
  void Touch(int32_t x, int32_t y) {
    Pen(kCmdPenDown, x, y);
    Pen(kCmdPenUp, x, y);
  }
  // year, month, day, hour, minute, second, selected field
  std::vector<int> Date() {
    uint8_t* payload = nullptr;
    const int n = client.Request(kCmdDateTime, 0, nullptr, nullptr, &payload, 2000);
    EXPECT_EQ(15, n);
    platform::ByteReader in(payload, n > 0 ? static_cast<size_t>(n) : 0);
    std::vector<int> v(7);
    v[5] = in.U16LE();
    v[4] = in.U16LE();
    v[3] = in.U16LE();
    v[2] = in.U16LE();
    v[1] = in.U16LE();
    in.U16LE();
    v[0] = in.U16LE();
    v[6] = in.U8();
    FreeRpcBuffer(payload);
    return v;
  }
  // The year of the clock the date and time displays read (seven 16-bit
  // fields: second, minute, hour, day, month, weekday, year).
  int ClockYear() {
    uint8_t* payload = nullptr;
    const int n = client.Request(kCmdClock, 0, nullptr, nullptr, &payload, 2000);
    EXPECT_EQ(14, n);
    const int year = n >= 14 ? platform::LoadU16LE(payload + 12) : -1;
    FreeRpcBuffer(payload);
    return year;
  }
  uint32_t Arg(uint32_t command, bool second = false) {
    uint32_t a1 = 0, a2 = 0;
    EXPECT_GE(client.Request(command, 0, &a1, &a2, nullptr, 2000), 0);
    return second ? a2 : a1;
  }
  std::unique_ptr<panelsim::PanelSim> sim;
  CRpcClient client;
};

// The date window centred on the 320 x 240 panel: 160 x 130 at (80, 55),
// title 30, client 153 x 96 from (83, 85); mx 9, my 6, bw 39, bh 24. By
// hand: "+" panel (140..179, 121..145), right arrow (188..227, 121..145),
// "-" (140..179, 151..175), Save (188..227, 151..175), Quit (92..131, 151..175).
TEST_F(SettingsSim, DateWindowStepsFieldsAndSaveSetsTheClock) {
  sim->OpenSettingsWindow(panelsim::SimSettingsWindow::kDateTime);
  ASSERT_EQ(panelsim::SimSettingsWindow::kDateTime, sim->OpenSettingsWindowKind());
  const std::vector<int> before = Date();
  EXPECT_EQ(0, before[6]) << "the year selected first";
  EXPECT_EQ(before[0], ClockYear());
  Touch(150, 130);  // +
  EXPECT_EQ(before[0] + 1, Date()[0]);
  Touch(200, 130);  // right arrow
  Touch(200, 130);
  EXPECT_EQ(2, Date()[6]) << "the day selected";
  Touch(135, 130);  // between the keys: nothing
  EXPECT_EQ(2, Date()[6]);
  Touch(200, 160);  // Save
  EXPECT_EQ(panelsim::SimSettingsWindow::kNone, sim->OpenSettingsWindowKind());
  const std::vector<int> after = Date();
  EXPECT_EQ(0, after[6]);
  EXPECT_EQ(before[0] + 1, after[0]) << "the panel's clock runs a year ahead";
  EXPECT_EQ(before[0] + 1, ClockYear()) << "and so do the date and time displays";

  sim->OpenSettingsWindow(panelsim::SimSettingsWindow::kDateTime);
  Touch(150, 130);
  Touch(100, 160);  // Quit: the change is dropped
  EXPECT_EQ(panelsim::SimSettingsWindow::kNone, sim->OpenSettingsWindowKind());
  EXPECT_EQ(before[0] + 1, Date()[0]);
}

TEST_F(SettingsSim, CalibrationMovesOnOnlyAtTheExpectedTarget) {
  sim->OpenSettingsWindow(panelsim::SimSettingsWindow::kCalibration);
  EXPECT_EQ(1u, Arg(kCmdCalibrationStep));
  Pen(kCmdPenDown, -2, -2);
  Pen(kCmdPenDown, 100, 100);
  EXPECT_EQ(1u, Arg(kCmdCalibrationStep));
  Pen(kCmdPenDown, -1, -1);
  EXPECT_EQ(2u, Arg(kCmdCalibrationStep));
  Pen(kCmdPenDown, -2, -2);
  Pen(kCmdPenDown, -3, -3);
  EXPECT_EQ(0u, Arg(kCmdCalibrationStep));
  EXPECT_EQ(panelsim::SimSettingsWindow::kNone, sim->OpenSettingsWindowKind());
}

TEST_F(SettingsSim, LcdSlidersFollowTheTouchAlongTheRamp) {
  sim->OpenSettingsWindow(panelsim::SimSettingsWindow::kLcd);
  ASSERT_EQ(panelsim::SimSettingsWindow::kLcd, sim->OpenSettingsWindowKind());
  EXPECT_EQ(50u | 50u << 8, Arg(kCmdLcdSettings));
  // The window the mirror would open at the same place: 200 x 150 at (60, 45).
  g_ModelId = sim->ModelCode();
  g_PanelWidth = 320;
  g_PanelHeight = 240;
  CLcdParamWin mirror({60, 45, 259, 194}, nullptr);
  const auto l = mirror.GetLayout();
  const int left = l.xs - (l.kw >> 1), right = l.xs + l.travel - (l.kw >> 1);
  POINT p{left, l.RowTop(0) + 2};
  mirror.ClientToPanelPoint(p);
  Pen(kCmdPenDown, p.x, p.y);
  POINT q{right, l.RowTop(1) + 2};
  mirror.ClientToPanelPoint(q);
  Pen(kCmdPenMove, q.x, q.y);  // a move onto the brightness row drags that one
  Pen(kCmdPenUp, q.x, q.y);
  EXPECT_EQ(0u | 100u << 8, Arg(kCmdLcdSettings));
}

}  // namespace
