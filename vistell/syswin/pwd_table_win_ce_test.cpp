// The CE password table: what it reads and when (an injected clock), what
// each row shows by the panel's edit block, masked passwords and cut texts,
// the children its login items make, the touches it sends, and a few pixels
// of its paint. Bytes, geometry and colours are worked out from the table's
// layout rules; text widths come from the drawing library's text images.
#include "vistell/syswin/pwd_table_win_ce.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "vistell/core/desktop.h"
#include "vistell/core/session.h"
#include "vistell/core/testing/ask_moments_test_util.h"
#include "vistell/core/testing/refresh_answered.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/globals.h"
#include "vistell/core/message_queue.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/core/system_window_registry.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_image.h"
#include "vistell/link/globals.h"
#include "vistell/syswin/acc_pwd_win_ce.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/input_pwd_win_ce.h"
#include "vistell/syswin/keypad_window.h"
#include "vistell/syswin/level_pwd_win_ce.h"
#include "vistell/syswin/message_map.h"
#include "vistell/syswin/theme_manager.h"
#include "vistell/syswin/window_controls.h"

namespace {

constexpr uint16_t Rgb(int r, int g, int b) {
  return static_cast<uint16_t>((r * 31 / 255) << 11 | (g * 63 / 255) << 5 | (b * 31 / 255));
}

// A pixel of a gradient band: each channel between those of its two ends
// (the panel's gradient steps through bands, so its ends are not exact).
::testing::AssertionResult Between(int pixel, uint16_t a, uint16_t b) {
  const int shifts[3] = {11, 5, 0}, masks[3] = {0x1F, 0x3F, 0x1F};
  for (int i = 0; i < 3; ++i) {
    const int p = (pixel >> shifts[i]) & masks[i], x = (a >> shifts[i]) & masks[i], y = (b >> shifts[i]) & masks[i];
    if (p < std::min(x, y) || p > std::max(x, y))
      return ::testing::AssertionFailure() << std::hex << pixel << " not between " << a << " and " << b;
  }
  return ::testing::AssertionSuccess();
}

// A 101-unit UTF-16LE field holding the text.
void PutField(std::vector<uint8_t>& bytes, size_t offset, const std::u16string& text) {
  for (size_t i = 0; i < text.size() && i < 100; ++i) platform::StoreU16LE(&bytes[offset + 2 * i], text[i]);
}

struct Pages {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kAccountTableSize, 0);
  Pages& Row(int page, int row, const std::u16string& account, const std::u16string& password) {
    PutField(bytes, 3232 * page + 202 * row, account);
    PutField(bytes, 3232 * page + 1616 + 202 * row, password);
    return *this;
  }
};

std::vector<uint8_t> EditBlock(uint8_t page, const std::u16string& account, const std::u16string& password,
                               uint8_t showTable) {
  std::vector<uint8_t> b(408, 0);
  b[0] = page;
  PutField(b, 2, account);
  PutField(b, 204, password);
  b[406] = showTable;
  return b;
}

// The reply of request 83: a byte, the stated size, zlib data.
std::vector<uint8_t> AccountReply(const std::vector<uint8_t>& data, uint32_t stated) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> out(5 + size, 0);
  platform::StoreU32LE(out.data() + 1, stated);
  compress(out.data() + 5, &size, data.data(), static_cast<uLong>(data.size()));
  out.resize(5 + size);
  return out;
}

// A list of records with the table's head bytes.
class ListWriter {
 public:
  explicit ListWriter(uint8_t page = 0, uint8_t row = 0, uint8_t cell = 0) : head_{page, row, cell, 0} {}
  ListWriter& Level(uint32_t id, int32_t x, int32_t y, uint8_t level) {
    Head(0, id, x, y);
    body_.U8(level);
    return *this;
  }
  ListWriter& Account(uint32_t id, int32_t x, int32_t y, uint8_t level, const std::string& account,
                      const std::string& password) {
    Head(1, id, x, y);
    body_.U8(level);
    body_.U8(1);
    Text(account);
    Text(password);
    return *this;
  }
  ListWriter& Keyboard(uint32_t id, int32_t x, int32_t y, const std::string& title, const std::string& line) {
    Head(2, id, x, y);
    Text(title);
    Text(line);
    return *this;
  }
  std::vector<uint8_t> Bytes() {
    std::vector<uint8_t> b(head_, head_ + 4);
    b.push_back(count_);
    std::vector<uint8_t> body = body_.Release();
    b.insert(b.end(), body.begin(), body.end());
    return b;
  }

 private:
  void Head(uint8_t type, uint32_t id, int32_t x, int32_t y) {
    ++count_;
    body_.U8(type);
    body_.U32LE(id);
    body_.U32LE(static_cast<uint32_t>(x));
    body_.U32LE(static_cast<uint32_t>(y));
  }
  void Text(const std::string& s) {
    body_.U32LE(static_cast<uint32_t>(s.size()));
    body_.Bytes(s);
  }
  uint8_t head_[4];
  platform::ByteWriter body_;
  uint8_t count_ = 0;
};

