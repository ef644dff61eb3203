// The CE login window: scripted login-item lists (request 84) make, move and
// delete its level list and keyboard and fill its rows; the firmware picks
// the row-0 control. Item bytes are written by hand from the list's layout.
#include "vistell/syswin/acc_pwd_win_ce.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "vistell/core/globals.h"
#include "vistell/core/testing/ask_moments_test_util.h"
#include "vistell/core/testing/refresh_answered.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/link/globals.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/input_pwd_win_ce.h"
#include "vistell/syswin/level_pwd_win_ce.h"
#include "vistell/core/system_window_registry.h"
#include "vistell/syswin/theme_manager.h"
#include "vistell/syswin/window_controls.h"

namespace {

// Plays the panel for the two login requests and leaves the rest to ScriptedPanelDriver. The lists
// are used up one per request, in order, while the settings answer each request until a test
// changes them.
class LoginPanel : public ScriptedPanelDriver {
 public:
  std::deque<std::vector<uint8_t>> lists;  // an empty entry: the read fails
  std::vector<uint8_t> settings;

 protected:
  std::optional<PanelAnswer> Scripted(const PanelRequest& r) override {
    if (r.command == panel_request::kLoginItems) {
      // A queue that has run out acts like a failed read, so a further refresh finds nothing new.
      if (lists.empty()) return PanelAnswer::Silent();
      // Copied before the pop, which would leave a reference to the front entry dangling.
      std::vector<uint8_t> l = lists.front();
      lists.pop_front();
      return l.empty() ? PanelAnswer::Silent() : PanelAnswer::Bytes(l);
    }
    if (r.command == panel_request::kLoginSettings)
      return settings.empty() ? PanelAnswer::Silent() : PanelAnswer::Bytes(settings);
    return ScriptedPanelDriver::Scripted(r);
  }
};

// A list of records: head (type, id, x, y) and body.
class ListWriter {
 public:
  // The level travels as one byte and comes back as the item's first text, which RebuildChildren
  // turns into a number again.
  ListWriter& Level(uint32_t id, int32_t x, int32_t y, uint8_t level) {
    Head(0, id, x, y);
    body_.U8(level);
    ++count_;
    return *this;
  }
  // The body's order is the order of the item's texts: level 0, enable 1, account 2, password 3.
  ListWriter& Account(uint32_t id, int32_t x, int32_t y, uint8_t level, uint8_t enable, const std::string& account,
                      const std::string& password) {
    Head(1, id, x, y);
    body_.U8(level);
    body_.U8(enable);
    Text(account);
    Text(password);
    ++count_;
    return *this;
  }
  ListWriter& Keyboard(uint32_t id, int32_t x, int32_t y, const std::string& title, const std::string& line) {
    Head(2, id, x, y);
    Text(title);
    Text(line);
    ++count_;
    return *this;
  }
  // Writes four zero bytes, the record count, then the records. Call it once per writer, as count_
  // is not reset. A writer with no records gives five zero bytes: a whole list without items,
  // unlike an empty vector, which the panel double treats as silence.
  std::vector<uint8_t> Bytes() {
    platform::ByteWriter out;
    out.Zeros(4);
    out.U8(count_);
    std::vector<uint8_t> b = out.Release();
    std::vector<uint8_t> body = body_.Release();
    b.insert(b.end(), body.begin(), body.end());
    return b;
  }

