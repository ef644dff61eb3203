/*
 * Mirrors the panel's account table on the PC: it polls the panel, keeps the last replies, draws
 * them and sends touches back. Refresh alternates between asking for a read and taking its answer;
 * TakeAccountRead then stores the table, page, items and edit block and posts a message on which
 * RebuildChildren matches the child windows to the items. PaintClient draws from that stored state
 * through AccountRowOf, which chooses between the table and the edit block. The account table,
 * edit block and read clock are globals, so they are shared beyond one window. Buffers that may
 * hold passwords are wiped before they are released.
 */
#include "vistell/syswin/pwd_table_win_ce.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/byte_io.h"
#include "platform/codepage.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/message_queue.h"
#include "vistell/core/read_trace.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/gfx/fills.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_port.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/masked_fill.h"
#include "vistell/gfx/text_image.h"
#include "vistell/link/globals.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/syswin/acc_pwd_win_ce.h"
#include "vistell/syswin/ce_pictures.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/hmi_sub_win.h"
#include "vistell/syswin/input_pwd_win_ce.h"
#include "vistell/syswin/level_pwd_win_ce.h"
#include "vistell/syswin/message_map.h"
#include "vistell/syswin/window_sizes.h"

AccountTable* g_AccountTable = nullptr;
std::array<uint8_t, kAccountEditBlockSize> g_AccountEditBlock{};
KeypadReadClock g_PwdTableReadCE;

namespace {

// The comparison is strict: 0x30067 still counts as old and shows its rows straight from the
// table, while 0x30068 also heeds the edit block.
constexpr uint32_t kNewLoginFirmware = 0x30068;
constexpr uint32_t kAccountReadPeriodMs = 500;
constexpr size_t kFieldUnits = kAccountFieldBytes / 2;
// The edit block's fields follow each other: the page in byte 0, the account in bytes 2 to 203,
// the password in 204 to 405 and the show-table flag at 406.
constexpr size_t kEditAccountOffset = 2;
constexpr size_t kEditPasswordOffset = 204;
constexpr size_t kShowTableOffset = 406;
constexpr int kCorner = 6;
constexpr const char* kEllipsis = "...  ";

constexpr uint32_t kPictureAccount = 548;
constexpr uint32_t kPicturePassword = 549;
constexpr uint32_t kPictureNo = 550;
constexpr uint32_t kPictureLevel = 551;
constexpr uint32_t kPictureAdd = 552;
constexpr uint32_t kPictureDel = 553;
constexpr uint32_t kPictureNine = 160;

const GfxColour kBlueTop = RgbTo565(124, 136, 158);
const GfxColour kBlueBottom = RgbTo565(87, 102, 125);
const GfxColour kHighlight = RgbTo565(230, 230, 230);
const GfxColour kButtonOutline = RgbTo565(180, 180, 180);
const GfxColour kShadow = RgbTo565(70, 70, 70);
const GfxColour kDarkLine = RgbTo565(90, 90, 100);
const GfxColour kTableFace = RgbTo565(170, 170, 170);
const GfxColour kLightLine = RgbTo565(180, 180, 190);
const GfxColour kEvenRow = RgbTo565(222, 222, 222);
const GfxColour kOddRow = RgbTo565(235, 235, 235);
const GfxColour kSelectTop = RgbTo565(205, 89, 12);
const GfxColour kSelectBottom = RgbTo565(251, 210, 183);
const GfxColour kWhite = RgbTo565(255, 255, 255);
const GfxColour kBlack = RgbTo565(0, 0, 0);

// The writes go through a volatile pointer so that they cannot be optimised away, as plain writes
// to memory about to be freed could be.
void Wipe(void* p, size_t n) {
  volatile uint8_t* v = static_cast<uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) v[i] = 0;
}

int TextWidth(const std::string& text) { return GfxGetTextImageWidth(text.c_str(), GfxTextImageStyle{}); }

void DrawText(GfxContext* context, const std::string& text, int x1, int y1, int x2, int y2, GfxColour colour,
              uint8_t alignment) {
  if (text.empty()) return;
  GfxTextImageStyle style;
  style.colour = colour;
  style.alignment = alignment;
  GfxDrawTextImage(context, text.c_str(), x1, y1, x2, y2, style);
}

