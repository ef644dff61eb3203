#include "vistell/shell/edit_alpha_ctrl.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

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
  // Whatever still reaches the text (a programmatic insert) is filtered too.
  connect(this, &QLineEdit::textChanged, this, &CEditAlphaCtrl::Refilter);
}

void CEditAlphaCtrl::Refilter() {
  QString filtered = FromU16(FilterPasswordText(ToU16(text())));
  if (filtered != text()) {
    int cursor = cursorPosition();
    setText(filtered);
    setCursorPosition(qMin(cursor, static_cast<int>(filtered.size())));
  }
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
  QString text = event->text();
  bool allowed = text.size() == 1 && IsPasswordCharAllowed(text.at(0).unicode()) && text.at(0).unicode() != 8 &&
                 !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (allowed) {
    QLineEdit::keyPressEvent(event);
  } else {
    event->accept();  // dropped: no insertion, no shortcut, no beep
  }
}

void CEditAlphaCtrl::inputMethodEvent(QInputMethodEvent* event) {
  QString commit = FromU16(FilterPasswordText(ToU16(event->commitString())));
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