 private:
  // Thirteen bytes: the type, then three little-endian 32-bit values. The casts let a negative
  // coordinate through as its two's complement bits.
  void Head(uint8_t type, uint32_t id, int32_t x, int32_t y) {
    body_.U8(type);
    body_.U32LE(id);
    body_.U32LE(static_cast<uint32_t>(x));
    body_.U32LE(static_cast<uint32_t>(y));
  }
  // A 32-bit length and then the characters, with no terminator: "pw" takes 6 bytes.
  void Text(const std::string& s) {
    body_.U32LE(static_cast<uint32_t>(s.size()));
    body_.Bytes(s);
  }
  platform::ByteWriter body_;
  uint8_t count_ = 0;
};

// Sets up a CE model whose firmware is the first to get the check box. A test for older firmware
// must change g_PanelFirmware before it makes its window, since the constructor picks the control.
class LoginWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSyswinGlobals();
    g_ModelId = 0xCE214000u;
    g_PanelWidth = 800;
    g_PanelHeight = 600;
    g_CurrentScreenId = 4;
    g_PanelFirmware = 0x30068;
    // Comes after the model and the panel size are set, as it is made for g_ModelId.
    CreateThemeManager(g_ModelId);
  }
  void TearDown() override {
    // Released first, while the theme manager and the globals are still in place.
    ReleasePressedControl();
    DestroyThemeManager();
    ResetLinkGlobals();
    ResetSyswinGlobals();
    ResetCoreGlobals();
  }
  static std::vector<int> Rect(const CHmiView* v) {
    const RECT& r = v->GetRect();
    return {r.left, r.top, r.right, r.bottom};
  }
  // Rebuilds directly instead of waiting for the posted message. The rebuild runs even after a
  // failed read, so the tests that expect no change also show that rebuilding from the same items
  // alters nothing.
  void Poll(CPwdKeypadWinCE& w) {
    RefreshAnswered(w);
    w.RebuildChildren();
  }
  LoginPanel panel;
};

TEST_F(LoginWindowTest, ItemListsMakeMoveAndDeleteTheChildren) {
  CPwdKeypadWinCE w({100, 100, 550, 350}, nullptr);
  EXPECT_STREQ("CPwdKeypadWinCE", w.GetTypeName());
  EXPECT_STREQ("LOGIN", w.GetTitle());
  ASSERT_NE(nullptr, w.GetSecurityBox()) << "newer firmware: the check box";
  EXPECT_EQ(nullptr, w.GetLevelField());
  panel.lists.push_back(ListWriter()
                            .Level(10, 500, 20, 2)
                            .Account(11, 40, 50, 3, 1, "admin", "pw")
                            .Keyboard(12, 30, 200, "ACCOUNT IN", "adm")
                            .Bytes());
  Poll(w);
  ASSERT_NE(nullptr, w.GetLevelList());
  EXPECT_EQ((std::vector<int>{500, 20, 650, 469}), Rect(w.GetLevelList()));
  EXPECT_EQ(2, w.GetLevelList()->GetLevel());
  EXPECT_EQ(10u, w.GetLevelList()->GetItemId());
  EXPECT_EQ((std::vector<int>{40, 50, 490, 300}), Rect(&w)) << "the account item's place, 451 x 251";
  EXPECT_EQ("admin", w.GetAccountField()->ShownText());
  // RebuildChildren passes mask 1, so the two letters of "pw" show as two stars.
  EXPECT_EQ("**", w.GetPasswordField()->ShownText());
  // The settings read is silent here and level 3 is not 8, so neither way of checking the box
  // applies.
  EXPECT_EQ(0, w.GetSecurityBox()->GetChecked());
  ASSERT_NE(nullptr, w.GetKeyboard());
  // The keyboard measures 664 x 409: 30 + 664 - 1 = 693 and 200 + 409 - 1 = 608.
  EXPECT_EQ((std::vector<int>{30, 200, 693, 608}), Rect(w.GetKeyboard()));
  EXPECT_STREQ("ACCOUNT IN", w.GetKeyboard()->GetTitle());
  EXPECT_EQ("***", w.GetKeyboard()->GetInputLine()->ShownText());

  // The level list moves, the keyboard keeps its first title, two account
  // records: the last decides.
  panel.lists.push_back(ListWriter()
                            .Level(10, 520, 30, 5)
                            .Account(11, 40, 50, 3, 1, "first", "x")
                            .Account(13, 60, 70, 3, 1, "second", "yyy")
                            .Keyboard(12, 35, 210, "OTHER", "adm1")
                            .Bytes());
  Poll(w);
  EXPECT_EQ((std::vector<int>{520, 30, 670, 479}), Rect(w.GetLevelList()));
  EXPECT_EQ(5, w.GetLevelList()->GetLevel());
  // Placed by the record with id 13: 60 + 451 - 1 = 510 and 70 + 251 - 1 = 320.
  EXPECT_EQ((std::vector<int>{60, 70, 510, 320}), Rect(&w));
  EXPECT_EQ("second", w.GetAccountField()->ShownText());
  EXPECT_STREQ("ACCOUNT IN", w.GetKeyboard()->GetTitle());
  EXPECT_EQ("****", w.GetKeyboard()->GetInputLine()->ShownText());

  // A failed read changes nothing; an empty list drops the children only.
  panel.lists.push_back({});
  // The empty entry makes the read fail, so items_ keeps its four records and the rebuild works
  // from them.
  Poll(w);
  EXPECT_NE(nullptr, w.GetLevelList());
  panel.lists.push_back(ListWriter().Bytes());
  // This list parses as whole with no items, so each type's last item is null: the level list and
  // keyboard go, while the account branch is skipped.
  Poll(w);
  EXPECT_EQ(nullptr, w.GetLevelList());
  EXPECT_EQ(nullptr, w.GetKeyboard());
  EXPECT_EQ("second", w.GetAccountField()->ShownText());
  EXPECT_EQ((std::vector<int>{60, 70, 510, 320}), Rect(&w));
}

