#include "vistell/shell/edit_spin.h"

#include <QEvent>
#include <QFocusEvent>
#include <QToolButton>
#include <QVBoxLayout>

CEditCtrlEx::CEditCtrlEx(QWidget* parent) : QLineEdit(parent) {}

int CEditCtrlEx::SubclassEdit() {
  setMaxLength(256);
  if (companion_ == nullptr) companion_ = CreateCompanion();
  if (companion_ == nullptr) return 0;
  LayoutCompanion();
  return 1;
}

void CEditCtrlEx::LayoutCompanion() {
  if (companion_ == nullptr) return;
  setTextMargins(0, 0, companionShown_ ? companionWidth_ : 0, 0);
  QRect client = rect();
  companion_->setGeometry(client.right() + 1 - companionWidth_, client.top(), companionWidth_, client.height());
  companion_->setVisible(companionShown_);
  companion_->setEnabled(isEnabled());
  update();
}

void CEditCtrlEx::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  LayoutCompanion();
}

void CEditCtrlEx::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::EnabledChange && companion_ != nullptr) companion_->setEnabled(isEnabled());
}

CEditSpin::CEditSpin(QWidget* parent) : CEditCtrlEx(parent) {}

QWidget* CEditSpin::CreateCompanion() {
  auto* box = new QWidget(this);
  box->setObjectName(QString::number(kCompanionId));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* up = new QToolButton(box);
  up->setObjectName("up");
  up->setArrowType(Qt::UpArrow);
  up->setAutoRepeat(true);
  auto* down = new QToolButton(box);
  down->setObjectName("down");
  down->setArrowType(Qt::DownArrow);
  down->setAutoRepeat(true);
  for (QToolButton* b : {up, down}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(b);
  }
  connect(up, &QToolButton::clicked, this, [this] { OnNotify(1); });
  connect(down, &QToolButton::clicked, this, [this] { OnNotify(-1); });
  return box;
}

void CEditSpin::SetRange(double minimum, double maximum, double step, int decimals) {
  range_.SetRange(minimum, maximum, step, decimals);
}

void CEditSpin::SetText(const QString& text) {
  setText(QString::fromStdString(range_.DisplayText(text.left(511).toStdString())));
}

void CEditSpin::OnNotify(int delta) {
  setText(QString::fromStdString(range_.StepText(text().left(511).toStdString(), delta)));
  bool ok = false;
  int id = objectName().toInt(&ok);
  emit deltaPos(ok ? id : 0);
}

void CEditSpin::focusOutEvent(QFocusEvent* event) {
  // Another window taking the keyboard (a drag's source, a box, a menu)
  // leaves the field its place in the dialog: clamped then, an emptied
  // field would take its minimum, and a number dropped from that window
  // would join it ("7" dropped as "17"). Leaving the field for another
  // control, OK included, clamps what the user typed and shows it; a number
  // the dialog showed stays as shown.
  const Qt::FocusReason reason = event->reason();
  if (isModified() && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
    SetText(text().left(63));
  CEditCtrlEx::focusOutEvent(event);
}
