// The panel's settings windows: what each touch sends, how often each one
// reads the panel, and a few telling pixels. Expected geometry is worked out
// by hand from the windows' layout rules, never taken from the classes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/timeout.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/globals.h"
#include "vistell/core/link_state.h"
#include "vistell/core/testing/ask_moments_test_util.h"
#include "vistell/core/testing/refresh_answered.h"
#include "vistell/core/model_database.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/system_font.h"
#include "vistell/link/globals.h"
#include "vistell/syswin/calibrate_keypad.h"
#include "vistell/syswin/date_time_win.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/lcd_param_win.h"
#include "vistell/syswin/settings_windows.h"
#include "vistell/core/system_window_registry.h"
#include "vistell/syswin/theme_manager.h"
#include "vistell/syswin/window_controls.h"

namespace {

constexpr uint32_t kModelA = 0xAE320401u;
constexpr uint32_t kModelCE = 0xCE214000u;
constexpr uint32_t kModelCEWide = 0xCE236000u;
constexpr uint32_t kModelCEOther = 0xCE000010u;

// The panel's side: what its settings windows show, answered to their
// reads; a panel that stops answering leaves the reads failing.
class SettingsPanel : public ScriptedPanelDriver {
 public:
  bool dateAnswers = true, stepAnswers = true;
  uint8_t date[15] = {};
  size_t dateLength = 15;  // what the panel sends of it
  uint8_t lcd[2] = {};
  uint8_t audio[4] = {};
  uint32_t step = 0;

  int Reads(uint32_t command) const { return static_cast<int>(SentOf(command).size()); }
  // second, minute, hour, day, month, weekday, year, selected field
  void SetDate(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s, uint8_t field) {
    const uint16_t v[7] = {s, mi, h, d, mo, 5, y};
    for (int i = 0; i < 7; ++i) platform::StoreU16LE(date + 2 * i, v[i]);
    date[14] = field;
  }

 protected:
  std::optional<PanelAnswer> Scripted(const PanelRequest& r) override {
    switch (r.command) {
      case panel_request::kDateTime:
        return dateAnswers ? PanelAnswer::Bytes({date, date + dateLength}) : PanelAnswer::Silent();
      case panel_request::kLcdSettings: return PanelAnswer::Args(lcd[0] | lcd[1] << 8);
      case panel_request::kAudioSettings:
        return PanelAnswer::Args(audio[0] | audio[1] << 8, audio[2] | audio[3] << 8);
      case panel_request::kCalibrationStep: return stepAnswers ? PanelAnswer::Args(step) : PanelAnswer::Silent();
      default: return ScriptedPanelDriver::Scripted(r);
    }
  }
};

class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCoreGlobals();
    ResetSyswinGlobals();
    ASSERT_TRUE(session.initialised());
    GfxLoadSystemFontFile(platform::JoinPath(platform::ProgramFolder(), "STD_Fonts_B.bin").c_str());
    GfxInitSystemFonts(1);
    Panel(kModelA, 640, 480);
  }
  void TearDown() override {
    ctxHandle.reset();
    platform::SetTickSource(nullptr);
    ReleasePressedControl();
    SetPanelDatPath("");
    if (!dir_.empty()) platform::RemoveTree(dir_);
    DestroyThemeManager();
    ResetLinkGlobals();
    ResetSyswinGlobals();
    ResetCoreGlobals();
  }
  void Panel(uint32_t model, int w, int h) {
    DestroyThemeManager();
    g_ModelId = model;
    g_PanelWidth = w;
    g_PanelHeight = h;
    g_CurrentScreenId = 7;
    CreateThemeManager(model);
  }
  // A model database that gives the model the colour count.
  void Colours(uint32_t model, int count) {
    if (dir_.empty()) dir_ = platform::MakePrivateTempFolder("settings");
    char section[16];
    std::snprintf(section, sizeof section, "%08X", model);
    std::ofstream(dir_ + "/Panel.dat") << "[" << section << "]\r\nBPP=" << count << "\r\n";
    SetPanelDatPath(dir_ + "/Panel.dat");
  }
  void Tick(uint32_t ms) {
    now_ = ms;
    platform::SetTickSource([this] { return now_; });
  }
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const auto& t : panel.touches) {
      EXPECT_EQ(7u, t.screen);
      out.push_back(std::to_string(t.event) + " " + std::to_string(t.x) + "," + std::to_string(t.y));
    }
    panel.touches.clear();
    return out;
  }
  void PaintClient(CHmiWindow& w) {
    RECT client{};
    w.GetClientRect(client);
    ctxHandle = GfxMakeContext(client.right + 1, client.bottom + 1);
    ctx = ctxHandle.get();
    ASSERT_NE(nullptr, ctx);
    w.PaintClient(ctx);
  }
  int Count(int x1, int y1, int x2, int y2, int colour) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += ContextPixel(ctx, x, y) == colour;
    return n;
  }
  using Sequence = std::vector<std::string>;

  GfxSession session{65536};
  GfxContextHandle ctxHandle;
  GfxContext* ctx = nullptr;
  SettingsPanel panel;
  uint32_t now_ = 0;
  std::string dir_;
};

