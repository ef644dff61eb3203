// The CE login windows' children: the level list (radios, selection) and the
// on-screen keyboard (layout by firmware, masked input line), and what their
// touches and title drags send. Geometry by hand from their layout rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/globals.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/session.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/link/globals.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/input_pwd_win_ce.h"
#include "vistell/syswin/level_pwd_win_ce.h"
#include "vistell/syswin/theme_manager.h"
#include "vistell/syswin/window_controls.h"

namespace {

// Keeps the payload of each position request and also puts a marker with event 85 into the touch
// list. Positions and pen events travel as different requests, so the marker is what lets a test
// check their order. The base class still gives the answer.
class LoginPanel : public ScriptedPanelDriver {
 public:
  std::vector<std::vector<uint8_t>> loginPositions;

 protected:
  std::optional<PanelAnswer> Scripted(const PanelRequest& r) override {
    if (r.command == panel_request::kLoginWindowPosition) {
      loginPositions.push_back(r.payload);
      // The pen up that follows is recorded after it.
      touches.push_back({85, 0, 0, 0});
    }
    return ScriptedPanelDriver::Scripted(r);
  }
};

class LoginChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSyswinGlobals();
    // The theme manager is made for a model, so the model id has to be set before
    // CreateThemeManager runs.
    g_ModelId = 0xCE214000u;
    g_PanelWidth = 800;
    g_PanelHeight = 600;
    g_CurrentScreenId = 4;
    CreateThemeManager(g_ModelId);
  }
  // A failed assertion can end a test in mid-drag or with a key held, so both are let go here
  // before the globals are reset.
  void TearDown() override {
    ReleaseDragWindow();
    ReleasePressedControl();
    DestroyThemeManager();
    ResetLinkGlobals();
    ResetSyswinGlobals();
    ResetCoreGlobals();
  }
  // Writes each touch as "event x,y" and empties the list, so one call covers just the touches
  // since the call before it. Event 24 is the pen down and 26 the pen up.
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const auto& t : panel.touches)
      out.push_back(std::to_string(t.event) + " " + std::to_string(t.x) + "," + std::to_string(t.y));
    panel.touches.clear();
    return out;
  }
  // Each caption is followed by a space, the last one too, which is why the expected strings below
  // end in a space.
  static std::string Captions(const CInputPwdWinCE& k) {
    std::string s;
    for (const CButtonCtrlCE* key : k.GetKeys()) s += std::string(key->GetTitle()) + " ";
    return s;
  }
  static size_t ChildCount(const CHmiMultiView& v) {
    size_t n = 0, i = 0;
    while (v.GetChildAt(i)) ++n;
    return n;
  }
  LoginPanel panel;
};

// 151 x 450 at (10, 20): title 40, client origin (13, 60), client bottom
// 449 - 43 = 406, so the ninth radio (top 365) is made.
TEST_F(LoginChildTest, RadiosPerCountAndOneSelected) {
  CLevelPwdWinCE list({10, 20, 160, 469}, nullptr);
  EXPECT_STREQ("LevelPwdWinCE", list.GetTypeName());
  EXPECT_STREQ("LEVEL", list.GetTitle());
  EXPECT_EQ(0, list.HasCloseButton());
  EXPECT_EQ(3, list.SetLevels(3, 9, 77));
  EXPECT_EQ(3, list.SetLevels(3, 9, 77));
  EXPECT_EQ(9u, ChildCount(list)) << "a repeated call keeps one set of radios";
  for (size_t k = 0; k < 9; ++k) {
    ASSERT_NE(nullptr, list.GetRadio(k));
    EXPECT_EQ(k == 3 ? 1 : 0, list.GetRadio(k)->GetCheck()) << k;
    EXPECT_EQ("Level " + std::to_string(k), list.GetRadio(k)->GetCaption());
  }
  const RECT r0 = list.GetRadio(0)->GetRect(), r8 = list.GetRadio(8)->GetRect();
  // The client origin (13, 60) is added to the client rectangle: radio 0 at (5, 5)..(144, 44)
  // becomes (18, 65)..(157, 104). Radio 8 lies 8 * 45 = 360 lower, so its top is 425.
  EXPECT_EQ((std::vector<int>{18, 65, 157, 104}), (std::vector<int>{r0.left, r0.top, r0.right, r0.bottom}));
  EXPECT_EQ((std::vector<int>{18, 425, 157, 464}), (std::vector<int>{r8.left, r8.top, r8.right, r8.bottom}));
  EXPECT_EQ(77u, list.GetItemId());

  // Count 8: eight radios; level 8 selects none but is kept.
  EXPECT_EQ(8, list.SetLevels(8, 8, 78));
  EXPECT_EQ(8u, ChildCount(list));
  EXPECT_EQ(nullptr, list.GetRadio(8));
  for (size_t k = 0; k < 8; ++k) EXPECT_EQ(0, list.GetRadio(k)->GetCheck()) << k;
  EXPECT_EQ(8, list.GetLevel());
  EXPECT_EQ(78u, list.GetItemId());

  // A level above 8 changes nothing.
  EXPECT_EQ(-1, list.SetLevels(9, 9, 99));
  EXPECT_EQ(8u, ChildCount(list));
  EXPECT_EQ(78u, list.GetItemId());
}