class TablePanel : public ScriptedPanelDriver {
 public:
  std::deque<std::vector<uint8_t>> accountReplies;  // request 83 payloads; empty: the read fails
  std::deque<std::vector<uint8_t>> lists;           // request 84; empty: the read fails
  std::vector<uint8_t> editBlock;                   // request 88
  std::vector<uint8_t> settings;                    // request 87
  std::vector<size_t> capacities;                   // what each account read offered
  std::vector<std::string> order;                   // the requests, in order
  // The capacity is the caller's, not the panel's: noted, then read.
  int ReadAccountTable(uint8_t* buffer, size_t capacity) override {
    capacities.push_back(capacity);
    return ScriptedPanelDriver::ReadAccountTable(buffer, capacity);
  }

 protected:
  std::optional<PanelAnswer> Scripted(const PanelRequest& r) override {
    namespace rq = panel_request;
    switch (r.command) {
      case rq::kAccountTable: return Next(accountReplies, "83");
      case rq::kLoginItems: return Next(lists, "84");
      case rq::kLoginBlockA: order.push_back("86"); return PanelAnswer::Bytes(std::vector<uint8_t>(408, 0x5A));
      case rq::kLoginBlockB: order.push_back("88"); return Given(editBlock);
      case rq::kLoginSettings: order.push_back("87"); return Given(settings);
      default: return ScriptedPanelDriver::Scripted(r);
    }
  }

 private:
  static PanelAnswer Given(const std::vector<uint8_t>& bytes) {
    return bytes.empty() ? PanelAnswer::Silent() : PanelAnswer::Bytes(bytes);
  }
  PanelAnswer Next(std::deque<std::vector<uint8_t>>& replies, const char* request) {
    order.push_back(request);
    if (replies.empty()) return PanelAnswer::Silent();
    const std::vector<uint8_t> r = replies.front();
    replies.pop_front();
    return Given(r);
  }
};

class PwdTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCoreGlobals();
    ResetSyswinGlobals();
    g_PwdTableReadCE = KeypadReadClock{};
    ASSERT_TRUE(session.initialised());
    GfxLoadSystemFontFile(platform::JoinPath(platform::ProgramFolder(), "STD_Fonts_B.bin").c_str());
    GfxInitSystemFonts(1);
    g_ModelId = 0xCE214000u;
    g_PanelWidth = 800;
    g_PanelHeight = 600;
    g_CurrentScreenId = 4;
    g_PanelFirmware = 0x30068;
    CreateThemeManager(g_ModelId);
    SetBuiltInMessageFolder(platform::ProgramFolder());
    BuildMessageMap(g_ModelId);
    SelectMessageLanguage(0);
    Tick(1000);
  }
  void TearDown() override {
    ctxHandle.reset();
    platform::SetTickSource(nullptr);
    ReleasePressedControl();
    ClearMessageMap();
    DestroyThemeManager();
    ResetLinkGlobals();
    ResetSyswinGlobals();
    ResetCoreGlobals();
  }
  void Tick(uint32_t ms) {
    now_ = ms;
    platform::SetTickSource([this] { return now_; });
  }
  void PaintClient(CHmiWindow& w) {
    RECT client{};
    w.GetClientRect(client);
    ctxHandle = GfxMakeContext(client.right + 1, client.bottom + 1);
    ctx = ctxHandle.get();
    ASSERT_NE(nullptr, ctx);
    w.PaintClient(ctx);
  }
  int Pixel(int x, int y) const { return ContextPixel(ctx, x, y); }
  int Count(int x1, int y1, int x2, int y2, int colour) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += ContextPixel(ctx, x, y) == colour;
    return n;
  }
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const auto& t : panel.touches)
      out.push_back(std::to_string(t.event) + " s" + std::to_string(t.screen) + " " + std::to_string(t.x) + "," +
                    std::to_string(t.y));
    panel.touches.clear();
    return out;
  }
  static std::vector<int> Rect(const CHmiView* v) {
    const RECT& r = v->GetRect();
    return {r.left, r.top, r.right, r.bottom};
  }
  void Poll(CPwdTableWinCE& w) {
    RefreshAnswered(w);
    w.RebuildChildren();
  }
  static int TextWidth(const char* text) { return GfxGetTextImageWidth(text, GfxTextImageStyle{}); }

  GfxSession session{65536};
  GfxContextHandle ctxHandle;
  GfxContext* ctx = nullptr;
  uint32_t now_ = 0;
  TablePanel panel;
};

// 700 x 490 at (50, 20): framed, title 40, so the client area starts at
// (53, 60) and its rectangle is (0, 0)..(693, 446).
const RECT kWindow{50, 20, 749, 509};