// On B-series panels both windows title in the dark blue of 65536 colours.
TEST_F(SettingsWindowTest, BSeriesTitlesAreDarkBlue) {
  Panel(0xB0640480u, 640, 480);
  CDateTimeWin date({100, 50, 339, 269}, nullptr);
  CLcdParamWin lcd({100, 50, 359, 229}, nullptr);
  EXPECT_EQ(0x0014u, date.GetTitleColor());
  EXPECT_EQ(0x0014u, lcd.GetTitleColor());
}

// A 240 x 220 window at (100, 50) on a 640 x 480 A panel: title 40, client
// 233 x 176 from (103, 90); mx 14, my 11, bw 59, bh 44.
TEST_F(SettingsWindowTest, DateTimeButtonsSendThePairAndCloseOnlyPenDown) {
  CDateTimeWin w({100, 50, 339, 269}, nullptr);
  EXPECT_STREQ("CDateTimeWin", w.GetTypeName());
  EXPECT_STREQ("Date/Time", w.GetTitle());
  EXPECT_EQ(0, w.HasCollapseButton());
  ASSERT_EQ(6u, w.GetKeyCount());
  // "+" (index 1): row 1, column 1 = client (87, 66)..(146, 110).
  EXPECT_STREQ("\x1B", w.GetKey(1)->GetCaption());
  w.PenDown(1, 200, 170);
  EXPECT_EQ((Sequence{"24 200,170", "26 200,170"}), Sent());
  EXPECT_EQ(1, w.GetKey(1)->IsPressed());
  w.PenUp(1, 200, 170);
  // "Save" (index 5): row 2, column 2 = client (160, 121)..(219, 165).
  w.PenDown(1, 103 + 219, 90 + 165);
  EXPECT_EQ((Sequence{"24 322,255", "26 322,255"}), Sent());
  w.PenUp(1, 322, 255);
  // The gap between columns 0 and 1, and the display row: nothing.
  w.PenDown(1, 103 + 80, 90 + 70);
  w.PenDown(1, 103 + 50, 90 + 20);
  EXPECT_TRUE(Sent().empty());
  RECT close{};
  ASSERT_EQ(1, g_ThemeManager->GetCloseButtonRect(&w, close));
  w.PenDown(1, close.left + 2, close.top + 2);
  EXPECT_EQ((Sequence{"24 " + std::to_string(close.left + 2) + "," + std::to_string(close.top + 2)}), Sent());
}