void DrawPicture(GfxContext* context, uint32_t id, const RECT& box, uint32_t alignment) {
  GfxSetPenColour(context, kWhite);
  DrawMessageById(context, id, box, alignment);
}

// The level box's and the buttons' face: a rounded gradient with a highlight
// under its top edge and a light outline.
void DrawRoundFace(GfxContext* context, const RECT& r, bool flat) {
  // An empty or inverted box, as a very narrow client may give, draws nothing.
  if (r.right <= r.left || r.bottom <= r.top) return;
  GfxFillRoundRectGradient(context, r, kCorner, 0, kBlueTop, kBlueBottom);
  GfxSetPenColour(context, kHighlight);
  GfxDrawHLine(context, r.left + kCorner / 2, r.right - kCorner / 2, r.top + 1);
  // The flat look covers the gradient and the highlight already drawn, and must come before the
  // outline, which goes on top.
  if (flat) GfxFillRect(context, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1, kTableFace);
  GfxSetFillColour(context, static_cast<GfxColour>(-1));
  GfxSetPenColour(context, kButtonOutline);
  GfxDrawRoundRect(context, r.left, r.top, r.right, r.bottom, kCorner);
}

// A record may hold fewer texts than its window wants: a missing number reads as 0 and, in Text
// below, a missing string as "".
int Number(const std::vector<std::string>& texts, size_t i) {
  return i < texts.size() ? std::atoi(texts[i].c_str()) : 0;
}
// The pointer belongs to the string in texts and is good only while that record stays unchanged.
const char* Text(const std::vector<std::string>& texts, size_t i) { return i < texts.size() ? texts[i].c_str() : ""; }

// The account records carry passwords: their texts are wiped before they go.
void WipeItems(std::vector<LoginItem>& items) {
  for (LoginItem& item : items)
    for (std::string& text : item.texts) Wipe(text.data(), text.size());
  items.clear();
}

// RECT edges are inclusive here, hence the minus one: x 10 and width 100 give left 10 and right
// 109.
RECT At(int x, int y, WindowSize s) { return {x, y, x + s.width - 1, y + s.height - 1}; }

// The units of a field up to its zero, within the field and the bytes held.
size_t FieldUnits(const uint8_t* bytes, size_t size, size_t offset) {
  if (!bytes || offset >= size) return 0;
  // The smaller of 101 units and the whole units left, so an odd last byte is not read: with 7
  // bytes after offset the limit is 3. A field without a zero ends at the limit.
  const size_t limit = std::min(kFieldUnits, (size - offset) / 2);
  platform::ByteReader in(bytes + offset, 2 * limit);
  size_t n = 0;
  while (n < limit && in.U16LE() != 0) ++n;
  return n;
}

}  // namespace

platform::ReadResult DecodePwdTableItems(const uint8_t* reply, size_t length, PwdTableItems* out) {
  // A null reply counts as length 0, so it ends as short at the head and never reaches the record
  // parser.
  platform::ByteReader in(reply, reply ? length : 0);
  PwdTableItems read;
  if (!in.Read(read.head.data(), read.head.size())) return platform::ReadResult::Short();
  // The parser gets the reply from its first byte, head included, not from where the reader
  // stopped.
  const platform::ReadResult records = ParseRecordList(reply, length, read.items, kRecordListInputTitle);
  if (!records) {
    WipeItems(read.items);
    return records;
  }
  // The old texts are wiped first, because the move would release them with their contents still
  // in memory.
  WipeItems(out->items);
  *out = std::move(read);
  return records;
}

platform::ReadResult DecodeAccountEditBlock(const uint8_t* reply, size_t length,
                                            std::array<uint8_t, kAccountEditBlockSize>* out) {
  platform::ByteReader in(reply, reply ? length : 0);
  return in.Read(out->data(), out->size()) ? platform::ReadResult::Valid() : platform::ReadResult::Short();
}

std::string AccountFieldText(const uint8_t* bytes, size_t size, size_t offset) {
  const size_t n = FieldUnits(bytes, size, offset);
  std::u16string wide(n, u'\0');
  // With no units the offset may lie past the bytes or the pointer may be null, so no address is
  // formed from them.
  platform::ByteReader in(n > 0 ? bytes + offset : nullptr, 2 * n);
  for (char16_t& unit : wide) unit = static_cast<char16_t>(in.U16LE());
  return WideToAnsi(wide, GetTextCodePage()).bytes;
}