TEST_F(PwdTableTest, ChromeLayoutAndFactoryName) {
  ClearSystemWindowRegistry();
  RegisterKeypadWindows();
  CDesktopWindow* made = CreateSystemWindow("PwdTableWinCE", kWindow, nullptr);
  ASSERT_NE(nullptr, made);
  auto* w = dynamic_cast<CPwdTableWinCE*>(made);
  ASSERT_NE(nullptr, w);
  EXPECT_STREQ("PwdTableWinCE", w->GetTypeName());
  EXPECT_STREQ("Password Table", w->GetTitle());
  EXPECT_EQ(1, w->HasCloseButton());
  EXPECT_EQ(0, w->HasCollapseButton());
  EXPECT_EQ(40, w->GetTitleHeight());
  // The class name and, on CE models, the A/B table's type name make it too.
  for (const char* name : {"CPwdTableWinCE", "PwdTableWin"}) {
    CDesktopWindow* other = CreateSystemWindow(name, kWindow, nullptr);
    EXPECT_NE(nullptr, dynamic_cast<CPwdTableWinCE*>(other)) << name;
    delete other;
  }
  ClearSystemWindowRegistry();

  const int hA = GfxGetTextImageHeight("A", GfxTextImageStyle{}), t = hA + 30;
  const PwdTableLayout& L = w->GetLayout();
  EXPECT_EQ((std::vector<int>{50, t, 643, t + 9 * (hA + 8)}),
            (std::vector<int>{L.table.left, L.table.top, L.table.right, L.table.bottom}));
  EXPECT_EQ(50 + TextWidth("No") + 10, L.c1);
  EXPECT_EQ((643 + L.c1) / 2, L.cm);
  EXPECT_EQ((std::vector<int>{50, 10, 50 + GetMessageWidth(551) + 5 * GetMessageWidth(160), t - 10}),
            (std::vector<int>{L.levelBox.left, L.levelBox.top, L.levelBox.right, L.levelBox.bottom}));
  const int bw = TextWidth("SAVE") + 30;
  EXPECT_EQ((std::vector<int>{643 - bw, 10, 643, t - 10}),
            (std::vector<int>{L.del.left, L.del.top, L.del.right, L.del.bottom}));
  EXPECT_EQ((std::vector<int>{643 - bw - 10 - bw, 10, 643 - bw - 10, t - 10}),
            (std::vector<int>{L.add.left, L.add.top, L.add.right, L.add.bottom}));
  EXPECT_GT(GetMessageWidth(550), 0) << "the header's \"No\" picture";
  delete w;
}

TEST_F(PwdTableTest, AccountTableIsReadAtMostEvery500Milliseconds) {
  struct Case {
    const char* what;
    uint32_t step;   // ms between refreshes
    int refreshes;
    int reads;
  } cases[] = {
      {"every 100 ms: at 600 and 1200 after the first", 100, 14, 2},
      {"every 500 ms: exactly 500 is not more, so every other one", 500, 5, 2},
      {"every 501 ms: each refresh after the first", 501, 5, 4},
  };
  for (const Case& c : cases) {
    g_PwdTableReadCE = KeypadReadClock{};
    panel.capacities.clear();
    CPwdTableWinCE w(kWindow, nullptr);
    for (int i = 0; i < c.refreshes; ++i) {
      Tick(5000 + c.step * static_cast<uint32_t>(i));
      RefreshAnswered(w);
    }
    EXPECT_EQ(static_cast<size_t>(c.reads), panel.capacities.size()) << c.what;
    for (size_t cap : panel.capacities) EXPECT_EQ(25864u, cap) << "the buffer that holds the whole table";
  }

  // The time is the program's: a window opened after another closed waits
  // for 500 ms after the last read of the first.
  g_PwdTableReadCE = KeypadReadClock{};
  panel.capacities.clear();
  {
    CPwdTableWinCE first(kWindow, nullptr);
    Tick(100);
    RefreshAnswered(first);
    Tick(601);
    RefreshAnswered(first);
  }
  ASSERT_EQ(1u, panel.capacities.size());
  CPwdTableWinCE second(kWindow, nullptr);
  Tick(1000);
  RefreshAnswered(second);
  EXPECT_EQ(1u, panel.capacities.size());
  Tick(1102);
  RefreshAnswered(second);
  EXPECT_EQ(2u, panel.capacities.size());
}

// On a link slower than the period, each read brings the table: the period
// runs from the asking, and an answer taken 0.7 s later is not a new start,
// so the table is as young as the window's other reads.
TEST_F(PwdTableTest, OnASlowLinkEveryReadBringsTheTable) {
  g_PwdTableReadCE = KeypadReadClock{};
  CPwdTableWinCE w(kWindow, nullptr);
  // The first refresh starts the period; each next asks a refresh after
  // the one that took the answers.
  uint32_t t = 5000;
  for (int read = 0; read < 6; ++read) {
    Tick(t);
    w.Refresh();  // asks
    RunDeferredPanelRequests();
    t += 700;  // the answers come back
    Tick(t);
    w.Refresh();  // takes
    t += 100;
  }
  EXPECT_EQ(5u, panel.capacities.size()) << "all but the first";
}