TEST_F(LoginWindowTest, SecurityLoginOnChecksTheBoxAndGreysTheAccount) {
  CPwdKeypadWinCE w({100, 100, 550, 350}, nullptr);
  platform::ByteWriter s;
  s.U32LE(0);  // the box hidden
  s.U32LE(1);  // security login on
  panel.settings = s.Release();
  // The level item makes RebuildChildren copy both globals into the window before it fills the
  // rows.
  panel.lists.push_back(ListWriter().Level(10, 500, 20, 1).Account(11, 40, 50, 2, 1, "op", "").Bytes());
  Poll(w);
  EXPECT_EQ(0u, g_SecurityLoginShown);
  EXPECT_EQ(1u, g_SecurityLoginOn);
  // The box is checked on two grounds: the copied flag is 1, and the account's level 2 arrives as
  // 8.
  EXPECT_EQ(1, w.GetSecurityBox()->GetChecked()) << "the level is read as 8";
  EXPECT_TRUE(w.GetAccountField()->GetStyle() & kViewStyleDisabled);
}

// The settings reply by hand: shown = 1, on = 0x01000000; every cut leaves
// both globals as the last whole reply set them.
TEST_F(LoginWindowTest, ACutSettingsReplyLeavesBothFlags) {
  const std::vector<uint8_t> reply = {1, 0, 0, 0, 0, 0, 0, 1};
  LoginSettings whole;
  ASSERT_TRUE(DecodeLoginSettings(reply.data(), reply.size(), &whole));
  EXPECT_EQ(1u, whole.shown);
  EXPECT_EQ(0x01000000u, whole.on);
  // From 4 bytes on, the first value is complete but must still not be stored. The marks 7 and 9
  // match neither value in the reply, so any write would show.
  for (size_t n = 1; n < reply.size(); ++n) {
    g_SecurityLoginShown = 7;
    g_SecurityLoginOn = 9;
    panel.settings.assign(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(platform::ReadStatus::kShort, ReadSecurityLoginSettings().status()) << n;
    EXPECT_EQ(7u, g_SecurityLoginShown) << n;
    EXPECT_EQ(9u, g_SecurityLoginOn) << n;
  }
  panel.settings.clear();
  EXPECT_EQ(platform::ReadStatus::kShort, ReadSecurityLoginSettings().status()) << "no answer";
  panel.settings = reply;
  // A ninth byte does no harm: the decoder stops after two values.
  panel.settings.push_back(0xEE);
  EXPECT_TRUE(ReadSecurityLoginSettings());
  EXPECT_EQ(1u, g_SecurityLoginShown);
  EXPECT_EQ(0x01000000u, g_SecurityLoginOn);
}

// The rows and children are as old as the asking of their lists: a read
// unanswered, or a reply cut, leaves them as old as they were.
TEST_F(LoginWindowTest, TheRowsAreDatedByTheListsThePanelAnsweredWhole) {
  CPwdKeypadWinCE w({100, 100, 550, 350}, nullptr);
  const std::vector<uint8_t> list =
      ListWriter().Level(10, 500, 20, 2).Account(11, 40, 50, 3, 1, "admin", "pw").Bytes();
  const std::vector<uint8_t> settings = {1, 0, 0, 0, 0, 0, 0, 0};
  enum Reply { kSilent, kWhole, kCutList, kCutSettings };
  // datedBy is the number, counted from 0, of the ask that the rows date from, and is 0 until a
  // whole answer comes. The whole reply to ask 1 dates them 1, the next three replies leave that,
  // and ask 5 moves it to 5.
  const struct {
    Reply reply;
    int datedBy;
  } steps[] = {{kSilent, 0}, {kWhole, 1}, {kSilent, 1}, {kCutList, 1}, {kCutSettings, 1}, {kWhole, 5}};
  AskMoments asks;
  auto refresh = [&] { w.Refresh(); };
  // The first refresh has no answer to take and only asks; each step below then answers the ask
  // that is waiting.
  asks.Refresh(refresh);
  for (const auto& s : steps) {
    SCOPED_TRACE("ask " + std::to_string(asks.Count()));
    panel.lists.clear();
    panel.settings.clear();
    if (s.reply != kSilent) {
      // Dropping one byte takes the "w" of "pw", so the last text is shorter than its stated
      // length.
      panel.lists.push_back(s.reply == kCutList ? std::vector<uint8_t>(list.begin(), list.end() - 1) : list);
      // Four bytes hold only the first setting. The list beside it is whole, so this step shows
      // that cut settings alone keep the date back.
      panel.settings = s.reply == kCutSettings ? std::vector<uint8_t>(settings.begin(), settings.begin() + 4) : settings;
    }
    EXPECT_EQ(asks.Answer(w, refresh), s.datedBy);
  }
  // Refresh asks again once it has taken an answer, so a request is still waiting here; it is
  // dropped while the window exists.
  DropDeferredPanelRequests();
}

// A list cut anywhere keeps the children and rows of the
// last whole one, and posts nothing to rebuild.
TEST_F(LoginWindowTest, ACutItemListChangesNothing) {
  CPwdKeypadWinCE w({100, 100, 550, 350}, nullptr);
  panel.lists.push_back(ListWriter().Level(10, 500, 20, 2).Account(11, 40, 50, 3, 1, "admin", "pw").Bytes());
  Poll(w);
  ASSERT_EQ(2u, w.GetItems().size());
  // Differs from the kept list in ids, places, level and texts, so a record taken from a cut list
  // would show.
  const std::vector<uint8_t> next =
      ListWriter().Level(20, 520, 30, 5).Account(21, 60, 70, 1, 1, "other", "secret").Bytes();
  // Starts at 1, because an empty entry would mean silence rather than a cut. The list has 53
  // bytes: 5 of header, 14 for the level and 34 for the account. At n = 19 the level record is
  // complete, yet the count says two, so the list is refused.
  for (size_t n = 1; n < next.size(); ++n) {
    panel.lists.push_back(std::vector<uint8_t>(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(n)));
    Poll(w);
    // Stops the test here if the count is off, before the first item is read below.
    ASSERT_EQ(2u, w.GetItems().size()) << n;
    EXPECT_EQ(10u, w.GetItems()[0].id) << n;
    EXPECT_EQ("admin", w.GetAccountField()->ShownText()) << n;
    EXPECT_EQ(2, w.GetLevelList()->GetLevel()) << n;
  }
  // The same bytes uncut are accepted, so the refusals above came from the cuts.
  panel.lists.push_back(next);
  Poll(w);
  EXPECT_EQ("other", w.GetAccountField()->ShownText());
}

TEST_F(LoginWindowTest, OlderFirmwareShowsALevelFieldThatFollowsTheEnableNumber) {
  // Set before the window is made, one below the limit, so the constructor makes the level field.
  g_PanelFirmware = 0x30067;
  CPwdKeypadWinCE w({100, 100, 550, 350}, nullptr);
  ASSERT_NE(nullptr, w.GetLevelField());
  EXPECT_EQ(nullptr, w.GetSecurityBox());
  // c 140, r 37: the level field (160, 10)..(299, 46) in client coordinates,
  // panel + (103, 140).
  EXPECT_EQ((std::vector<int>{263, 150, 402, 186}), Rect(w.GetLevelField()));
  // The two lists differ only in the enable number, 0 and then 1. Neither has a level item, so the
  // rebuild also runs its delete branch with no level list open.
  panel.lists.push_back(ListWriter().Account(11, 100, 100, 4, 0, "op", "12").Bytes());
  panel.lists.push_back(ListWriter().Account(11, 100, 100, 4, 1, "op", "12").Bytes());
  Poll(w);
  EXPECT_EQ("4", w.GetLevelField()->ShownText());
  EXPECT_TRUE(w.GetLevelField()->GetStyle() & kViewStyleDisabled);
  Poll(w);
  EXPECT_FALSE(w.GetLevelField()->GetStyle() & kViewStyleDisabled);
}

TEST_F(LoginWindowTest, DuringATitleDragNothingMovesButTheRowsUpdate) {
  CPwdKeypadWinCE w({100, 100, 550, 350}, nullptr);
  panel.lists.push_back(ListWriter().Level(10, 500, 20, 2).Account(11, 40, 50, 3, 1, "a", "").Bytes());
  Poll(w);
  // Stands in for a title drag in progress; RebuildChildren reads it once per call.
  g_SysWinDragging = 1;
  panel.lists.push_back(ListWriter().Level(10, 600, 90, 4).Account(11, 80, 90, 3, 1, "b", "").Bytes());
  Poll(w);
  EXPECT_EQ((std::vector<int>{500, 20, 650, 469}), Rect(w.GetLevelList()));
  // The level stays 2 because SetLevels sits in the same branch as the move, while SetAccountRows
  // runs outside the drag test.
  EXPECT_EQ(2, w.GetLevelList()->GetLevel());
  EXPECT_EQ((std::vector<int>{40, 50, 490, 300}), Rect(&w));
  EXPECT_EQ("b", w.GetAccountField()->ShownText());
  g_SysWinDragging = 0;
}

TEST_F(LoginWindowTest, CloseSendsThePairAndNothingWhilePenInputIsOff) {
  CPwdKeypadWinCE w({100, 100, 550, 350}, nullptr);
  RECT close{};
  ASSERT_EQ(1, g_ThemeManager->GetCloseButtonRect(&w, close));
  // Two pixels inside the button's top left corner, so the touch lands on it.
  const int x = close.left + 2, y = close.top + 2;
  w.SetPenEnabled(0);
  w.PenDown(1, x, y);
  // With the flag at 0, PenDown returns before the base class sees the touch.
  EXPECT_TRUE(panel.touches.empty());
  w.SetPenEnabled(1);
  w.PenDown(1, x, y);
  // One pen down sends both touches, 24 before 26; no pen up is needed.
  ASSERT_EQ(2u, panel.touches.size());
  EXPECT_EQ(24u, panel.touches[0].event);
  EXPECT_EQ(26u, panel.touches[1].event);
  EXPECT_EQ(x, panel.touches[1].x);
}

}  // namespace