size_t AccountFieldLength(const uint8_t* bytes, size_t size, size_t offset) { return FieldUnits(bytes, size, offset); }

std::string MaskedText(size_t characters) { return std::string(characters, '*'); }

// Expects edit to hold the full 408 bytes, since byte 406 is read without a length check. A page
// or row outside 0 to 7 gives empty texts, which PaintClient takes as the end of the list.
AccountRowTexts AccountRowOf(const AccountTable& table, const uint8_t* edit, int row) {
  AccountRowTexts out;
  const int page = table.page;
  if (page < 0 || page >= kAccountPages || row < 0 || row >= kAccountRows) return out;
  const uint8_t* data = table.data.data();
  const size_t size = table.data.size();
  // A page holds eight account fields and then eight password fields: 8 * 202 = 1616, twice that
  // is 3232. Page 1, row 2 has its account at 3232 + 404 = 3636 and its password at 5252.
  const size_t base = static_cast<size_t>(page) * kAccountPageBytes + static_cast<size_t>(row) * kAccountFieldBytes;
  auto fromTable = [&] {
    out.account = AccountFieldText(data, size, base);
    // The password is only counted, never converted to text, so no readable copy of it is made
    // here.
    out.password = MaskedText(AccountFieldLength(data, size, base + kAccountPasswordOffset));
  };
  const int editPage = edit[0];
  const bool editAccountEmpty = AccountFieldLength(edit, kAccountEditBlockSize, kEditAccountOffset) == 0;
  // Without the flag, newer firmware compares pages. With edit page 3 and an edit account set,
  // page 3 shows that account alone in row 0, page 2 shows its table rows, and page 5 shows
  // nothing.
  if (CPwdTableWinCE::IsOldFirmware() || edit[kShowTableOffset] != 0) {
    fromTable();
  } else if (editPage == page) {
    if (row == 0) {
      out.account = AccountFieldText(edit, kAccountEditBlockSize, kEditAccountOffset);
      out.password = MaskedText(AccountFieldLength(edit, kAccountEditBlockSize, kEditPasswordOffset));
    }
  } else if (editPage > page && !editAccountEmpty) {
    fromTable();
  }
  return out;
}

RECT PwdTableLayout::Row(int r) const {
  // With rowHeight 24 and table.top 46, row 0 spans 71 to 94 and row 7 spans 239 to 262, which is
  // exactly table.bottom.
  return {table.left + 1, table.top + (r + 1) * rowHeight + 1, table.right - 1, table.top + (r + 2) * rowHeight};
}

PwdTableLayout ComputePwdTableLayout(const RECT& client) {
  PwdTableLayout l;
  const GfxTextImageStyle style;
  const int hA = GfxGetTextImageHeight("A", style);
  const int t = hA + 30;
  l.rowHeight = hA + 8;
  // Nine row heights: one for the header and eight for the accounts.
  l.table = {50, t, client.right - 50, t + 9 * l.rowHeight};
  l.c1 = 50 + TextWidth("No") + 10;
  l.cm = (l.table.right + l.c1) / 2;
  l.levelBox = {50, 10, 50 + GetMessageWidth(kPictureLevel) + 5 * GetMessageWidth(kPictureNine), t - 10};
  const int buttonWidth = TextWidth("SAVE") + 30;
  l.del = {l.table.right - buttonWidth, 10, l.table.right, t - 10};
  l.add = {l.del.left - 10 - buttonWidth, 10, l.del.left - 10, t - 10};
  return l;
}

std::string FitCellText(const std::string& text, int width) {
  if (TextWidth(text) <= width) return text;
  // Each step measures the whole prefix again rather than adding up character widths. In a cell no
  // wider than the dots, n stays 0 and the dots stand alone.
  const int tail = TextWidth(kEllipsis);
  size_t n = 0;
  while (n < text.size() && TextWidth(text.substr(0, n)) + tail < width) ++n;
  return text.substr(0, n) + kEllipsis;
}

bool CPwdTableWinCE::IsOldFirmware() { return g_PanelFirmware.load() < kNewLoginFirmware; }

