// The panel's own rules, kept by panelsim and met through the running
// viewer, everything clicked in the view as a user clicks it.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "tests/e2e/keypad_points.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/syswin/asc_keypad_win.h"
#include "vistell/syswin/hex_keypad_win.h"
#include "vistell/syswin/num_keypad_win.h"
#include "vistell/syswin/pwd_keypad_win.h"
#include "vistell/syswin/window_sizes.h"

namespace {

using e2e::VistellProcess;
using e2e::WaitUntil;
using panelsim::SimKeypad;

// The demo project (data/demo/demo.txt) on its 800 x 480 A panel, shown in
// the view at the bezel offset (48, 40). Its screen 7 has, as the project
// text gives them:
//   the number input at (540, 40) 220 x 50: word 030014, MinValue 0,
//     MaxValue 9999, unsigned (WriteMemFmt 3), no decimals;
//   the text input at (540, 120) 220 x 50: bytes from 030020, StringLen 8;
//   the hexadecimal input at (40, 350) 160 x 50: word 030018, 0 to FFFF;
//   the binary input at (220, 350) 200 x 50: word 030019, 0 to FF (the
//     limits of a binary input are written in hexadecimal);
//   the DISPLAYS key at (620, 410) 160 x 60: Level 1, leads to screen 4;
// and the project sets LevelPrompt. Level 1's password is "2222".
constexpr int kBezelX = 48, kBezelY = 40;

class PanelRulesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_rules");
    ASSERT_FALSE(work_.empty());
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(e2e::DemoDescription(), sim_));
    sim_->SetOpenScreens({7});
    sim_->SetPenHandler([this](panelsim::PanelSim&, uint32_t command, uint32_t, int32_t, int32_t) {
      if (command == kCmdPenDown) ++penDowns_;
    });
    vistell_ = std::make_unique<VistellProcess>(
        work_, std::vector<std::string>{"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"});
    ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
    // Screen 7's red lamp at (220, 40): the mirror shows the screen.
    ASSERT_TRUE(WaitUntil([&] { return ColourAt(Shot(), 250, 70) == 0xF80000u; }));
    screen_ = Shot();
  }
  void TearDown() override {
    if (vistell_) {
      EXPECT_EQ("ok", vistell_->Ask("close"));
      EXPECT_EQ(0, vistell_->WaitExit());
    }
    if (sim_) sim_->Stop();
    platform::RemoveTree(work_);
  }

  QImage Shot() {
    const std::string file = work_ + "/shot.png";
    if (vistell_->Ask("grab " + file) != "ok") return QImage();
    return QImage(QString::fromStdString(file));
  }
  static uint32_t ColourAt(const QImage& image, int x, int y) {
    return image.isNull() ? 0xDEADu : image.pixel(kBezelX + x, kBezelY + y) & 0xFFFFFFu;
  }

  // A click at a panel point of the view, once the panel acted on the press.
  void Touch(POINT p) {
    const int downs = penDowns_.load();
    ASSERT_EQ("ok", vistell_->Ask("click " + std::to_string(kBezelX + p.x) + " " + std::to_string(kBezelY + p.y)));
    ASSERT_TRUE(WaitUntil([&] { return penDowns_.load() > downs; })) << "no pen down reached the panel";
  }

  // Whether the mirror draws a window over the point (where the screen
  // alone showed another colour).
  bool MirrorCovers(POINT p) { return ColourAt(Shot(), p.x, p.y) != ColourAt(screen_, p.x, p.y); }

  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
  std::unique_ptr<VistellProcess> vistell_;
  QImage screen_;
  std::atomic<int> penDowns_{0};
};

