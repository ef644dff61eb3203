// panelsim's settings windows played as a panel: touches at the places the
// mirror draws the controls change what the window's reads report.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/testing/sim_session_test_util.h"
#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/message_queue.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/core/session.h"
#include "vistell/core/testing/refresh_answered.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/system_font.h"
#include "vistell/link/globals.h"
#include "vistell/link/rpc_client.h"
#include "vistell/link/virtual_comm.h"
#include "vistell/syswin/calibrate_keypad.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/lcd_param_win.h"
#include "vistell/syswin/theme_manager.h"
#include "vistell/syswin/window_controls.h"
#include "vistell/syswin/window_sizes.h"

namespace {

// The model matches the 0xAE320401 that the calibration and LCD tests below hand to Panel, so
// viewer and panel agree on it there.
const char* kDescription = R"(@model AE320401
[Application]
DefaultScreen=1
[Screen]
ID=1
)";

// Speaks to panelsim with a bare client, without any viewer window in between, so these tests pin
// down the panel's own behaviour.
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
  // Coordinates travel as unsigned words, so -1 is sent as 0xFFFFFFFF; the calibration test relies
  // on that to name its targets. The ASSERT leaves only this helper, so a failed request is
  // recorded while the calling test goes on.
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
    // The answer is seven 16-bit fields and one byte, 7 * 2 + 1 = 15. They arrive from second up
    // to year, with the weekday before the year, and are stored in reverse so that index 0 is the
    // year; the weekday is read only to step over it. EXPECT is used because gtest's ASSERT needs
    // a function returning void.
    ReplyBuffer payload;
    const int n = client.Request(kCmdDateTime, 0, nullptr, nullptr, payload.Out(), 2000);
    EXPECT_EQ(15, n);
    platform::ByteReader in(payload.get(), n > 0 ? static_cast<size_t>(n) : 0);
    std::vector<int> v(7);
    v[5] = in.U16LE();
    v[4] = in.U16LE();
    v[3] = in.U16LE();
    v[2] = in.U16LE();
    v[1] = in.U16LE();
    in.U16LE();
    v[0] = in.U16LE();
    v[6] = in.U8();
    return v;
  }
  // The year of the clock the date and time displays read (seven 16-bit
  // fields: second, minute, hour, day, month, weekday, year).
  int ClockYear() {
    ReplyBuffer payload;
    const int n = client.Request(kCmdClock, 0, nullptr, nullptr, payload.Out(), 2000);
    EXPECT_EQ(14, n);
    // The year is the seventh field, so it starts at byte 6 * 2 = 12. A short answer gives -1,
    // which no real year equals.
    const int year = n >= 14 ? platform::LoadU16LE(payload.get() + 12) : -1;
    return year;
  }
  // Sends no arguments; the two words are filled from the answer, and the first is what the tests
  // compare.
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
  // The expectations are relative to this first reading, so the test does not depend on the date
  // it runs on.
  const std::vector<int> before = Date();
  EXPECT_EQ(0, before[6]) << "the year selected first";
  EXPECT_EQ(before[0], ClockYear());
  Touch(150, 130);  // +
  EXPECT_EQ(before[0] + 1, Date()[0]);
  Touch(200, 130);  // right arrow
  // Each press moves the selection one field on: year 0, month 1, day 2.
  Touch(200, 130);
  EXPECT_EQ(2, Date()[6]) << "the day selected";
  // x 135 is five pixels left of the "+" key's edge at 140, so neither the date nor the selection
  // may react.
  Touch(135, 130);  // between the keys: nothing
  EXPECT_EQ(2, Date()[6]);
  Touch(200, 160);  // Save
  EXPECT_EQ(panelsim::SimSettingsWindow::kNone, sim->OpenSettingsWindowKind());
  const std::vector<int> after = Date();
  // Saving also puts the selection back on the year, although the day was selected when the window
  // closed.
  EXPECT_EQ(0, after[6]);
  EXPECT_EQ(before[0] + 1, after[0]) << "the panel's clock runs a year ahead";
  EXPECT_EQ(before[0] + 1, ClockYear()) << "and so do the date and time displays";

  sim->OpenSettingsWindow(panelsim::SimSettingsWindow::kDateTime);
  Touch(150, 130);
  Touch(100, 160);  // Quit: the change is dropped
  EXPECT_EQ(panelsim::SimSettingsWindow::kNone, sim->OpenSettingsWindowKind());
  // The clock still shows the one year gained by the earlier Save, not two.
  EXPECT_EQ(before[0] + 1, Date()[0]);
}

