/*
 * Builds a masked, centred line edit whose constructor installs the filter on incoming text, and
 * consumes right-button presses before QLineEdit handles them.
 */
#include "vistell/shell/edit_alpha_ctrl.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

#include "vistell/shell/input_checks.h"
#include "widgets/whole_field.h"

CEditAlphaCtrl::CEditAlphaCtrl(QWidget* parent) : QLineEdit(parent) {
  setEchoMode(QLineEdit::Password);
  setAlignment(Qt::AlignCenter);
  setContextMenuPolicy(Qt::NoContextMenu);
  // Input methods would compose text the field refuses anyway.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  // The test sees one UTF-16 unit at a time, so a surrogate pair is judged as two characters.
  widgets::TakeWhole(this, -1, [](char16_t c) { return PasswordFieldHolds(c); });
}

void CEditAlphaCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QLineEdit::mousePressEvent(event);
}

void CEditAlphaCtrl::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }
