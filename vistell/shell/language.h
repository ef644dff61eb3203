// The user-interface language. Traditional Chinese is built in; the other
// languages are id-keyed text files "Language/<name>.lng" beside the program
// (or, failing that, "<name>.lng" beside it). A language is chosen once per
// run, at start-up.
#pragma once
#include <memory>
#include <string>
#include <string_view>

class LanguageFile;

constexpr int kLanguageCount = 4;
// "TradChinese", "English", "SimpChinese", "Turkish" in index order: the
// language files' names too, the system's bytes.
extern const char* const LanguageTable[kLanguageCount];

struct LanguageResources {
  int builtInIndex = 0;
  int currentIndex = 0;
  // The loaded language file; null while the built-in language is in use.
  std::shared_ptr<const LanguageFile> library;

  // Makes language i current, loading its file from the path. 1 on success;
  // 0 when the file cannot be loaded (the built-in language then serves).
  int Select(int i, const std::string& path);
  void SetBuiltIn(int i);
  // Drops the loaded file unless the built-in language is current.
  void Release();
};

extern LanguageResources g_LanguageResources;

// Selects the language of the name (case ignored) from the program folder;
// 1 when the name is known, 0 (and no change) otherwise. A file that is
// missing or bad shows "Load %s fail" captioned "ERROR".
int LoadLanguageDll(const char* name, const std::string& programFolder);

// The path LoadLanguageDll tries for a language name.
std::string LanguageFilePath(const std::string& programFolder, const std::string& name);

// The text of a menu or dialog entry (UTF-8) in the current language; the
// built-in text when the language has none.
std::string UiText(char kind, std::string_view key);
// The current language's own text; false when it has none.
bool FindUiText(char kind, std::string_view key, std::string& out);

// Returns to the built-in language; for tests.
void ResetLanguage();

// The loader reports an accepted project's model; nothing here needs it.
void NotifyProjectModel(int modelCode);