// What the window shows is as old as the asking of the read the panel
// answered whole last, and the account table, read less often, as old as
// the read that brought it: the picture is as old as the older of the two.
TEST_F(PwdTableTest, WhatShowsIsDatedByTheReadsThatBroughtIt) {
  CPwdTableWinCE w(kWindow, nullptr);
  const struct {
    const char* what;
    uint32_t tick;  // before the answer's refresh, which asks the next read
    bool table, rest;
    int datedBy;
  } steps[] = {
      {"the rest answered, no table asked yet", 1000, false, true, 0},
      {"answered, the next read asks the table", 1600, false, true, 1},
      {"the table and the rest answered", 1600, true, true, 2},
      {"the rest answered again: the table is older", 1600, false, true, 2},
      {"unanswered", 2200, false, false, 2},
      {"the table left unanswered", 2200, false, true, 2},
      {"the rest answered, the table still old", 2800, false, true, 2},
      {"a new table", 2800, true, true, 7},
  };
  AskMoments asks;
  // A refresh takes the answer, the next asks again.
  auto refresh = [&] {
    w.Refresh();
    w.Refresh();
  };
  Tick(1000);
  asks.Refresh(refresh);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    Tick(s.tick);
    panel.accountReplies = {s.table ? AccountReply(Pages().bytes, kAccountTableSize) : std::vector<uint8_t>{}};
    panel.lists = {s.rest ? ListWriter().Bytes() : std::vector<uint8_t>{}};
    panel.editBlock = s.rest ? EditBlock(0, u"op", u"pw", 1) : std::vector<uint8_t>{};
    panel.settings = s.rest ? std::vector<uint8_t>(8, 0) : std::vector<uint8_t>{};
    EXPECT_EQ(asks.Answer(w, refresh), s.datedBy);
  }
  DropDeferredPanelRequests();
}

TEST_F(PwdTableTest, EachRefreshReadsItemsBlocksAndSettingsAndTakesTheHead) {
  CPwdTableWinCE w(kWindow, nullptr);
  CMessageQueue queue;
  {
    platform::ScopedLock hold(g_ViewMessageMutex);
    g_MessageQueue = &queue;
  }
  panel.lists.push_back(ListWriter(2, 1, 3).Bytes());
  panel.editBlock = EditBlock(5, u"boss", u"pw", 1);
  platform::ByteWriter s;
  s.U32LE(0);
  s.U32LE(1);
  panel.settings = s.Release();
  Tick(1000);
  RefreshAnswered(w);
  EXPECT_EQ((std::vector<std::string>{"84", "86", "88", "87"}), panel.order);
  EXPECT_EQ(2, g_AccountTable->page);
  EXPECT_EQ(1, w.GetHead()[1]);
  EXPECT_EQ(3, w.GetHead()[2]);
  EXPECT_EQ(0u, g_SecurityLoginShown);
  EXPECT_EQ(1u, g_SecurityLoginOn);
  EXPECT_EQ(5, g_AccountEditBlock[0]);
  ViewMessage* m = GetViewMessage();
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(kViewMessageRebuildLogin, m->type);
  EXPECT_EQ(&w, m->view);
  delete m;

  // A failed item read posts nothing, keeps the head; other reads go on.
  panel.order.clear();
  RefreshAnswered(w);
  EXPECT_EQ((std::vector<std::string>{"84", "86", "88", "87"}), panel.order);
  EXPECT_EQ(nullptr, GetViewMessage());
  EXPECT_EQ(2, g_AccountTable->page);

  // Page byte 0xFF is page -1: no rows.
  panel.lists.push_back(ListWriter(0xFF).Bytes());
  RefreshAnswered(w);
  EXPECT_EQ(-1, g_AccountTable->page);
  delete GetViewMessage();
  platform::ScopedLock hold(g_ViewMessageMutex);
  g_MessageQueue = nullptr;
}

TEST_F(PwdTableTest, ATableReplyIsTakenOnlyWhenItFitsAndInflates) {
  CPwdTableWinCE w(kWindow, nullptr);
  Pages first;
  first.Row(0, 0, u"op", u"1111");
  Pages second;
  second.Row(0, 0, u"other", u"2");
  std::vector<uint8_t> bad = AccountReply(second.bytes, 25864);
  bad.resize(bad.size() / 2);  // cut short: does not inflate
  panel.accountReplies = {AccountReply(first.bytes, 25864), AccountReply(second.bytes, 25865), bad, {}};
  panel.editBlock = EditBlock(0, u"", u"", 1);
  Tick(1000);
  RefreshAnswered(w);  // starts the clock
  for (uint32_t at : {1501u, 2002u, 2503u, 3004u}) {
    Tick(at);
    RefreshAnswered(w);
    EXPECT_EQ("op", AccountRowOf(*g_AccountTable, g_AccountEditBlock.data(), 0).account) << at;
  }
  EXPECT_EQ(4u, panel.capacities.size());
}

