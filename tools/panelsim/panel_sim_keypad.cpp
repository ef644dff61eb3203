// The simulated panel's keypads: where their keys lie (the same places as
// the mirror's, so a touch on the mirror lands on the same key here), what a
// key does to the text being typed, and what Enter does with it.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/mutex.h"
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

// Bits of one item of the register: a byte, a word or a double word.
int RegisterBits(uint8_t memLen) {
  switch (memLen) {
    case 1: case 5: case 255: return 8;
    case 2: case 4: case 6: return 16;
    default: return 32;
  }
}

// The whole text as a number of that base: digits only, no sign, at most 32
// bits; false for anything else.
bool ParseDigits(const std::string& text, int base, uint32_t* out) {
  if (text.empty() || text.size() > 32 || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, base);
  if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// The whole text as a decimal number; false otherwise ("", "-", "1.2.3").
bool ParseDecimal(const std::string& text, double* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || end == text.c_str() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// BCD digits of a whole number, the sign in the top nibble; false when the
// digits do not fit the register.
bool ToBcd(int64_t value, int bits, bool signedForm, uint32_t* out) {
  const bool negative = value < 0;
  if (negative && !signedForm) return false;
  uint64_t rest = static_cast<uint64_t>(negative ? -value : value);
  const int digits = bits / 4 - (negative ? 1 : 0);
  uint32_t bcd = 0;
  for (int i = 0; i < digits && rest; ++i, rest /= 10) bcd |= static_cast<uint32_t>(rest % 10) << (4 * i);
  if (rest) return false;
  if (negative) bcd |= 0xFu << (bits - 4);
  *out = bcd;
  return true;
}

float FloatOfBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

// The text is read in the keypad's base (a decimal number with the input's
// digits after the point), then held to the limits the project gives the input,
// compared as its keypad's range line shows them (formats 1 and 3 unsigned, 4
// and 5 unsigned hexadecimal, 6 float, others signed), and to what its register
// holds: a byte, word or double word, as binary, two's complement, BCD (format
// 7 with 0xF in the top nibble of a negative value) or a float.
bool KeypadEntryValue(const std::string& text, SimKeypad kind, const PanelElement& input, const PanelItem& item,
                      uint32_t* raw) {
  const int bits = RegisterBits(item.memLen);
  const uint64_t widest = bits == 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
  const uint8_t format = input.writeFormat;
  if (kind == SimKeypad::kHex || kind == SimKeypad::kBinary) {
    uint32_t v = 0;
    if (!ParseDigits(text, kind == SimKeypad::kHex ? 16 : 2, &v) || v > widest) return false;
    if (input.limited && (v < input.minValue || v > input.maxValue)) return false;
    *raw = v;
    return true;
  }
  double typed = 0;
  if (!ParseDecimal(text, &typed)) return false;
  if (format == 6) {
    const float f = static_cast<float>(typed);
    if (bits != 32 || !std::isfinite(f)) return false;
    if (input.limited && (f < FloatOfBits(input.minValue) || f > FloatOfBits(input.maxValue))) return false;
    std::memcpy(raw, &f, sizeof f);
    return true;
  }
  // A fraction the input cannot hold is outside what it takes: 1.5 on a
  // whole-number input is no 2. Zeros behind the last digit change nothing.
  if (const size_t point = text.find('.'); point != std::string::npos) {
    const size_t last = text.find_last_not_of('0');
    if (last > point && last - point > input.decimals) return false;
  }
  const double scaled = std::round(typed * std::pow(10.0, input.decimals));
  if (std::fabs(scaled) > 4294967295.0) return false;
  const auto v = static_cast<int64_t>(scaled);
  const bool unsignedForm = format == 1 || format == 3;
  if (input.limited) {
    const int64_t low = unsignedForm ? int64_t{input.minValue} : int64_t{static_cast<int32_t>(input.minValue)};
    const int64_t high = unsignedForm ? int64_t{input.maxValue} : int64_t{static_cast<int32_t>(input.maxValue)};
    if (v < low || v > high) return false;
  }
  if (format == 1 || format == 7) return ToBcd(v, bits, format == 7, raw);
  if (unsignedForm ? v < 0 || static_cast<uint64_t>(v) > widest
                   : v < -static_cast<int64_t>(widest / 2) - 1 || v > static_cast<int64_t>(widest / 2))
    return false;
  *raw = static_cast<uint32_t>(v) & static_cast<uint32_t>(widest);
  return true;
}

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
  platform::MutexLock hold(mutex_);
  const PanelElement* input = nullptr;
  // A CE panel's password table belongs to its function key. A typing keypad
  // goes to the first input that opens that kind: the viewer picks the keypad
  // from the focused input's own format. The password keypad and table stand
  // by themselves beside the first number input.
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
  platform::MutexLock hold(mutex_);
  return keypad_.kind;
}

std::string PanelSim::KeypadText() const {
  platform::MutexLock hold(mutex_);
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
        // A text longer than the input holds is refused, not cut.
        const int32_t room = keypad_.input->textLength;
        if (room > 0 && text.size() > static_cast<size_t>(room)) return;
        const PanelItem& item = keypad_.input->write.Set() ? keypad_.input->write : keypad_.input->read;
        std::vector<uint32_t>& values = registers_[item.address];
        values.assign(std::max<size_t>(item.count, 1), 0);
        for (size_t i = 0; i < text.size() && i < values.size(); ++i) values[i] = static_cast<uint8_t>(text[i]);
        HoldLocked(item.address);
      }
      break;
    default:
      if (keypad_.input) {
        const PanelItem& item = keypad_.input->write.Set() ? keypad_.input->write : keypad_.input->read;
        uint32_t value = 0;
        // A refused entry leaves the keypad open with what was typed, and
        // the register as it was.
        if (!KeypadEntryValue(text, keypad_.kind, *keypad_.input, item, &value)) return;
        WriteFirstValueLocked(item, value);
      }
      break;
  }
  CloseKeypadLocked();
}

}  // namespace panelsim
