// The elements an operator touches, in a running desktop. Expected events,
// states and pixels are worked out by hand from the rules of each kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "platform/clock.h"
#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/globals.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/message_queue.h"
#include "vistell/core/screen.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/elements/hmi_button.h"
#include "vistell/elements/input_box.h"
#include "vistell/elements/keypad_button.h"
#include "vistell/elements/lamp_part_box.h"
#include "vistell/gfx/globals.h"
#include "vistell/link/globals.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/hmi_window.h"

namespace {

using Touches = std::vector<std::vector<int64_t>>;

std::string Project(const std::string& elements, const std::string& application = "") {
  return "@model AE641001\n[Application]\nFirmware=2.0\nDefaultScreen=1\nLevelPrompt=1\nStartLevel=0\n" +
         application + "[Screen]\nID=1\nBgColor=0\n" + elements;
}

std::string State(int value, int fg = 0x07E0) {
  return "[State]\nValue=" + std::to_string(value) + "\nFgColor=" + std::to_string(fg) + "\nBgColor=65535\n";
}

// Element i of a grid of 60 x 40 boxes, eight a row, 75 and 60 apart: the
// gap below each box holds no element.
struct Place {
  int x, y;
  POINT Centre() const { return {x + 30, y + 20}; }
  POINT Below() const { return {x + 30, y + 50}; }
};
Place GridPlace(int i) { return {10 + (i % 8) * 75, 10 + (i / 8) * 60}; }

std::string Element(int i, int type, int subType, const std::string& keys) {
  const Place p = GridPlace(i);
  return "[Element]\nType=" + std::to_string(type) + "\nSubType=" + std::to_string(subType) +
         "\nX=" + std::to_string(p.x) + "\nY=" + std::to_string(p.y) + "\nWidth=60\nHeight=40\n" + keys;
}

class TouchElementsTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    platform::SetTickSource([this] { return tick; });
  }
  void TearDown() override {
    ReleaseCapturedElement();
    ResetPanelStatus();
    platform::SetTickSource(nullptr);
    DesktopTest::TearDown();
  }
  void Show(const std::string& description) {
    OpenDrawn(description, 1);
    driver.screens = {Record(1)};
    g_StartLevel = 0;
  }
  void Step(uint32_t ms = 100) {
    tick += ms;
    desktop->Refresh();
  }
  void Pen(uint32_t type, POINT p) {
    const ViewMessage message(desktop, desktop, type, 0, PackPenPoint(p.x, p.y));
    desktop->HandleMessage(&message);
  }
  Touches Sent() {
    Touches out;
    for (const DriverCall& c : driver.CallsNamed("SendEvent")) out.push_back(c.args);
    return out;
  }
  template <typename T>
  T* At(size_t i) {
    return dynamic_cast<T*>(desktop->GetScreens().at(0)->GetElements().at(i));
  }
  static void Focus(uint16_t screen, uint32_t element) {
    PanelStatus.focus2Screen = screen;
    PanelStatus.focus2Element = element;
  }

  uint32_t tick = 500000;
};

}  // namespace

// ---- pen sequences ----

