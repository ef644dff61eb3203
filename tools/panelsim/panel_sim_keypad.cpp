// The simulated panel's keypads: where their keys lie (the same places as
// the mirror's, so a touch on the mirror lands on the same key here), what a
// key does to the text being typed, and what Enter does with it.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tools/panelsim/panel_sim.h"
#include "vistell/core/globals.h"
#include "vistell/core/model_database.h"
#include "vistell/core/series.h"
#include "vistell/syswin/asc_keypad_win.h"
#include "vistell/syswin/hex_keypad_win.h"
#include "vistell/syswin/num_keypad_win.h"
#include "vistell/syswin/pwd_keypad_win.h"
#include "vistell/syswin/window_sizes.h"

namespace panelsim {

namespace {

constexpr uint8_t kPasswordKeypadFlag = 0x80;
constexpr size_t kLongestText = 127;
constexpr uint16_t kTypeFunctionKey = 12;
constexpr uint16_t kTypeInput = 6;

WindowSize KeypadSize(SimKeypad kind) {
  switch (kind) {
    case SimKeypad::kNumeric: return GetNumKeypadSize();
    case SimKeypad::kHex:
    case SimKeypad::kBinary: return GetHexKeypadSize();
    case SimKeypad::kAscii: {
      WindowSize s = GetAscKeypadSize();
      s.height += GetSysWinTitleHeight();
      return s;
    }
    case SimKeypad::kPassword: return GetPwdKeypadWinSize();
    case SimKeypad::kPasswordTable: return GetPwdTableWinSize();
    default: return {};
  }
}

std::unique_ptr<CKeypadWin> MakeKeypad(SimKeypad kind, const RECT& r) {
  switch (kind) {
    case SimKeypad::kNumeric: return std::make_unique<CNumKeypadWin>(r, nullptr);
    case SimKeypad::kHex: return std::make_unique<CHexKeypadWin>(r, nullptr);
    case SimKeypad::kBinary: {
      auto pad = std::make_unique<CHexKeypadWin>(r, nullptr);
      pad->SetFormat(0, 1, 5, 0);
      return pad;
    }
    case SimKeypad::kAscii: return std::make_unique<CAscKeypadWin>(r, nullptr);
    case SimKeypad::kPassword: return std::make_unique<CPwdKeypadWin>(r, nullptr);
    case SimKeypad::kPasswordTable: return std::make_unique<CPwdTableWin>(r, nullptr);
    default: return nullptr;
  }
}

size_t TextLimit(SimKeypad kind) {
  return kind == SimKeypad::kPassword ? 8 : kind == SimKeypad::kPasswordTable ? 11 : kLongestText;
}

bool IsEnter(const std::string& c) { return c == "ENTER" || c == "Enter" || c == "ENT"; }

}  // namespace

SimKeypad SimKeypadByName(const std::string& name) {
  if (name == "numeric") return SimKeypad::kNumeric;
  if (name == "hex") return SimKeypad::kHex;
  if (name == "binary") return SimKeypad::kBinary;
  if (name == "ascii") return SimKeypad::kAscii;
  if (name == "password") return SimKeypad::kPassword;
  if (name == "table") return SimKeypad::kPasswordTable;
  return SimKeypad::kNone;
}

SimKeypad InputKeypad(const PanelElement& e) {
  if (e.Type() == kTypeInput && e.SubType() != 1) return SimKeypad::kAscii;
  return e.writeFormat == 4 ? SimKeypad::kHex : e.writeFormat == 5 ? SimKeypad::kBinary : SimKeypad::kNumeric;
}

void PanelSim::OpenKeypad(SimKeypad kind) {
  std::lock_guard<std::mutex> hold(mutex_);
  const PanelElement* input = nullptr;
  // A CE panel's password table belongs to its function key, whose focus
  // the viewer follows. A keypad for typing goes to the first input that
  // opens that kind: the viewer picks the keypad it mirrors from the focused
  // input's own format, so a hexadecimal keypad on a decimal input would
  // show as the numeric one. The password keypad and table stand by
  // themselves beside the first number input.
  const bool ceTable = kind == SimKeypad::kPasswordTable && (modelCode_ & 0xCE000000u) == 0xCE000000u;
  const bool typing = kind == SimKeypad::kNumeric || kind == SimKeypad::kHex || kind == SimKeypad::kBinary ||
                      kind == SimKeypad::kAscii;
  const PanelElement* aux = nullptr;
  for (const PanelScreen& s : project_.screens) {
    if (std::find(open_.begin(), open_.end(), s.number) == open_.end()) continue;
    for (const PanelElement& e : s.elements) {
      bool fits = false;
      if (ceTable)
        fits = e.Type() == kTypeFunctionKey && e.SubType() == 2;
      else if (typing)
        fits = e.Type() == kTypeInput && e.SubType() <= 3 && InputKeypad(e) == kind;
      else
        fits = e.Type() == kTypeInput && e.SubType() == 1;
      if (!input && fits) input = &e;
    }
    // Rather the bezel key of the table (code 0x2000C), whose focus is
    // (0, KeyID): the one every series' viewer follows.
    for (const PanelElement& e : s.auxKeys)
      if (ceTable && !aux && e.typeCode == 0x2000Cu) aux = &e;
  }
  if (aux) {
    OpenKeypadLocked(kind, aux);
    head_.focus2Screen = 0;
    head_.focus2Element = static_cast<uint32_t>(aux->Number("KeyID", 0));
    return;
  }
  OpenKeypadLocked(kind, input);
}

SimKeypad PanelSim::OpenKeypadKind() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return keypad_.kind;
}