CPwdTableWinCE::CPwdTableWinCE(const RECT& rect, CHmiView* parent) : CHmiWindow(rect, parent) {
  SetTypeName("PwdTableWinCE");
  SetTitle("Password Table");
  SetCollapseButton(0);
  titleHeight_ = GetSysWinTitleHeight();
  RECT client{};
  GetClientRect(client);
  // Worked out once and reused by every paint, so it keeps the text and picture widths of this
  // moment.
  layout_ = ComputePwdTableLayout(client);
  // One table for the process: a second window takes the one there is.
  if (!g_AccountTable) g_AccountTable = new AccountTable();
}

CPwdTableWinCE::~CPwdTableWinCE() {
  // Only a drag begun by this window is ended; another window's drag keeps the shared flag.
  if (dragging_) g_SysWinDragging = 0;
  WipeItems(items_);
  // The accounts' passwords go with the window.
  if (g_AccountTable) {
    // Wiped before the delete, and the pointer is then cleared because the reads and the paint
    // test it for null.
    Wipe(g_AccountTable->data.data(), g_AccountTable->data.size());
    delete g_AccountTable;
    g_AccountTable = nullptr;
  }
  Wipe(g_AccountEditBlock.data(), g_AccountEditBlock.size());
}

void CPwdTableWinCE::HandleMessage(const ViewMessage* message) {
  // The message posted by TakeAccountRead ends here; all others go on to the base class.
  if (message && message->type == kViewMessageRebuildLogin) return RebuildChildren();
  CHmiMultiView::HandleMessage(message);
}

void CPwdTableWinCE::Refresh() {
  KeypadReadClock& clock = g_PwdTableReadCE;
  const uint32_t now = GfxRequestTickCount();
  if (!clock.started) {
    // The first refresh only starts the clock, so the first read goes out without the table, which
    // follows once the period has passed.
    clock.started = true;
    clock.last = now;
  }
  // The reads wait for the panel away from the view lock, in this order; a
  // later refresh takes their answers, and the one after asks again.
  if (accountRead_.Asking()) {
    if (std::optional<AccountRead> answer = accountRead_.Take()) {
      // Must run before the date is worked out below, as it may renew tableDate_. The answer is
      // then dated by the older of the table's asking and this read's own.
      const bool cut = TakeAccountRead(*answer);
      accountRead_.Answered(answer->fromPanel && !cut, OlderDate(tableDate_, {true, accountRead_.SentAt().At()}));
    }
    return;
  }
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
  // it is 512, so the table is due.
  const bool table = now - clock.last > kAccountReadPeriodMs && g_AccountTable;
  // Timed from its asking, not from the taking of its answer: on a link
  // slower than the period every read brings the table.
  if (table) clock.last = now;
  // The lambda captures only the flag and fills only its own AccountRead; shared state changes
  // later, in TakeAccountRead.
  accountRead_.Ask([table](AccountRead& a) {
    if (table) {
      // Inflated aside: a reply failing halfway leaves the table as it was.
      a.table.assign(kAccountTableSize, 0);
      a.tableLength = ReadAccountTable(a.table.data(), a.table.size());
      a.tableFromPanel = PanelAnsweredLast();
    }
    // A table that was not due does not count against the answer. PanelAnsweredLast tells of the
    // latest request, so it is folded in after each one, before the next replaces it.
    bool answered = !table || a.tableFromPanel;
    a.items = ReplyBytes(ReadLoginItems);
    answered = answered && PanelAnsweredLast();
    // The bytes of this reply are dropped; only whether the panel answered is used.
    ReplyBytes(ReadLoginBlockA);
    answered = answered && PanelAnsweredLast();
    a.block = ReplyBytes(ReadLoginBlockB);
    answered = answered && PanelAnsweredLast();
    a.settings = ReplyBytes(ReadLoginSettings);
    a.fromPanel = answered && PanelAnsweredLast();
  });
}

