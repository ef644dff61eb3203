#include "vistell/shell/edit_alpha_ctrl.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "vistell/shell/input_checks.h"
#include "vistell/shell/qt_text.h"

CEditAlphaCtrl::CEditAlphaCtrl(QWidget* parent) : QLineEdit(parent) {
  setEchoMode(QLineEdit::Password);
  setAlignment(Qt::AlignCenter);
  setContextMenuPolicy(Qt::NoContextMenu);
  setDragEnabled(false);
  setAcceptDrops(false);
  // Input methods would compose text the field refuses anyway.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  // Every way text reaches the field ends here, the X selection pasted with
  // the middle button too.
  connect(this, &QLineEdit::textChanged, this, &CEditAlphaCtrl::WholeOrRefused);
}

void CEditAlphaCtrl::WholeOrRefused() {
  const QString now = text();
  if (PasswordFieldHolds(ToU16(now))) {
    taken_ = now;
    return;
  }
  // Back to the text before the change, all of it refused, and a sign: the
  // field shows only placeholders, so a silent refusal would go unseen.
  const int cursor = qMin(cursorPosition(), static_cast<int>(taken_.size()));
  setText(taken_);
  setCursorPosition(cursor);
  BeepRefused();
}

void CEditAlphaCtrl::keyPressEvent(QKeyEvent* event) {
  // Editing and moving keys keep working; Enter and Esc go to the dialog.
  switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        event->accept();
        return;
      }
      QLineEdit::keyPressEvent(event);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->ignore();
      return;
    default:
      break;
  }
  const QString text = event->text();
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (plain && text.size() == 1 && PasswordFieldHolds(text.at(0).unicode())) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  // A character the field does not take is refused with the beep: the
  // field shows only placeholders, and a key dropped unheard leaves a text
  // that logs in as another password (pw-123 as pw123, or a Chinese
  // character of an input-less keyboard as nothing). A shortcut or a key
  // that types nothing is dropped unseen.
  if (plain && !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); }))
    BeepRefused();
  event->accept();
}

void CEditAlphaCtrl::inputMethodEvent(QInputMethodEvent* event) {
  // Composed text is inserted whole, or refused whole with the beep.
  const QString commit = event->commitString();
  if (!commit.isEmpty()) insert(commit);
  event->accept();
}

void CEditAlphaCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QLineEdit::mousePressEvent(event);
}

void CEditAlphaCtrl::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }
