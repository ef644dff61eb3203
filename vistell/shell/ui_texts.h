// The built-in Traditional Chinese texts of the menus and dialogs, keyed as
// in the language files (see vistell/core/language_file.h), and the ids of
// the string table every language carries.
#pragma once
#include <cstddef>
#include <span>

struct UiTextEntry {
  char kind;
  const char* key;
  const char* text;  // UTF-8
};

std::span<const UiTextEntry> BuiltInUiTexts();
std::span<const int> StringTableIds();