// The item list by hand: head bytes page 2, row 1, cell 3, one not used,
// count 1, then a level record (type 0, id 7, x 100, y 60, level 4) of 14
// bytes. Every cut is refused whole; the head, page, items and children of
// the last whole list stay, and nothing is posted.
TEST_F(PwdTableTest, ACutItemListLeavesHeadPageAndItems) {
  const std::vector<uint8_t> reply = {2, 1, 3, 0, 1, 0, 7, 0, 0, 0, 100, 0, 0, 0, 60, 0, 0, 0, 4};
  PwdTableItems read;
  ASSERT_TRUE(DecodePwdTableItems(reply.data(), reply.size(), &read));
  EXPECT_EQ((std::array<uint8_t, 5>{2, 1, 3, 0, 1}), read.head);
  ASSERT_EQ(1u, read.items.size());
  EXPECT_EQ((std::vector<int>{0, 7, 100, 60}),
            (std::vector<int>{read.items[0].type, static_cast<int>(read.items[0].id), read.items[0].x, read.items[0].y}));
  EXPECT_EQ(std::vector<std::string>{"4"}, read.items[0].texts);
  for (size_t n = 0; n < reply.size(); ++n) {
    PwdTableItems kept = read;
    const platform::ReadResult r = DecodePwdTableItems(n ? reply.data() : nullptr, n, &kept);
    EXPECT_EQ(n < 5 ? platform::ReadStatus::kShort : platform::ReadStatus::kPastEnd, r.status()) << n;
    EXPECT_EQ(read.head, kept.head) << n;
    EXPECT_EQ(1u, kept.items.size()) << n;
  }

  CPwdTableWinCE w(kWindow, nullptr);
  CMessageQueue queue;
  {
    platform::ScopedLock hold(g_ViewMessageMutex);
    g_MessageQueue = &queue;
  }
  panel.lists.push_back(ListWriter(5, 2, 2).Level(3, 100, 60, 5).Bytes());
  Tick(1000);
  RefreshAnswered(w);
  delete GetViewMessage();
  w.RebuildChildren();
  ASSERT_NE(nullptr, w.GetLevelList());
  for (size_t n = 1; n < reply.size(); ++n) {
    panel.lists.push_back(std::vector<uint8_t>(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n)));
    RefreshAnswered(w);
    EXPECT_EQ(nullptr, GetViewMessage()) << n;
    EXPECT_EQ(5, g_AccountTable->page) << n;
    EXPECT_EQ((std::array<uint8_t, 5>{5, 2, 2, 0, 1}), w.GetHead()) << n;
    ASSERT_EQ(1u, w.GetItems().size()) << n;
    EXPECT_EQ(3u, w.GetItems()[0].id) << n;
  }
  platform::ScopedLock hold(g_ViewMessageMutex);
  g_MessageQueue = nullptr;
}

// The edit block is taken only whole: 408 bytes or more (the rest is not
// the block's); a cut one leaves the last.
TEST_F(PwdTableTest, ACutEditBlockLeavesTheLastWholeOne) {
  CPwdTableWinCE w(kWindow, nullptr);
  const std::vector<uint8_t> first = EditBlock(3, u"me", u"12", 0);
  std::vector<uint8_t> next = EditBlock(6, u"you", u"34", 1);
  panel.editBlock = first;
  RefreshAnswered(w);
  ASSERT_TRUE(std::equal(first.begin(), first.end(), g_AccountEditBlock.begin()));
  for (size_t n : {1u, 2u, 203u, 406u, 407u}) {
    panel.editBlock.assign(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(n));
    RefreshAnswered(w);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), g_AccountEditBlock.begin())) << n;
  }
  next.push_back(0x77);
  panel.editBlock = next;
  RefreshAnswered(w);
  EXPECT_TRUE(std::equal(g_AccountEditBlock.begin(), g_AccountEditBlock.end(), next.begin()));
  std::array<uint8_t, kAccountEditBlockSize> untouched{};
  untouched.fill(0xAB);
  EXPECT_EQ(platform::ReadStatus::kShort, DecodeAccountEditBlock(next.data(), 407, &untouched).status());
  EXPECT_EQ(0xAB, untouched[0]);
}

TEST_F(PwdTableTest, RowTextsFollowTheEditBlockAndMaskThePasswords) {
  AccountTable table;
  table.page = 3;
  Pages p;
  p.Row(3, 0, u"anna", u"secret").Row(3, 1, u"ben", u"\u00e9t\u00e9");
  std::memcpy(table.data.data(), p.bytes.data(), p.bytes.size());
  struct Case {
    const char* what;
    uint32_t firmware;
    std::vector<uint8_t> edit;
    std::string row0, pw0, row1;
  } cases[] = {
      {"older firmware: the table", 0x30067, EditBlock(3, u"me", u"12", 0), "anna", "******", "ben"},
      {"show-table flag: the table", 0x30068, EditBlock(3, u"me", u"12", 1), "anna", "******", "ben"},
      {"edit page = page: the edit entry only", 0x30068, EditBlock(3, u"me", u"12345", 0), "me", "*****", ""},
      {"edit page < page: nothing", 0x30068, EditBlock(2, u"me", u"12", 0), "", "", ""},
      {"edit page > page, no edit account: nothing", 0x30068, EditBlock(4, u"", u"", 0), "", "", ""},
      {"edit page > page with an account: the table", 0x30068, EditBlock(4, u"me", u"1", 0), "anna", "******", "ben"},
  };
  for (const Case& c : cases) {
    g_PanelFirmware = c.firmware;
    const AccountRowTexts r0 = AccountRowOf(table, c.edit.data(), 0), r1 = AccountRowOf(table, c.edit.data(), 1);
    EXPECT_EQ(c.row0, r0.account) << c.what;
    EXPECT_EQ(c.pw0, r0.password) << c.what;
    EXPECT_EQ(c.row1, r1.account) << c.what;
    if (!c.row1.empty()) {
      EXPECT_EQ("***", r1.password) << c.what << ": one '*' a character";
    }
  }
  // Pages outside 0 to 7 show nothing.
  const std::vector<uint8_t> show = EditBlock(0, u"", u"", 1);
  for (int page : {-1, 8, 127}) {
    table.page = page;
    EXPECT_EQ("", AccountRowOf(table, show.data(), 0).account) << page;
  }
}