// The keypad of a kind where the panel opens it, centred on the panel, with
// its keys where that keypad's own layout puts them. The model's size is
// the panel's once it has opened a keypad.
std::unique_ptr<CKeypadWin> PanelKeypad(SimKeypad kind) {
  WindowSize size = kind == SimKeypad::kNumeric  ? GetNumKeypadSize()
                    : kind == SimKeypad::kAscii  ? GetAscKeypadSize()
                    : kind == SimKeypad::kPassword ? GetPwdKeypadWinSize()
                                                   : GetHexKeypadSize();
  if (kind == SimKeypad::kAscii) size.height += GetSysWinTitleHeight();
  const int x = (800 - size.width) / 2, y = (480 - size.height) / 2;
  const RECT r{x, y, x + size.width - 1, y + size.height - 1};
  switch (kind) {
    case SimKeypad::kNumeric: return std::make_unique<CNumKeypadWin>(r, nullptr);
    case SimKeypad::kAscii: return std::make_unique<CAscKeypadWin>(r, nullptr);
    case SimKeypad::kPassword: return std::make_unique<CPwdKeypadWin>(r, nullptr);
    default: {
      auto pad = std::make_unique<CHexKeypadWin>(r, nullptr);
      if (kind == SimKeypad::kBinary) pad->SetFormat(0, 1, 5, 0);
      return pad;
    }
  }
}

using e2e::KeyCentre;

std::string EnterCaption(SimKeypad kind) {
  return kind == SimKeypad::kNumeric ? "ENTER" : kind == SimKeypad::kAscii ? "ENT" : "Enter";
}