TEST_F(SettingsWindowTest, DateTimeHighlightCoversTheSelectedField) {
  CDateTimeWin w({100, 50, 339, 269}, nullptr);
  const int f = CDateTimeWin::DisplayFont();
  EXPECT_EQ(g_SystemFontStep + 3, f) << "640 wide";
  struct Case {
    uint8_t field;
    const char* before;  // the text in front of the field
    const char* measured;
    const char* text;
  } cases[] = {
      {0, "", "8888", "2024"},
      {1, "2024.", "02", "02"},
      {3, "2024.02.09 ", "07", "07"},
      {5, "2024.02.09 07:05:", "03", "03"},
      {6, "", "2024.02.09 07:05:03", "2024.02.09 07:05:03"},
      {200, "", "2024.02.09 07:05:03", "2024.02.09 07:05:03"},
  };
  Tick(1000);
  RefreshAnswered(w);
  for (const Case& c : cases) {
    panel.SetDate(2024, 2, 9, 7, 5, 3, c.field);
    Tick(now_ + 101);
    RefreshAnswered(w);
    EXPECT_EQ("2024.02.09 07:05:03", w.DisplayText());
    const auto h = w.SelectedField(f);
    EXPECT_EQ(c.before[0] ? GfxGetTextWidth(c.before, 0, f) : 0, h.offset) << int(c.field);
    EXPECT_EQ(GfxGetTextWidth(c.measured, 0, f), h.width) << int(c.field);
    EXPECT_EQ(c.text, h.text) << int(c.field);
  }
  // A year of one digit still highlights the width of four.
  panel.SetDate(7, 2, 9, 7, 5, 3, 0);
  Tick(now_ + 101);
  RefreshAnswered(w);
  EXPECT_EQ(GfxGetTextWidth("8888", 0, f), w.SelectedField(f).width);

  // Pixels: field 3 makes a bar of black and white only from x = mx + 5 +
  // offset, and none of it left of there.
  panel.SetDate(2024, 2, 9, 7, 5, 3, 3);
  Tick(now_ + 101);
  RefreshAnswered(w);
  PaintClient(w);
  const int th = GfxGetTextHeight("8", f), y = (11 + 55 - th) >> 1;
  const int x = 19 + GfxGetTextWidth("2024.02.09 ", 0, f), bw = GfxGetTextWidth("07", 0, f);
  const int area = (bw + 1) * th;
  const int white = Count(x, y, x + bw, y + th - 1, g_GfxWhiteColour);
  EXPECT_EQ(area, Count(x, y, x + bw, y + th - 1, g_GfxBlackColour) + white);
  EXPECT_GT(white, 0) << "the field's digits in white";
}

TEST_F(SettingsWindowTest, DateTimeReadsEvery100MsAndKeepsTheRecordOnFailure) {
  CDateTimeWin w({100, 50, 339, 269}, nullptr);
  panel.SetDate(2030, 12, 31, 23, 59, 58, 4);
  for (uint32_t t : {1000u, 1050u, 1100u}) {
    Tick(t);
    RefreshAnswered(w);
  }
  EXPECT_EQ(0, panel.Reads(panel_request::kDateTime)) << "the first refresh starts the clock; 100 ms exactly is not more than 100";
  Tick(1101);
  RefreshAnswered(w);
  EXPECT_EQ(1, panel.Reads(panel_request::kDateTime));
  EXPECT_EQ(4, w.GetRecord().field);
  EXPECT_EQ("2030.12.31 23:59:58", w.DisplayText());
  panel.dateAnswers = false;
  panel.SetDate(1999, 1, 1, 1, 1, 1, 1);
  Tick(1202);
  RefreshAnswered(w);
  EXPECT_EQ(2, panel.Reads(panel_request::kDateTime));
  EXPECT_EQ("2030.12.31 23:59:58", w.DisplayText()) << "a failed read changes nothing";
}

// The reply by hand: second, minute, hour, day, month, weekday and year as
// 16-bit little-endian fields, then the selected field.
TEST(PanelDateTime, ReadsFifteenBytesOrNothing) {
  const std::vector<uint8_t> reply = {58, 0, 59, 0, 23, 0, 31, 0, 12, 0, 2, 0, 0xEE, 0x07, 4, 0xFF};
  PanelDateTimeRecord whole;
  EXPECT_TRUE(DecodePanelDateTime(reply.data(), reply.size(), &whole)) << "a byte beyond the record is not its";
  EXPECT_EQ((std::vector<int>{2030, 12, 31, 23, 59, 58, 2, 4}),
            (std::vector<int>{whole.time.year, whole.time.month, whole.time.day, whole.time.hour, whole.time.minute,
                              whole.time.second, whole.time.weekday, whole.field}));
  for (size_t n = 0; n < kPanelDateTimeBytes; ++n) {
    PanelDateTimeRecord kept = whole;
    EXPECT_EQ(platform::ReadStatus::kShort, DecodePanelDateTime(n ? reply.data() : nullptr, n, &kept).status()) << n;
    EXPECT_EQ(0, std::memcmp(&kept.time, &whole.time, sizeof kept.time)) << n << " bytes change nothing";
    EXPECT_EQ(4, kept.field) << n;
  }
}