TEST_F(LoginChildTest, TouchesGoToThePanelAndADragReportsTheItemsPosition) {
  CDesktop desktop({0, 0, 799, 599});  // the drag keeps to it
  g_Session.SetDesktop(&desktop);
  CLevelPwdWinCE list({10, 20, 160, 469}, nullptr);
  list.SetLevels(1, 9, 0x01020304u);
  // Below the last radio: the list's own client area.
  list.PenDown(1, 60, 467);
  list.PenUp(1, 61, 467);
  EXPECT_EQ((std::vector<std::string>{"24 60,467", "26 61,467"}), Sent());
  // A radio forwards its own touch.
  CHmiView* hit = list.ChildFromPoint(50, 80);
  ASSERT_EQ(list.GetRadio(0), hit);
  hit->PenDown(1, 50, 80);
  hit->PenUp(1, 50, 80);
  EXPECT_EQ((std::vector<std::string>{"24 50,80", "26 50,80"}), Sent());

  // The title band covers y 20 to 59. The pen moves by (30, 40), so the window's corner goes from
  // (10, 20) to (40, 60), the position expected in the payload.
  list.PenDown(1, 50, 30);
  EXPECT_EQ(1, g_SysWinDragging.load());
  EXPECT_EQ(&list, GetDragWindow());
  list.PenMove(1, 80, 70);
  list.PenUp(1, 80, 70);
  EXPECT_EQ(0, g_SysWinDragging.load());
  EXPECT_EQ((std::vector<std::string>{"85 0,0", "26 80,70"}), Sent()) << "the position first, then the pen up";
  ASSERT_EQ(1u, panel.loginPositions.size());
  // screen 0, collapsed 0, left 40, top 60, width - 1 150, height - 1 449, id
  const std::vector<uint8_t> expected = {0, 0, 0,  40, 0, 0, 0, 60, 0, 0, 0, 150, 0, 0, 0,
                                         193, 1, 0, 0, 4, 3, 2, 1};
  // Numbers are little-endian: the height is 193 + 1 * 256 = 449, and item id 0x01020304 ends the
  // record as 4, 3, 2, 1.
  EXPECT_EQ(expected, panel.loginPositions[0]);
  // The desktop is a local of this test, so the session must drop its pointer before the desktop
  // goes out of scope.
  g_Session.SetDesktop(nullptr);
}

// Captions in key order, 45 of them. The first row holds 11 keys, so index 11 is Q here, and ENTER
// is last at index 44; the key test relies on both.
const char* kQwerty =
    "1 2 3 4 5 6 7 8 9 0 BACK Q W E R T Y U I O P LEFT RIGHT A S D F G H J K L _ CLR Z X C V B N M - . / ENTER ";
const char* kAlphabetical =
    "0 1 2 3 4 5 6 7 8 9 BACK A B C D E F G H I J LEFT RIGHT K L M N O P Q R S T CLR U V W X Y Z - _ . / ENTER ";

TEST_F(LoginChildTest, LayoutFollowsThePanelFirmware) {
  struct Case {
    uint32_t firmware;
    const char* captions;
  } cases[] = {{0x30067, kAlphabetical}, {0x30068, kQwerty}, {0xFFFFE, kQwerty}, {0xFFFFF, kAlphabetical},
               {0, kAlphabetical}};
  for (const Case& c : cases) {
    g_PanelFirmware = c.firmware;
    // Made anew for each case, after the firmware is set, so no keys carry over from the case
    // before.
    CInputPwdWinCE k({10, 20, 673, 428}, nullptr);
    EXPECT_EQ(c.captions, Captions(k)) << std::hex << c.firmware;
    EXPECT_STREQ("InputPwdWinCE", k.GetTypeName());
    EXPECT_STREQ("ACCOUNT", k.GetTitle());
  }
}