TEST_F(PwdTableTest, FieldsAreReadWithinTheirWidthAndTheBytesHeld) {
  std::vector<uint8_t> bytes(202, 0);
  for (size_t i = 0; i < 101; ++i) platform::StoreU16LE(&bytes[2 * i], u'x');
  EXPECT_EQ(std::string(101, 'x'), AccountFieldText(bytes.data(), bytes.size(), 0)) << "no zero: the field's end";
  bytes.resize(400, 'y');
  EXPECT_EQ(101u, AccountFieldLength(bytes.data(), bytes.size(), 0)) << "never into the next field";
  EXPECT_EQ(3u, AccountFieldLength(bytes.data(), 7, 0)) << "never past the bytes held";
  EXPECT_EQ(0u, AccountFieldLength(bytes.data(), 7, 8));
}

TEST_F(PwdTableTest, ALongTextIsCutWithAnEllipsisInsideItsCell) {
  const std::string account = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN";
  const int cell = 200;
  const std::string fitted = FitCellText(account, cell);
  // The shortest prefix whose width and that of "...  " reach the cell.
  size_t n = 0;
  while (TextWidth(account.substr(0, n).c_str()) + TextWidth("...  ") < cell) ++n;
  EXPECT_EQ(account.substr(0, n) + "...  ", fitted);
  EXPECT_GT(n, 3u);
  EXPECT_EQ("short", FitCellText("short", cell));

  // In the paint: black ink of the account stays between c1 + 6 and cm.
  CPwdTableWinCE w(kWindow, nullptr);
  Pages p;
  p.Row(0, 0, std::u16string(account.begin(), account.end()), u"1");
  panel.accountReplies.push_back(AccountReply(p.bytes, 25864));
  panel.editBlock = EditBlock(0, u"", u"", 1);
  panel.lists.push_back(ListWriter(0).Bytes());
  Tick(1000);
  RefreshAnswered(w);
  Tick(1501);
  RefreshAnswered(w);
  PaintClient(w);
  const PwdTableLayout& L = w.GetLayout();
  const RECT row = L.Row(0);
  EXPECT_GT(Count(L.c1 + 6, row.top, L.cm - 1, row.bottom - 1, 0), 20);
  EXPECT_EQ(0, Count(L.cm + 2, row.top, L.cm + 5, row.bottom - 1, 0)) << "nothing past the cell";
}

TEST_F(PwdTableTest, PaintShowsRowsSelectionMaskAndLines) {
  CPwdTableWinCE w(kWindow, nullptr);
  Pages p;
  p.Row(2, 0, u"anna", u"secret").Row(2, 1, u"ben", u"pw");
  panel.accountReplies.push_back(AccountReply(p.bytes, 25864));
  panel.editBlock = EditBlock(2, u"", u"", 1);
  // Head bytes 2, 1, 3: page 2, row 0 selected, its password cell.
  panel.lists.push_back(ListWriter(2, 1, 3).Bytes());
  Tick(1000);
  RefreshAnswered(w);
  Tick(1501);
  RefreshAnswered(w);
  PaintClient(w);
  const PwdTableLayout& L = w.GetLayout();
  const RECT& T = L.table;
  const RECT r0 = L.Row(0), r1 = L.Row(1), r2 = L.Row(2);
  ASSERT_EQ(2u, w.GetDrawnRows().size());
  const RECT s = w.GetSelection();
  EXPECT_EQ((std::vector<int>{L.cm, r0.top, T.right - 1, r0.bottom - 1}),
            (std::vector<int>{s.left, s.top, s.right, s.bottom}));

  EXPECT_EQ(0xE71C, Pixel(5, 440)) << "client face";
  EXPECT_EQ(Rgb(70, 70, 70), Pixel(T.right + 3, T.top + 10)) << "shadow";
  EXPECT_EQ(Rgb(90, 90, 100), Pixel(T.left, T.top + 3)) << "table outline";
  EXPECT_TRUE(Between(Pixel(T.left + 2, T.top + 1), Rgb(124, 136, 158), Rgb(87, 102, 125))) << "header";
  EXPECT_NE(Pixel(T.left + 2, T.top + 1), Pixel(T.left + 2, T.top + L.rowHeight - 1)) << "header: a gradient";
  EXPECT_EQ(Rgb(90, 90, 100), Pixel(T.left + 2, T.top + L.rowHeight)) << "line under the header";
  EXPECT_TRUE(Between(Pixel(T.left + 2, r0.top), Rgb(124, 136, 158), Rgb(87, 102, 125))) << "number cell";
  EXPECT_TRUE(Between(Pixel(T.right - 2, r0.top + 1), Rgb(205, 89, 12), Rgb(251, 210, 183))) << "selected cell";
  EXPECT_TRUE(Between(Pixel(L.cm + 2, r0.bottom - 1), Rgb(205, 89, 12), Rgb(251, 210, 183))) << "selected cell";
  EXPECT_EQ(Rgb(235, 235, 235), Pixel(L.c1 + 3, r1.top + 1)) << "row 1's account cell: not selected";
  EXPECT_EQ(Rgb(222, 222, 222), Pixel(L.cm - 3, r0.top + 1)) << "row 0 stripe beside the selection";
  EXPECT_EQ(Rgb(235, 235, 235), Pixel(T.right - 3, r1.top + 1)) << "row 1 stripe";
  EXPECT_EQ(Rgb(180, 180, 190), Pixel(L.cm + 20, r1.bottom)) << "line closing row 1";
  // Row 2 has no account: its stripe fills to T.bottom - 1 and the column
  // lines end one pixel below row 1.
  EXPECT_EQ(Rgb(222, 222, 222), Pixel(L.cm + 40, T.bottom - 1));
  EXPECT_EQ(Rgb(90, 90, 100), Pixel(L.c1, r2.top));
  EXPECT_EQ(Rgb(180, 180, 190), Pixel(L.c1 + 1, r2.top));
  EXPECT_EQ(Rgb(90, 90, 100), Pixel(L.cm, r0.top + 2));
  EXPECT_EQ(Rgb(222, 222, 222), Pixel(L.c1, r2.top + 1));

  // Row 1's password cell holds the pixels of "**" and nothing of "pw".
  // References in black on white: ink is what turned black.
  const GfxContextHandle maskHandle = GfxMakeContext(ctx->width, ctx->height);
  GfxContext* mask = maskHandle.get();
  const GfxContextHandle plainHandle = GfxMakeContext(ctx->width, ctx->height);
  GfxContext* plain = plainHandle.get();
  GfxFillRect(mask, 0, 0, ctx->width - 1, ctx->height - 1, 0xFFFF);
  GfxFillRect(plain, 0, 0, ctx->width - 1, ctx->height - 1, 0xFFFF);
  GfxTextImageStyle black;
  black.alignment = 0x20;
  GfxDrawTextImage(mask, "**", L.cm + 6, r1.top, T.right - 1, r1.bottom, black);
  GfxDrawTextImage(plain, "pw", L.cm + 6, r1.top, T.right - 1, r1.bottom, black);
  int same = 0, differs = 0;
  for (int y = r1.top; y < r1.bottom; ++y)
    for (int x = L.cm + 2; x < T.right; ++x) {
      const bool inked = Pixel(x, y) != Rgb(235, 235, 235);
      const bool masked = ContextPixel(mask, x, y) == 0;
      (inked == masked ? same : differs)++;
      if (ContextPixel(plain, x, y) == 0 && !masked) {
        EXPECT_FALSE(inked) << x << "," << y;
      }
    }
  EXPECT_EQ(0, differs);
  EXPECT_GT(same, 0);
}

