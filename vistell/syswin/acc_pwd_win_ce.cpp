/*
 * Lays out the login rows and keeps them in step with the panel's answers. Refresh asks for the
 * settings and items together and, on a later call, passes the answer to TakeLoginRead, which
 * updates the two security globals, parses the list and posts a rebuild message. HandleMessage
 * turns that message into RebuildChildren, which makes, moves or deletes the children and fills
 * the rows through SetAccountRows. The settings must be taken before the list, because
 * g_SecurityLoginOn picks how the list is parsed.
 */
#include "vistell/syswin/acc_pwd_win_ce.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/byte_io.h"
#include "platform/fixed_field.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/message_queue.h"
#include "vistell/core/read_trace.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/gfx/globals.h"
#include "vistell/link/globals.h"
#include "vistell/core/hmi_driver.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/syswin/ce_pictures.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/input_pwd_win_ce.h"
#include "vistell/syswin/level_pwd_win_ce.h"
#include "vistell/syswin/window_controls.h"
#include "vistell/syswin/window_sizes.h"

namespace {

// Numbers below this get the level field, this one and above the check box: 0x30067 counts as old,
// 0x30068 does not.
constexpr uint32_t kNewLoginFirmware = 0x30068;

// The writes go through a volatile pointer, so the compiler may not drop them even when the buffer
// is about to go out of use.
void Wipe(char* p, size_t n) {
  volatile char* v = p;
  for (size_t i = 0; i < n; ++i) v[i] = 0;
}

// A row's text, cut as the panel's table cuts it, none of the last row's.
void TakeRowText(char (&out)[kAccountTextLimit + 1], const char* text) {
  Wipe(out, sizeof out);
  platform::CopyToField(out, text ? text : "", platform::kCutToFit);
}

void SetDisabled(CHmiView* view, bool disabled) {
  const uint32_t style = view->GetStyle();
  view->SetStyle(disabled ? style | kViewStyleDisabled : style & ~kViewStyleDisabled);
}

template <typename T>
T* Add(CHmiWindow* parent, T* control) {
  parent->AddChild(control);
  return control;
}

CStaticCtrl* Label(CHmiWindow* parent, const RECT& r, const char* text) {
  auto* label = Add(parent, new CStaticCtrl(r, parent));
  label->SetCaption(text, g_GfxBlackColour);
  return label;
}

// A missing text counts as 0, and so does one that is no number: an account item with a single
// text gives enable 0, which greys the level field.
int Number(const std::vector<std::string>& texts, size_t i) {
  return i < texts.size() ? std::atoi(texts[i].c_str()) : 0;
}
// The pointer reaches into the item's own string, so it holds only while items_ is unchanged;
// TakeRowText copies from it.
const char* Text(const std::vector<std::string>& texts, size_t i) { return i < texts.size() ? texts[i].c_str() : ""; }

}  // namespace

bool CAccPwdWinCE::IsOldFirmware() { return g_PanelFirmware.load() < kNewLoginFirmware; }

CAccPwdWinCE::CAccPwdWinCE(const RECT& rect, CHmiView* parent)
    : CLoginChildWinCE(rect, parent, "AccPwdWinCE", "LOGIN", true) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  // The sides are inclusive, hence the - 1. A 450 x 250 window gives c = 140, r = 37, e = 280,
  // half = 140: the rows span 10..46, 57..93 and 104..140, and the OK button 151..197.
  const int c = (w - 30) / 3, r = (h - 100) / 4, e = (w - 30) - c, half = e / 2;
  const bool old = IsOldFirmware();
  if (old) {
    levelField_ = Add(this, new CEditCtrl({c + 20, 10, c + 20 + half - 1, 10 + r - 1}, this));
  } else {
    securityBox_ = Add(this, new CCheckBoxCtrl({c + 158, 10, c + 305, 10 + r - 1}, this));
    securityBox_->SetCaption("Security Login", g_GfxBlackColour);
    securityBox_->SetBackColor(kCeWindowFace);
    securityBox_->SetChecked(0);
    securityBox_->SetVisible(1);
  }
  accountField_ = Add(this, new CEditCtrl({c + 20, r + 20, c + 20 + e - 1, 2 * r + 19}, this));
  passwordField_ = Add(this, new CEditCtrl({c + 20, 2 * r + 30, c + 20 + e - 1, 3 * r + 29}, this));
  if (old) Label(this, {10, 10, 10 + c - 1, 10 + r - 1}, "LEVEL");
  Label(this, {10, r + 20, 10 + c - 1, 2 * r + 19}, "ACCOUNT");
  Label(this, {10, 2 * r + 30, 10 + c - 1, 3 * r + 29}, "PASSWORD");
  auto* ok = Add(this, new CButtonCtrlCE_ENT({w - 100, 3 * r + 40, w - 100 + 89, 4 * r + 49}, this));
  ok->SetTitle("OK");
}