bool CPwdTableWinCE::TakeAccountRead(AccountRead& answer) {
  // An empty buffer means the table was not asked for. A length of 0 or less leaves the old table
  // in place, and the copy never exceeds the table's size.
  if (!answer.table.empty()) {
    if (answer.tableLength > 0 && g_AccountTable)
      std::memcpy(g_AccountTable->data.data(), answer.table.data(),
                  std::min(static_cast<size_t>(answer.tableLength), kAccountTableSize));
    Wipe(answer.table.data(), answer.table.size());
    // Until the panel answered it, the table is as old as the first asking.
    if (answer.tableFromPanel || !tableDate_.known) tableDate_ = {true, accountRead_.SentAt().At()};
  }
  bool cut = false;
  if (!answer.items.empty()) {
    // Read whole before anything shown changes: a cut list keeps the head,
    // the page and the children of the last whole one.
    PwdTableItems read;
    if (DecodePwdTableItems(answer.items.data(), answer.items.size(), &read)) {
      head_ = read.head;
      // The byte is taken as signed: 0xFF becomes page -1, for which AccountRowOf gives no rows.
      if (g_AccountTable) g_AccountTable->page = static_cast<int8_t>(head_[0]);
      WipeItems(items_);
      items_ = std::move(read.items);
      // Posted rather than called, so the children change when the message is handled and not in
      // the middle of taking the read.
      PostViewMessage(this, this, kViewMessageRebuildLogin, 0, 0);
    } else {
      cut = true;
    }
    Wipe(answer.items.data(), answer.items.size());
  }
  if (!answer.block.empty()) {
    // A block not read whole leaves the last one in place.
    const platform::ReadResult block =
        DecodeAccountEditBlock(answer.block.data(), answer.block.size(), &g_AccountEditBlock);
    TraceUnreadReply(kDebugNetwork, "Account edit block", block);
    cut = cut || !block.ok();
    // The raw reply holds the password too, so it is wiped whether or not it could be decoded.
    Wipe(answer.block.data(), answer.block.size());
  }
  const platform::ReadResult settings = TakeSecurityLoginSettings(answer.settings);
  TraceUnreadReply(kDebugNetwork, "Login settings", settings);
  // An empty reply is no cut, here as for the items and the block; only bytes that cannot be read
  // whole count.
  return cut || (!answer.settings.empty() && !settings.ok());
}

void CPwdTableWinCE::RebuildChildren() {
  bool accountFlag = false;
  // Points into items_, so items_ must not change before this method ends. When a type occurs
  // twice, the later record wins.
  const LoginItem* last[3] = {};
  for (const LoginItem& item : items_) {
    if (item.type == 1) accountFlag = true;
    if (item.type < 3) last[item.type] = &item;
  }
  // The account window takes the pen only when its item ends the list; an item of another type
  // after it turns the pen off.
  const int accountPen = items_.empty() || items_.back().type == 1;
  const bool dragging = g_SysWinDragging.load() != 0;

  if (const LoginItem* l = last[0]) {
    const WindowSize size = GetLevelPwdWinSize(accountFlag ? 1 : 0);
    // With an account item present the level list has nine entries instead of eight, and its
    // window size is chosen to match.
    const int count = accountFlag ? 9 : 8;
    if (!levelList_) {
      levelList_ = new CLevelPwdWinCE(At(l->x, l->y, size), this);
      levelList_->SetLevels(Number(l->texts, 0), count, l->id);
      // During a title drag a missing child is still made, but an existing one is neither moved
      // nor updated, so a poll does not pull it back to the panel's old position.
      AddChild(levelList_);
    } else if (!dragging) {
      levelList_->Move(l->x, l->y, size.width, size.height);
      levelList_->SetLevels(Number(l->texts, 0), count, l->id);
    }
  } else {
    DeleteChild(levelList_);
  }

  if (const LoginItem* a = last[1]) {
    const WindowSize size = GetAccPwdWinSize();
    bool update = true;
    if (!account_) {
      account_ = new CAccPwdWinCE(At(a->x, a->y, size), this);
      AddChild(account_);
    } else if (!dragging) {
      account_->Move(a->x, a->y, size.width, size.height);
    } else {
      update = false;
    }
    if (update) {
      account_->SetAccountRows(Number(a->texts, 0), Number(a->texts, 1), Text(a->texts, 2), Text(a->texts, 3), a->id,
                               1);
      account_->SetPenEnabled(accountPen);
      account_->SetSecurityShown(static_cast<int>(g_SecurityLoginShown));
      account_->SetSecurityChecked(static_cast<int>(g_SecurityLoginOn));
    }
  } else {
    DeleteChild(account_);
  }

  FollowKeyboardItem(*this, keyboard_, last[2], dragging);
}

