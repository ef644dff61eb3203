// The built-in Traditional Chinese texts of the menus and dialogs, keyed as
// in the language files (see vistell/core/language_file.h). The string
// table's ids are in vistell/core/string_ids.h.
#pragma once
#include <cstddef>
#include <span>

struct UiTextEntry {
  char kind;
  const char* key;
  const char* text;  // UTF-8
};

std::span<const UiTextEntry> BuiltInUiTexts();