CAccPwdWinCE::~CAccPwdWinCE() {
  Wipe(account_, sizeof account_);
  Wipe(password_, sizeof password_);
  if (passwordField_) passwordField_->WipeTitle();
  if (accountField_) accountField_->WipeTitle();
}

void CAccPwdWinCE::SetAccountRows(int level, int enable, const char* account, const char* password, uint32_t itemId,
                                  int mask) {
  TakeRowText(account_, account);
  TakeRowText(password_, password);
  // The firmware number is read again here and may differ from the one the constructor saw; the
  // null checks below skip a control that was not made.
  if (IsOldFirmware()) {
    if (levelField_) {
      char text[16];
      std::snprintf(text, sizeof text, "%d", level);
      levelField_->SetTitle(text);
      SetDisabled(levelField_, enable == 0);
    }
    accountField_->SetTitle(account_);
  } else if (securityBox_) {
    // Level 8 checks the box whatever securityChecked_ says, and a checked box greys the account
    // field.
    const int checked = level == 8 ? 1 : securityChecked_;
    securityBox_->SetChecked(checked);
    securityBox_->SetVisible(securityShown_);
    accountField_->SetTitle(account_);
    SetDisabled(accountField_, checked != 0);
  }
  // The style is settled before the text goes in, so a new password does not reach the field ahead
  // of its masking.
  const uint32_t style = passwordField_->GetStyle();
  passwordField_->SetStyle(mask ? style | kViewStylePassword : style & ~kViewStylePassword);
  passwordField_->SetTitle(password_);
  itemId_ = itemId;
}

void CAccPwdWinCE::PenDown(uint32_t wparam, int x, int y) {
  if (penEnabled_) CLoginChildWinCE::PenDown(wparam, x, y);
}

void CAccPwdWinCE::PenUp(uint32_t wparam, int x, int y) {
  if (penEnabled_) CLoginChildWinCE::PenUp(wparam, x, y);
}

// ---- the login window ----

CPwdKeypadWinCE::CPwdKeypadWinCE(const RECT& rect, CHmiView* parent) : CAccPwdWinCE(rect, parent) {
  SetTypeName("CPwdKeypadWinCE");
  SetCollapseButton(0);
  titleHeight_ = GetSysWinTitleHeight();
  SetTitle("LOGIN");
}

void CPwdKeypadWinCE::HandleMessage(const ViewMessage* message) {
  // Other messages go straight to CHmiMultiView's handler, past the classes in between.
  if (message && message->type == kViewMessageRebuildLogin) return RebuildChildren();
  CHmiMultiView::HandleMessage(message);
}

platform::ReadResult DecodeLoginSettings(const uint8_t* reply, size_t length, LoginSettings* out) {
  // A null reply is read as zero bytes and so comes out short. Both values land in a local first,
  // and bytes after the eighth are ignored.
  platform::ByteReader in(reply, reply ? length : 0);
  LoginSettings settings;
  settings.shown = in.U32LE();
  settings.on = in.U32LE();
  if (!in.ok()) return platform::ReadResult::Short();
  *out = settings;
  return platform::ReadResult::Valid();
}

platform::ReadResult TakeSecurityLoginSettings(const std::vector<uint8_t>& reply) {
  LoginSettings settings;
  const platform::ReadResult read = DecodeLoginSettings(reply.data(), reply.size(), &settings);
  // Returning here keeps the globals a pair: both change or neither does.
  if (!read) return read;
  g_SecurityLoginShown = settings.shown;
  g_SecurityLoginOn = settings.on;
  return read;
}