std::string PanelSim::KeypadText() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return keypad_.text;
}

void PanelSim::OpenKeypadLocked(SimKeypad kind, const PanelElement* input) {
  CloseKeypadLocked();
  if (kind == SimKeypad::kNone) return;
  // The keys' places follow the model's size and series, which a process
  // that loaded no project of its own (panelsim alone) has yet to take.
  if (g_ModelId == 0 && modelCode_ != 0) {
    g_ModelId = modelCode_;
    GetPanelSize(modelCode_, &g_PanelWidth, &g_PanelHeight);
  }
  const WindowSize size = KeypadSize(kind);
  const int x = std::max(0, (g_PanelWidth - size.width) / 2), y = std::max(0, (g_PanelHeight - size.height) / 2);
  keypad_.kind = kind;
  // A number input whose "Active" is not 0 (a text input of subtype 2 from
  // 2 on) takes its entry on the screen, from the project's own keypad keys:
  // the panel opens no keypad window.
  const int32_t active = input && input->Type() == 6 ? input->Number("Active", 0) : 0;
  const bool windowless = input && input->Type() == 6 &&
                          (input->SubType() == 1 ? active != 0 : input->SubType() == 2 && active >= 2);
  // A CE panel's password table has windows of its own (OpenCeTableLocked).
  const bool ceTable = kind == SimKeypad::kPasswordTable && IsSeriesCE();
  if (!windowless && !ceTable) keypad_.window = MakeKeypad(kind, {x, y, x + size.width - 1, y + size.height - 1});
  keypad_.input = input;
  head_.windowX = x;
  head_.windowY = y;
  head_.keypadPage = 0;
  // A function key's password window goes with the key's focus; the panel's
  // own password keypad with its window flag.
  const bool byKey = input && input->Type() == kTypeFunctionKey;
  if (kind == SimKeypad::kPassword && !byKey) {
    head_.windowFlags |= kPasswordKeypadFlag;
  } else if (input && (kind != SimKeypad::kPasswordTable || byKey)) {
    // The input focus names the element (an aux key on no screen); a text
    // input of subtype 3 takes the first focus pair.
    uint16_t screen = 0;
    for (const PanelScreen& s : project_.screens)
      for (const PanelElement& e : s.elements)
        if (&e == input) screen = s.number;
    if (input->Type() == 6 && input->SubType() == 3) {
      head_.focus1Screen = screen;
      head_.focus1Element = input->id;
    } else {
      head_.focus2Screen = screen;
      head_.focus2Element = input->id;
    }
  }
  if (ceTable) OpenCeTableLocked();
}

