// Checks of the values typed into the dialogs, kept apart from the widgets
// so that they are tested as plain tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vistell/core/globals.h"

// The password field passes backspace, the digits 0-9 and the letters a-z
// and A-Z (what the C library classifies as such for codes up to 255 in the
// "C" locale); everything else, input-method text included, is dropped.
bool IsPasswordCharAllowed(char32_t c);
// The text with every character that the field would drop removed (backspace
// included: it edits, it is not text).
std::u16string FilterPasswordText(std::u16string_view text);
// Whether the password dialog takes this 8-bit text: at most
// kPasswordMaxBytes bytes, each one the field passes (a byte of a
// multi-byte letter never is). The one rule of the unlock password: the
// dialog's OK, the -l option and the launcher maker all ask it, so no
// launcher or command line locks a screen the dialog cannot unlock.
bool PasswordFieldTakes(std::string_view text);

// A TCP port: 1 to 5 digits, value 1-65535.
bool ParsePort(std::string_view text, uint16_t& port);