platform::ReadResult ReadSecurityLoginSettings() { return TakeSecurityLoginSettings(ReplyBytes(ReadLoginSettings)); }

void CPwdKeypadWinCE::Refresh() {
  // Both lists wait for the panel away from the view lock, settings first;
  // a later refresh takes their answers and asks again. The answers are
  // dated before the next read goes: the date is their own asking's.
  if (const std::optional<LoginRead> answer = loginRead_.Take()) TakeLoginRead(*answer);
  if (!loginRead_.Asking()) {
    loginRead_.Ask([](LoginRead& a) {
      a.settings = ReplyBytes(ReadLoginSettings);
      // Asked after each read, so fromPanel ends true only when both were answered.
      a.fromPanel = PanelAnsweredLast();
      a.items = ReplyBytes(ReadLoginItems);
      a.fromPanel = a.fromPanel && PanelAnsweredLast();
    });
  }
}

void CPwdKeypadWinCE::TakeLoginRead(const LoginRead& answer) {
  // Settings not read whole keep their last values for the list below.
  const platform::ReadResult settings = TakeSecurityLoginSettings(answer.settings);
  TraceUnreadReply(kDebugNetwork, "Login settings", settings);
  // A cut list keeps the children of the last whole one, as old as they
  // were; so do settings not read whole, which the children show.
  std::vector<LoginItem> read;
  // Needs the g_SecurityLoginOn just taken above: when it is set, the list is parsed with
  // kRecordListLevelEight.
  const bool listed = !answer.items.empty() && ParseRecordList(answer.items.data(), answer.items.size(), read,
                                                                g_SecurityLoginOn ? kRecordListLevelEight : 0);
  // An empty reply is not counted as cut, since fromPanel covers silence. With a whole list but
  // only 4 of the 8 settings bytes, cut is true: the rows are still rebuilt, but their date does
  // not advance.
  const bool cut = (!answer.items.empty() && !listed) || (!answer.settings.empty() && !settings.ok());
  loginRead_.Answered(answer.fromPanel && !cut);
  if (!listed) return;
  items_ = std::move(read);
  PostViewMessage(this, this, kViewMessageRebuildLogin, 0, 0);
}

void CPwdKeypadWinCE::RebuildChildren() {
  // Holds the last item of each type 0, 1 and 2; higher types are skipped, as they would index
  // past the array. The pointers reach into items_, which must not change before this method ends.
  const LoginItem* last[3] = {};
  for (const LoginItem& item : items_)
    if (item.type < 3) last[item.type] = &item;
  const bool dragging = g_SysWinDragging.load() != 0;

  if (const LoginItem* l = last[0]) {
    const WindowSize size = GetLevelPwdWinSize(1);
    if (!levelList_) {
      // Inclusive again: a size of 151 x 450 placed at 500, 20 spans 500..650 and 20..469.
      levelList_ = new CLevelPwdWinCE({l->x, l->y, l->x + size.width - 1, l->y + size.height - 1}, this);
      levelList_->SetLevels(Number(l->texts, 0), 9, l->id);
      // Both flags are set ahead of the SetAccountRows call below, which reads them for the check
      // box.
      SetSecurityShown(static_cast<int>(g_SecurityLoginShown));
      SetSecurityChecked(static_cast<int>(g_SecurityLoginOn));
      AddChild(levelList_);
    } else if (!dragging) {
      levelList_->Move(l->x, l->y, size.width, size.height);
      levelList_->SetLevels(Number(l->texts, 0), 9, l->id);
    }
  } else {
    // Also reached when no list is open. Afterwards levelList_ is null, so a later level item
    // makes a new list.
    DeleteChild(levelList_);
  }

  // Without an account item the window keeps its place and its rows. A drag holds back only the
  // move; the texts are still updated.
  if (const LoginItem* a = last[1]) {
    const WindowSize size = GetAccPwdWinSize();
    if (!dragging) Move(a->x, a->y, size.width, size.height);
    SetAccountRows(Number(a->texts, 0), Number(a->texts, 1), Text(a->texts, 2), Text(a->texts, 3), a->id, 1);
  }

  FollowKeyboardItem(*this, keyboard_, last[2], dragging);
}
