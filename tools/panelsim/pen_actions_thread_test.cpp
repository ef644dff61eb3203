// panelsim running a generated project: touches act on its own screens and
// values, and the next poll reports the change.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/byte_io.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/testing/sim_session_test_util.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/rpc_client.h"

namespace {

const char* kDescription = R"(@model AE320401
[Application]
DefaultScreen=1
[Screen]
ID=1
[Element]
Type=1
SubType=1
X=0
Y=0
Width=50
Height=50
ReadMemLen=1
ReadVar=0100A0
[State]
Value=0
[Element]
Type=1
SubType=4
X=100
Y=0
Width=50
Height=50
ReadMemLen=1
ReadVar=0100A1
WriteMemLen=1
WriteVar=0100A1
[Element]
Type=12
SubType=1
X=200
Y=0
Width=50
Height=50
GoToScreen=2
[Element]
Type=6
SubType=1
X=0
Y=100
Width=100
Height=30
ReadMemLen=3
ReadVar=0100B0
[Screen]
ID=2
[Element]
Type=1
SubType=7
X=0
Y=0
Width=40
Height=40
GoToScreen=1
[Element]
Type=5
SubType=1
X=100
Y=100
Width=40
Height=40
ReadMemLen=3
ReadVar=0100C0
)";

// A poll reply's focus pair and first shown screen with its values.
struct Poll {
  uint16_t focus1Screen = 0;
  uint32_t focus1Element = 0;
  uint16_t focusScreen = 0;
  uint32_t focusElement = 0;
  uint16_t screen = 0;
  std::vector<uint32_t> values;
  std::vector<uint16_t> screens;  // every record's screen, in reply order
  std::vector<std::array<int32_t, 4>> places;  // and its x, y, width, height
};

struct PenSim : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(panelsim_test::StartSim(description, panelsim_test::WithPassword("1"), sim));
    ASSERT_TRUE(panelsim_test::LogIn(*sim, client, "1"));
  }
  void TearDown() override {
    client.CloseSocket();
    sim.reset();
  }
  void Pen(uint32_t command, int32_t x, int32_t y, uint32_t screen) {
    uint32_t px = static_cast<uint32_t>(x), py = static_cast<uint32_t>(y);
    ASSERT_GE(client.Request(command, screen, &px, &py, nullptr, 2000), 0);
  }
  void Touch(int32_t x, int32_t y, uint32_t screen = 1) {
    Pen(kCmdPenDown, x, y, screen);
    Pen(kCmdPenUp, x, y, screen);
  }
  Poll Read() {
    ReplyBuffer payload;
    int n = client.Request(kCmdScreenData, 0, nullptr, nullptr, payload.Out(), 2000);
    Poll p;
    platform::ByteReader in(payload.get(), n > 0 ? static_cast<size_t>(n) : 0);
    in.Skip(26);
    p.focus1Screen = in.U16LE();
    p.focus1Element = in.U32LE();
    p.focusScreen = in.U16LE();
    p.focusElement = in.U32LE();
    in.Seek(48);
    uint32_t length = in.U32LE();
    p.screen = in.U16LE();
    in.Skip(17);
    for (uint32_t used = 4 + 2 + 17; in.ok() && used + 4 <= length; used += 4) p.values.push_back(in.U32LE());
    for (size_t at = 48; n > 0 && at + 6 <= static_cast<size_t>(n);) {
      in.Seek(at);
      const uint32_t size = in.U32LE();
      p.screens.push_back(in.U16LE());
      in.Skip(1);
      std::array<int32_t, 4> place{};
      for (int32_t& v : place) v = static_cast<int32_t>(in.U32LE());
      p.places.push_back(place);
      if (size == 0) break;
      at += size;
    }
    EXPECT_TRUE(in.ok());
    return p;
  }
  const char* description = kDescription;
  std::unique_ptr<panelsim::PanelSim> sim;
  CRpcClient client;
};

TEST_F(PenSim, TheProjectDecidesScreensAndItems) {
  ASSERT_EQ(sim->Project().screens.size(), 2u);
  Poll p = Read();
  EXPECT_EQ(p.screen, 1);
  // The input polls its value and two limits; the screen key nothing.
  EXPECT_EQ(p.values, (std::vector<uint32_t>{0, 0, 0, 0, 0}));
}