TEST_F(TouchElementsTest, EachKindSendsExactlyItsPenEvents) {
  const std::string bit = "ReadMemLen=1\nReadVar=010001\n";
  Show(Project(Element(0, 1, 1, bit) + State(0) + State(1) +                      // toggle
               Element(1, 1, 3, bit) + State(0) + State(1) +                      // reset: look follows value
               Element(2, 1, 6, "WriteMemLen=2\nWriteVar=010002\n") + State(0) +  // keypad button
               Element(3, 1, 10, "") + State(0) +                                 // holds, no look
               Element(4, 1, 1, bit + "Level=3\n") + State(0) +                   // level-locked
               Element(5, 12, 1, "Style=1\n") + State(0) +                        // function key: press only
               Element(6, 12, 6, "") + State(0) +                                 // release only
               Element(7, 12, 5, "") + State(0) +                                 // like a button
               Element(8, 12, 1, "Level=3\n") + State(0) +                        // locked
               Element(9, 15, 1, "ASCIIValue=65\n") + State(0) +                  // keypad key
               Element(10, 6, 1, "ReadMemLen=2\nReadMemFmt=3\nReadVar=010003\nMaxValue=100\n") + State(0) +
               Element(11, 6, 2, "ReadVar=010004\nStringLen=8\n") + State(0) +
               Element(12, 1, 4, bit) + State(0) + State(1) +  // momentary: like reset
               Element(13, 1, 7, "GoToScreen=2\n") + State(0) +  // screen button: pressed look
               Element(14, 12, 3, "") + State(0) +              // password key: press only
               Element(15, 12, 11, "") + State(0) +             // release only
               Element(16, 12, 16, "") + State(0)));            // like a button
  enum Act { kDown, kMove, kUp };
  struct Step {
    Act act;
    bool below;  // in the gap under the element, else its centre
  };
  struct Case {
    const char* what;
    int element;
    std::vector<Step> steps;
    bool capturedAfterDown, pressedAfterDown;
    // Each touch by its event and whether it is at the point below.
    std::vector<std::pair<int, bool>> touches;
  };
  const Case cases[] = {
      {"button press and release", 0, {{kDown, false}, {kUp, false}}, true, true, {{24, false}, {26, false}}},
      // Dragged off, a captured button is released where the pen left; the
      // pen up that follows is the screen's where no element takes it, or
      // the button's own where it lies over it again.
      {"button dragged off: released where the pen left, then the screen's pen up",
       0,
       {{kDown, false}, {kMove, true}, {kMove, true}, {kUp, true}},
       true,
       true,
       {{24, false}, {26, true}, {26, true}}},
      {"button dragged off and back: the pen up over it is its own",
       0,
       {{kDown, false}, {kMove, true}, {kMove, false}, {kUp, false}},
       true,
       true,
       {{24, false}, {26, true}, {26, false}}},
      {"reset button: no capture, no pressed look", 1, {{kDown, false}, {kUp, false}}, false, false,
       {{24, false}, {26, false}}},
      {"keypad button", 2, {{kDown, false}, {kUp, false}}, false, false, {{24, false}, {26, false}}},
      {"subtype 10 keeps the pen without a look", 3, {{kDown, false}, {kMove, true}, {kUp, true}}, true, false,
       {{24, false}, {26, true}, {26, true}}},
      {"level-locked button: a press without a release", 4, {{kDown, false}, {kUp, false}}, false, false,
       {{24, false}}},
      {"level-locked button released elsewhere: the screen sends it", 4, {{kDown, false}, {kUp, true}}, false,
       false, {{24, false}, {26, true}}},
      {"function key 1", 5, {{kDown, false}, {kUp, false}}, false, false, {{24, false}, {26, false}}},
      {"function key 6: a release without a press", 6, {{kDown, false}, {kUp, false}}, false, false,
       {{26, false}}},
      {"function key 5 dragged off", 7, {{kDown, false}, {kMove, true}, {kUp, true}}, true, true,
       {{24, false}, {26, true}, {26, true}}},
      {"level-locked function key 1", 8, {{kDown, false}, {kUp, false}}, false, false, {{24, false}}},
      {"keypad key released elsewhere", 9, {{kDown, false}, {kMove, true}, {kUp, true}}, true, true,
       {{24, false}, {26, true}}},
      {"number input: the screen sends the release", 10, {{kDown, false}, {kUp, false}}, false, false,
       {{24, false}, {26, false}}},
      {"string input", 11, {{kDown, false}, {kUp, false}}, false, false, {{24, false}, {26, false}}},
      {"momentary button dragged off", 12, {{kDown, false}, {kMove, true}, {kUp, true}}, false, false,
       {{24, false}, {26, true}}},
      {"screen button dragged off", 13, {{kDown, false}, {kMove, true}, {kUp, true}}, true, true,
       {{24, false}, {26, true}, {26, true}}},
      {"function key 3", 14, {{kDown, false}, {kUp, false}}, false, false, {{24, false}, {26, false}}},
      {"function key 11: a release without a press", 15, {{kDown, false}, {kUp, false}}, false, false,
       {{26, false}}},
      {"function key 16 dragged off", 16, {{kDown, false}, {kMove, true}, {kUp, true}}, true, true,
       {{24, false}, {26, true}, {26, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver.ClearCalls();
    CElement* element = desktop->GetScreens().at(0)->GetElements().at(static_cast<size_t>(c.element));
    const Place place = GridPlace(c.element);
    for (const Step& s : c.steps) {
      const POINT p = s.below ? place.Below() : place.Centre();
      Pen(s.act == kDown ? kViewMessagePenDown : s.act == kMove ? kViewMessagePenMove : kViewMessagePenUp, p);
      if (s.act != kDown) continue;
      EXPECT_EQ(GetCapturedElement() == element, c.capturedAfterDown);
      bool pressed = false;
      if (auto* b = dynamic_cast<CHMIButton*>(element)) pressed = b->IsPressed();
      if (auto* k = dynamic_cast<CKeypadButton*>(element)) pressed = k->IsPressed();
      EXPECT_EQ(pressed, c.pressedAfterDown);
    }
    Touches expected;
    for (const auto& [event, below] : c.touches) {
      const POINT p = below ? place.Below() : place.Centre();
      expected.push_back({event, 1, p.x, p.y});
    }
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(GetCapturedElement(), nullptr);
    if (auto* b = dynamic_cast<CHMIButton*>(element)) {
      if (b->SubType() != 3) {
      EXPECT_FALSE(b->IsPressed());
    }
    }
  }
}

// ---- buttons: values, faces, padlock ----

TEST_F(TouchElementsTest, ButtonStatesFollowTheItem) {
  Show(Project(Element(0, 1, 1, "ReadMemLen=5\nReadVar=010001\n") + State(0) + State(1) +
               Element(1, 1, 3, "ReadMemLen=5\nReadVar=010002\n") + State(0) + State(1) +
               Element(2, 1, 5, "ReadMemLen=2\nReadMemFmt=1\nReadVar=010003\n") + State(0) + State(1) + State(2) +
               State(3) + State(4) + State(5) + State(6) + State(7) + State(8) + State(9) + State(10) + State(11) +
               State(12) +
               Element(3, 1, 5, "ReadMemLen=3\nReadMemFmt=1\nReadVar=010004\n") + State(0) + State(1) + State(2)));
  auto* toggle = At<CHMIButton>(0);
  auto* reset = At<CHMIButton>(1);
  auto* bcd = At<CHMIButton>(2);
  auto* wide = At<CHMIButton>(3);
  ASSERT_TRUE(toggle && reset && bcd && wide);
  driver.SetItemWords(1, static_cast<uint16_t>(toggle->GetId()), 1, {3});
  driver.SetItemWords(1, static_cast<uint16_t>(reset->GetId()), 1, {1});
  driver.SetItemWords(1, static_cast<uint16_t>(bcd->GetId()), 2, {0x12});
  driver.SetItemWords(1, static_cast<uint16_t>(wide->GetId()), 4, {0x00010002});
  Step();
  EXPECT_TRUE(toggle->IsInvalidState());  // 3 with two states: the black box
  EXPECT_TRUE(reset->IsPressed());        // the look follows the value
  EXPECT_EQ(bcd->GetStateIndex(), 12);    // BCD 12
  // A double word is read by its first word only: BCD 0x00010002 is state 2
  // of three, not the invalid 10002.
  EXPECT_FALSE(wide->IsInvalidState());
  EXPECT_EQ(wide->GetStateIndex(), 2);
  Frame();
  const Place p = GridPlace(0);
  EXPECT_EQ(Pixel(p.x + 30, p.y + 20), Rgb(0));  // black box, no text
  driver.SetItemWords(1, static_cast<uint16_t>(toggle->GetId()), 1, {1});
  driver.SetItemWords(1, static_cast<uint16_t>(reset->GetId()), 1, {0});
  Step();
  EXPECT_FALSE(toggle->IsInvalidState());
  EXPECT_EQ(toggle->GetStateIndex(), 1);
  EXPECT_FALSE(reset->IsPressed());
  Frame();
  EXPECT_EQ(Pixel(p.x + 30, p.y + 20), Rgb(0x07E0));
}

TEST_F(TouchElementsTest, RoundFaceRadiusAndThePadlockBox) {
  // A round button 40 wide and 30 high: rx 19, ry 14, centred at (29, 24) of
  // its 10,10 box. The ring: black outline at the radius, nothing beyond it.
  Show(Project("[Element]\nType=1\nSubType=1\nX=10\nY=10\nWidth=40\nHeight=30\nStyle=2\n" + State(0, 0x001F) +
               "[Element]\nType=1\nSubType=2\nX=100\nY=10\nWidth=80\nHeight=40\nLevel=3\n" + State(0, 0x07E0)));
  Frame();
  const int cx = 10 + 39 / 2, cy = 10 + 29 / 2;
  EXPECT_EQ(Pixel(cx - 19, cy), Rgb(0));  // the outline at rx
  EXPECT_EQ(Pixel(cx - 20, cy), Rgb(0));  // beyond it the black screen shows
  EXPECT_EQ(Pixel(cx, cy - 14), Rgb(0));
  EXPECT_EQ(Pixel(cx - 10, cy), Rgb(0x001F));  // the face inside the white ring
  EXPECT_EQ(Pixel(10, 10), Rgb(0));            // corner outside the ellipse stays transparent

  // The padlock lies in the face box (shrunk by 4 for the single frame) shrunk
  // by a quarter of 80 x 40: x 124..155, y 24..35, all it changes.
  std::vector<COLORREF> locked;
  for (int y = 10; y < 50; ++y)
    for (int x = 100; x < 180; ++x) locked.push_back(Pixel(x, y));
  g_LevelPromptFlags = 0;
  Frame();
  int changed = 0;
  for (int y = 10; y < 50; ++y) {
    for (int x = 100; x < 180; ++x) {
      if (Pixel(x, y) == locked[static_cast<size_t>((y - 10) * 80 + (x - 100))]) continue;
      ++changed;
      EXPECT_TRUE(x >= 124 && x <= 155 && y >= 24 && y <= 35) << x << "," << y;
    }
  }
  EXPECT_GT(changed, 20);
}

// ---- keypads opened by the panel's focus ----

TEST_F(TouchElementsTest, KeypadsOpenFollowAndCloseWithTheFocus) {
  ResetPanelStatus();
  Show(Project(Element(0, 1, 6, "WriteMemFmt=5\nWriteMemLen=2\nWriteVar=010001\nMaxValue=15\n") + State(0) +
               Element(1, 6, 1,
                       "ReadMemLen=2\nReadMemFmt=3\nReadVar=010002\nWriteMemFmt=3\nMaxValue=500\nIntNum=3\n") +
               State(0) + Element(2, 6, 1, "ReadMemLen=2\nReadMemFmt=3\nReadVar=010003\nActive=1\nIntNum=3\n") +
               State(0) + Element(3, 12, 3, "") + State(0)));
  auto* button = At<CHMIButton>(0);
  auto* number = At<CInputNumberBox>(1);
  auto* typing = At<CInputNumberBox>(2);
  auto* password = At<CHMIButton>(3);
  ASSERT_TRUE(button && number && typing && password);
  PanelStatus.windowX = 50;
  PanelStatus.windowY = 60;
  // Sizes on this 640 x 480 A-series panel, title bar 40: the hexadecimal
  // and binary keypad W / 2 + 80 by H / 2 + 30 + 40, the numeric keypad
  // W / 2 + 40 by H / 2 + 30 + 40, the password keypad 240 by 240 + 40.
  struct Case {
    const char* what;
    CElement* element;
    const char* window;  // null: none opens
    const char* title;   // the title of a keypad the type name does not tell apart
    int width, height;
  } cases[] = {
      {"binary keypad of a subtype 6 button (the hexadecimal keypad keeps the base's name)", button, "CHmiWindow",
       "Binary Keypad", 400, 310},
      {"numeric keypad of an Active 0 input", number, "CNumKeypadWin", nullptr, 360, 310},
      {"an Active 1 input shows the typing itself", typing, nullptr, nullptr, 0, 0},
      {"password keypad of a function key 3", password, "CPwdKeypadWin", nullptr, 240, 280},
  };
  driver.typedText = "42";
  driver.anyItem.assign(12, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Focus(1, c.element->GetId());
    Step();
    // The typed text asked for comes at the next refresh.
    RunDeferredPanelRequests();
    Step(0);
    CHmiView* window = nullptr;
    if (auto* b = dynamic_cast<CHMIButton*>(c.element)) window = b->GetWindow();
    if (auto* n = dynamic_cast<CInputNumberBox*>(c.element)) window = n->GetWindow();
    if (!c.window) {
      EXPECT_EQ(window, nullptr);
      EXPECT_STREQ(typing->GetTypedText(), "42");
      EXPECT_NE(typing->GetState()->twinkle, 0u);
    } else {
      ASSERT_NE(window, nullptr);
      EXPECT_STREQ(window->GetTypeName(), c.window);
      if (c.title) {
        auto* titled = dynamic_cast<CHmiWindow*>(window);
        ASSERT_NE(titled, nullptr);
        EXPECT_STREQ(titled->GetTitle(), c.title);
      }
      EXPECT_EQ(window->GetRect().left, 50);
      EXPECT_EQ(window->GetRect().top, 60);
      EXPECT_EQ(window->GetRect().right - window->GetRect().left, c.width);
      EXPECT_EQ(window->GetRect().bottom - window->GetRect().top, c.height);
      EXPECT_EQ(g_SysWinOpen, 1);
      // It follows the panel's window, unless the operator drags it.
      PanelStatus.windowX = 70;
      Step();
      EXPECT_EQ(window->GetRect().left, 70);
      g_SysWinDragging = 1;
      PanelStatus.windowX = 90;
      Step();
      EXPECT_EQ(window->GetRect().left, 70);
      g_SysWinDragging = 0;
      PanelStatus.windowX = 50;
    }
    Focus(0, 0);
    Step();
    if (auto* b = dynamic_cast<CHMIButton*>(c.element)) {
      EXPECT_EQ(b->GetWindow(), nullptr);
    }
    if (auto* n = dynamic_cast<CInputNumberBox*>(c.element)) {
      EXPECT_EQ(n->GetWindow(), nullptr);
    }
    EXPECT_EQ(c.element->GetState()->twinkle, 0u);
    if (c.window) {
      EXPECT_EQ(g_SysWinOpen, 0);
    }
  }
}

TEST_F(TouchElementsTest, StringKeypadFollowsThePageAndLeavesWhenThePositionIsOffTheDesktop) {
  ResetPanelStatus();
  Show(Project(Element(0, 6, 2, "ReadVar=010001\nStringLen=300\n") + State(0)));
  auto* box = At<CInputStringBox>(0);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetStringLen(), 256);
  driver.SetItemText(1, static_cast<uint16_t>(box->GetId()), std::string(256, 'x'));
  Focus(1, box->GetId());
  PanelStatus.windowX = 10;
  PanelStatus.windowY = 20;
  Step();
  EXPECT_EQ(std::string(box->GetString()).size(), 256u);
  EXPECT_EQ(InputShownText(box->GetString(), kInputStringShown, false).size(), 255u);
  ASSERT_NE(box->GetWindow(), nullptr);
  EXPECT_STREQ(box->GetWindow()->GetTypeName(), "CAsckeypadWin");
  PanelStatus.keypadPage = 1;
  Step();
  ASSERT_NE(box->GetWindow(), nullptr);
  PanelStatus.windowX = 640;  // beyond the 640-pixel desktop
  Step();
  EXPECT_EQ(box->GetWindow(), nullptr);
  EXPECT_EQ(g_SysWinOpen, 0);
}

TEST_F(TouchElementsTest, AuxKeyOpensItsKeypadOnlyForItsKeyOnScreenZero) {
  ResetPanelStatus();
  Show(Project("[AuxKey]\n[Element]\nType=1\nSubType=6\nKeyID=5\nWriteMemLen=2\nWriteVar=010009\n"
               "[Element]\nType=1\nSubType=1\nKeyID=6\n"));
  const auto& aux = desktop->GetScreens().at(0)->GetAuxKeys();
  ASSERT_EQ(aux.size(), 2u);
  auto* key = dynamic_cast<CHMiAuxkey*>(aux[0]);
  auto* other = dynamic_cast<CHMiAuxkey*>(aux[1]);
  ASSERT_TRUE(key && other);
  Focus(1, 5);
  Step();
  EXPECT_EQ(key->GetWindow(), nullptr);
  Focus(0, 5);
  Step();
  ASSERT_NE(key->GetWindow(), nullptr);
  EXPECT_STREQ(key->GetWindow()->GetTypeName(), "CNumKeypadWin");
  Focus(0, 6);
  Step();
  EXPECT_EQ(key->GetWindow(), nullptr);
  EXPECT_EQ(other->GetWindow(), nullptr);
}

// ---- number input texts ----

TEST_F(TouchElementsTest, NumberInputRangeTexts) {
  struct Case {
    const char* what;
    std::string keys;
    uint32_t memLenBytes;
    std::vector<uint32_t> items;
    const char* text;
  } cases[] = {
      {"in range", "ReadMemFmt=3\nWriteMemFmt=3\nIntNum=3\nMinValue=0\nMaxValue=500\n", 2, {123, 0, 0}, "123"},
      {"above the range", "ReadMemFmt=3\nWriteMemFmt=3\nIntNum=3\nMinValue=0\nMaxValue=500\n", 2, {600, 0, 0},
       "###"},
      {"below the range", "ReadMemFmt=3\nWriteMemFmt=3\nIntNum=3\nMinValue=10\nMaxValue=20\n", 2, {9, 0, 0}, "#"},
      {"two digits above", "ReadMemFmt=3\nWriteMemFmt=3\nIntNum=3\nMinValue=10\nMaxValue=20\n", 2, {21, 0, 0},
       "##"},
      {"limits from the panel", "ReadMemFmt=3\nIntNum=3\nVariation=1\nMaxValue=0\n", 2, {50, 10, 100}, "50"},
      {"beyond the panel's limits", "ReadMemFmt=3\nIntNum=3\nVariation=1\n", 2, {150, 10, 100}, "###"},
      {"bad BCD in range", "ReadMemFmt=1\nWriteMemFmt=1\nIntNum=4\nMinValue=0\nMaxValue=9999\n", 2,
       {0x12A4, 0, 0}, "?"},
      {"signed below zero", "ReadMemFmt=2\nWriteMemFmt=2\nIntNum=3\nMinValue=-50\nMaxValue=50\n", 2,
       {0xFFF6, 0, 0}, "-10"},
      {"double words", "ReadMemFmt=3\nWriteMemFmt=3\nIntNum=6\nMinValue=0\nMaxValue=100000\n", 4,
       {99999, 0, 0}, "99999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const std::string memLen = c.memLenBytes == 2 ? "2" : "3";
    Show(Project(Element(0, 6, 1, "ReadMemLen=" + memLen + "\n" + c.keys + "ReadVar=010001\n") + State(0)));
    auto* box = At<CInputNumberBox>(0);
    ASSERT_NE(box, nullptr);
    driver.SetItemWords(1, static_cast<uint16_t>(box->GetId()), c.memLenBytes, c.items);
    Step();
    EXPECT_STREQ(box->GetValueText(), c.text);
  }
}

TEST_F(TouchElementsTest, NumberTextsAreCutWhenPainted) {
  EXPECT_EQ(InputShownText(std::string(40, '1').c_str(), kInputNumberShown, false).size(), 35u);
  EXPECT_EQ(InputShownText("123", kInputNumberShown, true), "***");
  EXPECT_EQ(InputShownText(std::string(300, 'a').c_str(), kInputStringShown, false).size(), 255u);
}

// ---- lamps ----

TEST_F(TouchElementsTest, LampValueRule) {
  struct Case {
    const char* what;
    int subType;
    std::string keys;
    int states;
    uint32_t bytes;
    std::vector<uint32_t> values;  // read one after another
    int32_t state;                 // current state index after the last
    bool unknown;                  // the "?" box
  } cases[] = {
      {"bit lamp reads bit 0", 1, "ReadMemLen=1\nnState=2\n", 2, 1, {3}, 1, false},
      {"bit lamp never shows ?", 1, "ReadMemLen=1\nnState=1\n", 1, 1, {1}, 0, false},
      {"BCD word 0x12 is state 12, beyond 3 states", 1, "ReadMemLen=2\nReadMemFmt=1\nnState=3\n", 3, 2, {0x12}, 2,
       true},
      {"BCD word with a digit above 9 used as read", 1, "ReadMemLen=2\nReadMemFmt=1\nnState=3\n", 3, 2, {0x1A}, 2,
       true},
      {"BCD word in range", 1, "ReadMemLen=2\nReadMemFmt=1\nnState=3\n", 3, 2, {0x01}, 1, false},
      {"double word beyond the states", 1, "ReadMemLen=3\nnState=2\n", 2, 4, {5}, 1, true},
      {"MemLen 4 beyond: ? and the state kept", 1, "ReadMemLen=4\nnState=4\n", 4, 2, {2, 7}, 2, true},
      {"MemLen 4 in range", 1, "ReadMemLen=4\nnState=4\n", 4, 2, {7, 2}, 2, false},
      {"MemLen 6 beyond: nothing changes", 1, "ReadMemLen=6\nnState=4\n", 4, 2, {1, 7}, 1, false},
      {"word lamp: the value is the state", 2, "nState=3\n", 3, 2, {1}, 1, false},
      {"word lamp: no such state, kept", 2, "nState=3\n", 3, 2, {1, 5}, 1, false},
      {"inverting lamp: first byte", 3, "ReadMemLen=5\n", 2, 1, {1}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    std::string states;
    for (int i = 0; i < c.states; ++i) states += State(i);
    Show(Project(Element(0, 2, c.subType, c.keys + "ReadVar=010001\n") + states));
    CElement* lamp = desktop->GetScreens().at(0)->GetElements().at(0);
    for (uint32_t v : c.values) {
      driver.SetItemWords(1, static_cast<uint16_t>(lamp->GetId()), c.bytes, {v});
      Step();
    }
    EXPECT_EQ(lamp->GetStateIndex(), c.state);
    if (auto* one = dynamic_cast<CLampPart1Box*>(lamp)) {
      EXPECT_EQ(one->ShowsUnknown(), c.unknown);
    }
  }
}

TEST_F(TouchElementsTest, LampShowsQuestionBoxUntilTheFirstValueAndBlinksOnTheClock) {
  Show(Project(Element(0, 2, 1, "ReadMemLen=2\nReadVar=010001\nnState=2\n") + State(0) +
               "[State]\nValue=1\nFgColor=2016\nTwinkle=1\n"));
  auto* lamp = At<CLampPart1Box>(0);
  ASSERT_NE(lamp, nullptr);
  const Place p = GridPlace(0);
  Frame();
  EXPECT_EQ(Pixel(p.x + 10, p.y + 10), Rgb(0));  // "?" box
  driver.SetItemWords(1, static_cast<uint16_t>(lamp->GetId()), 2, {1});
  Step();
  // The clock starts with the first frame; the frame after it flips (more
  // than 1000 ms later) shows the inverted face, until the next flip. One
  // clock serves every lamp of the kind for the whole process, so its first
  // frame is watched in a fresh one; the colours seen go to stderr.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const COLORREF green = Rgb(0x07E0), inverted = Rgb(0xF81F);
  EXPECT_EXIT(
      {
        std::vector<COLORREF> seen;
        for (uint32_t ms : {0u, 600u, 500u, 600u, 500u, 600u, 500u}) {
          tick += ms;
          Frame();
          seen.push_back(Pixel(p.x + 10, p.y + 10));
          std::fprintf(stderr, "%06lx ", static_cast<unsigned long>(seen.back()));
        }
        std::exit(seen == std::vector<COLORREF>{green, green, green, inverted, inverted, green, green} ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(TouchElementsTest, InvertingLampInvertsWhatLiesUnderIt) {
  // A button (green face) under an inverting lamp with CutDraw on and a
  // border colour of all ones: the face turns magenta while the lamp is on.
  Show(Project(Element(0, 1, 7, "") + State(0, 0x07E0) +
               Element(0, 2, 3, "ReadMemLen=5\nReadVar=010001\nCutDraw=1\nBorderColor=65535\n") + State(0) +
               State(1)));
  auto* lamp = At<CLampPart3Box>(1);
  ASSERT_NE(lamp, nullptr);
  const Place p = GridPlace(0);
  driver.SetItemWords(1, static_cast<uint16_t>(lamp->GetId()), 1, {0});
  Step();
  Frame();
  EXPECT_EQ(Pixel(p.x + 30, p.y + 20), Rgb(0x07E0));
  driver.SetItemWords(1, static_cast<uint16_t>(lamp->GetId()), 1, {1});
  Step();
  Frame();
  EXPECT_EQ(Pixel(p.x + 30, p.y + 20), Rgb(0xF81F));
}

TEST_F(TouchElementsTest, InvertingLampWithoutCutDrawFreezesItsSnapshot) {
  // The button under the lamp turns from green to blue while the lamp stays
  // on: the lamp keeps showing the inverted green it took when it switched
  // on (magenta), not the inverted blue (yellow).
  Show(Project(Element(0, 1, 1, "ReadMemLen=5\nReadVar=010001\n") + State(0, 0x07E0) + State(1, 0x001F) +
               Element(0, 2, 3, "ReadMemLen=5\nReadVar=010002\nCutDraw=0\nBorderColor=65535\n") + State(0) +
               State(1)));
  auto* button = At<CHMIButton>(0);
  auto* lamp = At<CLampPart3Box>(1);
  ASSERT_TRUE(button && lamp);
  const Place p = GridPlace(0);
  const auto set = [&](CElement* e, uint32_t v) { driver.SetItemWords(1, static_cast<uint16_t>(e->GetId()), 1, {v}); };
  set(button, 0);
  set(lamp, 0);
  Step();
  Frame();
  EXPECT_EQ(Pixel(p.x + 30, p.y + 20), Rgb(0x07E0));
  set(lamp, 1);
  Step();
  Frame();
  EXPECT_EQ(Pixel(p.x + 30, p.y + 20), Rgb(0xF81F));
  set(button, 1);
  Step();
  Frame();
  EXPECT_EQ(Pixel(p.x + 30, p.y + 20), Rgb(0xF81F));
  set(lamp, 0);
  Step();
  Frame();
  EXPECT_EQ(Pixel(p.x + 30, p.y + 20), Rgb(0x001F));
}

TEST_F(TouchElementsTest, AButtonInASubScreenSendsThePanelPointAndItsOwnScreen) {
  // Sub-screen 3 at (40, 30), 200 x 120 with a title bar: its client area
  // starts at panel (43, 70), so its button at client (10, 10), 100 x 60,
  // spans panel (53..152, 80..139).
  Show(Project("[Screen]\nID=3\nIsSubScreen=1\nIsUseTitleBar=1\nSubScreenX=40\nSubScreenY=30\nWidth=200\nHeight=120\n"
               "[Element]\nType=1\nSubType=1\nX=10\nY=10\nWidth=100\nHeight=60\n" +
               State(0)));
  driver.screens = {Record(1), Record(3, 0, 40, 30, 200, 120)};
  Step();
  driver.ClearCalls();
  Pen(kViewMessagePenDown, {100, 100});
  Pen(kViewMessagePenUp, {100, 100});
  EXPECT_EQ(Sent(), (Touches{{24, 3, 100, 100}, {26, 3, 100, 100}}));
}
