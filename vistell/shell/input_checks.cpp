#include "vistell/shell/input_checks.h"

#include "platform/codepage.h"

bool IsPasswordCharAllowed(char32_t c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  // The letters of Latin-1: ª µ º, À-Ö, Ø-ö, ø-ÿ.
  return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

bool PasswordFieldHolds(char16_t c) {
  if (!IsPasswordCharAllowed(c)) return false;
  if (c < 0x80) return true;
  // The conversion writes '?' for what the code page lacks: only a round
  // trip tells a held letter from one that would be sent as something else.
  const std::u16string one(1, c);
  return AnsiToWide(WideToAnsi(one)) == one;
}

bool PasswordFieldHolds(std::u16string_view text) {
  for (char16_t c : text)
    if (!PasswordFieldHolds(c)) return false;
  return true;
}

bool PasswordFieldTakes(const PanelText& text) {
  if (text.bytes.size() > kPasswordMaxBytes) return false;
  const std::u16string wide = AnsiToWide(text);
  // Bytes that are no text of the code page come back otherwise.
  return PasswordFieldHolds(wide) && WideToAnsi(wide) == text;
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
