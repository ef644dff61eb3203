// The file-maker dialog offscreen: its controls, its checks and a launcher
// made from a test program folder.
#include "vistell/shell/file_maker_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "vistell/core/ini_file.h"
#include "vistell/core/standalone_archive.h"
#include "vistell/shell/app.h"
#include "vistell/shell/settings.h"
#include "vistell/shell/testing/shell_test_util.h"

namespace {

QLineEdit* EditOf(QWidget* dialog, int id) { return Control<QLineEdit>(dialog, id); }

// What a launcher carries from the program's folder besides the program.
std::vector<std::string> CarriedFiles() {
  std::vector<std::string> names = StandaloneProgramFiles();
  names.push_back("Vistell.env");
  names.push_back("Language/English.lng");
  return names;
}

// A program folder of small stand-ins for each of them (but `leftOut`) and
// for the program.
void FillProgramFolder(const std::string& program, const std::string& leftOut = "") {
  platform::MakeFolders(program + "/Language");
  for (const std::string& name : CarriedFiles())
    if (name != leftOut) std::ofstream(program + "/" + name) << "file " << name;
  std::ofstream(program + "/vistell") << "program";
}

// The dialog, opened afresh, taken with an address and the output path.
void AcceptWith(CFileMakerDialog& dialog, const std::string& output) {
  dialog.show();
  EditOf(&dialog, 1008)->setText("127.0.0.1");
  EditOf(&dialog, 1006)->setText(QString::fromStdString(output));
  Control<QPushButton>(&dialog, 1)->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
}

// The locale the program's arguments are written in, for one test.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) {
    const char* before = std::getenv("LC_ALL");
    had_ = before != nullptr;
    if (had_) kept_ = before;
    setenv("LC_ALL", name, 1);
  }
  ~ScopedLocale() {
    if (had_)
      setenv("LC_ALL", kept_.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  bool had_ = false;
  std::string kept_;
};

TEST(FileMakerDialog, OpensWithTheDefaultsEveryTime) {
  for (int round = 0; round < 2; ++round) {
    CFileMakerDialog dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(EditOf(&dialog, 1008));
    EXPECT_EQ(EditOf(&dialog, 1008)->text(), "");  // no address is assumed
    EXPECT_EQ(EditOf(&dialog, 1009)->text(), "12348");
    EXPECT_EQ(EditOf(&dialog, 1005)->text(), kDefaultFileMakerPassword);
    EXPECT_EQ(EditOf(&dialog, 1007)->text(), kDefaultFileMakerPassword);
    EXPECT_EQ(EditOf(&dialog, 1005)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(EditOf(&dialog, 1007)->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(Control<QCheckBox>(&dialog, 1001)->isChecked());
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("製作執行檔"));
    EXPECT_EQ(Control<QCheckBox>(&dialog, 1001)->text(), QString::fromUtf8("需要解鎖密碼"));
    EditOf(&dialog, 1009)->setText("1");
    Control<QCheckBox>(&dialog, 1001)->setChecked(false);
    EXPECT_FALSE(EditOf(&dialog, 1007)->isEnabled());
    Control<QCheckBox>(&dialog, 1001)->setChecked(true);
    EXPECT_TRUE(EditOf(&dialog, 1007)->isEnabled());
    dialog.reject();
  }
  // Addresses given to the dialog: kept, or shown as 255.255.255.255.
  CFileMakerDialog dialog(nullptr);
  dialog.m_Address = u"127.000.0.1";
  dialog.OnInitDialog();
  EXPECT_EQ(EditOf(&dialog, 1008)->text(), "127.0.0.1");
  dialog.m_Address = u"panel";
  dialog.OnInitDialog();
  EXPECT_EQ(EditOf(&dialog, 1008)->text(), "255.255.255.255");
}

TEST(FileMakerDialog, RefusesAnIncompleteOutputPath) {
  for (const char* bad : {"", "Panel", "Panel.exe", "/tmp/Panel", "relative/Panel.exe", "/tmp/.exe", "/tmp/dir/"}) {
    EXPECT_FALSE(IsCompleteOutputPath(bad)) << bad;
  }
  EXPECT_TRUE(IsCompleteOutputPath("/tmp/Panel.exe"));
  EXPECT_TRUE(IsCompleteOutputPath("/Panel.run"));

  ScopedUiRecorder ui;
  CFileMakerDialog dialog(nullptr);
  dialog.show();
  EditOf(&dialog, 1006)->setText("/tmp/Panel");
  Control<QPushButton>(&dialog, 1)->click();
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(ui.recorder.Boxes().size(), 1u);
  EXPECT_EQ(ui.recorder.Boxes()[0].text, u"輸出的路徑不存在");
  dialog.reject();
}

// Cut, it named another file, which the launcher replaced; here the cut name
// is a file that is there, and stays as it was.
TEST(FileMakerDialog, AnOutputPathLongerThanItsFieldIsRefusedNeverCut) {
  ScopedTempFolder folder;
  ScopedUiRecorder ui;
  std::string cut = folder.path;
  while (cut.size() + 201 + 10 < 511) cut += "/" + std::string(200, 'd');
  platform::MakeFolders(cut);
  cut += "/" + std::string(511 - cut.size() - 5, 'p') + ".run";
  ASSERT_EQ(511u, cut.size());
  std::ofstream(cut) << "the user's own file";
  const std::string typed = cut + std::string(24, 'x');
  ASSERT_TRUE(IsCompleteOutputPath(cut));

  CFileMakerDialog dialog(nullptr);
  dialog.m_Unlock = 0;
  dialog.show();
  EditOf(&dialog, 1008)->setText("127.0.0.1");
  EditOf(&dialog, 1009)->setText("12349");
  EditOf(&dialog, 1005)->setText("secret");
  EditOf(&dialog, 1006)->setText(QString::fromStdString(typed));
  Control<QPushButton>(&dialog, 1)->click();
  EXPECT_NE(QDialog::Accepted, dialog.result()) << "a launcher would be made at " << dialog.m_OutputPath.size()
                                                << " characters of the path";
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(1u, ui.recorder.Boxes().size());
  EXPECT_EQ(u"輸出檔案路徑最多 511 個字元，未製作執行檔", ui.recorder.Boxes()[0].text);
  EXPECT_EQ(QString::fromStdString(typed), EditOf(&dialog, 1006)->text()) << "the field keeps the path typed";
  std::ifstream kept(cut);
  EXPECT_EQ("the user's own file", std::string(std::istreambuf_iterator<char>(kept), {}));
  dialog.reject();
}

TEST(FileMakerDialog, MakesALauncherFromTheTypedValues) {
  ScopedTempFolder folder;
  ScopedUiRecorder ui;
  const std::string program = folder.path + "/program";
  FillProgramFolder(program);

  CFileMakerDialog dialog(nullptr);
  dialog.show();
  EditOf(&dialog, 1008)->setText("127.0.0.1");
  EditOf(&dialog, 1009)->setText("12349");
  EditOf(&dialog, 1005)->setText("secret");
  EditOf(&dialog, 1007)->setText("unlock");
  const std::string output = folder.path + "/Panel.exe";
  EditOf(&dialog, 1006)->setText(QString::fromStdString(output));
  dialog.adjustSize();
  const std::string shots = platform::JoinPath(platform::ProgramFolder(), "../screenshots");
  platform::MakeFolders(shots);
  EXPECT_TRUE(dialog.grab().toImage().save(QString::fromStdString(shots + "/file_maker_dialog.png")));
  Control<QPushButton>(&dialog, 1)->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(LauncherParameters(dialog), "127.0.0.1 12349 secret -lunlock -FullScr");

  ASSERT_EQ(MakeLauncher(dialog, program, program + "/vistell"), 0);
  struct stat info {};
  ASSERT_EQ(stat(output.c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  CExtractor reader;
  ASSERT_EQ(reader.ReadDirectory(output), kArchiveDone);
  EXPECT_EQ(reader.parameters(), "127.0.0.1 12349 secret -lunlock -FullScr");
  ASSERT_EQ(ui.recorder.Boxes().size(), 1u);
  EXPECT_EQ(ui.recorder.Boxes()[0].text, u"執行檔製作完成");

  // Without the unlock option, and an address given with leading zeros.
  dialog.m_Unlock = 0;
  dialog.m_Address = u"127.000.0.2";
  dialog.show();
  dialog.OnInitDialog();
  EditOf(&dialog, 1006)->setText(QString::fromStdString(output));
  Control<QPushButton>(&dialog, 1)->click();
  EXPECT_EQ(LauncherParameters(dialog), "127.0.0.2 12349 secret -FullScr");
  // A failed making (no launcher's front to pack) says so, naming the file
  // not written and the one missing, never that the file is done.
  EXPECT_LT(MakeLauncher(dialog, folder.path + "/nothing", folder.path + "/nothing/vistell"), 0);
  ASSERT_EQ(ui.recorder.Boxes().size(), 2u);
  EXPECT_EQ(ui.recorder.Boxes()[1].text, u"無法寫入執行檔 " + Utf8ToWide(output) + u"：" +
                                             Utf8ToWide(folder.path) + u"/nothing/Boot.bin: No such file or directory");
}

// Whichever file of the program's folder the launcher carries is missing (a
// bezel picture, the language file), the box names it, not the output,
// which is not written; one standing there as a folder is named as well.
TEST(FileMakerDialog, AMissingFileTheLauncherCarriesIsNamed) {
  ScopedTempFolder folder;
  ScopedUiRecorder ui;
  const std::string program = folder.path + "/program";
  struct BuiltInLanguageAfter {
    ~BuiltInLanguageAfter() { EnvironmentSettings::Language[0] = '\0'; }
  } builtIn;
  ASSERT_TRUE(platform::CopyToField(EnvironmentSettings::Language, "English"));
  CFileMakerDialog dialog(nullptr);
  const std::string output = folder.path + "/Panel.exe";
  ASSERT_NO_FATAL_FAILURE(AcceptWith(dialog, output));
  for (const bool asFolder : {false, true}) {
    for (const std::string& missing : CarriedFiles()) {
      SCOPED_TRACE(missing + (asFolder ? " a folder" : " missing"));
      std::filesystem::remove_all(program);
      FillProgramFolder(program, missing);
      if (asFolder) platform::MakeFolders(program + "/" + missing);
      const size_t boxes = ui.recorder.Boxes().size();
      EXPECT_LT(MakeLauncher(dialog, program, program + "/vistell"), 0);
      ASSERT_EQ(ui.recorder.Boxes().size(), boxes + 1);
      EXPECT_EQ(ui.recorder.Boxes().back().text, u"無法寫入執行檔 " + Utf8ToWide(output) + u"：" +
                                                 Utf8ToWide(program + "/" + missing) + u": " +
                                                 (asFolder ? u"Is a directory" : u"No such file or directory"));
      EXPECT_FALSE(std::filesystem::exists(output));
    }
  }
}

// The launcher holds the passwords: it is its maker's alone whatever the
// umask, also over an earlier file that was open to others.
TEST(FileMakerDialog, TheLauncherIsItsMakersAlone) {
  ScopedTempFolder folder;
  ScopedUiRecorder ui;
  const std::string program = folder.path + "/program";
  FillProgramFolder(program);
  CFileMakerDialog dialog(nullptr);
  const std::string output = folder.path + "/Panel.exe";
  ASSERT_NO_FATAL_FAILURE(AcceptWith(dialog, output));
  const mode_t before = ::umask(0);
  for (const mode_t mask : {022u, 077u, 0u}) {
    for (const mode_t there : {0u, 0600u, 0755u, 0666u}) {
      SCOPED_TRACE(std::to_string(mask) + " over " + std::to_string(there));
      ::umask(mask);
      std::filesystem::remove(output);
      if (there != 0) {
        std::ofstream(output) << "earlier";
        ASSERT_EQ(0, ::chmod(output.c_str(), there));
      }
      ASSERT_EQ(MakeLauncher(dialog, program, program + "/vistell"), 0);
      struct stat st {};
      ASSERT_EQ(0, ::stat(output.c_str(), &st));
      EXPECT_EQ(0700u, st.st_mode & 07777);
    }
  }
  ::umask(before);
}

// A line that needed no quotes keeps the form launchers have always had. The
// launcher keeps its line in UTF-8 and hands each word over in the locale's
// encoding; the program sends the code page's bytes (written here by hand
// from the 1252 table).
TEST(FileMakerDialog, TakesOnlyValuesTheLauncherStartsWithAsShown) {
  const std::u16string kAddress = u"請輸入人機的 IP 位址：四個 0 到 255 的數字 (例如 127.0.0.1)";
  const std::u16string kPort = u"請輸入 1 到 65535 之間的連接埠";
  const std::u16string kPassword = u"連線密碼不能含有雙引號 (\") 或系統字碼頁沒有的字元";
  const std::u16string kLength = u"連線密碼最多 19 個字元 (一個中文字算兩個)";
  const struct {
    const char* address;
    const char* port;
    const char* password;  // UTF-8
    const char* inLine;    // the password as the line holds it (UTF-8)
    const char* sent;      // the password the program sends, in code page 1252
    std::u16string box;    // empty when OK is taken
    const char* connects = "127.0.0.1";
  } cases[] = {
      {"127.0.0.1", "65535", "pw", "pw", "pw", u""},
      {"127.0.0.1", "12348", "ab cd", "\"ab cd\"", "ab cd", u""},
      {"127.0.0.1", "12348", "a\tb", "\"a\tb\"", "a\tb", u""},
      {"127.0.0.1", "12348", "", "\"\"", "", u""},
      {"127.0.0.1", "12348", "-x", "-x", "-x", u""},
      {"127.0.0.1", "12348", "caf\xC3\xA9", "caf\xC3\xA9", "caf\xE9", u""},
      {"127.0.0.1", "12348", "M\xC3\xBCller1", "M\xC3\xBCller1", "M\xFCller1", u""},
      {"127.0.0.1", "12348", "a\"b", nullptr, nullptr, kPassword},
      {"127.0.0.1", "12348", "\xE4\xB8\xAD", nullptr, nullptr, kPassword},  // a CJK letter, not in 1252
      // What the connection sends whole (19 bytes of the code page), or refused.
      {"127.0.0.1", "12348", "abcdefghijklmnopqrs", "abcdefghijklmnopqrs", "abcdefghijklmnopqrs", u""},
      {"127.0.0.1", "12348", "abcdefghijklmnopqr\xC3\xA9", "abcdefghijklmnopqr\xC3\xA9", "abcdefghijklmnopqr\xE9",
       u""},
      {"127.0.0.1", "12348", "abcdefghijklmnopqrsWRONG", nullptr, nullptr, kLength},
      {"127.0.0.1", "12348", "abcdefghijklmnopqrst", nullptr, nullptr, kLength},
      {"127.0.0.1", "12348", "abcdefghijklmnopqrs\xC3\xA9", nullptr, nullptr, kLength},
      {"127.0.0.1", "65536", "pw", nullptr, nullptr, kPort},
      {"127.0.0.1", "99999", "pw", nullptr, nullptr, kPort},
      {"127.0.0.1", "", "pw", nullptr, nullptr, kPort},
      {"127.0.0.1", "+1", "pw", nullptr, nullptr, kPort},
      // Every key stays in the field; the address is read as every address
      // field reads it, and one no panel can have makes no launcher.
      {"127.0.0.010", "12348", "pw", "pw", "pw", u"", "127.0.0.10"},
      {" 127.0.0.3 ", "12348", "pw", "pw", "pw", u"", "127.0.0.3"},
      {"0127.0.0.1", "12348", "pw", nullptr, nullptr, kAddress},
      {"127.0.0.256", "12348", "pw", nullptr, nullptr, kAddress},
      {"300.1.1.1", "12348", "pw", nullptr, nullptr, kAddress},
      {"1.2.3.4.5", "12348", "pw", nullptr, nullptr, kAddress},
      {"", "12348", "pw", nullptr, nullptr, kAddress},
      {"0.0.0.0", "12348", "pw", nullptr, nullptr, kAddress},
      {"0.1.2.3", "12348", "pw", nullptr, nullptr, kAddress},
      {"224.0.0.1", "12348", "pw", nullptr, nullptr, kAddress},
      {"239.255.255.255", "12348", "pw", nullptr, nullptr, kAddress},
      {"240.0.0.1", "12348", "pw", nullptr, nullptr, kAddress},
      {"255.255.255.255", "12348", "pw", nullptr, nullptr, kAddress},
      {"127.0.0", "12348", "pw", nullptr, nullptr, kAddress},
      {"127.0.0.", "12348", "pw", nullptr, nullptr, kAddress},
  };
  ScopedLocale utf8("C.UTF-8");
  SetTextCodePageOverride(1252);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " " + c.port + " " + c.password);
    ScopedUiRecorder ui;
    CFileMakerDialog dialog(nullptr);
    dialog.show();
    EditOf(&dialog, 1006)->setText("/tmp/Panel.exe");
    EditOf(&dialog, 1008)->setText(c.address);
    EXPECT_EQ(EditOf(&dialog, 1008)->text(), c.address);
    EditOf(&dialog, 1009)->setText(c.port);
    EditOf(&dialog, 1005)->setText(QString::fromUtf8(c.password));
    EXPECT_EQ(EditOf(&dialog, 1005)->text(), QString::fromUtf8(c.password));
    Control<QPushButton>(&dialog, 1)->click();
    if (c.box.empty()) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_TRUE(ui.recorder.Boxes().empty());
      EXPECT_EQ(LauncherParameters(dialog), std::string(c.connects) + " " + c.port + " " + c.inLine + " -l" +
                                                kDefaultFileMakerPassword + " -FullScr");
      const std::optional<std::vector<std::string>> words = ArchiveArguments(LauncherParameters(dialog));
      ASSERT_TRUE(words);
      const CommandLine line = ReadCommandLine(*words);
      EXPECT_EQ(line.verdict, CommandLine::kRun);
      EXPECT_TRUE(line.ignored.empty());
      EXPECT_EQ(line.address.bytes, c.connects);
      EXPECT_EQ(line.port, std::stoi(c.port));
      EXPECT_EQ(line.password.bytes, c.sent);
      EXPECT_EQ(line.unlockPassword.bytes, kDefaultFileMakerPassword);
      EXPECT_TRUE(line.fullScreen);
    } else {
      EXPECT_TRUE(dialog.isVisible());
      ASSERT_EQ(ui.recorder.Boxes().size(), 1u);
      EXPECT_EQ(ui.recorder.Boxes()[0].text, c.box);
      EXPECT_EQ(dialog.focusWidget(), EditOf(&dialog, c.box == kAddress ? 1008 : c.box == kPort ? 1009 : 1005));
      dialog.reject();
    }
  }
  SetTextCodePageOverride(0);
}

// A launcher made and read back holds the line whole, and hands the program
// the same bytes the dialog sends, in both code pages.
TEST(FileMakerDialog, ALauncherCarriesThePasswordInTheCodePage) {
  ScopedTempFolder folder;
  ScopedUiRecorder ui;
  const std::string program = folder.path + "/program";
  FillProgramFolder(program);
  ScopedLocale utf8("C.UTF-8");
  const struct {
    unsigned codePage;
    const char* typed;  // UTF-8
    const char* sent;
  } cases[] = {{1252, "p\xC3\xA9", "\x70\xE9"}, {950, "\xE5\xAF\x86\xE7\xA2\xBC", "\xB1\x4B\xBD\x58"}};
  for (const auto& c : cases) {
    SetTextCodePageOverride(c.codePage);
    CFileMakerDialog dialog(nullptr);
    dialog.show();
    EditOf(&dialog, 1008)->setText("127.0.0.4");
    EditOf(&dialog, 1005)->setText(QString::fromUtf8(c.typed));
    const std::string output = folder.path + "/Panel" + std::to_string(c.codePage) + ".exe";
    EditOf(&dialog, 1006)->setText(QString::fromStdString(output));
    Control<QPushButton>(&dialog, 1)->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(MakeLauncher(dialog, program, program + "/vistell"), 0);
    CExtractor reader;
    ASSERT_EQ(reader.ReadDirectory(output), kArchiveDone);
    const std::optional<std::vector<std::string>> words = ArchiveArguments(reader.parameters());
    ASSERT_TRUE(words);
    EXPECT_EQ(ReadCommandLine(*words).password.bytes, c.sent);
  }
  SetTextCodePageOverride(0);
}

// The launched program refuses to start with an unlock password its unlock
// dialog could not take (at most 19 letters and digits), so OK takes
// none other while the box is checked; every line it does take starts.
TEST(FileMakerDialog, TakesOnlyAnUnlockPasswordTheLaunchedProgramStartsWith) {
  const std::u16string kWarning = u"解鎖密碼最多 19 個字元，只能是字母與數字";
  const struct {
    bool unlock;
    const char* text;  // UTF-8
    bool taken;
  } cases[] = {
      {true, "abcdEF12", true},   {true, "Z9", true},          {true, "", true},
      {true, "abcdEF123", true},  {true, "abcdefghij123456789", true},
      {true, "abcdefghij1234567890", false},
      {true, "ab-cd", false},      {true, "ab cd", false},
      {true, "abc\xC4\x9F", false},  // ğ, a letter beyond code 255
      {true, "\xEF\xBC\xA1", false},  // fullwidth A
      {true, "ab\"cd", false},   {false, "ab-cd 123456789", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.unlock ? "checked " : "unchecked ") + c.text);
    ScopedUiRecorder ui;
    CFileMakerDialog dialog(nullptr);
    dialog.show();
    EditOf(&dialog, 1006)->setText("/tmp/Panel.exe");
    EditOf(&dialog, 1008)->setText("127.0.0.1");
    EditOf(&dialog, 1005)->setText("secret");
    Control<QCheckBox>(&dialog, 1001)->setChecked(c.unlock);
    EditOf(&dialog, 1007)->setText(QString::fromUtf8(c.text));
    Control<QPushButton>(&dialog, 1)->click();
    if (!c.taken) {
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_NE(dialog.result(), QDialog::Accepted);
      ASSERT_EQ(ui.recorder.Boxes().size(), 1u);
      EXPECT_EQ(ui.recorder.Boxes()[0].text, kWarning);
      EXPECT_EQ(dialog.focusWidget(), EditOf(&dialog, 1007));
      dialog.reject();
      continue;
    }
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(ui.recorder.Boxes().empty());
    const std::string unlock = c.unlock ? std::string(" -l") + c.text : "";
    EXPECT_EQ(LauncherParameters(dialog), "127.0.0.1 12348 secret" + unlock + " -FullScr");
    // The line as the launcher splits it starts the program, locked with
    // exactly the password typed.
    const CommandLine line = ParseCommandLine(SplitArchiveCommandLine(LauncherParameters(dialog)));
    EXPECT_EQ(line.verdict, CommandLine::kRun);
    EXPECT_TRUE(line.ignored.empty());
    EXPECT_EQ(line.unlock, c.unlock);
    EXPECT_EQ(line.unlockPassword.bytes, c.unlock ? c.text : "");
  }
  // A stored default password the unlock dialog could not take starts in the
  // field and meets the same check.
  ScopedTempFolder folder;
  std::ofstream(folder.path + "/Vistell.env") << "[Environment]\r\nFileMakerPassword=ab-cd\r\n";
  IniFile ini;
  ASSERT_TRUE(ini.Load((folder.path + "/Vistell.env").c_str()));
  ReadFileMakerSettings(ini);
  ScopedUiRecorder ui;
  CFileMakerDialog dialog(nullptr);
  dialog.show();
  ResetFileMakerSettings();
  EditOf(&dialog, 1006)->setText("/tmp/Panel.exe");
  EditOf(&dialog, 1008)->setText("127.0.0.1");
  Control<QPushButton>(&dialog, 1)->click();
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(ui.recorder.Boxes().size(), 1u);
  EXPECT_EQ(ui.recorder.Boxes()[0].text, kWarning);
  dialog.reject();
}

