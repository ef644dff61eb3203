// The program's own message boxes: failures and questions titled "Vistell",
// with texts from the string table of the user-interface language.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "vistell/core/string_ids.h"

// Formats printf-style UTF-8 text (cut to 4095 UTF-16 characters) and shows
// it through platform::Ui() with the caption "Vistell" and the given box type.
// Returns the button pressed; 0 when formatting failed or when another box of
// these functions is open (the new one is dropped, not queued).
int MessageBoxFormat(unsigned type, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Shows the string-table text of the id as it is: the text is never used as
// a format, so a translation holding '%' cannot read arguments that are not
// there. A missing id gives an empty box.
int MessageBoxById(unsigned type, StringId id);

// The text of a string id, at most 511 characters; empty when missing. Comes
// from the installed loader when there is one (the shell's language file),
// else from the built-in Traditional Chinese table.
std::u16string LoadStringById(StringId id);
// The text of the id with each "%s" in turn given a part, in one pass: a
// part holding "%s" (a path may) is never filled itself.
std::u16string LoadStringFilled(StringId id, std::initializer_list<std::u16string> parts);
// The built-in Traditional Chinese text of an id; empty when there is none.
std::u16string BuiltInStringById(StringId id);

// Installs the loader of the selected language; an empty function returns to
// the built-in table. With a loader installed, an id it does not know is
// missing (as with a language library that lacks the string).
using StringTableLoader = std::function<bool(StringId id, std::u16string& out)>;
void SetStringTableLoader(StringTableLoader loader);