TEST_F(SettingsSim, CalibrationMovesOnOnlyAtTheExpectedTarget) {
  sim->OpenSettingsWindow(panelsim::SimSettingsWindow::kCalibration);
  EXPECT_EQ(1u, Arg(kCmdCalibrationStep));
  // A calibration touch names its target by a negative pair: -1 for the first, -2 for the second,
  // -3 for the third. The second target's pair and an ordinary position both come too early here,
  // so the step stays 1.
  Pen(kCmdPenDown, -2, -2);
  Pen(kCmdPenDown, 100, 100);
  EXPECT_EQ(1u, Arg(kCmdCalibrationStep));
  Pen(kCmdPenDown, -1, -1);
  EXPECT_EQ(2u, Arg(kCmdCalibrationStep));
  Pen(kCmdPenDown, -2, -2);
  Pen(kCmdPenDown, -3, -3);
  // The third target ends the calibration: the step falls back to 0 and the window closes by
  // itself.
  EXPECT_EQ(0u, Arg(kCmdCalibrationStep));
  EXPECT_EQ(panelsim::SimSettingsWindow::kNone, sim->OpenSettingsWindowKind());
}

TEST_F(SettingsSim, LcdSlidersFollowTheTouchAlongTheRamp) {
  sim->OpenSettingsWindow(panelsim::SimSettingsWindow::kLcd);
  ASSERT_EQ(panelsim::SimSettingsWindow::kLcd, sim->OpenSettingsWindowKind());
  // Contrast sits in the low byte and brightness in the next one, so 74 and 60 read as 74 + 60 *
  // 256 = 15434.
  EXPECT_EQ(74u | 60u << 8, Arg(kCmdLcdSettings));
  // The window the mirror would open at the same place: 200 x 150 at (60, 45).
  g_ModelId = sim->ModelCode();
  g_PanelWidth = 320;
  g_PanelHeight = 240;
  // The mirror serves only to compute positions. Its corners are inclusive, 259 - 60 + 1 = 200
  // wide, and centring gives (320 - 200) / 2 = 60 and (240 - 150) / 2 = 45.
  CLcdParamWin mirror({60, 45, 259, 194}, nullptr);
  const auto l = mirror.GetLayout();
  // Both ends are shifted by the same amount, so right - left is exactly l.travel.
  const int left = l.xs - (l.kw >> 1), right = l.xs + l.travel - (l.kw >> 1);
  POINT p{left, l.RowTop(0) + 2};
  mirror.ClientToPanelPoint(p);
  Pen(kCmdPenDown, p.x, p.y);
  POINT q{right, l.RowTop(1) + 2};
  mirror.ClientToPanelPoint(q);
  Pen(kCmdPenMove, q.x, q.y);  // a move onto the brightness row drags that one
  Pen(kCmdPenUp, q.x, q.y);
  // The press at the left end of the first row set contrast to 0, and the move to the right end of
  // the second set brightness to 100.
  EXPECT_EQ(0u | 100u << 8, Arg(kCmdLcdSettings));
}

