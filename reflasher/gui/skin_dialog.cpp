/*
 * Draws and moves a frameless dialog, and builds the password prompt on top of it. SkinnedStart
 * makes the caption out of three CHoverButton children; the strip and the title let the mouse
 * through, so presses on them arrive in the dialog's own mouse handlers, while the close glyph
 * takes its clicks itself. Width, title and caption colour are read just once there, so a derived
 * constructor sets them before calling it.
 */
#include "reflasher/gui/skin_dialog.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

#include "reflasher/gui/dialog_look.h"
#include "reflasher/gui/skin_controls.h"

CSkinDialog::CSkinDialog(QWidget* parent) : widgets::Dialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setFont(TemplateFont9());
  QPalette look = palette();
  look.setColor(QPalette::Window, Qt::white);
  setPalette(look);
}

void CSkinDialog::SkinnedStart() {
  const int w = width();
  strip_ = new CHoverButton;
  strip_->SetStyle(CHoverButton::kGradient);
  strip_->SetGradientColors(captionColor_, 0xFFFFFF);
  // QRect's corner points are inclusive, hence the extra -1: at width 300 the strip covers x 2 to
  // 297 and y 3 to 26.
  strip_->Create(QString(), QRect(QPoint(2, 3), QPoint(w - 2 - 1, 27 - 1)), this, kStripId);
  captionRect_ = strip_->geometry();

  titleLabel_ = new CHoverButton;
  titleLabel_->SetPointFont(90, "Arial");
  titleLabel_->Create(title_, QRect(QPoint(8, 7), QPoint(w - 30 - 1, 31 - 1)), this, kTitleId);
  titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  close_ = new CHoverButton;
  close_->SetKeepStyle(true);
  close_->SetPointFont(110, "Arial Black");
  close_->Create(QStringLiteral("X"), QRect(QPoint(w - 27, 5), QPoint(w - 2 - 1, 25 - 1)), this, kCloseId);
  close_->setAlignment(Qt::AlignCenter);
  // Create leaves a plain control deaf to clicks, so this comes after it; SetKeepStyle keeps the
  // rule from taking it back later.
  close_->SetNotify(true);
  connect(close_, &CHoverButton::clicked, this, [this] { OnCloseButton(); });
}

void CSkinDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  QPen pen(FromColorRef(frameColor_), frameWidth_);
  pen.setJoinStyle(Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // A pen is centred on its line: width 3 gives inset 1, so the stroke fills pixels 0 to 2.
  const int inset = frameWidth_ / 2;
  p.drawRect(rect().adjusted(inset, inset, -inset - 1, -inset - 1));
}

// A press on the caption moves the dialog with the pointer: through the window
// manager where it offers that, by hand where it does not.
void CSkinDialog::mousePressEvent(QMouseEvent* event) {
  QDialog::mousePressEvent(event);
  if (event->button() != Qt::LeftButton || !captionRect_.contains(event->position().toPoint())) return;
  if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
  dragging_ = true;
  // With the window at (100, 100) and a press at (140, 112) the offset is (40, 12); a pointer at
  // (170, 132) then puts the window at (130, 120).
  dragOffset_ = event->globalPosition().toPoint() - pos();
}

void CSkinDialog::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - dragOffset_);
  QDialog::mouseMoveEvent(event);
}

void CSkinDialog::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  QDialog::mouseReleaseEvent(event);
}

CPasswordDlg::CPasswordDlg(QWidget* parent) : CSkinDialog(parent) {
  SetControlId(this, kTemplateId);
  const DialogUnits du(font());
  resize(du.X(150), du.Y(76));

  auto* picture = new QLabel(this);
  picture->setPixmap(CarriedPicture(135));
  picture->move(du.X(9), du.Y(24));
  picture->adjustSize();
  auto* label = new QLabel(QStringLiteral("Password"), this);
  SetControlId(label, 1003);
  du.Place(label, 44, 22, 60, 9);
  edit_ = new CHexEdit(this);
  SetControlId(edit_, 1004);
  edit_->setAlignment(Qt::AlignCenter);
  du.Place(edit_, 44, 33, 98, 13);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  SetControlId(ok, 1);
  ok->setDefault(true);
  du.Place(ok, 44, 54, 46, 14);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  SetControlId(cancel, 2);
  du.Place(cancel, 96, 54, 46, 14);
  connect(ok, &QPushButton::clicked, this, &CPasswordDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CPasswordDlg::reject);

  SetCaptionColor(0xF5EADD);
  SetTitle(QStringLiteral("Password"));
  SkinnedStart();
  edit_->setEchoMode(QLineEdit::Password);
  // password_ follows every edit, so it holds the typed text even after a cancel.
  connect(edit_, &QLineEdit::textChanged, this, &CPasswordDlg::OnTextChanged);
  edit_->setFocus();
}

// The field holds at most its 8 digits: what it shows is what is sent.
void CPasswordDlg::OnTextChanged() { password_ = edit_->text().toStdString(); }

void CPasswordDlg::accept() {
  password_ = edit_->text().toStdString();
  CSkinDialog::accept();
}
