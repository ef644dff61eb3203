/*
 * Checks language selection from the file on disk to the text shown. The fixture gives each of its
 * tests a temporary program folder, a recorder for message boxes and a freshly reset
 * g_LanguageResources; a test writes small .lng files there, calls LoadLanguageDll, then compares
 * texts, index and boxes. The first test reads the program's real Language folder instead, and the
 * last one checks Qt's own translations without the fixture.
 */
#include "vistell/shell/language.h"
#include "vistell/shell/qt_text.h"

#include <gtest/gtest.h>

#include <QTranslator>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "vistell/core/language_file.h"
#include "vistell/core/message_box.h"
#include "vistell/shell/ui_texts.h"
#include "vistell/shell/testing/shell_test_util.h"

namespace {

// Creates no folder: the parent must exist already, and a failed write goes unreported until a
// later expectation misses its text.
void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class LanguageTest : public ::testing::Test {
 protected:
  // The language state is global and outlives a test, so it is reset on both sides of each one.
  // The Language subfolder has to be made before InFolder paths can be written.
  void SetUp() override {
    ResetLanguage();
    platform::MakeFolders(platform::JoinPath(temp_.path, "Language"));
  }
  void TearDown() override { ResetLanguage(); }
  std::string InFolder(const char* name) { return platform::JoinPath(temp_.path, std::string("Language/") + name); }
  std::string Beside(const char* name) { return platform::JoinPath(temp_.path, name); }

  ScopedTempFolder temp_;
  // Collects the message boxes, so a test can tell a quiet load from one that reported a failure.
  ScopedUiRecorder ui_;
};

// Every language the program offers, and every file in its Language folder,
// gives a text for each string id the code names and for each caption, and
// holds no other key; so does the built-in table for the string ids.
TEST_F(LanguageTest, ShippedFilesCarryEveryText) {
  std::set<std::string> names;
  // After the reset the built-in index is 0, so TradChinese needs no file; if the folder holds one
  // all the same, the loop below adds it.
  for (int i = 0; i < kLanguageCount; ++i)
    if (i != g_LanguageResources.builtInIndex) names.insert(LanguageTable[i]);
  // Also catches files the table does not list; the set keeps a language found both ways from
  // being checked twice.
  for (const auto& item :
       std::filesystem::directory_iterator(platform::JoinPath(platform::ProgramFolder(), "Language")))
    if (item.path().extension() == ".lng") names.insert(item.path().stem().string());
  for (const std::string& name : names) {
    LanguageFile file;
    std::string error;
    std::string path = LanguageFilePath(platform::ProgramFolder(), name);
    ASSERT_TRUE(file.Load(path, &error)) << path << ": " << error;
    for (StringId id : kStringIds) {
      const std::string key = std::to_string(StringIdNumber(id));
      const std::string* text = file.Find('S', key);
      EXPECT_TRUE(text != nullptr && !text->empty()) << name << " S " << key;
    }
    for (const UiTextEntry& entry : BuiltInUiTexts())
      EXPECT_NE(nullptr, file.Find(entry.kind, entry.key)) << name << " " << entry.kind << " " << entry.key;
    // Every expected key was looked up above, so an equal count leaves no room for extra ones: one
    // unknown key in the file makes Size() one too many.
    EXPECT_EQ(std::size(kStringIds) + BuiltInUiTexts().size(), file.Size()) << name << " has no stray keys";
  }
  for (StringId id : kStringIds) EXPECT_FALSE(BuiltInStringById(id).empty()) << StringIdNumber(id);
}

TEST_F(LanguageTest, NameIsMatchedWithoutCaseAndTheLanguageFolderWins) {
  // The same id stands in both files with different texts, so the text shown tells which file was
  // read. 32772 and the reconnect question are left out on purpose, to exercise both fallbacks:
  // the string loader's and UiText's.
  WriteAll(InFolder("English.lng"), "S 105 = from the Language folder\nM 32771 = New\n");
  WriteAll(Beside("English.lng"), "S 105 = beside the program\n");
  EXPECT_EQ(1, LoadLanguageDll("english", temp_.path));
  EXPECT_EQ(1, g_LanguageResources.currentIndex);
  EXPECT_EQ(u"from the Language folder", LoadStringById(StringId::kWrongPasswordEnterAgain));
  EXPECT_EQ(BuiltInStringById(StringId::kLinkLostReconnectQuestion),
            LoadStringById(StringId::kLinkLostReconnectQuestion))
      << "a string the file lacks keeps its built-in text";
  EXPECT_EQ("New", UiText('M', "32771"));
  EXPECT_EQ("關閉連線", UiText('M', "32772")) << "a caption the file lacks falls back to the built-in one";
  EXPECT_TRUE(ui_.recorder.Boxes().empty());
}

// A file that gives an entry empty (or is empty altogether) shows the
// built-in text for it rather than a blank box or caption.
TEST_F(LanguageTest, EmptyEntriesAndEmptyFilesFallBackToTheBuiltInTexts) {
  // Two empty entries around a filled one: 105 and 32771 must fall back, while 107 shows that the
  // file itself is in use.
  WriteAll(InFolder("English.lng"), "S 105 =\nS 107 = kept\nM 32771 =\n");
  ASSERT_EQ(1, LoadLanguageDll("English", temp_.path));
  ASSERT_EQ(1, g_LanguageResources.currentIndex) << "empty entries are allowed in the file";
  EXPECT_EQ(BuiltInStringById(StringId::kWrongPasswordEnterAgain), LoadStringById(StringId::kWrongPasswordEnterAgain));
  EXPECT_EQ(u"kept", LoadStringById(StringId::kWrongPassword));
  EXPECT_EQ("新連線", UiText('M', "32771"));
  ResetLanguage();
  WriteAll(InFolder("Turkish.lng"), "");
  // An empty file is a valid one: the load succeeds and index 3 stays selected, although each text
  // then comes from the built-in tables.
  ASSERT_EQ(1, LoadLanguageDll("Turkish", temp_.path));
  ASSERT_EQ(3, g_LanguageResources.currentIndex);
  EXPECT_TRUE(ui_.recorder.Boxes().empty());
  EXPECT_EQ(BuiltInStringById(StringId::kWrongPasswordEnterAgain), LoadStringById(StringId::kWrongPasswordEnterAgain));
  EXPECT_EQ(BuiltInStringById(StringId::kScreensUpdatedReconnect), LoadStringById(StringId::kScreensUpdatedReconnect));
  EXPECT_EQ("新連線", UiText('M', "32771"));
}

// A language's name is its file's name, the system's bytes: the code page of
// the panel's texts has no part in finding it, even one (EBCDIC 500) that
// writes no letter as ASCII does.
TEST_F(LanguageTest, TheFileIsFoundWhateverTheTextCodePage) {
  WriteAll(InFolder("English.lng"), "S 105 = from the Language folder\n");
  SetTextCodePageOverride(500);
  const int loaded = LoadLanguageDll("English", temp_.path);
  // Taken off straight after the load, before the expectations: ResetLanguage in TearDown does not
  // touch the override, and it would otherwise reach into later tests.
  SetTextCodePageOverride(0);
  EXPECT_EQ(1, loaded);
  EXPECT_EQ(1, g_LanguageResources.currentIndex);
  EXPECT_EQ(u"from the Language folder", LoadStringById(StringId::kWrongPasswordEnterAgain));
  EXPECT_TRUE(ui_.recorder.Boxes().empty());
}

TEST_F(LanguageTest, FileBesideTheProgramServesWhenTheFolderHasNone) {
  // SetUp made the Language folder but nothing is in it, so LanguageFilePath goes on to the file
  // beside the program. The non-ASCII letters also check that the file is read as UTF-8.
  WriteAll(Beside("Turkish.lng"), "S 105 = Parola yanlış\n");
  EXPECT_EQ(1, LoadLanguageDll("Turkish", temp_.path));
  EXPECT_EQ(3, g_LanguageResources.currentIndex);
  EXPECT_EQ(u"Parola yanlış", LoadStringById(StringId::kWrongPasswordEnterAgain));
}

TEST_F(LanguageTest, MissingOrBadFileNamesThePathAndKeepsTheBuiltInTexts) {
  // The result is 1 because the name is known; the failure shows only in the box and in the index
  // staying 0. With no file in either place, the path named is the one beside the program, the
  // last choice.
  EXPECT_EQ(1, LoadLanguageDll("English", temp_.path));
  auto boxes = ui_.recorder.Boxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Load " + Utf8ToWide(Beside("English.lng")) + u" fail", boxes[0].text);
  EXPECT_EQ(u"ERROR", boxes[0].caption);
  EXPECT_EQ(0, g_LanguageResources.currentIndex);
  EXPECT_EQ(BuiltInStringById(StringId::kWrongPasswordEnterAgain), LoadStringById(StringId::kWrongPasswordEnterAgain));
  EXPECT_EQ("新連線", UiText('M', "32771"));

  // The file exists, but giving key 105 twice makes it fail to load. The box now names the path
  // inside the Language folder, since that is where a file was found.
  WriteAll(InFolder("SimpChinese.lng"), "S 105 = ok\nS 105 = twice\n");
  EXPECT_EQ(1, LoadLanguageDll("SimpChinese", temp_.path));
  // The recorder keeps the first box, so the new one is the second, at index 1.
  ASSERT_EQ(2u, ui_.recorder.Boxes().size());
  EXPECT_EQ(u"Load " + Utf8ToWide(InFolder("SimpChinese.lng")) + u" fail", ui_.recorder.Boxes()[1].text);
  EXPECT_EQ(0, g_LanguageResources.currentIndex);
}

TEST_F(LanguageTest, BuiltInAndUnknownNamesLoadNothing) {
  WriteAll(InFolder("TradChinese.lng"), "S 105 = never read\n");
  // Index 0 is already current, so Select returns before it opens the file, and the text written
  // above must not appear.
  EXPECT_EQ(1, LoadLanguageDll("TradChinese", temp_.path));
  EXPECT_EQ(0, LoadLanguageDll("Klingon", temp_.path));
  EXPECT_EQ(0, LoadLanguageDll("", temp_.path));
  EXPECT_TRUE(ui_.recorder.Boxes().empty());
  EXPECT_EQ(nullptr, g_LanguageResources.library);
  EXPECT_EQ(BuiltInStringById(StringId::kWrongPasswordEnterAgain), LoadStringById(StringId::kWrongPasswordEnterAgain));
}

// A plain TEST without the fixture, so it resets the language itself, before each case and once at
// the end.
TEST(QtTranslation, QtsOwnButtonsFollowTheLanguage) {
  // Qt's message-box buttons, as Debian's translations of Qt give them.
  const std::pair<const char*, const char*> cases[] = {
      {"TradChinese", "取消"}, {"SimpChinese", "取消"}, {"English", "Cancel"}, {"Turkish", "İptal"}};
  for (const auto& [name, cancel] : cases) {
    ResetLanguage();
    // Only the index is set and library stays null, so the test depends on no .lng file.
    for (int i = 0; i < kLanguageCount; ++i)
      if (std::string_view(LanguageTable[i]) == name) g_LanguageResources.currentIndex = i;
    QTranslator translator;
    if (!LoadQtTranslation(translator)) {
      // Recorded without leaving the test, so the remaining languages are still checked and the
      // final reset still runs.
      ADD_FAILURE() << "no Qt translation for " << name << " (package qt6-translations-l10n)";
      continue;
    }
    // No entry leaves Qt's own English.
    QString shown = translator.translate("QPlatformTheme", "Cancel");
    if (shown.isEmpty()) shown = QStringLiteral("Cancel");
    EXPECT_EQ(QString::fromUtf8(cancel), shown) << name;
  }
  ResetLanguage();
}

}  // namespace
