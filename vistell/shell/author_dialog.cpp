#include "vistell/shell/author_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "vistell/shell/edit_alpha_ctrl.h"
#include "vistell/shell/input_checks.h"
#include "vistell/shell/qt_text.h"

namespace {
constexpr int kTemplate = 132;
}

CAuthorDialog::CAuthorDialog(QWidget* parent, StringId tooLongId) : widgets::Dialog(parent), tooLongId_(tooLongId) {
  SetUpDialog(this, kTemplate, "新細明體", 10);
  auto* label = MakeNamedLabel(this, kTemplate, "label_password");
  edit_ = new CEditAlphaCtrl(this);
  SetControlId(edit_, 1005);
  auto [ok, cancel] = MakeOkCancel(this, kTemplate);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(edit_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(buttons);
  resize(260, 90);
}

void CAuthorDialog::accept() {
  // The field holds only letters and digits its code page holds, so the
  // 8-bit text is each of them exactly.
  const PanelText text = QStringToAnsi(edit_->text());
  // Whole or not at all: a cut password would log in to a panel, or unlock
  // a screen, whose password is only its beginning.
  if (!PasswordFieldTakes(text)) {
    WarnAndFocus(tooLongId_, edit_);
    return;
  }
  std::memcpy(password_, text.bytes.data(), text.bytes.size());
  password_[text.bytes.size()] = '\0';
  QDialog::accept();
}

void CAuthorDialog::GetPassword(char* buffer) const {
  if (buffer != nullptr) std::memcpy(buffer, password_, std::strlen(password_) + 1);
}