void CPwdTableWinCE::SendClientTouch(uint32_t event, int x, int y) {
  POINT p{x, y};
  // The panel expects its own coordinates, so this undoes the conversion that PenDown and PenUp
  // made.
  ClientToPanelPoint(p);
  SendTouchEvent(event, 0, p.x, p.y);
}

void CPwdTableWinCE::ClientPenDown(uint32_t, int x, int y) { SendClientTouch(kTouchPenDown, x, y); }
void CPwdTableWinCE::ClientPenUp(uint32_t, int x, int y) { SendClientTouch(kTouchPenUp, x, y); }

void CPwdTableWinCE::PenMove(uint32_t wparam, int x, int y) {
  if (HasChildren()) return;
  CHmiWindow::PenMove(wparam, x, y);
}

void CPwdTableWinCE::PenDown(uint32_t wparam, int x, int y) {
  // While a child is open, this window leaves the pen alone.
  if (HasChildren() || !HoldsPoint(x, y)) return;
  // Tested before the title bar, so that a touch on the button does not start a drag. Press and
  // release are sent together.
  if (HitCloseButton(x, y)) {
    SendTouchEvent(kTouchPenDown, g_CurrentScreenId.load(), x, y);
    SendTouchEvent(kTouchPenUp, g_CurrentScreenId.load(), x, y);
    return;
  }
  if (HitTitleBar(x, y)) {
    StartTitleDrag(x, y);
    return;
  }
  POINT p{x, y};
  PanelToClientPoint(p);
  ClientPenDown(wparam, p.x, p.y);
}

void CPwdTableWinCE::PenUp(uint32_t wparam, int x, int y) {
  if (HasChildren()) return;
  dragging_ = 0;
  if (g_SysWinDragging.load() != 0) {
    g_SysWinDragging = 0;
    // A reference, not a copy: the record has to be encoded before dragRect_ is set back below.
    const RECT& d = dragRect_;
    uint8_t record[kWindowPositionSize];
    EncodeWindowPosition(0, 0, d.left, d.top, d.right - d.left, d.bottom - d.top, record);
    SendWindowPosition(record);
    // The panel moves its window; the next poll moves the mirror.
    dragRect_ = rect_;
  }
  POINT p{x, y};
  PanelToClientPoint(p);
  ClientPenUp(wparam, p.x, p.y);
}