// The PC's time and the sliders at their middle are nothing the panel gave.
// Once replaced the content is as old as the answer's asking; an answer that
// replaces nothing (none, a cut date record) leaves it as it was.
TEST_F(SettingsWindowTest, WhatShowsBeforeThePanelsAnswerIsNeverLive) {
  const auto live = [](const CKeypadWin& w) { return ShownLiveNow(w); };
  uint32_t at = 1000;
  auto read = [&](CKeypadWin& w) {
    at += 101;
    Tick(at);
    RefreshAnswered(w);
  };
  {
    CDateTimeWin w({100, 50, 339, 269}, nullptr);
    panel.SetDate(2030, 12, 31, 23, 59, 58, 4);
    EXPECT_FALSE(live(w)) << "made";
    Tick(at);
    w.Refresh();  // starts the read clock
    panel.dateAnswers = false;
    read(w);
    EXPECT_FALSE(live(w)) << "no answer";
    panel.dateAnswers = true;
    panel.dateLength = 14;
    read(w);
    EXPECT_FALSE(live(w)) << "a cut record";
    panel.dateLength = 15;
    read(w);
    EXPECT_EQ("2030.12.31 23:59:58", w.DisplayText());
    EXPECT_TRUE(live(w)) << "the panel's record";
    panel.dateAnswers = false;
    read(w);
    EXPECT_TRUE(live(w)) << "no answer: the panel's record of a moment ago";
    // A cut record after the live age: the last whole one shows, aging.
    platform::AdvanceTimeoutClock(LinkState::kLiveAgeMs);
    panel.dateAnswers = true;
    panel.dateLength = 14;
    read(w);
    EXPECT_FALSE(live(w)) << "a cut record after the live age";
    panel.dateLength = 15;
    read(w);
    EXPECT_TRUE(live(w)) << "a whole record again";
    DropDeferredPanelRequests();
  }
  {
    CLcdParamWin w({100, 50, 359, 229}, nullptr);
    EXPECT_FALSE(live(w)) << "made";
    panel.lcd[0] = 30;
    Tick(at);
    w.Refresh();
    read(w);
    EXPECT_EQ(30, w.GetContrast());
    EXPECT_TRUE(live(w)) << "the panel's settings";
    DropDeferredPanelRequests();
  }
}

TEST_F(SettingsWindowTest, DateTimeKeepsTheRecordOnACutReply) {
  CDateTimeWin w({100, 50, 339, 269}, nullptr);
  panel.SetDate(2030, 12, 31, 23, 59, 58, 4);
  Tick(1000);
  RefreshAnswered(w);
  Tick(1101);
  RefreshAnswered(w);
  ASSERT_EQ("2030.12.31 23:59:58", w.DisplayText());
  panel.SetDate(1999, 1, 1, 1, 1, 1, 1);
  for (size_t n = 1; n < 15; ++n) {
    panel.dateLength = n;
    Tick(1101 + 101 * static_cast<uint32_t>(n));
    RefreshAnswered(w);
    EXPECT_EQ("2030.12.31 23:59:58", w.DisplayText()) << n << " bytes";
    EXPECT_EQ(4, w.GetRecord().field) << n << " bytes";
  }
  EXPECT_EQ(15, panel.Reads(panel_request::kDateTime));
}

