// The keypad mirrors: what each touch, drag and PC key sends to the panel,
// what the windows read back and show. Expected key points are worked out by
// hand from the keypads' layout rules, never taken from the classes.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "vistell/core/desktop.h"
#include "vistell/core/session.h"
#include "vistell/core/testing/ask_moments_test_util.h"
#include "vistell/core/testing/refresh_answered.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/globals.h"
#include "vistell/core/message_queue.h"
#include "vistell/core/panel_keys.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/gfx/globals.h"
#include "vistell/link/globals.h"
#include "vistell/syswin/asc_keypad_win.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/hex_keypad_win.h"
#include "vistell/syswin/num_keypad_win.h"
#include "vistell/syswin/pwd_keypad_win.h"
#include "vistell/core/system_window_registry.h"
#include "vistell/syswin/theme_manager.h"

namespace {

constexpr uint32_t kModelA = 0xAE320401u;
constexpr uint32_t kModelB = 0xB0640480u;
constexpr uint32_t kModelCE = 0xCE214000u;

// The panel's side of the keypads: texts and tables to read back. A text
// of result 0 is an answer without text; the last text stays.
class KeypadPanel : public ScriptedPanelDriver {
 public:
  struct Text {
    int result;
    std::string text;
    uint32_t value;
  };
  std::deque<Text> texts;
  int tableResult = 0;  // 72: the table below is answered, 0: none is
  char table[kPasswordTableSize] = {};

  int TextReads() const { return static_cast<int>(SentOf(panel_request::kInputText).size()); }

 protected:
  std::optional<PanelAnswer> Scripted(const PanelRequest& r) override {
    if (r.command == panel_request::kInputText) {
      if (texts.empty()) return PanelAnswer::Silent();
      Text t = texts.front();
      if (texts.size() > 1) texts.pop_front();
      return PanelAnswer{PanelAnswer::Kind::kAnswered, 0, t.value, 0,
                         {t.text.begin(), t.text.begin() + std::max(t.result, 0)}};
    }
    if (r.command == panel_request::kPasswordTexts) {
      if (tableResult <= 0) return PanelAnswer::Silent();
      std::vector<uint8_t> reply(4, 0);  // the key, then the cells
      reply.insert(reply.end(), table, table + kPasswordTableSize);
      return PanelAnswer::Bytes(reply);
    }
    return ScriptedPanelDriver::Scripted(r);
  }
};

class KeypadTest : public ::testing::Test {
 protected:
  void SetUp() override { Panel(kModelA, 640, 480); }
  void TearDown() override {
    platform::SetTickSource(nullptr);
    ReleasePressedControl();
    DestroyThemeManager();
    ResetLinkGlobals();
    ResetSyswinGlobals();
    ResetCoreGlobals();
  }
  void Panel(uint32_t model, int w, int h) {
    DestroyThemeManager();
    ResetSyswinGlobals();
    g_ModelId = model;
    g_PanelWidth = w;
    g_PanelHeight = h;
    g_CurrentScreenId = 7;
    CreateThemeManager(model);
  }
  void Tick(uint32_t ms) {
    now_ = ms;
    platform::SetTickSource([this] { return now_; });
  }
  // The touches sent since the last call, as "event x,y" texts.
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const auto& t : panel.touches) {
      EXPECT_EQ(7u, t.screen);
      out.push_back(std::to_string(t.event) + " " + std::to_string(t.x) + "," + std::to_string(t.y));
    }
    panel.touches.clear();
    return out;
  }
  using Sequence = std::vector<std::string>;
  static Sequence Pair(int x, int y) {
    const std::string p = std::to_string(x) + "," + std::to_string(y);
    return {"24 " + p, "26 " + p};
  }
  KeypadPanel panel;
  uint32_t now_ = 0;
};