TEST_F(PwdTableTest, AddAndDelAreGreyedByTheEditBlock) {
  struct Case {
    const char* what;
    uint8_t page;
    std::vector<uint8_t> edit;
    bool flat;
  } cases[] = {
      {"own page, logged in", 3, EditBlock(3, u"me", u"1", 0), true},
      {"higher page", 3, EditBlock(2, u"me", u"1", 0), true},
      {"lower page", 3, EditBlock(4, u"me", u"1", 0), false},
      {"show-table flag", 3, EditBlock(3, u"me", u"1", 1), false},
      {"page 0", 0, EditBlock(0, u"me", u"1", 0), false},
      {"no edit account", 3, EditBlock(3, u"", u"", 0), false},
  };
  for (const Case& c : cases) {
    CPwdTableWinCE w(kWindow, nullptr);
    panel.lists.push_back(ListWriter(c.page).Bytes());
    panel.editBlock = c.edit;
    RefreshAnswered(w);
    PaintClient(w);
    const PwdTableLayout& L = w.GetLayout();
    for (const RECT& b : {L.add, L.del}) {
      const int y = (b.top + b.bottom) / 2;
      EXPECT_EQ(c.flat, Pixel(b.left + 3, y) == Rgb(170, 170, 170)) << c.what;
    }
  }
}

