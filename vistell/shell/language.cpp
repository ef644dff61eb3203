/*
 * Switches the interface between the built-in texts and one loaded language file. LoadLanguageDll
 * turns a name into a table index and a path, and Select loads the file and installs the loader
 * that message strings go through. Menu and dialog texts skip that loader and are looked up
 * through g_LanguageResources on each call. While its library pointer is null they come from the
 * built-in table.
 */
#include "vistell/shell/language.h"

#include <sys/stat.h>

#include <cstring>
#include <strings.h>

#include "platform/folders.h"
#include "platform/ui_services.h"
#include "platform/win_types.h"
#include "vistell/core/debug.h"
#include "vistell/core/language_file.h"
#include "vistell/core/message_box.h"
#include "vistell/shell/ui_texts.h"

const char* const LanguageTable[kLanguageCount] = {"TradChinese", "English", "SimpChinese", "Turkish"};

LanguageResources g_LanguageResources;

namespace {

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const UiTextEntry* FindBuiltIn(char kind, std::string_view key) {
  for (const UiTextEntry& entry : BuiltInUiTexts())
    if (entry.kind == kind && key == entry.key) return &entry;
  return nullptr;
}

}  // namespace

int LanguageResources::Select(int i, const std::string& path) {
  // Tested first, so choosing the current language again reads no file.
  if (i == currentIndex) return 1;
  if (currentIndex != builtInIndex) {
    library.reset();
    SetStringTableLoader({});
  }
  if (i == builtInIndex) {
    currentIndex = i;
    return 1;
  }
  auto file = std::make_shared<LanguageFile>();
  std::string error;
  if (!file->Load(path, &error)) {
    DebugPrint("Language file %s: %s\n", path.c_str(), error.c_str());
    // The previous language is already dropped by now, so a failed load ends at the built-in
    // texts, not at the language used before.
    currentIndex = builtInIndex;
    return 0;
  }
  // The loader below captures its own share of the file, so resetting library alone would leave
  // its strings in use; each reset therefore goes with SetStringTableLoader({}).
  library = file;
  currentIndex = i;
  // A file that lacks a text (or gives it empty) still shows the built-in
  // one rather than a blank box.
  SetStringTableLoader([file](StringId id, std::u16string& out) {
    if (file->FindString(StringIdNumber(id), out) && !out.empty()) return true;
    out = BuiltInStringById(id);
    return !out.empty();
  });
  return 1;
}

void LanguageResources::SetBuiltIn(int i) { builtInIndex = i; }

void LanguageResources::Release() {
  if (currentIndex == builtInIndex) return;
  library.reset();
  SetStringTableLoader({});
  currentIndex = builtInIndex;
}

std::string LanguageFilePath(const std::string& programFolder, const std::string& name) {
  std::string inFolder = platform::JoinPath(platform::JoinPath(programFolder, "Language"), name + ".lng");
  if (FileExists(inFolder)) return inFolder;
  // Returned without a check: when neither file exists, the load fails on this path and the
  // message names it.
  return platform::JoinPath(programFolder, name + ".lng");
}

int LoadLanguageDll(const char* name, const std::string& programFolder) {
  if (name == nullptr) return 0;
  int index = -1;
  std::string tableName;
  for (int i = 0; i < kLanguageCount; ++i) {
    // The table's spelling names the file, not the caller's: "english" leads to English.lng even
    // where file names are case-sensitive.
    tableName = LanguageTable[i];
    if (strcasecmp(tableName.c_str(), name) == 0) {
      index = i;
      break;
    }
  }
  if (index < 0) return 0;
  if (index == 0) g_LanguageResources.SetBuiltIn(0);
  std::string path = LanguageFilePath(programFolder, tableName);
  if (!g_LanguageResources.Select(index, path)) {
    platform::Ui().MessageBox(u"Load " + platform::ShownPath(path) + u" fail", u"ERROR", MB_OK);
  }
  // A known name gives 1 even after a failed load; currentIndex tells the two apart.
  return 1;
}

bool FindUiText(char kind, std::string_view key, std::string& out) {
  if (g_LanguageResources.library == nullptr) {
    const UiTextEntry* entry = FindBuiltIn(kind, key);
    if (entry == nullptr) return false;
    out = entry->text;
    return true;
  }
  const std::string* text = g_LanguageResources.library->Find(kind, key);
  // No fallback here: false lets UiText make its second lookup in the built-in table.
  if (text == nullptr || text->empty()) return false;
  out = *text;
  return true;
}

std::string UiText(char kind, std::string_view key) {
  std::string text;
  if (FindUiText(kind, key, text)) return text;
  const UiTextEntry* entry = FindBuiltIn(kind, key);
  return entry ? entry->text : std::string();
}

void ResetLanguage() {
  g_LanguageResources.library.reset();
  g_LanguageResources.currentIndex = 0;
  g_LanguageResources.builtInIndex = 0;
  SetStringTableLoader({});
}

void NotifyProjectModel(int) {}