// The viewer's settings windows against panelsim through the real link:
// each reads what the panel holds, and a touch on it, dispatched by a
// desktop as in the program, reaches the panel.
struct SettingsThroughTheLink : ::testing::Test {
  void SetUp() override {
    ResetLinkGlobals();
    ResetCoreGlobals();
    ResetSyswinGlobals();
    ASSERT_TRUE(session.initialised());
    ASSERT_TRUE(panelsim_test::StartSim(kDescription, panelsim_test::WithPassword("1"), sim));
    ASSERT_TRUE(panelsim_test::ConnectTo(*sim, vc, "1"));
    g_Drivers = {&vc};
    GfxLoadSystemFontFile(platform::JoinPath(platform::ProgramFolder(), "STD_Fonts_B.bin").c_str());
    GfxInitSystemFonts(1);
    // Time stands still unless a test moves now, so the windows' timed reads happen when the test
    // wants them.
    platform::SetTickSource([this] { return now; });
  }
  void TearDown() override {
    // The tick source captures this fixture, so it must be gone before the fixture is. For the
    // same reason the session lets go of the desktop before it is destroyed, and g_Drivers is
    // emptied while vc still exists.
    platform::SetTickSource(nullptr);
    ReleasePressedControl();
    g_Session.SetDesktop(nullptr);
    desktop.reset();
    DestroyThemeManager();
    g_Drivers.clear();
    vc.Client().CloseSocket();
    sim.reset();
    ResetSyswinGlobals();
    ResetLinkGlobals();
    ResetCoreGlobals();
  }
  // Each test calls this before Open, since Open adds its window to the desktop made here. Screen
  // edges are inclusive, so 320 pixels end at 319.
  void Panel(uint32_t model, int width, int height) {
    g_ModelId = model;
    g_PanelWidth = width;
    g_PanelHeight = height;
    g_CurrentScreenId = 1;
    CreateThemeManager(model);
    desktop = std::make_unique<CDesktop>(RECT{0, 0, width - 1, height - 1});
    g_Session.SetDesktop(desktop.get());
  }
  // The panel opens the window; the mirror opens where the poll says it is.
  template <typename Window>
  Window* Open(panelsim::SimSettingsWindow kind, WindowSize size) {
    sim->OpenSettingsWindow(kind);
    // PanelStatus learns the window's position only through this poll; reading it earlier would
    // place the mirror at stale coordinates.
    vc.Poll();
    const int x = PanelStatus.windowX, y = PanelStatus.windowY;
    auto* w = new Window(RECT{x, y, x + size.width - 1, y + size.height - 1}, nullptr);
    AddDesktopChild(w);
    return w;
  }
  void Dispatch(uint32_t type, POINT p) {
    ViewMessage m(nullptr, nullptr, type, 0, PackPenPoint(p.x, p.y));
    desktop->HandleMessage(&m);
  }
  // A press at one client point, a release at another, on the panel.
  void Drag(CHmiWindow* w, POINT from, POINT to) {
    // Both points are copies, converted in place, because the desktop expects panel coordinates.
    // Passing the same point twice makes a plain tap.
    w->ClientToPanelPoint(from);
    w->ClientToPanelPoint(to);
    Dispatch(kViewMessagePenDown, from);
    Dispatch(kViewMessagePenMove, to);
    Dispatch(kViewMessagePenUp, to);
  }
  void Refresh(CHmiWindow* w) {
    // The LCD and audio windows read the panel by the clock, so time is moved on before each
    // refresh. The first call merely starts that clock, which is why those tests refresh twice
    // before comparing.
    now += 1000;
    RefreshAnswered(*w);
  }

  // Declared first, so it is built before the other members and destroyed after them.
  GfxSession session{65536};
  std::unique_ptr<panelsim::PanelSim> sim;
  VirtualComm vc;
  std::unique_ptr<CDesktop> desktop;
  uint32_t now = 1000;
};

TEST_F(SettingsThroughTheLink, CalibrationShowsThePanelsStepAndSendsItsTouches) {
  Panel(0xAE320401u, 320, 240);
  auto* w = Open<CCalibrateKeypad>(panelsim::SimSettingsWindow::kCalibration, {320, 240});
  RefreshAnswered(*w);
  EXPECT_EQ(1u, w->GetStep()) << "the panel starts at its first target";
  // Any spot will do: the panel accepts only the pair naming the expected target, so reaching step
  // 2 shows that the window translated the position.
  Dispatch(kViewMessagePenDown, {200, 100});
  Dispatch(kViewMessagePenUp, {200, 100});
  EXPECT_EQ(2u, sim->Settings().calibrationStep) << "the touch named the first target";
  RefreshAnswered(*w);
  EXPECT_EQ(2u, w->GetStep());
  sim->SetFault(panelsim::Fault::kDropConnection, 0, -1);
  RefreshAnswered(*w);
  EXPECT_EQ(2u, w->GetStep()) << "a read on a broken link keeps the step";
}