TEST_F(PwdTableTest, ItemListsMakeTheChildren) {
  CPwdTableWinCE w(kWindow, nullptr);
  // A level list alone: eight levels, 151 x 405.
  panel.lists.push_back(ListWriter(1).Level(7, 100, 60, 1).Bytes());
  Poll(w);
  ASSERT_NE(nullptr, w.GetLevelList());
  EXPECT_EQ((std::vector<int>{100, 60, 250, 464}), Rect(w.GetLevelList()));
  EXPECT_EQ(nullptr, w.GetLevelList()->GetRadio(8));
  EXPECT_EQ(1, w.GetLevelList()->GetRadio(1)->GetCheck());

  // With an account record: nine levels, 151 x 450, and the account window,
  // whose pen works while it is the last record.
  panel.lists.push_back(ListWriter(1).Level(7, 100, 60, 8).Account(8, 200, 70, 1, "anna", "secret").Bytes());
  Poll(w);
  EXPECT_EQ((std::vector<int>{100, 60, 250, 509}), Rect(w.GetLevelList()));
  ASSERT_NE(nullptr, w.GetLevelList()->GetRadio(8));
  EXPECT_EQ(1, w.GetLevelList()->GetRadio(8)->GetCheck());
  ASSERT_NE(nullptr, w.GetAccountWindow());
  EXPECT_EQ((std::vector<int>{200, 70, 650, 320}), Rect(w.GetAccountWindow()));
  EXPECT_EQ("anna", w.GetAccountWindow()->GetAccountField()->ShownText());
  EXPECT_EQ("******", w.GetAccountWindow()->GetPasswordField()->ShownText());

  // The keyboard after it: the account window's pen stops; a title that
  // does not start with a letter reads "INPUT".
  panel.lists.push_back(ListWriter(1)
                            .Level(7, 100, 60, 8)
                            .Account(8, 200, 70, 1, "anna", "secret")
                            .Keyboard(9, 60, 100, "1st", "sec")
                            .Bytes());
  Poll(w);
  ASSERT_NE(nullptr, w.GetKeyboard());
  EXPECT_STREQ("INPUT", w.GetKeyboard()->GetTitle());
  EXPECT_EQ("***", w.GetKeyboard()->GetInputLine()->ShownText());
  EXPECT_EQ((std::vector<int>{60, 100, 723, 508}), Rect(w.GetKeyboard()));
  const RECT& a = w.GetAccountWindow()->GetRect();
  RECT close{};
  ASSERT_EQ(1, g_ThemeManager->GetCloseButtonRect(w.GetAccountWindow(), close));
  w.GetAccountWindow()->PenDown(1, close.left + 2, close.top + 2);
  EXPECT_TRUE(Sent().empty()) << "the account window ignores the pen under the keyboard";
  (void)a;

  // An empty list drops all three.
  panel.lists.push_back(ListWriter(1).Bytes());
  Poll(w);
  EXPECT_EQ(nullptr, w.GetLevelList());
  EXPECT_EQ(nullptr, w.GetAccountWindow());
  EXPECT_EQ(nullptr, w.GetKeyboard());
  size_t i = 0;
  EXPECT_EQ(nullptr, w.GetChildAt(i));
}

TEST_F(PwdTableTest, TouchesGoToThePanel) {
  CDesktop desktop({0, 0, 799, 599});
  g_Session.SetDesktop(&desktop);
  CPwdTableWinCE w(kWindow, nullptr);
  // A cell: pen down and up at the panel point, screen 0.
  w.PenDown(1, 300, 200);
  w.PenUp(1, 301, 201);
  EXPECT_EQ((std::vector<std::string>{"24 s0 300,200", "26 s0 301,201"}), Sent());

  // The close button: both events at the point, the shown screen.
  RECT close{};
  ASSERT_EQ(1, g_ThemeManager->GetCloseButtonRect(&w, close));
  w.PenDown(1, close.left + 2, close.top + 2);
  EXPECT_EQ((std::vector<std::string>{"24 s4 " + std::to_string(close.left + 2) + "," + std::to_string(close.top + 2),
                                      "26 s4 " + std::to_string(close.left + 2) + "," + std::to_string(close.top + 2)}),
            Sent());

  // A title drag: one request 37 with the dropped rectangle, then the pen up
  // at the drop point with screen 0; the window stays put.
  w.PenDown(1, 100, 30);
  EXPECT_EQ(1, g_SysWinDragging.load());
  EXPECT_TRUE(Sent().empty());
  w.PenMove(1, 130, 50);
  w.PenUp(1, 130, 50);
  EXPECT_EQ(0, g_SysWinDragging.load());
  ASSERT_EQ(1u, panel.positions.size());
  // screen 0, collapsed 0, left 80, top 40, 699, 489
  const std::vector<uint8_t> expected = {0, 0, 0, 80, 0, 0, 0, 40, 0, 0, 0, 0xBB, 2, 0, 0, 0xE9, 1, 0, 0};
  EXPECT_EQ(expected, panel.positions[0]);
  EXPECT_EQ((std::vector<std::string>{"26 s0 130,50"}), Sent());
  EXPECT_EQ((std::vector<int>{50, 20, 749, 509}), Rect(&w));

  // With the keyboard over the table, the table's own cells send nothing.
  panel.lists.push_back(ListWriter(0).Keyboard(9, 60, 100, "ACCOUNT", "").Bytes());
  Poll(w);
  ASSERT_NE(nullptr, w.GetKeyboard());
  w.PenDown(1, 300, 450);
  w.PenUp(1, 300, 450);
  w.PenDown(1, 100, 30);
  EXPECT_EQ(0, g_SysWinDragging.load());
  EXPECT_TRUE(Sent().empty());
  g_Session.SetDesktop(nullptr);
}

TEST_F(PwdTableTest, ClosingWipesTheTableAndTheEditBlock) {
  auto* w = new CPwdTableWinCE(kWindow, nullptr);
  Pages p;
  p.Row(0, 0, u"anna", u"secret");
  panel.accountReplies.push_back(AccountReply(p.bytes, 25864));
  panel.editBlock = EditBlock(0, u"me", u"topsecret", 1);
  Tick(1000);
  RefreshAnswered(*w);
  Tick(1501);
  RefreshAnswered(*w);
  ASSERT_NE(nullptr, g_AccountTable);
  EXPECT_EQ("anna", AccountRowOf(*g_AccountTable, g_AccountEditBlock.data(), 0).account);
  delete w;
  EXPECT_EQ(nullptr, g_AccountTable);
  for (uint8_t b : g_AccountEditBlock) ASSERT_EQ(0, b);
}

}  // namespace
