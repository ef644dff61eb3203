/*
 * Lays out the keyboard in the constructor, where the firmware picks one of two caption tables,
 * and keeps it in step with the panel's login item. FollowKeyboardItem builds, moves or deletes
 * the keyboard and passes the item's text to SetInputText. That text may be a password, so its
 * stack copy and, at the end, the input line are overwritten.
 */
#include "vistell/syswin/input_pwd_win_ce.h"

#include <cstring>

#include "vistell/core/hmi_multi_view.h"
#include "vistell/core/hmi_view.h"
#include "vistell/link/globals.h"
#include "vistell/link/login_item.h"
#include "vistell/syswin/window_controls.h"
#include "vistell/syswin/window_sizes.h"

namespace {

constexpr uint32_t kQwertyFrom = 0x30068;
constexpr uint32_t kNoFirmwareFrom = 0xFFFFF;
constexpr size_t kInputLimit = 127;

constexpr const char* kQwerty[4][10] = {
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
    {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"},
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "_"},
    {"Z", "X", "C", "V", "B", "N", "M", "-", ".", "/"},
};
constexpr const char* kAlphabetical[4][10] = {
    {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
    {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"},
    {"K", "L", "M", "N", "O", "P", "Q", "R", "S", "T"},
    {"U", "V", "W", "X", "Y", "Z", "-", "_", ".", "/"},
};

struct Row {
  int top, bottom, rightOffset;
};
// Keys repeat every 54 pixels from x 4, and rightOffset is the right edge of key 0: in row 1 key 0
// spans 4 to 54 and key 9 spans 490 to 540, just short of the special keys at 544.
constexpr Row kRows[4] = {{56, 125, 53}, {130, 200, 54}, {204, 274, 54}, {278, 348, 54}};

struct Special {
  int row;
  const char* caption;
  int left, right;
};
// Entries follow their row's ten keys in keys_, so LEFT is at index 21 and RIGHT at 22.
constexpr Special kSpecials[] = {
    {0, "BACK", 544, 647}, {1, "LEFT", 544, 594}, {1, "RIGHT", 598, 648}, {2, "CLR", 544, 648}, {3, "ENTER", 544, 648},
};

}  // namespace

bool UsesAlphabeticalKeyboard(uint32_t firmware) { return firmware < kQwertyFrom || firmware >= kNoFirmwareFrom; }

CInputPwdWinCE::CInputPwdWinCE(const RECT& rect, CHmiView* parent)
    : CLoginChildWinCE(rect, parent, "InputPwdWinCE", "ACCOUNT", true) {
  const auto& captions = UsesAlphabeticalKeyboard(g_PanelFirmware.load()) ? kAlphabetical : kQwerty;
  auto add = [this](CButtonCtrlCE* key, const char* caption) {
    key->SetTitle(caption);
    AddChild(key);
    keys_.push_back(key);
  };
  for (int row = 0; row < 4; ++row) {
    const Row& r = kRows[row];
    for (int k = 0; k < 10; ++k)
      add(new CButtonCtrlCE({4 + 54 * k, r.top, r.rightOffset + 54 * k, r.bottom}, this), captions[row][k]);
    for (const Special& s : kSpecials)
      if (s.row == row) add(new CButtonCtrlCE_ENT({s.left, r.top, s.right, r.bottom}, this), s.caption);
  }
  input_ = new CEditCtrl({4, 4, 549, 44}, this);
  AddChild(input_);
}

CInputPwdWinCE::~CInputPwdWinCE() {
  if (input_) input_->WipeTitle();
}

void CInputPwdWinCE::SetInputText(const char* text, uint32_t itemId, int mask) {
  const uint32_t style = input_->GetStyle();
  input_->SetStyle(mask ? style | kViewStylePassword : style & ~kViewStylePassword);
  // Cut in place: no copy of a password is left in a freed string.
  char shown[kInputLimit + 1] = {};
  // The buffer has 128 zeroed bytes and at most 127 are copied, so it stays terminated.
  if (text) std::strncpy(shown, text, kInputLimit);
  input_->SetTitle(shown);
  // Volatile writes, which the compiler may not drop although the buffer is never read again.
  volatile char* wipe = shown;
  for (size_t i = 0; i < sizeof shown; ++i) wipe[i] = 0;
  itemId_ = itemId;
}

void FollowKeyboardItem(CHmiMultiView& owner, CInputPwdWinCE*& keyboard, const LoginItem* item, bool dragging) {
  if (!item) {
    owner.DeleteChild(keyboard);
    return;
  }
  // A list shorter than expected gives an empty title or input text instead of a read past its
  // end.
  const auto text = [item](size_t i) { return i < item->texts.size() ? item->texts[i].c_str() : ""; };
  const WindowSize size = GetInputPwdWinSize();
  if (!keyboard) {
    keyboard = new CInputPwdWinCE({item->x, item->y, item->x + size.width - 1, item->y + size.height - 1}, &owner);
    keyboard->SetTitle(text(0));
    keyboard->SetInputText(text(1), item->id, 1);
    owner.AddChild(keyboard);
  } else if (!dragging) {
    // Move takes a width and height, the constructor the last pixel, hence the - 1 above.
    keyboard->Move(item->x, item->y, size.width, size.height);
    keyboard->SetInputText(text(1), item->id, 1);
  }
}
