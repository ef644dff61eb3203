// The CE panel's login window: the account window with its rows (level or
// "Security Login", account, password) and an OK button, and, as the panel
// shows them, its level list and on-screen keyboard. The mirror decides
// nothing: each touch goes to the panel, and the panel's login-item list,
// read on every refresh, brings the rows and children in line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/read_result.h"
#include "vistell/core/panel_read.h"
#include "vistell/link/login_item.h"
#include "vistell/syswin/login_child_win_ce.h"

class CCheckBoxCtrl;
class CEditCtrl;
class CInputPwdWinCE;
class CLevelPwdWinCE;

constexpr size_t kAccountTextLimit = 100;

// The panel's login settings (reply of request 87): two 32-bit values.
struct LoginSettings {
  uint32_t shown = 0;  // the "Security Login" box is shown
  uint32_t on = 0;     // and checked
};
// Short (and out untouched) when the reply holds fewer than both values.
platform::ReadResult DecodeLoginSettings(const uint8_t* reply, size_t length, LoginSettings* out);
// Reads the login settings into g_SecurityLoginShown and g_SecurityLoginOn; a
// failed or short reply leaves them.
platform::ReadResult ReadSecurityLoginSettings();
// The same from a reply read before (empty: none came).
platform::ReadResult TakeSecurityLoginSettings(const std::vector<uint8_t>& reply);

class CAccPwdWinCE : public CLoginChildWinCE {
 public:
  CAccPwdWinCE(const RECT& rect, CHmiView* parent);
  // The texts may be a password: they are wiped before they are freed.
  ~CAccPwdWinCE() override;
  void PenDown(uint32_t wparam, int x, int y) override;
  void PenUp(uint32_t wparam, int x, int y) override;
  void ClientPenDown(uint32_t, int, int) override {}
  void ClientPenUp(uint32_t, int, int) override {}

  void SetAccountRows(int level, int enable, const char* account, const char* password, uint32_t itemId, int mask);
  void SetSecurityShown(int flag) { securityShown_ = flag; }
  void SetSecurityChecked(int flag) { securityChecked_ = flag; }
  void SetPenEnabled(int flag) { penEnabled_ = flag; }
  static bool IsOldFirmware();

  CEditCtrl* GetLevelField() const { return levelField_; }
  CCheckBoxCtrl* GetSecurityBox() const { return securityBox_; }
  CEditCtrl* GetAccountField() const { return accountField_; }
  CEditCtrl* GetPasswordField() const { return passwordField_; }

 private:
  CEditCtrl* levelField_ = nullptr;
  CCheckBoxCtrl* securityBox_ = nullptr;
  CEditCtrl* accountField_ = nullptr;
  CEditCtrl* passwordField_ = nullptr;
  char account_[kAccountTextLimit + 1] = {};
  char password_[kAccountTextLimit + 1] = {};
  int penEnabled_ = 1;
  int securityChecked_ = 0;
  int securityShown_ = 1;
};

// The login window the desktop opens on CE models: it polls the login
// settings and items on every refresh and rebuilds on view message 1025.
class CPwdKeypadWinCE : public CAccPwdWinCE {
 public:
  CPwdKeypadWinCE(const RECT& rect, CHmiView* parent);
  void HandleMessage(const ViewMessage* message) override;
  void Refresh() override;
  void RebuildChildren();

  const std::vector<LoginItem>& GetItems() const { return items_; }
  CLevelPwdWinCE* GetLevelList() const { return levelList_; }
  CInputPwdWinCE* GetKeyboard() const { return keyboard_; }

 private:
  // The login settings' and items' replies, read together.
  struct LoginRead {
    std::vector<uint8_t> settings;
    std::vector<uint8_t> items;
    // The panel answered both.
    bool fromPanel = false;
  };
  // Takes the lists read: the settings, and the items that rebuild the
  // rows and children when read whole.
  void TakeLoginRead(const LoginRead& answer);
  // The rows and children date from the asking of the list they came from.
  PanelRead<LoginRead> loginRead_{Reads()};
  std::vector<LoginItem> items_;
  CLevelPwdWinCE* levelList_ = nullptr;
  CInputPwdWinCE* keyboard_ = nullptr;
};