// A 500 x 500 CE window at (100, 0): title 40, client origin (103, 40),
// client 494 x 457, so the gap g is (494 - 386) / 3 = 36 and the pictures
// start at 457 / 10 = 45.
TEST_F(SettingsWindowTest, DateTimeCeSendsRawPenEventsAndDrawsTheSelectedValueYellow) {
  Panel(kModelCE, 800, 600);
  CDateTimeWinCE w({100, 0, 599, 499}, nullptr);
  EXPECT_STREQ("CDateTimeWinCE", w.GetTypeName());
  // On a button's place as anywhere else: one pen down, then one pen up.
  const RECT plus = w.GetKey(1)->GetRect();
  const int px = 103 + (plus.left + plus.right) / 2, py = 40 + (plus.top + plus.bottom) / 2;
  w.PenDown(1, px, py);
  EXPECT_EQ((Sequence{"24 " + std::to_string(px) + "," + std::to_string(py)}), Sent());
  EXPECT_EQ(0, w.GetKey(1)->IsPressed());
  w.PenUp(1, px + 10, py + 5);
  EXPECT_EQ((Sequence{"26 " + std::to_string(px + 10) + "," + std::to_string(py + 5)}), Sent());

  struct Box {
    int field, left, right;
  } boxes[] = {{0, 42, 132}, {1, 135, 190}, {2, 192, 242}, {3, 291, 341}, {4, 344, 398}, {5, 402, 451}};
  for (const Box& b : boxes) {
    const RECT r = CDateTimeWinCE::ValueBox(b.field, 0, 494);
    EXPECT_EQ(b.left, r.left) << b.field;
    EXPECT_EQ(b.right, r.right) << b.field;
  }

  panel.SetDate(2024, 2, 9, 7, 5, 3, 3);
  Tick(500);
  RefreshAnswered(w);
  Tick(601);
  RefreshAnswered(w);
  PaintClient(w);
  const int th = GfxGetTextHeight("8", g_SystemFontStep + 3);
  const int yv = 45 + 457 * 40 / 100 + 60 + th, yvEnd = yv + 2 * th;
  EXPECT_GT(Count(291, yv, 341, yvEnd, g_GfxYellowColour), 0) << "the hour in yellow";
  EXPECT_EQ(0, Count(42, yv, 132, yvEnd, g_GfxYellowColour)) << "the year in white";
  EXPECT_GT(Count(42, yv, 132, yvEnd, g_GfxWhiteColour), 0);
  EXPECT_GT(Count(276, yv - 30, 356, yv - 10, 0x0B35), 0) << "the up arrow over the hour";
  EXPECT_GT(Count(276, yvEnd + 10, 356, yvEnd + 30, 0x0B35), 0) << "the down arrow under it";
  EXPECT_EQ(0, Count(27, yv - 30, 147, yv - 10, 0x0B35)) << "no arrows over the year";

  // A field above 5: no value in yellow and no arrows.
  panel.SetDate(2024, 2, 9, 7, 5, 3, 9);
  Tick(702);
  RefreshAnswered(w);
  PaintClient(w);
  EXPECT_EQ(0, Count(0, 0, 493, 456, g_GfxYellowColour));
  EXPECT_EQ(0, Count(0, 0, 493, 456, 0x0B35));
}

// A 260 x 180 A window at (100, 50): client 253 x 136 from (103, 90). Moves
// go to the panel while the window holds the pen; every pen up goes, also
// one without a pen down of the window's (the panel's slider may hold it).
TEST_F(SettingsWindowTest, SliderWindowsSendMovesWithinAHeldPenAndEveryPenUp) {
  struct Case {
    uint32_t model;
    const char* kind;
  } cases[] = {{kModelA, "lcd"}, {kModelCE, "lcdce"}, {kModelCEWide, "audio"}};
  for (const Case& c : cases) {
    Panel(c.model, 800, 600);
    CSliderSettingsWin* w = nullptr;
    const std::string k = c.kind;
    const RECT rect{100, 50, 359, 229};
    if (k == "lcd") w = new CLcdParamWin(rect, nullptr);
    if (k == "lcdce") w = new CLcdParamWinCE(rect, nullptr);
    if (k == "audio") w = new CAudioParamWinCE(rect, nullptr);
    ASSERT_NE(nullptr, w);
    w->PenMove(1, 200, 150);
    w->PenUp(1, 200, 150);
    EXPECT_EQ((Sequence{"26 200,150"}), Sent()) << k << ": no move without a pen down, the pen up all the same";
    w->PenDown(1, 200, 150);
    w->PenMove(1, 210, 151);
    w->PenMove(1, 220, 152);
    w->PenUp(1, 230, 153);
    w->PenMove(1, 240, 154);
    w->PenUp(1, 240, 154);
    EXPECT_EQ((Sequence{"24 200,150", "25 210,151", "25 220,152", "26 230,153", "26 240,154"}), Sent()) << k;
    EXPECT_EQ(0, w->IsPenHeld());
    // The title drag is no client touch: one position report, and its
    // release goes to the panel as any pen up does.
    w->PenDown(1, 150, 60);
    w->PenMove(1, 170, 80);
    w->PenUp(1, 170, 80);
    EXPECT_EQ((Sequence{"26 170,80"}), Sent()) << k;
    ASSERT_EQ(1u, panel.positions.size()) << k;
    panel.positions.clear();
    delete w;
  }
}

