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

// String ids of the dialogs' own warnings.
constexpr int kSelectAddressId = 150;
constexpr int kEnterAddressId = 151;
constexpr int kEnterPortId = 152;
constexpr int kEnterIntegerId = 153;  // two "%d": the range
constexpr int kWarningCaptionId = 154;
constexpr int kEnterUnlockPasswordId = 155;
constexpr int kEnterConnectionPasswordId = 156;
constexpr int kConnectionPasswordLengthId = 157;
constexpr int kLauncherNotWrittenId = 159;  // two "%s": the path, then why
