// The web service settings (template 316): the switch and the port of the
// embedded web server. The dialog only returns them; the web command applies.
#pragma once
#include "widgets/dialog.h"
#include <cstdint>

class QCheckBox;
class QLineEdit;

class CWebSettingDialog : public widgets::Dialog {
  Q_OBJECT
 public:
  explicit CWebSettingDialog(QWidget* parent = nullptr);

  int m_Switch = 0;
  uint16_t m_Port = 80;

  void OnInitDialog();

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCheckBox* switch_;
  QLineEdit* port_;
  bool initialised_ = false;
};