TEST_F(PenSim, ButtonsToggleAndHoldTheirBits) {
  Touch(10, 10);
  EXPECT_EQ(Read().values[0], 1u);
  Touch(49, 49);
  EXPECT_EQ(Read().values[0], 0u);
  Touch(60, 10);  // between the buttons: nothing
  EXPECT_EQ(Read().values, (std::vector<uint32_t>{0, 0, 0, 0, 0}));

  Pen(kCmdPenDown, 110, 10, 1);
  EXPECT_EQ(Read().values[1], 1u);
  Pen(kCmdPenUp, 110, 10, 1);
  EXPECT_EQ(Read().values[1], 0u);
}

TEST_F(PenSim, NumberInputTakesTheFocusAndScreenKeysChangeTheScreen) {
  Touch(5, 110);
  Poll p = Read();
  EXPECT_EQ(p.focusScreen, 1);
  EXPECT_EQ(p.focusElement, sim->Project().screens[0].elements[3].id);

  Touch(210, 10);
  p = Read();
  EXPECT_EQ(p.screen, 2);
  EXPECT_EQ(p.focusScreen, 0);  // leaving the screen drops the keypad
  // A touch on a screen that is not shown does nothing.
  Touch(10, 10, 1);
  EXPECT_EQ(Read().screen, 2);
  Touch(10, 10, 2);
  EXPECT_EQ(Read().screen, 1);
}

// The input opens the numeric keypad centred on the 320 x 240 panel: 240 x
// 200 at (40, 20), title 30, kw 54, kh 24, client origin (43, 50). Key places
// by hand: "4" panel (44..98, 134..158), "2" (102..156, 106..130), "DEL"
// (218..272, 134..158), ENTER (218..272, 162..214).
TEST_F(PenSim, NumericKeypadTypesIntoTheInputsRegister) {
  Touch(5, 110);
  EXPECT_EQ(sim->OpenKeypadKind(), panelsim::SimKeypad::kNumeric);
  Touch(60, 140);
  Touch(120, 110);
  Touch(120, 110);
  EXPECT_EQ(sim->KeypadText(), "422");
  Touch(240, 140);  // DEL
  Touch(100, 140);  // between keys: nothing
  ReplyBuffer text;
  uint32_t level = 7;
  int n = client.Request(kCmdInputText, 0, &level, nullptr, text.Out(), 2000);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text.get()), 2), "42");
  Touch(240, 190);  // ENTER
  Poll p = Read();
  EXPECT_EQ(p.values[2], 42u);
  EXPECT_EQ(p.focusScreen, 0) << "the keypad closes";
  EXPECT_EQ(sim->OpenKeypadKind(), panelsim::SimKeypad::kNone);
}

TEST_F(PenSim, PasswordKeypadOpensByItsFlagAndLogsIn) {
  sim->OpenKeypad(panelsim::SimKeypad::kPassword);
  ReplyBuffer payload;
  int n = client.Request(kCmdScreenData, 0, nullptr, nullptr, payload.Out(), 2000);
  ASSERT_GT(n, 46);
  EXPECT_EQ(payload.get()[4 + 42] & 0x80, 0x80) << "the window flag";
  // 160 x 190 at (80, 25) on the 320 x 240 panel: title 30, client 153 x
  // 157 from (83, 55), kw 36, kh 24, no gap: "2" (row 1, column 2) spans
  // client (76..112, 28..52).
  for (int i = 0; i < 4; ++i) Touch(83 + 90, 55 + 40);
  EXPECT_EQ(sim->KeypadText(), "2222");
  Touch(83 + 120, 55 + 140);  // Enter: client (76..148, 124..148)
  EXPECT_EQ(sim->OpenKeypadKind(), panelsim::SimKeypad::kNone);
  n = client.Request(kCmdScreenData, 0, nullptr, nullptr, payload.Out(), 2000);
  ASSERT_GT(n, 46);
  EXPECT_EQ(payload.get()[4], 1) << "logged in at level 1";
  EXPECT_EQ(payload.get()[4 + 42] & 0x80, 0);
}