// A 360 x 310 numeric keypad at (100, 50) on a 640 x 480 A panel: title 40,
// W 359, H 269, kw 84, kh 40; client origin (103, 90).
TEST_F(KeypadTest, NumericTouchesSendThePairAtTheTouchedPoint) {
  CNumKeypadWin pad({100, 50, 459, 359}, nullptr);
  EXPECT_STREQ("CNumKeypadWin", pad.GetTypeName());
  EXPECT_STREQ("Numeric keyPad", pad.GetTitle());
  EXPECT_EQ(0, pad.HasCollapseButton());
  // "5" spans client (89, 132)..(173, 172): panel (192, 222)..(276, 262).
  pad.PenDown(1, 200, 230);
  EXPECT_EQ(Pair(200, 230), Sent());
  EXPECT_EQ(1, pad.GetKey(4)->IsPressed());
  EXPECT_EQ(pad.GetKey(4), GetPressedControl());
  // A drag off the key and the release send nothing more.
  pad.PenMove(1, 300, 400);
  pad.PenUp(1, 300, 400);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ("", pad.GetTypedText()) << "the text changes only when the panel reports it";
  // The edge column of a key is still the key; the gap beside it is no key.
  pad.PenDown(1, 276, 262);
  EXPECT_EQ(Pair(276, 262), Sent());
  pad.PenDown(1, 278, 230);
  EXPECT_TRUE(Sent().empty());
  // Outside the window, and on its right edge column: nothing.
  pad.PenDown(1, 459, 200);
  pad.PenDown(1, 50, 50);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(KeypadTest, NumericPcKeysPressKeyCentres) {
  CNumKeypadWin pad({100, 50, 459, 359}, nullptr);
  struct Case {
    uint32_t key;
    int x, y;  // the key's centre in panel coordinates, by hand
  } cases[] = {
      {0x35, 234, 242},                 // "5": client (131, 152)
      {0x31, 146, 198},                 // "1": client (43, 108)
      {0x30, 234, 330},                 // "0": client (131, 240)
      {panel_key::kDelete, 322, 330},   // ".": client (219, 240)
      {panel_key::kPeriod, 322, 330},
      {panel_key::kBackspace, 410, 242},  // "DEL": client (307, 152)
      {panel_key::kEnter, 410, 308},      // "ENTER": client (307, 218)
  };
  for (const Case& c : cases) {
    pad.KeyDown(c.key, 0);
    EXPECT_EQ(Pair(c.x, c.y), Sent()) << c.key;
  }
  for (uint32_t none : {0x41u, panel_key::kSpace, panel_key::kMinus, 0x70u}) {
    pad.KeyDown(none, 0);
    EXPECT_TRUE(Sent().empty()) << none;
  }
  EXPECT_EQ(nullptr, GetPressedControl()) << "a PC key shows no pressed look";
}

TEST_F(KeypadTest, CloseButtonSendsPenDownAndOnCeAlsoPenUp) {
  struct Case {
    uint32_t model;
    const char* kind;
    Sequence (*expect)(int, int);
  } cases[] = {
      {kModelA, "num", [](int x, int y) { return Sequence{"24 " + std::to_string(x) + "," + std::to_string(y)}; }},
      {kModelCE, "num", Pair},
      {kModelCE, "asc", Pair},
      {kModelCE, "hex", [](int x, int y) { return Sequence{"24 " + std::to_string(x) + "," + std::to_string(y)}; }},
      {kModelB, "pwd", [](int x, int y) { return Sequence{"24 " + std::to_string(x) + "," + std::to_string(y)}; }},
  };
  for (const Case& c : cases) {
    Panel(c.model, 640, 480);
    const std::string kind = c.kind;
    CHmiWindow* w = kind == "num"   ? static_cast<CHmiWindow*>(new CNumKeypadWin({100, 50, 459, 359}, nullptr))
                    : kind == "asc" ? static_cast<CHmiWindow*>(new CAscKeypadWin({100, 50, 459, 359}, nullptr))
                    : kind == "hex" ? static_cast<CHmiWindow*>(new CHexKeypadWin({100, 50, 459, 359}, nullptr))
                                    : static_cast<CHmiWindow*>(new CPwdKeypadWin({100, 50, 459, 359}, nullptr));
    RECT close{};
    ASSERT_EQ(1, g_ThemeManager->GetCloseButtonRect(w, close));
    const int x = close.left + 2, y = close.top + 2;
    w->PenDown(1, x, y);
    EXPECT_EQ(c.expect(x, y), Sent()) << c.kind << " " << std::hex << c.model;
    EXPECT_EQ(0, g_SysWinDragging.load()) << "a close is no drag";
    delete w;
  }
}

TEST_F(KeypadTest, TitleDragReportsThePositionAndLeavesTheWindow) {
  struct Case {
    uint32_t model;
    int reportedHeight;
  } cases[] = {{kModelA, 309 - 40}, {kModelCE, 309}};
  CDesktop desktop({0, 0, 639, 479});
  g_Session.SetDesktop(&desktop);
  for (const Case& c : cases) {
    Panel(c.model, 640, 480);
    panel.positions.clear();
    CHmiWindow* pad = c.model == kModelCE ? new CNumKeypadWinCE({100, 50, 459, 359}, nullptr)
                                          : new CNumKeypadWin({100, 50, 459, 359}, nullptr);
    pad->PenDown(1, 150, 60);
    EXPECT_EQ(1, g_SysWinDragging.load());
    pad->PenMove(1, 160, 60);
    pad->PenUp(1, 160, 60);
    EXPECT_EQ(0, g_SysWinDragging.load());
    EXPECT_TRUE(Sent().empty());
    ASSERT_EQ(1u, panel.positions.size());
    const auto& r = panel.positions[0];
    platform::ByteReader in(r.data(), r.size());
    EXPECT_EQ(0u, in.U16LE());
    EXPECT_EQ(0u, in.U8());
    EXPECT_EQ(110, static_cast<int32_t>(in.U32LE()));
    EXPECT_EQ(50, static_cast<int32_t>(in.U32LE()));
    EXPECT_EQ(359, static_cast<int32_t>(in.U32LE()));
    EXPECT_EQ(c.reportedHeight, static_cast<int32_t>(in.U32LE()));
    EXPECT_EQ((RECT{100, 50, 459, 359}), pad->GetRect()) << "the panel moves the window";
    delete pad;
  }
  g_Session.SetDesktop(nullptr);
}

TEST_F(KeypadTest, AKeypadClosedDuringATitleDragEndsTheDrag) {
  auto* pad = new CNumKeypadWin({100, 50, 459, 359}, nullptr);
  pad->PenDown(1, 150, 60);
  ASSERT_EQ(1, g_SysWinDragging.load());
  delete pad;
  EXPECT_EQ(0, g_SysWinDragging.load()) << "the desktop follows the panel again";
}

TEST_F(KeypadTest, TypedTextIsReadEvery500MsPerClass) {
  Tick(1000);
  panel.texts = {{3, "123", 0}};
  CNumKeypadWin pad({100, 50, 459, 359}, nullptr);
  RefreshAnswered(pad);  // starts the class's clock
  Tick(1500);
  RefreshAnswered(pad);
  EXPECT_EQ(0, panel.TextReads()) << "500 ms is not more than 500";
  Tick(1501);
  RefreshAnswered(pad);
  EXPECT_EQ(1, panel.TextReads());
  EXPECT_EQ("123", pad.GetTypedText());
  Tick(1900);
  CNumKeypadWin next({100, 50, 459, 359}, nullptr);
  RefreshAnswered(next);
  EXPECT_EQ(1, panel.TextReads()) << "the next keypad of the class keeps the class's pace";
  // Another class has a clock of its own.
  CHexKeypadWin hex({100, 50, 459, 359}, nullptr);
  RefreshAnswered(hex);
  Tick(2002);
  RefreshAnswered(hex);
  EXPECT_EQ(1, panel.TextReads());
  RefreshAnswered(next);
  EXPECT_EQ(2, panel.TextReads());
  // A failed read empties the text until the next good one.
  panel.texts = {{0, "", 0}};
  Tick(2600);
  RefreshAnswered(next);
  EXPECT_EQ("", next.GetTypedText());
  // Long texts are cut to the class's limit; a zero ends the text.
  panel.texts = {{200, std::string(200, '7'), 0}};
  Tick(3200);
  RefreshAnswered(next);
  EXPECT_EQ(std::string(127, '7'), next.GetTypedText());
  panel.texts = {{5, std::string("12\0xx", 5), 0}};
  Tick(3800);
  RefreshAnswered(next);
  EXPECT_EQ("12", next.GetTypedText());
}

TEST_F(KeypadTest, RangeTextsFollowTheDataFormat) {
  struct Case {
    KeypadRange range;
    const char* minimum;
    const char* maximum;
  } cases[] = {
      {{0, 100, 3, 1}, "0.0", "10.0"},
      {{static_cast<uint32_t>(-50), 50, 2, 0}, "-50", "50"},
      {{0x3F000000u, 0x42C70000u, 6, 2}, "0.50", "99.50"},  // 0.5 and 99.5
      {{0, 255, 4, 0}, "0", "FF"},
      {{0, 255, 5, 2}, "0", "FF"},
      {{0xFFFFFFFFu, 7, 1, 0}, "4294967295", "7"},
      {{static_cast<uint32_t>(-5), 5, 7, 1}, "-0.5", "0.5"},
      {{static_cast<uint32_t>(-1), 0, 9, 0}, "-1", "0"},
  };
  for (const Case& c : cases) {
    std::string lo, hi;
    FormatKeypadRange(c.range, &lo, &hi);
    EXPECT_EQ(c.minimum, lo) << int(c.range.format);
    EXPECT_EQ(c.maximum, hi) << int(c.range.format);
  }
  // Nominal sizes 8 10 12 14 18 22 28 36 48 64 72 16 20 24 32 40 96 ...:
  // the first smaller one going down from the font.
  EXPECT_EQ(3, NextSmallerKeypadFont(11));
  EXPECT_EQ(2, NextSmallerKeypadFont(3));
  EXPECT_EQ(11, NextSmallerKeypadFont(12));
  EXPECT_EQ(-1, NextSmallerKeypadFont(0));
  EXPECT_EQ(-1, NextSmallerKeypadFont(22));
}

// A 400 x 310 hexadecimal keypad at (0, 0) on a 640 x 480 A panel: client
// 393 x 266, kw 73, kh 40; "7" spans client (231, 133)..(304, 173).
TEST_F(KeypadTest, BinaryKeypadGreysKeysAndStillSends) {
  CHexKeypadWin pad({0, 0, 399, 309}, nullptr);
  EXPECT_STREQ("CHmiWindow", pad.GetTypeName());
  EXPECT_STREQ("Hexadecimal keyPad", pad.GetTitle());
  pad.SetFormat(0, 255, 4, 0);
  EXPECT_STREQ("Hexadecimal keyPad", pad.GetTitle());
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(0u, pad.GetKey(i)->GetStyle() & kViewStyleDisabled) << i;
  pad.SetFormat(0, 1, 5, 0);
  EXPECT_STREQ("Binary Keypad", pad.GetTitle());
  for (size_t i = 0; i < 19; ++i)
    EXPECT_EQ(i >= 2 && i < 16, (pad.GetKey(i)->GetStyle() & kViewStyleDisabled) != 0) << i;
  pad.PenDown(1, 3 + 240, 43 + 150);
  EXPECT_EQ(Pair(243, 193), Sent());
  pad.SetFormat(0, 255, 4, 0);
  EXPECT_STREQ("Binary Keypad", pad.GetTitle()) << "the binary look lasts";
  for (uint32_t key : {0x37u, panel_key::kEnter, panel_key::kBackspace, 0x41u}) pad.KeyDown(key, 0);
  EXPECT_TRUE(Sent().empty()) << "the hexadecimal keypad takes no PC keys";
}

// A 640 x 280 ASCII keypad at (80, 100) on an 800 x 480 B panel: title 40,
// W 639, H 239, d 43, y0 50, column step 47.53, row step 46; client origin
// (83, 140).
TEST_F(KeypadTest, AsciiPagesAndPcKeys) {
  Panel(kModelB, 800, 480);
  CAscKeypadWin pad({80, 100, 719, 379}, nullptr);
  EXPECT_STREQ("CAsckeypadWin", pad.GetTypeName());
  EXPECT_STREQ("ASCII-KEY", pad.GetTitle());
  EXPECT_EQ((RECT{1, 96, 47, 141}), pad.GetKey(13)->GetRect());
  EXPECT_EQ((RECT{571, 142, 630, 187}), pad.GetKey(38)->GetRect());
  pad.SetPage(1);
  EXPECT_STREQ("q", pad.GetKey(13)->GetCaption());
  EXPECT_STREQ("}", pad.GetKey(24)->GetCaption());
  EXPECT_STREQ("CLR", pad.GetKey(25)->GetCaption());
  EXPECT_STREQ("\"", pad.GetKey(36)->GetCaption());
  EXPECT_EQ(static_cast<uint32_t>(g_GfxRedColour), pad.GetKey(25)->GetForeColor()) << "colours are kept";
  pad.SetPage(0x101);  // only the low byte counts
  EXPECT_STREQ("q", pad.GetKey(13)->GetCaption());
  pad.SetPage(2);  // no third page: nothing changes
  EXPECT_EQ(1u, pad.GetPage());
  // With page 1 shown the PC key "Q" still presses key 13 at its centre.
  pad.KeyDown(0x51, 0);
  EXPECT_EQ(Pair(107, 258), Sent());
  pad.KeyDown(panel_key::kSpace, 0);  // the blank key (client 523..570, 188..233)
  EXPECT_EQ(Pair(629, 350), Sent());
  pad.KeyDown(panel_key::kBackspace, 0);  // "DEL"
  EXPECT_EQ(Pair(683, 304), Sent());
  pad.KeyDown(panel_key::kEnter, 0);  // "ENT"
  EXPECT_EQ(Pair(683, 350), Sent());
  pad.KeyDown(panel_key::kDelete, 0);
  EXPECT_TRUE(Sent().empty());
  pad.SetPage(0);
  EXPECT_STREQ("Q", pad.GetKey(13)->GetCaption());
}

TEST_F(KeypadTest, AsciiPcKeyTable) {
  struct Case {
    uint32_t key;
    int index;
  } cases[] = {{0x31, 0},  {0x39, 8},  {0x30, 9},  {0x51, 13}, {0x50, 22}, {0x41, 26}, {0x4C, 34}, {0x5A, 39},
               {0x4D, 45}, {189, 10},  {187, 11},  {219, 23},  {221, 24},  {186, 35},  {222, 36},  {192, 37},
               {188, 46},  {190, 47},  {191, 48},  {220, 49},  {32, 50},   {8, 38},    {13, 51},   {46, -1},
               {0x12, -1}, {0x70, -1}, {0x5B, -1}};
  for (const Case& c : cases) EXPECT_EQ(c.index, CAscKeypadWin::KeyOfPcKey(c.key)) << c.key;
}

TEST_F(KeypadTest, AsciiSpecialKeyColourFollowsThePanelWidth) {
  struct Case {
    int width;
    bool red;
  } cases[] = {{320, false}, {480, true}, {640, false}, {800, true}, {1024, true}};
  for (const Case& c : cases) {
    Panel(kModelA, c.width, 240);
    CAscKeypadWin pad({0, 0, c.width - 1, 159}, nullptr);
    for (size_t i : {12u, 25u, 38u, 51u})
      EXPECT_EQ(c.red ? g_GfxRedColour : g_GfxDarkBlueColour, static_cast<GfxColour>(pad.GetKey(i)->GetForeColor()))
          << c.width;
    EXPECT_EQ(g_GfxDarkBlueColour, static_cast<GfxColour>(pad.GetKey(0)->GetForeColor()));
  }
}

// A 240 x 280 password keypad at (0, 0) on a 640 x 480 panel: client 233 x
// 236, kw 56, kh 38, gap 4 on the B series and 0 on others.
TEST_F(KeypadTest, PasswordKeypadLayoutAndMask) {
  struct Case {
    uint32_t model;
    RECT key5;  // row 2, column 1
    RECT enter;
    const char* masked;
  } cases[] = {{kModelA, {60, 80, 116, 118}, {116, 194, 228, 232}, "####"},
               {kModelB, {60, 84, 112, 118}, {116, 198, 224, 232}, "****"}};
  for (const Case& c : cases) {
    Panel(c.model, 640, 480);
    panel.texts = {{4, "1234", 0}};
    Tick(0);
    CPwdKeypadWin pad({0, 0, 239, 279}, nullptr);
    EXPECT_STREQ("CPwdKeypadWin", pad.GetTypeName());
    EXPECT_STREQ("Password Keypad", pad.GetTitle());
    EXPECT_EQ(c.key5, pad.GetKey(5)->GetRect());
    EXPECT_EQ(c.enter, pad.GetKey(17)->GetRect());
    EXPECT_STREQ("Enter", pad.GetKey(17)->GetCaption());
    RefreshAnswered(pad);
    Tick(501);
    RefreshAnswered(pad);
    EXPECT_EQ(c.masked, pad.MaskedEntry());
    if (c.model == kModelB) {
      EXPECT_EQ(g_GfxDarkBlueColour, static_cast<GfxColour>(pad.GetTitleColor()));
    }
    pad.KeyDown(0x31, 0);
    EXPECT_TRUE(Sent().empty()) << "no PC keys";
  }
}

TEST_F(KeypadTest, PasswordTableRowsByLevel) {
  Panel(kModelB, 640, 480);
  // Row i holds the password "iiii".
  for (int i = 0; i < 8; ++i) std::memcpy(panel.table + 9 * i, std::string(4, static_cast<char>('0' + i)).c_str(), 5);
  panel.tableResult = 72;
  panel.texts = {{3, "ABC", 2}};
  g_StartLevel = 3;
  Tick(0);
  CPwdTableWin table({0, 0, 399, 279}, nullptr);
  EXPECT_STREQ("PwdTableWin", table.GetTypeName());
  EXPECT_STREQ("Password Table", table.GetTitle());
  RefreshAnswered(table);
  Tick(600);
  RefreshAnswered(table);
  EXPECT_EQ(2, table.GetSelectedLevel());
  bool lit = false;
  EXPECT_EQ("0000", table.LineText(0, &lit));
  EXPECT_FALSE(lit);
  EXPECT_EQ("ABC", table.LineText(2, &lit)) << "the selected line shows the edit text";
  EXPECT_TRUE(lit);
  EXPECT_EQ("3333", table.LineText(3, nullptr));
  for (int i = 4; i < 8; ++i) EXPECT_EQ("********", table.LineText(i, nullptr)) << i;
  // A failed table read keeps it; a failed text read: level 0, empty text.
  panel.tableResult = 0;
  panel.texts = {{0, "", 0}};
  Tick(1200);
  RefreshAnswered(table);
  EXPECT_EQ("3333", table.LineText(3, nullptr));
  EXPECT_EQ(0, table.GetSelectedLevel());
  EXPECT_EQ("", table.LineText(0, &lit));
  EXPECT_TRUE(lit);
  // A level outside 0 to 7 lights no line; a long edit text is cut to 11.
  panel.texts = {{20, std::string(20, 'F'), 9}};
  Tick(1800);
  RefreshAnswered(table);
  EXPECT_EQ(9, table.GetSelectedLevel());
  EXPECT_EQ(std::string(11, 'F'), table.GetEditText());
  for (int i = 0; i < 8; ++i) {
    table.LineText(i, &lit);
    EXPECT_FALSE(lit) << i;
  }
  // Eight characters without a terminator stay eight.
  std::memset(panel.table, 'Z', sizeof panel.table);
  panel.tableResult = 72;
  Tick(2400);
  RefreshAnswered(table);
  EXPECT_EQ("ZZZZZZZZ", table.LineText(0, nullptr));
}

// One left unanswered leaves them as old as they were; a read is due 500 ms
// after the last one came.
TEST_F(KeypadTest, PasswordTableIsDatedByTheReadsThePanelAnswered) {
  Panel(kModelB, 640, 480);
  uint32_t at = 0;
  Tick(at);
  CPwdTableWin table({0, 0, 399, 279}, nullptr);
  table.Refresh();
  ExpectDatedByTheAnswers(
      table,
      [&] {
        table.Refresh();
        Tick(at += 600);
        table.Refresh();
        panel.tableResult = 0;
        panel.texts.clear();
      },
      [&] {
        panel.tableResult = 72;
        panel.texts = {{3, "ABC", 2}};
      });
  EXPECT_EQ("ABC", table.GetEditText());
}

TEST_F(KeypadTest, PasswordTableArrowSendsThePairAndChangesNothing) {
  // 400 x 280 on a 640 x 480 A panel: client 393 x 236, half 192, kw 48,
  // kh 46; the up arrow spans client (0, 188)..(48, 234).
  CPwdTableWin table({0, 0, 399, 279}, nullptr);
  EXPECT_STREQ("\x1E", table.GetKey(16)->GetCaption());
  EXPECT_STREQ("SAVE & Quit", table.GetKey(20)->GetCaption());
  EXPECT_EQ((RECT{196, 188, 388, 234}), table.GetKey(20)->GetRect());
  table.PenDown(1, 3 + 10, 43 + 200);
  EXPECT_EQ(Pair(13, 243), Sent());
  EXPECT_EQ(0, table.GetSelectedLevel());
}

// Keys are hit in the client coordinates of the window the desktop routes
// the pen to, also for a keypad in the panel's bottom-right corner.
TEST_F(KeypadTest, DesktopRoutesTouchesToTheKeyUnderThePen) {
  CDesktop desktop({0, 0, 639, 479});
  g_Session.SetDesktop(&desktop);
  auto* pad = new CNumKeypadWin({280, 170, 639, 479}, &desktop);
  AddDesktopChild(pad);
  g_SysWinOpen = 1;
  // "ENTER": client (265, 176)..(349, 260); origin (283, 210).
  const int x = 283 + 349, y = 210 + 260;
  auto send = [&](uint32_t type, int px, int py) {
    ViewMessage m(&desktop, nullptr, type, 0, static_cast<uint32_t>(py) << 16 | static_cast<uint32_t>(px));
    desktop.HandleMessage(&m);
  };
  send(kViewMessagePenDown, x, y);
  EXPECT_EQ(Pair(x, y), Sent());
  EXPECT_EQ(1, pad->GetKey(14)->IsPressed());
  send(kViewMessagePenMove, 10, 10);
  send(kViewMessagePenUp, 10, 10);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(0, pad->GetKey(14)->IsPressed());
  EXPECT_EQ(nullptr, GetPressedControl());
  // The PC's keys reach the topmost window.
  send(kViewMessageKey, 0, 0);
  ViewMessage key(&desktop, nullptr, kViewMessageKey, panel_key::kEnter, 0);
  desktop.HandleMessage(&key);
  EXPECT_EQ(Pair(283 + 307, 210 + 218), Sent());
  g_SysWinOpen = 0;
  g_Session.SetDesktop(nullptr);
}

TEST_F(KeypadTest, FactoryMakesEachKeypadByItsTypeName) {
  ClearSystemWindowRegistry();
  RegisterKeypadWindows();
  struct Case {
    uint32_t model;
    const char* name;
    const char* typeName;
    bool ce;
  } cases[] = {
      {kModelA, "CNumKeypadWin", "CNumKeypadWin", false},   {kModelCE, "CNumKeypadWin", "CNumKeypadWin", true},
      {kModelA, "CHmiWindow", "CHmiWindow", false},         {kModelCE, "CHmiWindow", "CHmiWindow", true},
      {kModelB, "CAsckeypadWin", "CAsckeypadWin", false},   {kModelCE, "CAsckeypadWin", "CAsckeypadWin", true},
      {kModelB, "CPwdKeypadWin", "CPwdKeypadWin", false},   {kModelA, "PwdTableWin", "PwdTableWin", false},
      {kModelA, "CNumKeypadWinCE", "CNumKeypadWin", true},  {kModelA, "CAscKeypadWinCE", "CAsckeypadWin", true},
      {kModelA, "CHexKeypadWinCE", "CHmiWindow", true},     {kModelCE, "CPwdTableWin", "PwdTableWin", false},
  };
  for (const Case& c : cases) {
    Panel(c.model, 640, 480);
    auto* w = CreateSystemWindow(c.name, {0, 0, 399, 299}, nullptr);
    ASSERT_NE(nullptr, w) << c.name;
    EXPECT_STREQ(c.typeName, w->GetTypeName()) << c.name;
    const bool ce = dynamic_cast<CNumKeypadWinCE*>(w) || dynamic_cast<CHexKeypadWinCE*>(w) ||
                    dynamic_cast<CAscKeypadWinCE*>(w);
    EXPECT_EQ(c.ce, ce) << c.name << " " << std::hex << c.model;
    delete w;
  }
  ClearSystemWindowRegistry();
}

}  // namespace