TEST_F(SettingsWindowTest, LcdKnobsFollowTheReportedPercentages) {
  // ux 10, uy 11, iw 38, rh 20, kw 25, travel 182, xs 70: the ramp runs
  // from 58 to 240.
  CLcdParamWin w({100, 50, 359, 229}, nullptr);
  const auto l = w.GetLayout();
  EXPECT_EQ(4, l.rows) << "a 16-colour model has the button row";
  ASSERT_NE(nullptr, w.GetDefaultButton());
  EXPECT_STREQ("Set for default Contrast", w.GetDefaultButton()->GetCaption());
  EXPECT_EQ(58, l.KnobCentre(0) - (l.kw >> 1)) << "left edge at the ramp's left end";
  EXPECT_EQ(227, l.KnobCentre(100)) << "right edge 239: the odd knob width loses one pixel";
  EXPECT_EQ(148, l.KnobCentre(50));
  EXPECT_EQ(50, w.GetContrast());
  EXPECT_EQ(50, w.GetBrightness());

  panel.lcd[0] = 0;
  panel.lcd[1] = 100;
  Tick(10);
  RefreshAnswered(w);
  Tick(111);
  RefreshAnswered(w);
  EXPECT_EQ(1, panel.Reads(panel_request::kLcdSettings));
  EXPECT_EQ(0, w.GetContrast());
  EXPECT_EQ(100, w.GetBrightness());
  PaintClient(w);
  // Row 0 (top 11): the knob box at 58..82 is mostly black; row 1 (top 42):
  // at 215..239.
  EXPECT_GT(Count(58, 11, 82, 31, g_GfxBlackColour), 200);
  EXPECT_GT(Count(215, 42, 239, 62, g_GfxBlackColour), 200);
  EXPECT_LT(Count(215, 11, 239, 31, g_GfxBlackColour), 100) << "no contrast knob at the right end";

  Colours(kModelA, 65536);
  CLcdParamWin wide({100, 50, 359, 229}, nullptr);
  EXPECT_EQ(3, wide.GetLayout().rows);
  EXPECT_EQ(nullptr, wide.GetDefaultButton()) << "no button on 65536-colour models";
}

TEST_F(SettingsWindowTest, CeSlidersClampAndReadEvery10Ms) {
  // The box 0..318 moved right by 3: the centre is 3 + p x 319 / 100, kept
  // within 3..321.
  struct Case {
    int percent, centre;
  } cases[] = {{0, 3}, {50, 162}, {100, 321}, {150, 321}, {255, 321}};
  for (const Case& c : cases)
    EXPECT_EQ(c.centre, CeSliderKnobCentre({0, 0, 318, 90, c.percent, 25})) << c.percent;

  Panel(kModelCEWide, 800, 600);
  CAudioParamWinCE w({100, 50, 739, 449}, nullptr);
  EXPECT_STREQ("Audio", w.GetTitle());
  const uint8_t* s = w.GetSettings();
  EXPECT_EQ((std::vector<uint8_t>{50, 50, 1, 1}), std::vector<uint8_t>(s, s + 4));
  const uint8_t reported[4] = {20, 80, 0, 1};
  std::memcpy(panel.audio, reported, 4);
  Tick(100);
  RefreshAnswered(w);
  Tick(110);
  RefreshAnswered(w);
  EXPECT_EQ(0, panel.Reads(panel_request::kAudioSettings));
  Tick(111);
  RefreshAnswered(w);
  EXPECT_EQ(1, panel.Reads(panel_request::kAudioSettings));
  EXPECT_EQ((std::vector<uint8_t>{20, 80, 0, 1}), std::vector<uint8_t>(s, s + 4));
  CeSlider volume{}, buzzer{};
  ASSERT_TRUE(w.Slider(0, &volume));
  ASSERT_TRUE(w.Slider(1, &buzzer));
  EXPECT_EQ(20, volume.percent);
  EXPECT_EQ(80, buzzer.percent);
  EXPECT_EQ(volume.x1, buzzer.x1);
  EXPECT_EQ(180, buzzer.y1 - volume.y1);
  EXPECT_EQ(318, volume.x2 - volume.x1);

  // Another CE model: the fill colour and nothing else.
  Panel(kModelCEOther, 800, 600);
  CAudioParamWinCE other({100, 50, 739, 449}, nullptr);
  EXPECT_FALSE(other.Slider(0, &volume));
  PaintClient(other);
  RECT client{};
  other.GetClientRect(client);
  EXPECT_EQ((client.right + 1) * (client.bottom + 1), Count(0, 0, client.right, client.bottom, 0xE71C));
}