// The panel reports its level in every poll. Screen 1's keys of levels 2 and
// 3 lead to screens 2 and 3.
TEST(LevelPenSim, TheStartLevelAndLevelPromptDecideWhatALockedKeyDoes) {
  const struct {
    int startLevel, levelPrompt;
    int32_t x;  // the key touched: 10 is level 2's, 110 level 3's
    uint16_t screen;
    panelsim::SimKeypad keypad;
  } cases[] = {
      {2, 1, 10, 2, panelsim::SimKeypad::kNone},
      {2, 1, 110, 1, panelsim::SimKeypad::kPassword},
      {2, 0, 110, 1, panelsim::SimKeypad::kNone},
      {0, 0, 10, 1, panelsim::SimKeypad::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("StartLevel " + std::to_string(c.startLevel) + ", LevelPrompt " + std::to_string(c.levelPrompt) +
                 ", key at x " + std::to_string(c.x));
    std::string description = "@model AE320401\n[Application]\nDefaultScreen=1\nStartLevel=" +
                              std::to_string(c.startLevel) + "\nLevelPrompt=" + std::to_string(c.levelPrompt) +
                              "\n[Screen]\nID=1\n";
    for (int level : {2, 3})
      description += "[Element]\nType=1\nSubType=7\nX=" + std::to_string(level == 2 ? 0 : 100) +
                     "\nY=0\nWidth=50\nHeight=50\nLevel=" + std::to_string(level) +
                     "\nGoToScreen=" + std::to_string(level) + "\n";
    description += "[Screen]\nID=2\n[Screen]\nID=3\n";
    std::unique_ptr<panelsim::PanelSim> sim;
    CRpcClient client;
    ASSERT_TRUE(panelsim_test::StartSim(description, panelsim_test::WithPassword("1"), sim));
    ASSERT_TRUE(panelsim_test::LogIn(*sim, client, "1"));
    ReplyBuffer payload;
    ASSERT_GT(client.Request(kCmdScreenData, 0, nullptr, nullptr, payload.Out(), 2000), 4);
    EXPECT_EQ(static_cast<int>(payload.get()[4]), c.startLevel) << "the level the first poll reports";
    for (uint32_t command : {kCmdPenDown, kCmdPenUp}) {
      uint32_t px = static_cast<uint32_t>(c.x), py = 10;
      ASSERT_GE(client.Request(command, 1, &px, &py, nullptr, 2000), 0);
    }
    EXPECT_EQ(sim->OpenScreens(), std::vector<uint16_t>{c.screen});
    EXPECT_EQ(sim->OpenKeypadKind(), c.keypad);
    client.CloseSocket();
  }
}

TEST_F(PenSim, AnimationMovesDisplayValuesOnly) {
  sim->StartAnimation(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  sim->StopAnimation();
  // Buttons and inputs are left to the operator.
  EXPECT_EQ(Read().values, (std::vector<uint32_t>{0, 0, 0, 0, 0}));
  Touch(210, 10);
  Poll p = Read();
  ASSERT_EQ(p.screen, 2);
  ASSERT_EQ(p.values.size(), 1u);
  EXPECT_GT(p.values[0], 0u);
}

// Two sliders of 0 to 100 with 20-pixel buttons on the 320 x 240 panel and
// two number displays the animation moves, the second showing the value of
// the first slider. The horizontal one, 221 wide from
// x 10, has 221 - 1 - 20 = 200 pixels of travel: its button's centre runs
// from x 20 (0) to 220 (100), two pixels a unit. The vertical one, 221 high
// from y 10 and starting at the bottom, runs from y 220 (0) up to 20 (100).
const char* kSliderDescription = R"(@model AE320401
[Application]
DefaultScreen=1
[Screen]
ID=1
[Element]
Type=16
SubType=1
X=10
Y=10
Width=221
Height=40
ReadMemLen=2
ReadMemFmt=3
ReadVar=0100E0
MinValue=0
MaxValue=100
ButtonLength=20
BarLength=10
[Element]
Type=16
SubType=1
X=260
Y=10
Width=40
Height=221
ReadMemLen=2
ReadMemFmt=3
ReadVar=0100E1
MinValue=0
MaxValue=100
ShowStyle=1
ButtonLength=20
BarLength=10
[Element]
Type=5
SubType=1
X=10
Y=100
Width=60
Height=30
ReadMemLen=2
ReadVar=0100E2
[Element]
Type=5
SubType=1
X=100
Y=100
Width=60
Height=30
ReadMemLen=2
ReadVar=0100E0
)";

struct SliderPenSim : PenSim {
  SliderPenSim() { description = kSliderDescription; }
  uint32_t ValueAt(uint8_t low) const {
    const std::vector<uint32_t> v = sim->Values({0x01, 0x00, low});
    return v.empty() ? 0 : v[0];  // a register nothing wrote reads 0
  }
};

TEST_F(SliderPenSim, TheSliderTakesTheValueUnderThePenUntilItsRelease) {
  const struct {
    uint32_t command;
    int32_t x, y;
    uint32_t value;
  } horizontal[] = {
      {kCmdPenDown, 120, 30, 50},  // the middle of the travel
      {kCmdPenMove, 170, 45, 75},
      {kCmdPenMove, 400, 30, 100},  // past the end: the maximum
      {kCmdPenMove, 0, 30, 0},      // before the start: the minimum
      {kCmdPenUp, 60, 100, 20},     // the release counts, off the slider too
      {kCmdPenMove, 120, 30, 20},   // after it nothing follows the pen
  };
  for (const auto& step : horizontal) {
    SCOPED_TRACE(step.x);
    Pen(step.command, step.x, step.y, 1);
    EXPECT_EQ(ValueAt(0xE0), step.value);
  }
  Touch(280, 160);  // 60 pixels above the bottom of the travel
  EXPECT_EQ(ValueAt(0xE1), 30u);
  EXPECT_EQ(ValueAt(0xE0), 20u);
}

// The animation counts every value a display shows on; one the user just
// set with the slider it leaves as set, or the drag would seem ignored.
TEST_F(SliderPenSim, TheAnimationLeavesAValueTheUserSet) {
  Pen(kCmdPenDown, 120, 30, 1);
  Pen(kCmdPenUp, 120, 30, 1);
  ASSERT_EQ(ValueAt(0xE0), 50u);
  sim->StartAnimation(1);
  for (int i = 0; i < 100 && ValueAt(0xE2) < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  sim->StopAnimation();
  EXPECT_GE(ValueAt(0xE2), 20u) << "the animation ran";
  EXPECT_EQ(ValueAt(0xE0), 50u);
}

// Set, reset and write-a-constant buttons, a sub-screen opened over the
// main screen, a text input with the second focus pair, a function key's
// password keypad and a bezel key that opens its aux key's keypad.
const char* kMoreDescription = R"(@model AE320401
[Application]
DefaultScreen=1
[Screen]
ID=1
[Element]
Type=1
SubType=2
X=0
Y=0
Width=40
Height=40
ReadMemLen=3
ReadVar=0100D0
[Element]
Type=1
SubType=3
X=50
Y=0
Width=40
Height=40
ReadMemLen=3
ReadVar=0100D0
[Element]
Type=1
SubType=5
X=100
Y=0
Width=40
Height=40
ReadMemLen=3
ReadVar=0100D0
MaxValue=7
[Element]
Type=1
SubType=7
X=150
Y=0
Width=40
Height=40
GoToScreen=3
[Element]
Type=6
SubType=3
X=0
Y=50
Width=100
Height=30
ReadVar=0100E0
StringLen=4
[Element]
Type=12
SubType=3
X=200
Y=0
Width=40
Height=40
[Element]
Type=6
SubType=1
X=100
Y=100
Width=100
Height=30
ReadMemLen=3
ReadVar=0100F8
Active=1
[Element]
Type=15
SubType=1
X=250
Y=50
Width=30
Height=30
ASCIIValue=55
[Element]
Type=15
SubType=1
X=250
Y=100
Width=30
Height=30
ASCIIValue=13
[AuxKey]
[Element]
Type=1
SubType=6
KeyID=2
WriteMemLen=3
WriteVar=0100F0
[Screen]
ID=3
IsSubScreen=1
IsUseTitleBar=1
SubScreenX=30
SubScreenY=20
Width=200
Height=100
[Element]
Type=1
SubType=7
X=0
Y=0
Width=40
Height=40
GoToScreen=1
)";

struct MorePenSim : PenSim {
  MorePenSim() { description = kMoreDescription; }
};

TEST_F(MorePenSim, ButtonsSetResetAndWriteTheirConstant) {
  Touch(10, 10);
  EXPECT_EQ(Read().values[0], 1u);
  Touch(110, 10);
  EXPECT_EQ(Read().values[0], 7u);
  Touch(60, 10);
  EXPECT_EQ(Read().values[0], 0u);
}

TEST_F(MorePenSim, SubScreenOpensOverTheMainScreenAndItsKeyLeadsBack) {
  Touch(160, 10);
  const Poll p = Read();
  EXPECT_EQ(p.screens, (std::vector<uint16_t>{1, 3}));
  ASSERT_EQ(p.places.size(), 2u);
  EXPECT_EQ(p.places[1], (std::array<int32_t, 4>{30, 20, 200, 100}));
  // The window spans (30, 20)..(229, 149) with a 30-row title bar, its
  // client area from (33, 50): its key lies at (33..73, 50..90), over the
  // main screen's text input.
  Touch(40, 60, 3);
  EXPECT_EQ(Read().screens, (std::vector<uint16_t>{1}));
  EXPECT_EQ(sim->OpenKeypadKind(), panelsim::SimKeypad::kNone);
}

// The mirror sends a touch on a window's title bar as a press and release on
// the main screen; the bar's right-hand end (the close button) closes the
// window, and where a title drag ends, the window goes.
TEST_F(MorePenSim, ASubScreenWindowsTitleBarKeepsItsTouchesFromTheScreenBelow) {
  Touch(160, 10);
  Touch(35, 30);  // over the set button
  Poll p = Read();
  EXPECT_EQ(p.values[0], 0u);
  EXPECT_EQ(p.screens, (std::vector<uint16_t>{1, 3}));
  Touch(20, 30);  // beside the window: the set button
  EXPECT_EQ(Read().values[0], 1u);
  // A title drag's report moves the window; its size stays.
  uint8_t place[19] = {3, 0, 0, 60, 0, 0, 0, 40, 0, 0, 0, 199, 0, 0, 0, 99, 0, 0, 0};
  RpcPacketHeader h = MakeRpcHeader(kCmdWindowPosition, 1, 0, 0, sizeof place), reply;
  ASSERT_GE(client.RequestWithHeader(&h, place, &reply, 2000), 0);
  EXPECT_EQ(Read().places.at(1), (std::array<int32_t, 4>{60, 40, 200, 100}));
  Touch(245, 55);  // the close end of the moved title bar
  EXPECT_EQ(Read().screens, (std::vector<uint16_t>{1}));
}

TEST_F(MorePenSim, InputsKeysAndBezelKeysTakeTheFocus) {
  const auto& screen = sim->Project().screens[0];
  Touch(10, 60);  // the text input of subtype 3: the first focus pair
  Poll p = Read();
  EXPECT_EQ(sim->OpenKeypadKind(), panelsim::SimKeypad::kAscii);
  EXPECT_EQ(p.focus1Screen, 1);
  EXPECT_EQ(p.focus1Element, screen.elements[4].id);
  EXPECT_EQ(p.focusScreen, 0);

  Touch(210, 10);  // function key 3: its own password keypad, no window flag
  p = Read();
  EXPECT_EQ(sim->OpenKeypadKind(), panelsim::SimKeypad::kPassword);
  EXPECT_EQ(p.focusScreen, 1);
  EXPECT_EQ(p.focusElement, screen.elements[5].id);
  EXPECT_EQ(p.focus1Screen, 0);

  ASSERT_EQ(screen.auxKeys.size(), 1u);
  uint32_t key = 2;  // argument 1
  ASSERT_GE(client.Request(kCmdAuxKey, 0, &key, nullptr, nullptr, 2000), 0);
  p = Read();
  EXPECT_EQ(sim->OpenKeypadKind(), panelsim::SimKeypad::kNumeric);
  EXPECT_EQ(p.focusScreen, 0);
  EXPECT_EQ(p.focusElement, 2u);
}

TEST_F(MorePenSim, KeypadKeysOnTheScreenTypeIntoAnInputWithoutAWindow) {
  Touch(110, 110);  // the input of Active 1: the focus, no keypad window
  EXPECT_EQ(sim->OpenKeypadKind(), panelsim::SimKeypad::kNumeric);
  EXPECT_EQ(Read().focusElement, sim->Project().screens[0].elements[6].id);
  Touch(260, 60);
  Touch(260, 60);
  EXPECT_EQ(sim->KeypadText(), "77");
  Touch(260, 110);  // Enter
  EXPECT_EQ(sim->Values({0x01, 0x00, 0xF8}).at(0), 77u);
  EXPECT_EQ(sim->OpenKeypadKind(), panelsim::SimKeypad::kNone);
}

}  // namespace
