#include "vistell/shell/input_checks.h"

bool IsPasswordCharAllowed(char32_t c) {
  return c == 8 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::u16string FilterPasswordText(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c != 8 && IsPasswordCharAllowed(c)) out.push_back(c);
  }
  return out;
}

bool PasswordFieldTakes(std::string_view text) {
  if (text.size() > kPasswordMaxBytes) return false;
  for (char c : text)
    if (c == 8 || !IsPasswordCharAllowed(static_cast<unsigned char>(c))) return false;
  return true;
}

bool ParsePort(std::string_view text, uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}
