/*
 * Carries the caller's m_Switch and m_Port into the controls at the first show, and back only when
 * accept() can parse the port. Callers set both members before exec() and read them after
 * Accepted.
 */
#include "vistell/shell/web_setting_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui_services.h"
#include "platform/win_types.h"
#include "vistell/shell/input_checks.h"
#include "vistell/core/message_box.h"
#include "vistell/shell/qt_text.h"
#include "widgets/whole_field.h"

namespace {
constexpr int kTemplate = 316;
}

CWebSettingDialog::CWebSettingDialog(QWidget* parent) : widgets::Dialog(parent) {
  SetUpDialog(this, kTemplate, "新細明體", 10);
  switch_ = new QCheckBox(DialogText(kTemplate, "1003"), this);
  SetControlId(switch_, 1003);
  auto* label = MakeNamedLabel(this, kTemplate, "label_port");
  port_ = new QLineEdit(this);
  SetControlId(port_, 1012);
  // Five digits are enough for 65535 but also admit 99999, so accept() still has to parse the
  // text.
  widgets::TakeDigitsWhole(port_, 5);
  auto [ok, cancel] = MakeOkCancel(this, kTemplate);
  auto* left = new QVBoxLayout;
  left->addWidget(switch_);
  auto* portRow = new QHBoxLayout;
  portRow->addWidget(label);
  portRow->addWidget(port_, 1);
  left->addLayout(portRow);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);
  resize(300, 90);
}

void CWebSettingDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt can deliver another show event after a hide; refilling then would overwrite what the user
  // entered.
  if (!initialised_) OnInitDialog();
}

void CWebSettingDialog::OnInitDialog() {
  initialised_ = true;
  port_->setText(QString::number(m_Port));
  // Only 1 shows as on; another value, say 2, appears unchecked and becomes 0 on acceptance.
  switch_->setChecked(m_Switch == 1);
}

void CWebSettingDialog::accept() {
  uint16_t port = 0;
  if (!ParsePort(port_->text().toStdString(), port)) {
    platform::Ui().MessageBox(LoadStringById(StringId::kEnterPort), LoadStringById(StringId::kWarningCaption),
                              MB_OK | MB_ICONWARNING);
    port_->setFocus();
    // Leaving before QDialog::accept() keeps the dialog open and both members unchanged.
    return;
  }
  m_Port = port;
  m_Switch = switch_->isChecked() ? 1 : 0;
  QDialog::accept();
}