TEST_F(SettingsWindowTest, CalibrationTouchNamesTheStep) {
  Panel(kModelA, 320, 240);
  CCalibrateKeypad w({0, 0, 319, 239}, nullptr);
  EXPECT_STREQ("CCalibrateKeypad", w.GetTypeName());
  EXPECT_FALSE(w.IsFramed());
  EXPECT_EQ(0, w.GetTitleHeight());
  struct Case {
    uint32_t step;
    Sequence sent;
  } cases[] = {{0, {}}, {1, {"24 -1,-1"}}, {2, {"24 -2,-2"}}, {3, {"24 -3,-3"}}, {4, {}}, {0xFFFFFFFFu, {}}};
  for (const Case& c : cases) {
    panel.step = c.step;
    RefreshAnswered(w);
    EXPECT_EQ(c.step, w.GetStep());
    w.PenDown(1, 200, 100);
    w.PenUp(1, 200, 100);
    EXPECT_EQ(c.sent, Sent()) << c.step;
  }
  panel.step = 2;
  RefreshAnswered(w);
  panel.stepAnswers = false;
  panel.step = 3;
  RefreshAnswered(w);
  EXPECT_EQ(2u, w.GetStep()) << "a failed read keeps the step";

  POINT p{};
  ASSERT_TRUE(CCalibrateKeypad::TargetOrigin(3, &p));
  EXPECT_EQ(144, p.x);
  EXPECT_EQ(104, p.y);
  ASSERT_TRUE(CCalibrateKeypad::TargetOrigin(2, &p));
  EXPECT_EQ(288, p.x);
  EXPECT_EQ(208, p.y);
  EXPECT_FALSE(CCalibrateKeypad::TargetOrigin(0, &p));
}

// The target shown is as old as the asking of the step read the panel
// answered last; one left unanswered leaves it as old as it was.
TEST_F(SettingsWindowTest, CalibrationIsDatedByTheStepReadsThePanelAnswered) {
  CCalibrateKeypad w({0, 0, 639, 479}, nullptr);
  panel.step = 2;
  panel.stepAnswers = false;
  ExpectDatedByTheAnswers(
      w,
      [&] {
        w.Refresh();
        panel.stepAnswers = false;
      },
      [&] { panel.stepAnswers = true; });
  EXPECT_EQ(2u, w.GetStep());
}

TEST_F(SettingsWindowTest, CalibrationPaintsTheTargetOfTheStepOnALightFace) {
  Panel(kModelA, 320, 240);
  CCalibrateKeypad w({0, 0, 319, 239}, nullptr);
  panel.stepAnswers = false;
  PaintClient(w);
  EXPECT_EQ(320 * 240, Count(0, 0, 319, 239, g_GfxLightColour)) << "step 0: only the light face";
  panel.stepAnswers = true;
  panel.step = 2;
  RefreshAnswered(w);
  PaintClient(w);
  // The target's black edges at 288 and 319, its bottom row at 239; its
  // white ground inside.
  EXPECT_EQ(32, Count(288, 208, 288, 239, g_GfxBlackColour));
  EXPECT_EQ(32, Count(288, 239, 319, 239, g_GfxBlackColour));
  EXPECT_EQ(g_GfxWhiteColour, ContextPixel(ctx, 290, 210));
  EXPECT_GT(Count(0, 0, 160, 60, g_GfxBrightRedColour), 0) << "the prompt";
  EXPECT_EQ(0, Count(0, 0, 0, 31, g_GfxBlackColour)) << "no first target";
}

TEST_F(SettingsWindowTest, TheDesktopsNamesMakeTheirClasses) {
  ClearSystemWindowRegistry();
  RegisterSettingsWindows();
  for (const char* name :
       {"CDateTimeWin", "CDateTimeWinCE", "CLcdParamWin", "CLcdParamWinCE", "CAudioParamWinCE", "CCalibrateKeypad"}) {
    auto* w = CreateSystemWindow(name, RECT{0, 0, 299, 299}, nullptr);
    ASSERT_NE(nullptr, w) << name;
    EXPECT_STREQ(name, w->GetTypeName());
    delete w;
  }
  ClearSystemWindowRegistry();
}

}  // namespace
