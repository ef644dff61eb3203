// The settings dialog (template 501): screen refresh period, reconnect
// behaviour, and video recording on alarms with its folder. OK stores the
// values into EnvironmentSettings; the file is written at exit.
#pragma once
#include "widgets/dialog.h"
#include <functional>

class CEditSpin;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CSettingDialog : public widgets::Dialog {
  Q_OBJECT
 public:
  explicit CSettingDialog(QWidget* parent = nullptr);

  // Asks the user for a folder; empty when none was chosen. Tests replace it.
  using FolderChooser = std::function<QString(QWidget* owner, const QString& start)>;
  void SetFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }

  void OnInitDialog();
  void OnBrowseRecordPath();

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The unsigned whole number of a field within its range, or the range
  // message with the focus on the field.
  bool CheckRange(CEditSpin* field, unsigned minimum, unsigned maximum, unsigned& value);

  CEditSpin* refresh_;
  CEditSpin* delay_;
  CEditSpin* count_;
  QCheckBox* alarmRecord_;
  QLabel* recordLabel_;
  QLineEdit* recordPath_;
  QPushButton* browse_;
  QCheckBox* unlimited_;
  bool initialised_ = false;
  FolderChooser chooser_;
};