// 664 x 409 at (10, 20): title 40, client origin (13, 60). "Q" (QWERTY row 2,
// k = 0) is client (4, 130)..(54, 200): panel (17, 190)..(67, 260); ENTER
// client (544, 278)..(648, 348).
TEST_F(LoginChildTest, KeysSendTheirTouchAndTheWindowItsDrag) {
  g_PanelFirmware = 0x30068;
  CDesktop desktop({0, 0, 799, 599});
  g_Session.SetDesktop(&desktop);
  CInputPwdWinCE k({10, 20, 673, 428}, nullptr);
  EXPECT_EQ(45u, k.GetKeys().size());
  const RECT q = k.GetKeys()[11]->GetRect();
  EXPECT_EQ((std::vector<int>{17, 190, 67, 260}), (std::vector<int>{q.left, q.top, q.right, q.bottom}));
  const RECT enter = k.GetKeys()[44]->GetRect();
  EXPECT_EQ((std::vector<int>{557, 338, 661, 408}), (std::vector<int>{enter.left, enter.top, enter.right, enter.bottom}));
  CHmiView* hit = k.ChildFromPoint(30, 200);
  ASSERT_EQ(k.GetKeys()[11], hit);
  hit->PenDown(1, 30, 200);
  hit->PenUp(1, 31, 201);
  EXPECT_EQ((std::vector<std::string>{"24 30,200", "26 31,201"}), Sent());
  // Between the keys: the keyboard itself sends nothing.
  k.PenDown(1, 13 + 2, 60 + 127);
  k.PenUp(1, 13 + 2, 60 + 127);
  EXPECT_TRUE(Sent().empty());

  k.SetInputText("secret", 0x0A0B0C0D, 1);
  k.PenDown(1, 100, 30);
  k.PenMove(1, 110, 40);
  k.PenUp(1, 110, 40);
  EXPECT_EQ((std::vector<std::string>{"85 0,0"}), Sent()) << "the position and no pen event after the drag";
  ASSERT_EQ(1u, panel.loginPositions.size());
  // The drag by (10, 10) gives left 20 and top 30. The width is 673 - 10 = 663, sent as 151 + 2 *
  // 256, and the height 408 as 152 + 1 * 256. The id is the one SetInputText was given.
  const std::vector<uint8_t> expected = {0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 151, 2, 0, 0, 152, 1, 0, 0, 13, 12, 11, 10};
  EXPECT_EQ(expected, panel.loginPositions[0]);

  RECT close{};
  ASSERT_EQ(1, g_ThemeManager->GetCloseButtonRect(&k, close));
  // A single PenDown is expected to give both events, with no PenUp call: this is the close button
  // path with closePenUp set.
  k.PenDown(1, close.left + 2, close.top + 2);
  const std::string p = std::to_string(close.left + 2) + "," + std::to_string(close.top + 2);
  EXPECT_EQ((std::vector<std::string>{"24 " + p, "26 " + p}), Sent());
  g_Session.SetDesktop(nullptr);
}

TEST_F(LoginChildTest, InputLineMasksOnRequestAndKeepsAtMost127Characters) {
  CInputPwdWinCE k({10, 20, 673, 428}, nullptr);
  k.SetInputText("pass12", 5, 1);
  EXPECT_EQ("******", k.GetInputLine()->ShownText());
  EXPECT_EQ(5u, k.GetItemId());
  k.SetInputText("operator", 6, 0);
  EXPECT_EQ("operator", k.GetInputLine()->ShownText());
  const std::string longText(200, 'x');
  // 200 characters go in and 127 are shown; the null text after it must clear the line rather than
  // keep the x's.
  k.SetInputText(longText.c_str(), 6, 0);
  EXPECT_EQ(std::string(127, 'x'), k.GetInputLine()->ShownText());
  k.SetInputText(nullptr, 6, 0);
  EXPECT_EQ("", k.GetInputLine()->ShownText());
}

}  // namespace