void CPwdTableWinCE::PaintClient(GfxContext* context) {
  RECT client{};
  GetClientRect(client);
  GfxFillRect(context, client.left, client.top, client.right, client.bottom, kCeWindowFace);
  const PwdTableLayout& L = layout_;
  const RECT& T = L.table;
  const int t = T.top;
  // Stands in when no table exists: page 0 with zeroed data, so the code below needs no null
  // checks.
  const AccountTable empty;
  const AccountTable& table = g_AccountTable ? *g_AccountTable : empty;
  const uint8_t* edit = g_AccountEditBlock.data();
  const int page = table.page;

  // The level box: "LEVEL" and the page.
  DrawRoundFace(context, L.levelBox, false);
  const int pictureLeft = L.levelBox.left + 15;
  DrawPicture(context, kPictureLevel, {pictureLeft, L.levelBox.top, L.levelBox.right, L.levelBox.bottom}, 0x20);
  char number[16];
  std::snprintf(number, sizeof number, "%d", page);
  const int numberLeft = pictureLeft + GetMessageWidth(kPictureLevel) + 3;
  DrawText(context, number, numberLeft, L.levelBox.top, L.levelBox.right, L.levelBox.bottom, kWhite, 0x20);

  // The frame: a shadow, then the table's face.
  GfxFillRect(context, T.left + 5, t + 5, T.right + 5, T.bottom + 6, kShadow);
  GfxSetPenColour(context, kDarkLine);
  GfxSetFillColour(context, kTableFace);
  GfxDrawRect(context, T.left, t, T.right - T.left + 1, T.bottom - t + 2);
  GfxSetFillColour(context, static_cast<GfxColour>(-1));

  // The header: its gradient down to the line that closes it.
  const int headerBottom = t + L.rowHeight;
  GfxFillGradient(context, {T.left + 1, t + 1, T.right - 1, headerBottom - 1}, kBlueTop, kBlueBottom, 1);
  GfxSetPenColour(context, kDarkLine);
  GfxDrawHLine(context, T.left + 1, T.right - 1, headerBottom);
  DrawPicture(context, kPictureNo, {T.left + 3, t + 1, L.c1, headerBottom}, 0x20);
  DrawPicture(context, kPictureAccount, {L.c1 + 6, t + 1, L.cm, headerBottom}, 0x20);
  DrawPicture(context, kPicturePassword, {L.cm + 6, t + 1, T.right - 1, headerBottom}, 0x20);

  // Rebuilt by each paint, so that GetDrawnRows and GetSelection match what is on the surface.
  drawnRows_.clear();
  selection_ = {};
  int linesBottom = T.bottom;
  // The panel counts rows from 1, so a head byte of 0 gives -1 and selects none. Cell 2 is the
  // account, 3 the password; any other value marks the whole row.
  const int selectedRow = head_[1] - 1, selectedCell = head_[2];
  for (int r = 0; r < kAccountRows; ++r) {
    const RECT band = L.Row(r);
    const GfxColour stripe = r % 2 == 0 ? kEvenRow : kOddRow;
    const AccountRowTexts texts = AccountRowOf(table, edit, r);
    if (texts.account.empty()) {
      // The first empty account ends the list, even if later rows hold one. With three accounts,
      // row 3's stripe fills the rest of the table and the column lines stop at its top.
      GfxFillRect(context, band.left, band.top, band.right, T.bottom - 1, stripe);
      linesBottom = band.top;
      break;
    }
    GfxFillRect(context, band.left, band.top, band.right, band.bottom - 1, stripe);
    drawnRows_.push_back(band);
    GfxFillGradient(context, {band.left, band.top, L.c1, band.bottom - 1}, kBlueTop, kBlueBottom, 1);
    if (r == selectedRow) {
      RECT s = {band.left, band.top, band.right, band.bottom - 1};
      if (selectedCell == 2) {
        s.left = L.c1;
        s.right = L.cm;
      } else if (selectedCell == 3) {
        s.left = L.cm;
        s.right = T.right - 1;
      }
      selection_ = s;
      // Drawn after the number column's gradient, so a whole-row selection covers that cell too,
      // and before the texts, which must stay on top.
      GfxFillGradient(context, s, kSelectTop, kSelectBottom, 1);
    }
    GfxSetPenColour(context, kLightLine);
    GfxDrawHLine(context, band.left, band.right, band.bottom);
    std::snprintf(number, sizeof number, "%d", r + 1);
    DrawText(context, number, band.left, band.top, L.c1, band.bottom, kBlack, 0x22);
    DrawText(context, FitCellText(texts.account, L.cm - (L.c1 + 6)), L.c1 + 6, band.top, L.cm, band.bottom, kBlack,
             0x20);
    DrawText(context, FitCellText(texts.password, T.right - 1 - (L.cm + 6)), L.cm + 6, band.top, T.right - 1,
             band.bottom, kBlack, 0x20);
  }

  // Drawn after the rows, whose fills would otherwise cover the lines.
  for (int x : {L.c1, L.cm}) {
    GfxSetPenColour(context, kDarkLine);
    GfxDrawVLine(context, x, t, linesBottom);
    GfxSetPenColour(context, kLightLine);
    GfxDrawVLine(context, x + 1, t, linesBottom);
  }

  const int editPage = edit[0];
  const bool editAccountEmpty = AccountFieldLength(edit, kAccountEditBlockSize, kEditAccountOffset) == 0;
  // Changes only the look of the buttons: a touch on a flat one is still sent, and the panel
  // decides what it does.
  const bool live = editPage > page || edit[kShowTableOffset] == 1 || page == 0 || editAccountEmpty;
  DrawRoundFace(context, L.del, !live);
  DrawPicture(context, kPictureDel, L.del, 0x22);
  DrawRoundFace(context, L.add, !live);
  DrawPicture(context, kPictureAdd, L.add, 0x22);
}
