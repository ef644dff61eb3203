#include "vistell/shell/file_maker_dialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/ipv4_address.h"
#include "platform/replace_file.h"
#include "platform/ui_services.h"
#include "platform/win_types.h"
#include "vistell/core/message_box.h"
#include "vistell/core/standalone_archive.h"
#include "vistell/shell/input_checks.h"
#include "vistell/shell/ip_setup_dialog.h"
#include "vistell/shell/qt_text.h"
#include "vistell/shell/settings.h"
#include "widgets/whole_field.h"

namespace {

constexpr int kTemplate = 140;
constexpr int kMaxField = 511;

// The language file's text when it has one, else the built-in caption.
QString Text(const std::string& control, const char* builtIn) {
  const QString text = DialogText(kTemplate, control);
  return text.isEmpty() ? QString::fromUtf8(builtIn) : text;
}

QLineEdit* Edit(QWidget* parent, int id, bool masked) {
  auto* edit = new QLineEdit(parent);
  SetControlId(edit, id);
  if (masked) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

QLabel* Label(QWidget* parent, const char* name, const char* builtIn) {
  auto* label = new QLabel(Text(name, builtIn), parent);
  label->setObjectName(name);
  return label;
}

// The address as the connection reads it, written back without leading
// zeros; false for a text no connection reads as an address.
bool ParseDottedAddress(const QString& text, QString* normal) {
  const std::optional<uint32_t> address = platform::ReadDottedAddress(text.toStdString());
  if (address) *normal = QString::fromStdString(platform::DottedAddressText(*address));
  return address.has_value();
}

std::u16string FieldText(const QLineEdit* edit) { return ToU16(edit->text()); }

// The words the launched program is to start with, in order.
std::vector<std::u16string> LauncherWords(const std::u16string& address, const std::u16string& port,
                                          const std::u16string& password, bool unlock,
                                          const std::u16string& unlockPassword) {
  std::vector<std::u16string> words{address, port, password};
  if (unlock) words.push_back(u"-l" + unlockPassword);
  words.push_back(u"-FullScr");
  return words;
}

// The launcher splits its line at spaces and tabs, and a '"' opens or closes
// a quoted part. Only a word that would otherwise vanish or fall apart is
// quoted, so every line that needed no quotes stays as it always was.
std::u16string LauncherLine(const std::vector<std::u16string>& words) {
  std::u16string line;
  for (const std::u16string& word : words) {
    if (!line.empty()) line += u' ';
    line += word.empty() || word.find_first_of(u" \t") != std::u16string::npos ? u'"' + word + u'"' : word;
  }
  return line;
}

// Whether the launched program gets back exactly these words, and sends
// each as the code page's bytes of what was typed: a '"' has no escape in the
// launcher's splitting, and a character the code page lacks has no bytes.
bool LauncherCarries(const std::vector<std::u16string>& words) {
  for (const std::u16string& word : words)
    if (!WideToAnsiExact(word)) return false;
  const std::vector<std::string> split = SplitArchiveCommandLine(WideToUtf8(LauncherLine(words)));
  return std::equal(split.begin(), split.end(), words.begin(), words.end(),
                    [](const std::string& got, const std::u16string& shown) { return Utf8ToWide(got) == shown; });
}

}  // namespace


CFileMakerDialog::CFileMakerDialog(PanelFinder* finder, QWidget* parent) : widgets::Dialog(parent), finder_(finder) {
  SetUpDialog(this, kTemplate, "新細明體", 10);
  if (windowTitle().isEmpty()) setWindowTitle(QString::fromUtf8("製作執行檔"));
  m_Password = AnsiToWide(PanelText(FileMakerSettings::DefaultPassword));
  m_UnlockPassword = m_Password;

  auto* connection = new QGroupBox(Text("group_connection", "連線設定"), this);
  connection->setObjectName("group_connection");
  // Every key lands as typed: OK reads the text as every address field does
  // and names a text that is no address, rather than a key dropped unseen
  // turning it into another address.
  address_ = Edit(connection, 1008, false);
  port_ = Edit(connection, 1009, false);
  // The port field's rule is the connection dialog's: five digits, whole.
  widgets::TakeDigitsWhole(port_, 5);
  password_ = Edit(connection, 1005, true);
  // A pasted line break would go into the launcher unseen behind the
  // placeholders, and no panel's password ends with one.
  widgets::TakeWhole(password_, -1, [](char16_t c) { return c != u'\n' && c != u'\r'; });
  auto* search = new QPushButton(Text("1011", "尋找"), connection);
  SetControlId(search, 1011);
  search->setEnabled(finder_ != nullptr);
  auto* grid = new QGridLayout(connection);
  grid->addWidget(Label(connection, "label_address", "位址:"), 0, 0);
  grid->addWidget(address_, 0, 1);
  grid->addWidget(Label(connection, "label_port", "埠:"), 1, 0);
  grid->addWidget(port_, 1, 1);
  grid->addWidget(search, 1, 2);
  grid->addWidget(Label(connection, "label_password", "密碼"), 2, 0);
  grid->addWidget(password_, 2, 1);

  auto* lock = new QGroupBox(Text("group_lock", "畫面鎖定"), this);
  lock->setObjectName("group_lock");
  unlock_ = new QCheckBox(Text("1001", "需要解鎖密碼"), lock);
  SetControlId(unlock_, 1001);
  unlockPassword_ = Edit(lock, 1007, true);
  auto* lockGrid = new QGridLayout(lock);
  lockGrid->addWidget(unlock_, 0, 0, 1, 2);
  lockGrid->addWidget(Label(lock, "label_unlock", "解鎖密碼"), 1, 0);
  lockGrid->addWidget(unlockPassword_, 1, 1);

  output_ = Edit(this, 1006, false);
  auto* browse = new QPushButton(Text("1000", "..."), this);
  SetControlId(browse, 1000);
  auto* outputRow = new QHBoxLayout;
  outputRow->addWidget(output_, 1);
  outputRow->addWidget(browse);

  auto [ok, cancel] = MakeOkCancel(this, kTemplate);
  if (ok->text().isEmpty()) ok->setText(QString::fromUtf8("確定"));
  if (cancel->text().isEmpty()) cancel->setText(QString::fromUtf8("取消"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(connection);
  layout->addWidget(lock);
  layout->addWidget(Label(this, "label_output", "輸出檔案名稱"));
  layout->addLayout(outputRow);
  layout->addLayout(buttons);

  connect(unlock_, &QCheckBox::toggled, unlockPassword_, &QWidget::setEnabled);
  connect(browse, &QPushButton::clicked, this, &CFileMakerDialog::OnBrowse);
  connect(search, &QPushButton::clicked, this, &CFileMakerDialog::OnSearch);
  resize(420, 340);
}

void CFileMakerDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!initialised_) OnInitDialog();
}

void CFileMakerDialog::OnInitDialog() {
  initialised_ = true;
  output_->setText(FromU16(m_OutputPath));
  // An unparsable address shows as 255.255.255.255; no address stays empty.
  const QString address = FromU16(m_Address);
  QString parsed;
  if (address.isEmpty())
    address_->clear();
  else if (ParseDottedAddress(address, &parsed))
    address_->setText(parsed);
  else
    address_->setText(QStringLiteral("255.255.255.255"));
  port_->setText(FromU16(m_Port));
  password_->setText(FromU16(m_Password));
  unlockPassword_->setText(FromU16(m_UnlockPassword));
  const QSignalBlocker quiet(unlock_);  // the password field's state is left as it is here
  unlock_->setChecked(m_Unlock == 1);
}

void CFileMakerDialog::OnBrowse() {
  const QString path = QFileDialog::getSaveFileName(this, QString(), output_->text(),
                                                    QStringLiteral("Panel (*.exe);;All Files(*.*)"), nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
  if (path.isEmpty()) return;
  // The chosen file's folder, read back by the bytes Qt named it by, must
  // be there: a damaged name is said so, and the field keeps its text.
  const std::string bytes = ChosenPath(path);
  const size_t slash = bytes.rfind('/');
  struct stat st {};
  if (slash == std::string::npos || ::stat(bytes.substr(0, slash + 1).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    MessageBoxFormat(MB_OK, "The chosen file's name cannot be read here; type its path: %s", path.toStdString().c_str());
    return;
  }
  output_->setText(PathToQString(bytes));
  m_OutputPath = ToU16(output_->text());
}

void CFileMakerDialog::OnSearch() {
  if (!finder_) return;
  CIPSetupDialog search(finder_, this);
  search.SetAddress(FromU16(m_Address));
  search.m_SearchMode = 1;
  if (search.exec() == QDialog::Rejected) return;
  m_Address = ToU16(search.GetAddress());
  address_->setText(search.GetAddress());
  port_->setText(QString::number(search.GetPort()));
}

bool IsCompleteOutputPath(const std::string& text) {
  const std::filesystem::path path(text);
  return path.has_root_directory() && path.has_parent_path() && !path.stem().empty() &&
         path.extension().string().size() > 1 && path.filename() != path.stem();
}

void CFileMakerDialog::accept() {
  const QString output = output_->text();
  // Cut to what the field holds, the path would name another file, which
  // the launcher would then replace.
  if (output.size() > kMaxField) {
    MessageBoxById(MB_OK, StringId::kOutputPathTooLong);
    output_->setFocus();
    return;
  }
  const std::optional<std::string> outputPath = QStringToPath(output);
  if (!outputPath || !IsCompleteOutputPath(*outputPath)) {
    MessageBoxById(MB_OK, StringId::kOutputPathIncomplete);
    return;
  }
  // An unfinished address or a port above 16 bits would be read as another, and
  // an address no panel can have never connects.
  const std::optional<uint32_t> address = platform::ReadDottedAddress(address_->text().trimmed().toStdString());
  if (!address || !platform::IsDestinationAddress(*address)) {
    WarnAndFocus(StringId::kEnterAddress, address_);
    return;
  }
  uint16_t port = 0;
  if (!ParsePort(port_->text().toStdString(), port)) {
    WarnAndFocus(StringId::kEnterPort, port_);
    return;
  }
  // The launched program refuses a password longer than its connection
  // sends, so such a launcher would never connect.
  if (!ConnPassHolds(WideToAnsi(FieldText(password_)).bytes)) {
    WarnAndFocus(StringId::kConnectionPasswordTooLong, password_);
    return;
  }
  // The launcher hands the unlock password to the program, which refuses to
  // start with one its unlock dialog could not take: such a launcher would
  // never run. An unchecked box sends none, so its text does not matter.
  if (unlock_->isChecked() && !PasswordFieldTakes(WideToAnsi(FieldText(unlockPassword_)))) {
    WarnAndFocus(StringId::kUnlockPasswordTooLong, unlockPassword_);
    return;
  }
  const std::u16string addressText = Utf8ToWide(platform::DottedAddressText(*address));
  // Address, port and unlock password are plain words by now, so a line the
  // launcher would split otherwise than shown is the connection password's.
  if (!LauncherCarries(LauncherWords(addressText, FieldText(port_), FieldText(password_), unlock_->isChecked(),
                                     FieldText(unlockPassword_)))) {
    WarnAndFocus(StringId::kConnectionPasswordBadCharacter, password_);
    return;
  }
  m_OutputPath = ToU16(output);
  m_Address = addressText;
  m_Port = FieldText(port_);
  m_Password = FieldText(password_);
  m_UnlockPassword = FieldText(unlockPassword_);
  m_Unlock = unlock_->isChecked() ? 1 : 0;
  QDialog::accept();
}

std::string LauncherParameters(const CFileMakerDialog& d) {
  return WideToUtf8(
      LauncherLine(LauncherWords(d.m_Address, d.m_Port, d.m_Password, d.m_Unlock == 1, d.m_UnlockPassword)));
}

int32_t MakeLauncher(const CFileMakerDialog& dialog, const std::string& programFolder,
                     const std::string& programPath) {
  const std::string output = platform::PathOfShown(dialog.m_OutputPath).value_or(std::string());
  const std::string parameters = LauncherParameters(dialog);
  const std::string language = EnvironmentSettings::Language;
  errno = 0;
  std::string unreadable;
  const int32_t result =
      programFolder.empty()
          ? MakeStandaloneExecutable(output, parameters, language, &unreadable)
          : MakeStandaloneExecutable(programFolder, programPath, output, parameters, language, &unreadable);
  if (result >= 0) {
    MessageBoxById(MB_OK, StringId::kExecutableDone);
    return result;
  }
  // The earlier file is kept whole; the user must not take it for the new
  // launcher, and needs the cause to mend it (a full disk, a read-only
  // folder, a folder or a device at the path, or a file of the program's
  // folder that the launcher carries missing: that file is named).
  const int cause = errno != 0 ? errno : EIO;
  const std::string why = unreadable.empty() ? platform::ReplaceFailureText(output, cause)
                                             : WideToUtf8(platform::ShownPath(unreadable)) + ": " +
                                                   platform::ReplaceFailureText(unreadable, cause);
  std::fprintf(stderr, "vistell: writing %s failed: %s\n", output.c_str(), why.c_str());
  const std::u16string text = LoadStringFilled(StringId::kExecutableNotWritten, {dialog.m_OutputPath, Utf8ToWide(why)});
  MessageBoxFormat(MB_OK, "%s", WideToUtf8(text).c_str());
  return result;
}

int32_t RunMakeFileCommand(PanelFinder* finder, QWidget* parent) {
  CFileMakerDialog dialog(finder, parent);
  if (dialog.exec() != QDialog::Accepted) return -1;
  return MakeLauncher(dialog);
}
