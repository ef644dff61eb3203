// The simulated CE panel's login: an account window, a level list and, while
// a field is typed, an on-screen keyboard, described to the viewer as login
// items. Their controls lie where the mirror draws them, so a touch on the
// mirror lands on the same control here.
#include <algorithm>
#include <cstdlib>

#include "platform/byte_io.h"
#include "platform/mutex.h"
#include "tools/panelsim/login_records.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/globals.h"
#include "vistell/core/model_database.h"
#include "vistell/link/globals.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/syswin/acc_pwd_win_ce.h"
#include "vistell/syswin/input_pwd_win_ce.h"
#include "vistell/syswin/level_pwd_win_ce.h"
#include "vistell/syswin/window_controls.h"
#include "vistell/syswin/window_sizes.h"

namespace panelsim {

namespace {

using login_records::At;
using login_records::Head;
using login_records::Inside;
using login_records::Text;

constexpr uint32_t kLevelItem = 1, kAccountItem = 2, kKeyboardItem = 3;
constexpr size_t kLineLimit = 100;

struct LoginPlaces {
  RECT account, levels, keyboard;
};

// Account window and level list side by side on top, keyboard below.
LoginPlaces Places() {
  const WindowSize a = GetAccPwdWinSize(), l = GetLevelPwdWinSize(1), k = GetInputPwdWinSize();
  const int ax = std::max(0, (g_PanelWidth - a.width - l.width - 10) / 2);
  const int lx = std::min(ax + a.width + 10, std::max(0, g_PanelWidth - l.width));
  const int kx = std::max(0, (g_PanelWidth - k.width) / 2), ky = std::max(0, g_PanelHeight - k.height);
  return {At(ax, 20, a), At(lx, 20, l), At(kx, ky, k)};
}

}  // namespace

void PanelSim::OpenCeLogin() {
  platform::MutexLock hold(mutex_);
  OpenCeLoginLocked(true);
}

void PanelSim::OpenCeLoginLocked(bool leadsIn) {
  if (g_ModelId == 0 && modelCode_ != 0) {
    g_ModelId = modelCode_;
    GetPanelSize(modelCode_, &g_PanelWidth, &g_PanelHeight);
  }
  ceLogin_ = CeLogin{};
  ceLogin_.open = true;
  ceLogin_.leadsIn = leadsIn;
  ceLogin_.level = head_.level;
  PublishCeLoginLocked();
}

bool PanelSim::CeLoginOpen() const {
  platform::MutexLock hold(mutex_);
  return ceLogin_.open;
}

void PanelSim::PublishCeLoginLocked() {
  if (!ceLogin_.open) {
    // An empty list (a count of 0) tells the viewer the login has closed.
    loginItems_.assign(5, 0);
    return;
  }
  const LoginPlaces p = Places();
  platform::ByteWriter out;
  out.Zeros(4);
  out.U8(ceLogin_.editing ? 3 : 2);
  // The account rows first: the viewer takes a list whose first record is
  // the account window as the login window.
  Head(out, 1, kAccountItem, p.account);
  out.U8(static_cast<uint8_t>(ceLogin_.level));
  out.U8(1);
  Text(out, ceLogin_.account);
  Text(out, ceLogin_.password);
  Head(out, 0, kLevelItem, p.levels);
  out.U8(static_cast<uint8_t>(ceLogin_.level));
  if (ceLogin_.editing) {
    Head(out, 2, kKeyboardItem, p.keyboard);
    Text(out, ceLogin_.editing == 1 ? "ACCOUNT" : "PASSWORD");
    Text(out, ceLogin_.line);
  }
  loginItems_ = out.Release();
}

bool PanelSim::ActOnCeLoginLocked(uint32_t command, int32_t x, int32_t y) {
  if (!ceLogin_.open) return false;
  if (command != kCmdPenDown) return true;
  g_PanelFirmware = config_.firmware;
  const LoginPlaces p = Places();
  if (ceLogin_.editing && Inside(p.keyboard, x, y)) {
    CInputPwdWinCE keyboard(p.keyboard, nullptr);
    auto* key = dynamic_cast<CButtonCtrlCE*>(keyboard.ChildFromPoint(x, y));
    if (!key) return true;
    const std::string caption = key->GetTitle();
    if (caption == "ENTER") {
      (ceLogin_.editing == 1 ? ceLogin_.account : ceLogin_.password) = ceLogin_.line;
      ceLogin_.editing = 0;
      ceLogin_.line.clear();
    } else if (caption == "BACK") {
      if (!ceLogin_.line.empty()) ceLogin_.line.pop_back();
    } else if (caption == "CLR") {
      ceLogin_.line.clear();
    } else if (caption.size() == 1 && ceLogin_.line.size() < kLineLimit) {
      ceLogin_.line += caption;
    }
  } else if (Inside(p.levels, x, y)) {
    CLevelPwdWinCE levels(p.levels, nullptr);
    levels.SetLevels(ceLogin_.level, 9, kLevelItem);
    if (auto* radio = dynamic_cast<CRadioCtrl*>(levels.ChildFromPoint(x, y)))
      ceLogin_.level = std::atoi(radio->GetCaption() + 6);  // "Level k"
  } else if (Inside(p.account, x, y)) {
    CAccPwdWinCE account(p.account, nullptr);
    const int title = account.GetTitleHeight();
    if (y < p.account.top + title) {
      // The close button at the title's right end cancels the login.
      if (x > p.account.right - title) ceLogin_.open = false;
    } else if (CHmiView* hit = account.ChildFromPoint(x, y)) {
      if (hit == account.GetAccountField() || hit == account.GetPasswordField()) {
        ceLogin_.editing = hit == account.GetAccountField() ? 1 : 2;
        ceLogin_.line = ceLogin_.editing == 1 ? ceLogin_.account : ceLogin_.password;
      } else if (auto* ok = dynamic_cast<CButtonCtrlCE_ENT*>(hit); ok && std::string(ok->GetTitle()) == "OK") {
        const auto& pw = passwords_[static_cast<size_t>(std::clamp(ceLogin_.level, 0, 7))];
        if (ceLogin_.level <= 7 && !ceLogin_.password.empty() && pw == ceLogin_.password) {
          head_.level = static_cast<uint8_t>(ceLogin_.level);
          ceLogin_.open = false;
          // The login at the start leads to the project's next screen.
          if (ceLogin_.leadsIn && screens_.size() > 1) ShowScreenLocked(screens_[1].number);
        } else {
          ceLogin_.password.clear();
        }
      }
    }
  } else {
    return false;
  }
  PublishCeLoginLocked();
  return true;
}

}  // namespace panelsim
