// The CE on-screen keyboard: its layout by panel firmware, its keys' touches,
// the masked input line and the drag report. Key places by hand from the
// keyboard's key table.
#include "vistell/syswin/input_pwd_win_ce.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/globals.h"
#include "vistell/core/scripted_panel_driver_test_util.h"
#include "vistell/link/globals.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/theme_manager.h"
#include "vistell/syswin/window_controls.h"

namespace {

class KeyboardPanel : public ScriptedPanelDriver {
 public:
  std::vector<std::vector<uint8_t>> loginPositions;
  int SendLoginWindowPosition(const uint8_t* record) override {
    loginPositions.emplace_back(record, record + kLoginWindowPositionSize);
    return 1;
  }
};

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSyswinGlobals();
    g_ModelId = 0xCE214000u;
    g_PanelWidth = 800;
    g_PanelHeight = 600;
    g_CurrentScreenId = 4;
    CreateThemeManager(g_ModelId);
  }
  // The keyboards are locals of the test body and gone by now, so a drag or press still on record
  // must be let go before the next test.
  void TearDown() override {
    ReleaseDragWindow();
    ReleasePressedControl();
    DestroyThemeManager();
    ResetLinkGlobals();
    ResetSyswinGlobals();
    ResetCoreGlobals();
  }
  // Empties the list as it reads it, so a check sees just the touches since the last call, each as
  // "event x,y".
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const auto& t : panel.touches)
      out.push_back(std::to_string(t.event) + " " + std::to_string(t.x) + "," + std::to_string(t.y));
    panel.touches.clear();
    return out;
  }
  // Leaves a space after each caption, the last one too, which is why the expected strings end in
  // one.
  static std::string Captions(const CInputPwdWinCE& k) {
    std::string s;
    for (const CButtonCtrlCE* key : k.GetKeys()) s += std::string(key->GetTitle()) + " ";
    return s;
  }
  KeyboardPanel panel;
};

const char* kQwerty =
    "1 2 3 4 5 6 7 8 9 0 BACK Q W E R T Y U I O P LEFT RIGHT A S D F G H J K L _ CLR Z X C V B N M - . / ENTER ";
const char* kAlphabetical =
    "0 1 2 3 4 5 6 7 8 9 BACK A B C D E F G H I J LEFT RIGHT K L M N O P Q R S T CLR U V W X Y Z - _ . / ENTER ";

TEST_F(KeyboardTest, LayoutFollowsThePanelFirmware) {
  // Both limits are tried from either side: 0x30067 and 0x30068, 0xFFFFE and 0xFFFFF. Firmware 0
  // falls below the first limit.
  struct Case {
    uint32_t firmware;
    const char* captions;
  } cases[] = {{0x30067, kAlphabetical}, {0x30068, kQwerty}, {0xFFFFE, kQwerty}, {0xFFFFF, kAlphabetical},
               {0, kAlphabetical}};
  for (const Case& c : cases) {
    // Set before the keyboard is built, because the layout is chosen once, in the constructor.
    g_PanelFirmware = c.firmware;
    CInputPwdWinCE k({10, 20, 673, 428}, nullptr);
    EXPECT_EQ(c.captions, Captions(k)) << std::hex << c.firmware;
    EXPECT_STREQ("InputPwdWinCE", k.GetTypeName());
    EXPECT_STREQ("ACCOUNT", k.GetTitle());
  }
}

// 664 x 409 at (10, 20): title 40, client origin (13, 60). "Q" (QWERTY row 2,
// k = 0) is client (4, 130)..(54, 200): panel (17, 190)..(67, 260); ENTER
// client (544, 278)..(648, 348).
TEST_F(KeyboardTest, KeysSendTheirTouchAndTheWindowItsDrag) {
  g_PanelFirmware = 0x30068;
  CDesktop desktop({0, 0, 799, 599});
  g_Desktop = &desktop;
  CInputPwdWinCE k({10, 20, 673, 428}, nullptr);
  EXPECT_EQ(45u, k.GetKeys().size());
  // Index 11 because row 0 has ten keys and BACK. LEFT and RIGHT make row 1 twelve keys long, so
  // ENTER is 11 + 12 + 11 + 11 - 1 = 44.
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
  // The title bar covers y 20 to 59, so (100, 30) starts a drag; 10 pixels each way take the
  // window to (20, 30).
  k.PenDown(1, 100, 30);
  k.PenMove(1, 110, 40);
  k.PenUp(1, 110, 40);
  EXPECT_TRUE(Sent().empty()) << "no pen event after the drag";
  ASSERT_EQ(1u, panel.loginPositions.size());
  // After three zero bytes come five little-endian 32-bit values: x 20, y 30, then 663 (151 + 2 x
  // 256) and 408 (152 + 256), which are the width and height less 1, and last the item id
  // 0x0A0B0C0D.
  const std::vector<uint8_t> expected = {0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 151, 2, 0, 0, 152, 1, 0, 0, 13, 12, 11, 10};
  EXPECT_EQ(expected, panel.loginPositions[0]);

  RECT close{};
  ASSERT_EQ(1, g_ThemeManager->GetCloseButtonRect(&k, close));
  // Pen down alone on the close button sends both the press (24) and the release (26), at the same
  // point.
  k.PenDown(1, close.left + 2, close.top + 2);
  const std::string p = std::to_string(close.left + 2) + "," + std::to_string(close.top + 2);
  EXPECT_EQ((std::vector<std::string>{"24 " + p, "26 " + p}), Sent());
  g_Desktop = nullptr;
}

TEST_F(KeyboardTest, InputLineMasksOnRequestAndKeepsAtMost127Characters) {
  CInputPwdWinCE k({10, 20, 673, 428}, nullptr);
  k.SetInputText("pass12", 5, 1);
  EXPECT_EQ("******", k.GetInputLine()->ShownText());
  EXPECT_EQ(5u, k.GetItemId());
  // Mask 0 has to clear the password style left by the call before, or this would show eight
  // asterisks.
  k.SetInputText("operator", 6, 0);
  EXPECT_EQ("operator", k.GetInputLine()->ShownText());
  const std::string longText(200, 'x');
  k.SetInputText(longText.c_str(), 6, 0);
  EXPECT_EQ(std::string(127, 'x'), k.GetInputLine()->ShownText());
  // Null empties the line; the 127 characters from before must not stay.
  k.SetInputText(nullptr, 6, 0);
  EXPECT_EQ("", k.GetInputLine()->ShownText());
}

}  // namespace