// A case's values are what the next refused case must find unchanged. Each kind
// ends on a taken entry: an open keypad takes every touch.
TEST_F(PanelRulesEndToEnd, AKeypadEntryOutsideTheInputsLimitsIsRefusedAndTheRegisterKeepsItsValue) {
  using Word = std::array<uint8_t, 20>;
  const Word number{0x03, 0x00, 0x14}, hex{0x03, 0x00, 0x18}, binary{0x03, 0x00, 0x19}, text{0x03, 0x00, 0x20};
  const POINT numberInput{650, 65}, textInput{650, 145}, hexInput{120, 375}, binaryInput{320, 375};
  const auto bytes = [](const std::string& s) { return std::vector<uint32_t>(s.begin(), s.end()); };
  struct Case {
    const char* what;
    SimKeypad kind;
    POINT input;
    Word word;
    std::vector<std::string> keys;
    bool taken;
    std::vector<uint32_t> register_;  // the item's values after the entry
  };
  const std::vector<Case> cases = {
      {"at the maximum", SimKeypad::kNumeric, numberInput, number, {"9", "9", "9", "9"}, true, {9999}},
      {"above the maximum", SimKeypad::kNumeric, numberInput, number, {"1", "0", "0", "0", "0"}, false, {9999}},
      {"far above, past the word", SimKeypad::kNumeric, numberInput, number, {"7", "0", "0", "0", "0"}, false, {9999}},
      {"below the minimum", SimKeypad::kNumeric, numberInput, number, {"+/-", "1"}, false, {9999}},
      {"a fraction on a whole-number input", SimKeypad::kNumeric, numberInput, number, {"1", ".", "5"}, false,
       {9999}},
      {"at the minimum", SimKeypad::kNumeric, numberInput, number, {"0"}, true, {0}},
      {"hex at the maximum", SimKeypad::kHex, hexInput, hex, {"F", "F", "F", "F"}, true, {0xFFFF}},
      {"hex above the maximum", SimKeypad::kHex, hexInput, hex, {"1", "0", "0", "0", "0"}, false, {0xFFFF}},
      {"hex at the minimum", SimKeypad::kHex, hexInput, hex, {"0"}, true, {0}},
      {"binary at the maximum", SimKeypad::kBinary, binaryInput, binary,
       {"1", "1", "1", "1", "1", "1", "1", "1"}, true, {0xFF}},
      {"binary above the maximum", SimKeypad::kBinary, binaryInput, binary,
       {"1", "1", "1", "1", "1", "1", "1", "1", "1"}, false, {0xFF}},
      {"binary at the minimum", SimKeypad::kBinary, binaryInput, binary, {"0"}, true, {0}},
      {"text as long as the input", SimKeypad::kAscii, textInput, text,
       {"H", "E", "L", "L", "O", "1", "2", "3"}, true, bytes("HELLO123")},
      {"text longer than the input", SimKeypad::kAscii, textInput, text,
       {"W", "O", "R", "L", "D", "4", "5", "6", "X"}, false, bytes("HELLO123")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Open the input's keypad by a touch on it, or clear what a refused
    // entry left in the open one.
    std::unique_ptr<CKeypadWin> pad;
    if (sim_->OpenKeypadKind() != c.kind) {
      ASSERT_NO_FATAL_FAILURE(Touch(c.input));
      ASSERT_EQ(sim_->OpenKeypadKind(), c.kind);
      pad = PanelKeypad(c.kind);
      ASSERT_TRUE(WaitUntil([&] { return MirrorCovers(KeyCentre(*pad, EnterCaption(c.kind))); }))
          << "the mirror shows no keypad";
    } else {
      pad = PanelKeypad(c.kind);
      ASSERT_NO_FATAL_FAILURE(Touch(KeyCentre(*pad, "CLR")));
    }
    std::string typed;
    for (const std::string& key : c.keys) {
      ASSERT_NO_FATAL_FAILURE(Touch(KeyCentre(*pad, key)));
      typed = key == "+/-" ? "-" : typed + key;
    }
    ASSERT_EQ(sim_->KeypadText(), typed);
    ASSERT_NO_FATAL_FAILURE(Touch(KeyCentre(*pad, EnterCaption(c.kind))));
    const std::vector<uint32_t> values = sim_->Values(c.word);
    ASSERT_GE(values.size(), c.register_.size());
    EXPECT_EQ(std::vector<uint32_t>(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(c.register_.size())),
              c.register_);
    if (c.taken) {
      EXPECT_EQ(sim_->OpenKeypadKind(), SimKeypad::kNone);
      ASSERT_TRUE(WaitUntil([&] { return !MirrorCovers(KeyCentre(*pad, EnterCaption(c.kind))); }))
          << "the mirror's keypad did not close";
    } else {
      EXPECT_EQ(sim_->OpenKeypadKind(), c.kind) << "a refused entry leaves the keypad open";
      EXPECT_EQ(sim_->KeypadText(), typed);
    }
  }
}

// At level 0 the locked key opens the password keypad and leaves the screen
// as it is; logged in at level 1 through that keypad, the same key works.
TEST_F(PanelRulesEndToEnd, ALockedKeyAsksForThePasswordAndWorksAfterTheLogIn) {
  const POINT displays{700, 440};
  ASSERT_EQ(sim_->Level(), 0);
  ASSERT_NO_FATAL_FAILURE(Touch(displays));
  EXPECT_EQ(sim_->OpenKeypadKind(), SimKeypad::kPassword);
  EXPECT_EQ(sim_->OpenScreens(), std::vector<uint16_t>{7}) << "the locked key changed the screen";

  const std::unique_ptr<CKeypadWin> pad = PanelKeypad(SimKeypad::kPassword);
  const POINT two = KeyCentre(*pad, "2"), enter = KeyCentre(*pad, "Enter");
  ASSERT_TRUE(WaitUntil([&] { return MirrorCovers(enter); })) << "the mirror shows no password keypad";
  for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(Touch(two));
  ASSERT_EQ(sim_->KeypadText(), "2222");
  ASSERT_NO_FATAL_FAILURE(Touch(enter));
  EXPECT_EQ(sim_->Level(), 1);
  EXPECT_EQ(sim_->OpenKeypadKind(), SimKeypad::kNone);
  ASSERT_TRUE(WaitUntil([&] { return !MirrorCovers(enter); })) << "the mirror's password keypad did not close";

  ASSERT_NO_FATAL_FAILURE(Touch(displays));
  EXPECT_EQ(sim_->OpenScreens(), std::vector<uint16_t>{4});
  EXPECT_EQ(sim_->OpenKeypadKind(), SimKeypad::kNone);
}

}  // namespace