TEST_F(SettingsThroughTheLink, LcdSlidersShowThePanelsValuesAndMoveThem) {
  Panel(0xAE320401u, 320, 240);
  auto* w = Open<CLcdParamWin>(panelsim::SimSettingsWindow::kLcd, GetLcdParamWinSize());
  Refresh(w);  // starts the window's read clock
  Refresh(w);
  EXPECT_EQ(sim->Settings().contrast, w->GetContrast()) << "what the panel holds";
  EXPECT_EQ(sim->Settings().brightness, w->GetBrightness());
  const auto l = w->GetLayout();
  const int left = l.xs - (l.kw >> 1), right = l.xs + l.travel - (l.kw >> 1);
  // Three quarters along the contrast ramp, the brightness at its far end.
  Drag(w, {left + 3 * (right - left) / 4, l.RowTop(0) + 2}, {left + 3 * (right - left) / 4, l.RowTop(0) + 2});
  Drag(w, {right, l.RowTop(1) + 2}, {right, l.RowTop(1) + 2});
  const panelsim::SimSettings panel = sim->Settings();
  // The window still shows the old contrast here, so the match after the next refresh can only
  // come from reading the panel.
  ASSERT_NE(w->GetContrast(), panel.contrast) << "the touch reached the panel";
  EXPECT_EQ(100, panel.brightness);
  Refresh(w);
  EXPECT_EQ(panel.contrast, w->GetContrast());
  EXPECT_EQ(panel.brightness, w->GetBrightness());
  sim->SetFault(panelsim::Fault::kDropConnection, 0, -1);
  Refresh(w);
  EXPECT_EQ(panel.contrast, w->GetContrast()) << "kept when the link breaks";
  EXPECT_EQ(100, w->GetBrightness());
}

TEST_F(SettingsThroughTheLink, AudioSlidersShowThePanelsValuesAndMoveThem) {
  // Only the viewer's side takes on this model and size; the simulated panel still runs the
  // AE320401 project.
  Panel(0xCE214000u, 800, 600);
  auto* w = Open<CAudioParamWinCE>(panelsim::SimSettingsWindow::kAudio, GetAudioParamWinSize());
  Refresh(w);  // starts the window's read clock
  Refresh(w);
  const panelsim::SimSettings held = sim->Settings();
  EXPECT_EQ((std::vector<uint8_t>{held.volume, held.buzzer, held.indicator1, held.indicator2}),
            std::vector<uint8_t>(w->GetSettings(), w->GetSettings() + 4))
      << "what the panel holds";
  CeSlider volume{};
  ASSERT_TRUE(w->Slider(0, &volume));
  // A quarter along the volume track (client coordinates).
  const POINT p{volume.x1 + 3 + (volume.x2 - volume.x1) / 4, (volume.y1 + volume.y2) / 2};
  Drag(w, p, p);
  const panelsim::SimSettings panel = sim->Settings();
  // Without a real change, the comparisons after the refresh would hold even if the touch had been
  // lost.
  ASSERT_NE(held.volume, panel.volume) << "the touch reached the panel";
  Refresh(w);
  EXPECT_EQ(panel.volume, w->GetSettings()[0]);
  EXPECT_EQ(panel.buzzer, w->GetSettings()[1]);
  EXPECT_EQ(panel.indicator1, w->GetSettings()[2]);
  EXPECT_EQ(panel.indicator2, w->GetSettings()[3]);
  sim->SetFault(panelsim::Fault::kDropConnection, 0, -1);
  Refresh(w);
  EXPECT_EQ(panel.volume, w->GetSettings()[0]) << "kept when the link breaks";
}

}  // namespace
