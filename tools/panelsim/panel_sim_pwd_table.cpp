// The simulated CE panel's password table: the accounts of each level, the
// table window with its level box, Add and Del, and the level list, account
// window and on-screen keyboard with which an entry is edited, described to
// the viewer as login items. The parts lie where the mirror draws them (the
// same layout code, measured with the same fonts and pictures), so a touch on
// the mirror lands on the same part here.
#include <algorithm>
#include <cstdlib>
#include <zlib.h>

#include "platform/byte_io.h"
#include "platform/folders.h"
#include "platform/mutex.h"
#include "tools/panelsim/login_records.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/globals.h"
#include "vistell/core/series.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/system_font.h"
#include "vistell/link/globals.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/syswin/acc_pwd_win_ce.h"
#include "vistell/syswin/input_pwd_win_ce.h"
#include "vistell/syswin/level_pwd_win_ce.h"
#include "vistell/syswin/message_map.h"
#include "vistell/syswin/pwd_table_win_ce.h"
#include "vistell/syswin/window_controls.h"
#include "vistell/syswin/window_sizes.h"

namespace panelsim {

namespace {

using login_records::At;
using login_records::Head;
using login_records::Inside;
using login_records::Text;

constexpr uint32_t kLevelItem = 11, kAccountItem = 12, kKeyboardItem = 13;
constexpr uint32_t kPictureLevel = 551;  // the word LEVEL of the level box
constexpr size_t kLineLimit = 100;

// Measured as the panel measures them, which needs a text-image surface, the
// font slots and the model's message table: a process that draws nothing of
// its own (panelsim alone) has none, and every cell would crowd into the
// window's top edge. A host that draws keeps its own.
void TakePanelMeasures() {
  if (!GfxGetPainter()) {
    constexpr int kColours = 65536;
    if (CEmuPainter* painter = GfxCreatePainter()) {
      painter->Create(g_PanelWidth > 0 ? g_PanelWidth : 800, g_PanelHeight > 0 ? g_PanelHeight : 480);
      painter->SetColourMode(kColours);
      GfxInit(kColours);
    }
  }
  if (!GfxSystemFontsLoaded()) {
    // The font slots a text image is measured through, as the viewer loads
    // them for the model.
    const bool fontsB = UsesSystemFontsB(g_ModelId);
    GfxLoadSystemFontFile(platform::JoinPath(platform::ProgramFolder(), fontsB ? "STD_Fonts_B.bin" : "STD_Fonts_A.bin").c_str());
    GfxInitSystemFonts(fontsB ? 1 : 0);
  }
  if (GetMessageWidth(kPictureLevel) <= 0) BuildMessageMap(g_ModelId);
}

// Where the table window and its editing windows lie on the panel.
struct TablePlaces {
  RECT window{};
  int title = 0;
  POINT origin{};  // the client area's top-left
  PwdTableLayout layout;
  RECT levels{}, account{}, keyboard{};
};

TablePlaces Places(int wx, int wy) {
  TakePanelMeasures();
  TablePlaces p;
  // As the viewer opens it: from the position to the position plus the
  // size, one pixel more each way than the size alone.
  const WindowSize size = GetPwdTableWinSize();
  p.window = {wx, wy, wx + size.width, wy + size.height};
  CHmiWindow frame(p.window, nullptr);
  frame.SetTitleHeight(GetSysWinTitleHeight());
  p.title = frame.GetTitleHeight();
  RECT client{};
  frame.GetClientRect(client);
  POINT o{0, 0};
  frame.ClientToPanelPoint(o);
  p.origin = o;
  p.layout = ComputePwdTableLayout(client);
  const WindowSize l = GetLevelPwdWinSize(0), a = GetAccPwdWinSize(), k = GetInputPwdWinSize();
  const int ly = std::max(0, std::min(o.y + p.layout.levelBox.bottom + 2, g_PanelHeight - l.height));
  p.levels = At(o.x + p.layout.levelBox.left, ly, l);
  p.account = At(std::max(0, (g_PanelWidth - a.width) / 2), std::max(0, wy + 20), a);
  p.keyboard = At(std::max(0, (g_PanelWidth - k.width) / 2), std::max(0, g_PanelHeight - k.height), k);
  return p;
}

// A 101-unit UTF-16LE field (the texts here are ASCII).
void PutField(std::vector<uint8_t>& bytes, size_t offset, const std::string& text) {
  for (size_t i = 0; i < text.size() && i < 100; ++i)
    platform::StoreU16LE(&bytes[offset + 2 * i], static_cast<uint8_t>(text[i]));
}

}  // namespace

std::array<std::array<PanelSim::CeAccount, 8>, 8> PanelSim::StartingCeAccounts() {
  std::array<std::array<CeAccount, 8>, 8> a;  // every field a std::string, empty from the start
  const auto set = [&a](size_t level, size_t row, const char* account, const char* password) {
    a[level][row].account = account;
    a[level][row].password = password;
  };
  set(0, 0, "operator", "1111");
  set(0, 1, "night shift", "1357");
  set(1, 0, "admin", "2222");
  set(1, 1, "maintenance engineer of line three", "24680");
  set(2, 0, "service", "3333");
  return a;
}

bool PanelSim::CeTableOpen() const {
  platform::MutexLock hold(mutex_);
  return ceTable_.open;
}

std::vector<std::pair<std::string, std::string>> PanelSim::CeAccounts(int level) const {
  platform::MutexLock hold(mutex_);
  std::vector<std::pair<std::string, std::string>> out;
  if (level < 0 || level > 7) return out;
  for (const CeAccount& a : ceAccounts_[static_cast<size_t>(level)])
    if (!a.account.empty()) out.emplace_back(a.account, a.password);
  return out;
}

void PanelSim::SetCeAccount(int level, int row, const std::string& account, const std::string& password) {
  platform::MutexLock hold(mutex_);
  if (level < 0 || level > 7 || row < 0 || row > 7) return;
  ceAccounts_[static_cast<size_t>(level)][static_cast<size_t>(row)] = CeAccount{account, password};
}

PanelSim::CeTableView PanelSim::CeTableState() const {
  platform::MutexLock hold(mutex_);
  return {ceTable_.page, ceTable_.row, ceTable_.cell, ceTable_.levels, ceTable_.editing, ceTable_.typing};
}

void PanelSim::OpenCeTableLocked() {
  ceLogin_.open = false;
  ceTable_ = CeTable{};
  ceTable_.open = true;
  ceTable_.page = std::min<uint8_t>(head_.level, 7);
  PublishCeTableLocked();
}

void PanelSim::CloseCeTableLocked() {
  if (!ceTable_.open) return;
  ceTable_ = CeTable{};
  // An empty list (a count of 0): no editing windows.
  loginItems_.assign(5, 0);
}

void PanelSim::PublishCeTableLocked() {
  const TablePlaces p = Places(head_.windowX, head_.windowY);
  platform::ByteWriter records;
  uint8_t count = 0;
  if (ceTable_.levels) {
    Head(records, 0, kLevelItem, p.levels);
    records.U8(ceTable_.page);
    ++count;
  }
  if (ceTable_.editing) {
    Head(records, 1, kAccountItem, p.account);
    records.U8(ceTable_.page);
    records.U8(1);
    Text(records, ceTable_.entry.account);
    Text(records, ceTable_.entry.password);
    ++count;
  }
  if (ceTable_.typing) {
    // Last: the window in front, which alone takes touches.
    Head(records, 2, kKeyboardItem, p.keyboard);
    Text(records, ceTable_.typing == 1 ? "ACCOUNT" : "PASSWORD");
    Text(records, ceTable_.line);
    ++count;
  }
  platform::ByteWriter out;
  out.U8(ceTable_.page);
  out.U8(ceTable_.row);
  out.U8(ceTable_.cell);
  out.U8(0);
  out.U8(count);
  const std::vector<uint8_t> body = records.Release();
  out.Bytes(body.data(), body.size());
  loginItems_ = out.Release();
}

bool PanelSim::ActOnCeTableLocked(uint32_t command, int32_t x, int32_t y) {
  if (!ceTable_.open) return false;
  // The table is modal: every touch is its own.
  if (command != kCmdPenDown) return true;
  g_PanelFirmware = config_.firmware;
  const TablePlaces p = Places(head_.windowX, head_.windowY);
  CeTable& t = ceTable_;
  auto& page = ceAccounts_[t.page];
  if (t.typing) {
    if (!Inside(p.keyboard, x, y)) return true;
    CInputPwdWinCE keyboard(p.keyboard, nullptr);
    if (y < p.keyboard.top + keyboard.GetTitleHeight()) {
      if (x > p.keyboard.right - keyboard.GetTitleHeight()) t.typing = 0;  // its close button
    } else if (auto* key = dynamic_cast<CButtonCtrlCE*>(keyboard.ChildFromPoint(x, y))) {
      const std::string caption = key->GetTitle();
      if (caption == "ENTER") {
        (t.typing == 1 ? t.entry.account : t.entry.password) = t.line;
        t.typing = 0;
        t.line.clear();
      } else if (caption == "BACK") {
        if (!t.line.empty()) t.line.pop_back();
      } else if (caption == "CLR") {
        t.line.clear();
      } else if (caption.size() == 1 && t.line.size() < kLineLimit) {
        t.line += caption;
      }
    }
  } else if (t.editing) {
    if (!Inside(p.account, x, y)) return true;
    CAccPwdWinCE account(p.account, nullptr);
    const int title = account.GetTitleHeight();
    if (y < p.account.top + title) {
      if (x > p.account.right - title) t.editing = 0;  // its close button: nothing stored
    } else if (CHmiView* hit = account.ChildFromPoint(x, y)) {
      if (hit == account.GetAccountField() || hit == account.GetPasswordField()) {
        t.typing = hit == account.GetAccountField() ? 1 : 2;
        t.line = t.typing == 1 ? t.entry.account : t.entry.password;
      } else if (auto* ok = dynamic_cast<CButtonCtrlCE_ENT*>(hit); ok && std::string(ok->GetTitle()) == "OK") {
        if (!t.entry.account.empty()) {
          CeAccount* slot = nullptr;
          if (t.editing == 2 && t.row >= 1) {
            slot = &page[t.row - 1u];
          } else {
            for (CeAccount& a : page)
              if (!slot && a.account.empty()) slot = &a;
          }
          if (slot) *slot = t.entry;
          t.editing = 0;
          t.entry = CeAccount{};
        }
      }
    }
  } else if (t.levels) {
    t.levels = false;
    if (Inside(p.levels, x, y)) {
      CLevelPwdWinCE levels(p.levels, nullptr);
      levels.SetLevels(t.page, 8, kLevelItem);
      if (auto* radio = dynamic_cast<CRadioCtrl*>(levels.ChildFromPoint(x, y))) {
        t.page = static_cast<uint8_t>(std::clamp(std::atoi(radio->GetCaption() + 6), 0, 7));  // "Level k"
        t.row = t.cell = 0;
      } else {
        t.levels = true;
      }
    }
  } else if (Inside(p.window, x, y)) {
    if (y < p.window.top + p.title) {
      // The close button at the title's right end closes the table.
      if (x > p.window.right - p.title) CloseKeypadLocked();
      return true;
    }
    const PwdTableLayout& L = p.layout;
    const int cx = x - p.origin.x, cy = y - p.origin.y;
    if (cx >= L.levelBox.left && cx < L.add.left - 10 && cy >= L.levelBox.top && cy <= L.levelBox.bottom) {
      t.levels = true;
    } else if (Inside(L.add, cx, cy)) {
      t.editing = 1;
      t.entry = CeAccount{};
    } else if (Inside(L.del, cx, cy)) {
      if (t.row >= 1 && t.row <= 8) {
        std::rotate(page.begin() + (t.row - 1), page.begin() + t.row, page.end());
        page.back() = CeAccount{};
        t.row = t.cell = 0;
      }
    } else {
      for (int r = 0; r < 8; ++r) {
        const RECT band = L.Row(r);
        if (cy < band.top || cy > band.bottom || cx <= L.table.left || cx >= L.table.right) continue;
        if (page[static_cast<size_t>(r)].account.empty()) break;
        if (t.row == r + 1) {
          t.editing = 2;
          t.entry = page[static_cast<size_t>(r)];
        } else {
          t.row = static_cast<uint8_t>(r + 1);
          t.cell = cx > L.cm ? 3 : cx > L.c1 ? 2 : 1;
        }
        break;
      }
    }
  }
  if (t.open) PublishCeTableLocked();
  return true;
}

bool PanelSim::AnswerCeTableLocked(uint32_t command, Answer* a) const {
  if (command == kCmdAccountTable) {
    std::vector<uint8_t> pages(kAccountTableSize, 0);
    for (size_t level = 0; level < 8; ++level)
      for (size_t row = 0; row < 8; ++row) {
        const CeAccount& acc = ceAccounts_[level][row];
        PutField(pages, kAccountPageBytes * level + kAccountFieldBytes * row, acc.account);
        PutField(pages, kAccountPageBytes * level + kAccountPasswordOffset + kAccountFieldBytes * row, acc.password);
      }
    uLongf size = compressBound(static_cast<uLong>(pages.size()));
    a->payload.assign(5 + size, 0);
    platform::StoreU32LE(a->payload.data() + 1, static_cast<uint32_t>(pages.size()));
    compress(a->payload.data() + 5, &size, pages.data(), static_cast<uLong>(pages.size()));
    a->payload.resize(5 + size);
    return true;
  }
  if (command == kCmdLoginBlockB) {
    // Logged in with an account, the panel shows that user's view: his own
    // entry on his level, the tables below it. Otherwise every table.
    a->payload.assign(kAccountEditBlockSize, 0);
    a->payload[0] = head_.level;
    if (!ceLogin_.account.empty()) {
      PutField(a->payload, 2, ceLogin_.account);
      PutField(a->payload, 204, ceLogin_.password);
    } else {
      a->payload[406] = 1;
    }
    return true;
  }
  return false;
}

}  // namespace panelsim
