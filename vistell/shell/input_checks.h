// Checks of the values typed into the dialogs, kept apart from the widgets
// so that they are tested as plain tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "vistell/core/globals.h"

// A character the password field holds: a decimal digit 0-9 or a letter,
// code 255 at most (A-Z, a-z, ª, µ, º and the Latin-1 letters À-ÿ but for
// × and ÷), as the C library's wide classification has it. Backspace edits
// the field but is no part of its text.
bool IsPasswordCharAllowed(char32_t c);
// The same, and the text code page holds it, so that the password is sent
// as that very letter: under 950, é is refused rather than sent as '?'.
bool PasswordFieldHolds(char16_t c);
// Whether the field can hold this whole text: every character of it is one
// PasswordFieldHolds takes. A text with one other character is refused
// whole, never kept with that character left out.
bool PasswordFieldHolds(std::u16string_view text);
  // At most kPasswordMaxBytes bytes of characters the field holds. The one
  // rule of the unlock password: the dialog's OK, -l and the launcher maker
  // all ask it, so nothing locks a screen the dialog cannot unlock.
bool PasswordFieldTakes(const PanelText& text);

// A TCP port: 1 to 5 digits, value 1-65535.
bool ParsePort(std::string_view text, uint16_t& port);
