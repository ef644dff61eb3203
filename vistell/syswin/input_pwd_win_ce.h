// The on-screen keyboard a CE panel opens beside its login window or its
// password table: an input line and 45 keys in four rows. It types nothing
// itself: each key sends its touch to the panel, and the next login-item
// list brings the panel's new input line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vistell/syswin/login_child_win_ce.h"

class CButtonCtrlCE;
class CEditCtrl;
class CHmiMultiView;
struct LoginItem;

// The alphabetical layout of older firmware (below 0x30068) and of values
// that are no firmware version (0xFFFFF and above); QWERTY between.
bool UsesAlphabeticalKeyboard(uint32_t panelFirmware);

class CInputPwdWinCE : public CLoginChildWinCE {
 public:
  CInputPwdWinCE(const RECT& rect, CHmiView* parent);
  // The input line may hold a password: it is wiped before it is freed.
  ~CInputPwdWinCE() override;
  void ClientPenDown(uint32_t, int, int) override {}
  void ClientPenUp(uint32_t, int, int) override {}

  // The input line shows the text (at most 127 characters), as asterisks
  // when mask is non-zero; the item id is kept for a drag report.
  void SetInputText(const char* text, uint32_t itemId, int mask);
  CEditCtrl* GetInputLine() const { return input_; }
  const std::vector<CButtonCtrlCE*>& GetKeys() const { return keys_; }

 private:
  std::vector<CButtonCtrlCE*> keys_;
  CEditCtrl* input_ = nullptr;
};

// The keyboard child of a CE login window or password table kept to the
// panel's keyboard login item: made at the item's place with its title and
// input text, moved and given the new text when it is open already (unless
// its owner is being dragged), and closed when the panel lists no such item.
void FollowKeyboardItem(CHmiMultiView& owner, CInputPwdWinCE*& keyboard, const LoginItem* item, bool dragging);