TEST(FileMakerDialog, DefaultPasswordIsASetting) {
  ScopedTempFolder folder;
  const std::string path = folder.path + "/Vistell.env";
  std::ofstream(path) << "[Environment]\r\nFileMakerPassword=4711\r\n";
  IniFile ini;
  ASSERT_TRUE(ini.Load(path.c_str()));
  ReadFileMakerSettings(ini);
  EXPECT_EQ(FileMakerSettingsLine(), "FileMakerPassword=4711");
  CFileMakerDialog dialog(nullptr);
  EXPECT_EQ(dialog.m_Password, u"4711");
  EXPECT_EQ(dialog.m_UnlockPassword, u"4711");
  ResetFileMakerSettings();
  EXPECT_EQ(FileMakerSettingsLine(), std::string("FileMakerPassword=") + kDefaultFileMakerPassword);

  // A stored password longer than the connection sends is refused as a
  // missing key is: the shipped value stays, and is saved again.
  std::ofstream(path) << "[Environment]\r\nFileMakerPassword=abcdefghijklmnopqrsWRONG\r\n";
  ASSERT_TRUE(ini.Load(path.c_str()));
  ReadFileMakerSettings(ini);
  EXPECT_EQ(FileMakerSettingsLine(), std::string("FileMakerPassword=") + kDefaultFileMakerPassword);
  std::ofstream(path) << "[Environment]\r\nFileMakerPassword=abcdefghijklmnopqrs\r\n";
  ASSERT_TRUE(ini.Load(path.c_str()));
  ReadFileMakerSettings(ini);
  EXPECT_EQ(FileMakerSettingsLine(), "FileMakerPassword=abcdefghijklmnopqrs");
  ResetFileMakerSettings();
}

}  // namespace
