#include "vistell/shell/setting_dialog.h"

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
#include <cstring>
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/fixed_field.h"
#include "platform/folders.h"
#include "platform/ui_services.h"
#include "platform/win_types.h"
#include "vistell/shell/edit_spin.h"
#include "vistell/shell/globals.h"
#include "vistell/core/ini_file.h"
#include "vistell/core/link_state.h"
#include "vistell/core/message_box.h"
#include "vistell/shell/qt_text.h"
#include "vistell/shell/settings.h"
#include "widgets/whole_field.h"

namespace {

constexpr int kTemplate = 501;
constexpr size_t kMaxRecordPathBytes = sizeof EnvironmentSettings::RecordPath - 1;

bool IsWritableFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RecordPathHolds(const std::string& path) {
  return platform::FitsField(path, sizeof EnvironmentSettings::RecordPath);
}

void SayRecordFolderTooLong(const std::string& path) {
  MessageBoxFormat(MB_OK, "%s", WideToUtf8(RecordFolderTooLongText(path)).c_str());
}

CEditSpin* MakeSpin(QWidget* parent, int id) {
  auto* spin = new CEditSpin(parent);
  SetControlId(spin, id);
  return spin;
}

}  // namespace

CSettingDialog::CSettingDialog(QWidget* parent) : widgets::Dialog(parent) {
  SetUpDialog(this, kTemplate, "MS Shell Dlg", 9);

  auto* parameters = new QGroupBox(DialogText(kTemplate, "group_parameters"), this);
  parameters->setObjectName("group_parameters");
  refresh_ = MakeSpin(parameters, 1004);
  alarmRecord_ = new QCheckBox(DialogText(kTemplate, "1008"), parameters);
  SetControlId(alarmRecord_, 1008);
  recordLabel_ = new QLabel(DialogText(kTemplate, "1010"), parameters);
  SetControlId(recordLabel_, 1010);
  recordPath_ = new QLineEdit(parameters);
  SetControlId(recordPath_, 1009);
  // A line break would end the folder's line in the settings file.
  widgets::TakeWhole(recordPath_, static_cast<int>(kMaxRecordPathBytes), IniFile::HoldsCharacter);
  browse_ = new QPushButton(DialogText(kTemplate, "1000"), parameters);
  SetControlId(browse_, 1000);
  browse_->setFixedWidth(32);
  // Hidden as in the template until the dialog opens.
  for (QWidget* w : {static_cast<QWidget*>(alarmRecord_), static_cast<QWidget*>(recordLabel_),
                     static_cast<QWidget*>(recordPath_), static_cast<QWidget*>(browse_)})
    w->setVisible(false);
  auto* pg = new QGridLayout(parameters);
  pg->addWidget(MakeNamedLabel(parameters, kTemplate, "label_refresh"), 0, 0);
  pg->addWidget(refresh_, 0, 1);
  pg->addWidget(alarmRecord_, 1, 0, 1, 3);
  pg->addWidget(recordLabel_, 2, 0);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(recordPath_, 1);
  pathRow->addWidget(browse_);
  pg->addLayout(pathRow, 2, 1, 1, 2);
  pg->setColumnStretch(2, 1);

  auto* reconnect = new QGroupBox(DialogText(kTemplate, "group_reconnect"), this);
  reconnect->setObjectName("group_reconnect");
  unlimited_ = new QCheckBox(DialogText(kTemplate, "1011"), reconnect);
  SetControlId(unlimited_, 1011);
  count_ = MakeSpin(reconnect, 1006);
  delay_ = MakeSpin(reconnect, 1005);
  auto* rg = new QGridLayout(reconnect);
  rg->addWidget(unlimited_, 0, 0, 1, 3);
  rg->addWidget(MakeNamedLabel(reconnect, kTemplate, "label_count"), 1, 0);
  rg->addWidget(count_, 1, 1);
  rg->addWidget(MakeNamedLabel(reconnect, kTemplate, "label_delay"), 2, 0);
  rg->addWidget(delay_, 2, 1);
  rg->setColumnStretch(2, 1);

  auto [ok, cancel] = MakeOkCancel(this, kTemplate);
  connect(browse_, &QPushButton::clicked, this, &CSettingDialog::OnBrowseRecordPath);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch();
  auto* groups = new QVBoxLayout;
  groups->addWidget(parameters);
  groups->addWidget(reconnect);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(groups, 1);
  layout->addLayout(buttons);
  resize(520, 300);

  chooser_ = [](QWidget* owner, const QString& start) {
    return QFileDialog::getExistingDirectory(owner, QString(), start, QFileDialog::ShowDirsOnly);
  };
}

void CSettingDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!initialised_) OnInitDialog();
}