void PanelSim::CloseKeypadLocked() {
  CloseCeTableLocked();
  if (keypad_.kind == SimKeypad::kPassword) head_.windowFlags &= static_cast<uint8_t>(~kPasswordKeypadFlag);
  if (keypad_.input) {
    head_.focus1Screen = 0;
    head_.focus1Element = 0;
    head_.focus2Screen = 0;
    head_.focus2Element = 0;
  }
  keypad_ = Keypad{};
  head_.keypadPage = 0;
}

bool PanelSim::ActOnKeypadLocked(uint32_t command, int32_t x, int32_t y) {
  if (keypad_.kind == SimKeypad::kNone || !keypad_.window) return false;
  CKeypadWin& w = *keypad_.window;
  const RECT& r = w.GetRect();
  if (x < r.left || x > r.right || y < r.top || y > r.bottom) return false;
  if (command != kCmdPenDown) return true;
  const int title = w.GetTitleHeight();
  if (y < r.top + title) {
    // The right end of the title bar holds the close button.
    if (x > r.right - title) CloseKeypadLocked();
    return true;
  }
  POINT p{x, y};
  w.PanelToClientPoint(p);
  const int key = w.KeyAt(p.x, p.y);
  if (key >= 0) PressKeypadKeyLocked(w.GetKey(static_cast<size_t>(key))->GetCaption());
  return true;
}

void PanelSim::PressKeypadKeyLocked(const std::string& caption) {
  std::string& text = keypad_.text;
  if (caption == "CLR") {
    text.clear();
  } else if (caption == "DEL") {
    if (!text.empty()) text.pop_back();
  } else if (caption == "ALT") {
    head_.keypadPage ^= 1;
    if (auto* asc = dynamic_cast<CAscKeypadWin*>(keypad_.window.get())) asc->SetPage(head_.keypadPage);
  } else if (caption == "+/-") {
    if (!text.empty() && text[0] == '-') text.erase(0, 1);
    else text.insert(text.begin(), '-');
  } else if (caption == "\x1E") {
    keypad_.selected = std::max(0, keypad_.selected - 1);
  } else if (caption == "\x1F") {
    keypad_.selected = std::min(7, keypad_.selected + 1);
  } else if (caption == "SAVE & Quit") {
    CloseKeypadLocked();
  } else if (IsEnter(caption)) {
    CommitKeypadLocked();
  } else if (caption.size() == 1 && text.size() < TextLimit(keypad_.kind)) {
    if (keypad_.kind == SimKeypad::kBinary && caption != "0" && caption != "1") return;
    text += caption;
  }
}

void PanelSim::CommitKeypadLocked() {
  std::string& text = keypad_.text;
  switch (keypad_.kind) {
    case SimKeypad::kPassword: {
      // The first level whose password was typed becomes the current level.
      for (size_t i = 0; i < passwords_.size(); ++i) {
        if (!text.empty() && passwords_[i] == text) {
          head_.level = static_cast<uint8_t>(i);
          CloseKeypadLocked();
          return;
        }
      }
      text.clear();
      return;
    }
    case SimKeypad::kPasswordTable:
      if (keypad_.selected <= head_.level) passwords_[static_cast<size_t>(keypad_.selected)] = text;
      text.clear();
      return;
    case SimKeypad::kAscii:
      if (keypad_.input) {
        const PanelItem& item = keypad_.input->write.Set() ? keypad_.input->write : keypad_.input->read;
        std::vector<uint32_t>& values = registers_[item.address];
        values.assign(std::max<size_t>(item.count, 1), 0);
        for (size_t i = 0; i < text.size() && i < values.size(); ++i) values[i] = static_cast<uint8_t>(text[i]);
        HoldLocked(item.address);
      }
      break;
    default:
      if (keypad_.input) {
        const int base = keypad_.kind == SimKeypad::kNumeric ? 10 : keypad_.kind == SimKeypad::kBinary ? 2 : 16;
        uint32_t value = 0;
        if (base == 10)
          value = static_cast<uint32_t>(static_cast<int32_t>(std::lround(std::strtod(text.c_str(), nullptr))));
        else
          value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, base));
        WriteFirstValueLocked(keypad_.input->write.Set() ? keypad_.input->write : keypad_.input->read, value);
      }
      break;
  }
  CloseKeypadLocked();
}

}  // namespace panelsim