void CSettingDialog::OnInitDialog() {
  initialised_ = true;
  refresh_->SubclassEdit();
  widgets::TakeDigitsWhole(refresh_, 5);
  refresh_->SetRange(33, 5000, 10, 0);
  refresh_->setText(QString::number(EnvironmentSettings::RefreshTimeSpan.load()));
  for (QWidget* w : {static_cast<QWidget*>(alarmRecord_), static_cast<QWidget*>(recordLabel_),
                     static_cast<QWidget*>(browse_), static_cast<QWidget*>(recordPath_)})
    w->setVisible(true);
  alarmRecord_->setChecked(EnvironmentSettings::bAlarmRecord == 1);
  recordPath_->setText(PathToQString(EnvironmentSettings::RecordPath));
  delay_->SubclassEdit();
  widgets::TakeDigitsWhole(delay_, 4);
  delay_->SetRange(0, 1000, 10, 0);
  delay_->setText(QString::number(EnvironmentSettings::CommDelayTime.load()));
  unlimited_->setChecked(EnvironmentSettings::bReconnect == 1);
  if (unlimited_->isChecked()) count_->setEnabled(false);
  // Without a limit the count means nothing: the check box switches it.
  connect(unlimited_, &QCheckBox::toggled, this, [this](bool unlimited) {
    if (g_SessionLink.Tries() == 0) count_->setEnabled(!unlimited);
  });
  count_->SubclassEdit();
  widgets::TakeDigitsWhole(count_, 2);
  count_->SetRange(1, 10, 1, 0);
  count_->setText(QString::number(EnvironmentSettings::nReconnect.load()));
  if (g_SessionLink.Tries() != 0) {
    count_->setEnabled(false);
    delay_->setEnabled(false);
    unlimited_->setEnabled(false);
  }
}

bool CSettingDialog::CheckRange(CEditSpin* field, unsigned minimum, unsigned maximum, unsigned& value) {
  QString text = field->text().trimmed();
  bool ok = !text.isEmpty();
  // A number the user left as the dialog showed it is the one in use (a
  // settings file's 0 tries among them): OK keeps it.
  const bool shown = !field->isModified();
  unsigned long long number = 0;
  for (QChar c : text) {
    if (c < '0' || c > '9' || number > 0xFFFFFFFFull) {
      ok = false;
      break;
    }
    number = number * 10 + (c.unicode() - '0');
  }
  if (!ok || (!shown && (number < minimum || number > maximum))) {
    // The string's two "%d" are the range.
    QString message = FromU16(LoadStringById(StringId::kEnterIntegerInRange));
    const qsizetype first = message.indexOf(QStringLiteral("%d"));
    if (first >= 0) message.replace(first, 2, QString::number(minimum));
    const qsizetype second = message.indexOf(QStringLiteral("%d"));
    if (second >= 0) message.replace(second, 2, QString::number(maximum));
    platform::Ui().MessageBox(ToU16(message), LoadStringById(StringId::kWarningCaption), MB_OK | MB_ICONWARNING);
    field->setFocus();
    field->selectAll();
    return false;
  }
  value = static_cast<unsigned>(number);
  return true;
}

void CSettingDialog::accept() {
  unsigned refresh = 0, delay = 0, count = 0;
  if (!CheckRange(refresh_, 33, 5000, refresh) || !CheckRange(delay_, 0, 1000, delay) ||
      !CheckRange(count_, 1, 10, count))
    return;
  // The field bounds its characters, RecordPath the path's bytes, which a
  // character outside ASCII takes more of: a folder that RecordPath cannot
  // hold is said so here, not silently left for the old one.
  const std::optional<std::string> path = QStringToPath(recordPath_->text());
  if (path && IsFolder(*path) && !RecordPathHolds(*path)) {
    SayRecordFolderTooLong(*path);
    recordPath_->setFocus();
    recordPath_->selectAll();
    return;
  }
  EnvironmentSettings::RefreshTimeSpan = static_cast<uint16_t>(refresh);
  EnvironmentSettings::CommDelayTime = static_cast<uint16_t>(delay);
  if (count != EnvironmentSettings::nReconnect) {
    EnvironmentSettings::nReconnect = static_cast<uint16_t>(count);
    g_SessionLink.ForgetTries();
  }
  uint16_t unlimited = unlimited_->isChecked() ? 1 : 0;
  if (unlimited != EnvironmentSettings::bReconnect) {
    EnvironmentSettings::bReconnect = unlimited;
    g_SessionLink.ForgetTries();
  }
  EnvironmentSettings::bAlarmRecord = alarmRecord_->isChecked() ? 1 : 0;
  // Only an existing folder becomes the recording folder: a file of that name
  // would make every recording fail.
  if (path && IsFolder(*path) && *path != EnvironmentSettings::RecordPath)
    (void)platform::CopyToField(EnvironmentSettings::RecordPath, *path);
  QDialog::accept();
}

void CSettingDialog::OnBrowseRecordPath() {
  if (!chooser_) return;
  const QString chosen = chooser_(this, QStringLiteral("/"));
  if (chosen.isEmpty()) return;
  // Shown as the locale reads the chosen bytes, the field names that folder.
  // A damaged name (ChosenPath) is said so; the field keeps its text.
  const std::string path = ChosenPath(chosen);
  if (!IsFolder(path)) {
    MessageBoxFormat(MB_OK, "The chosen folder's name cannot be read here; type its path: %s",
                     chosen.toStdString().c_str());
    return;
  }
  if (!IniFile::StoredText(path)) {
    MessageBoxFormat(MB_OK, "The settings file cannot keep a folder whose name holds a line break: %s",
                     WideToUtf8(platform::ShownPath(path)).c_str());
    return;
  }
  // The chooser's text passes by the field's bound: one that RecordPath
  // cannot hold would be kept out on OK, the old folder silently staying.
  if (!RecordPathHolds(path)) {
    SayRecordFolderTooLong(path);
    return;
  }
  // A folder the program cannot write to cannot take recordings.
  if (IsWritableFolder(path)) recordPath_->setText(PathToQString(path));
}
