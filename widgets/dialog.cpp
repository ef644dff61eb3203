#include "widgets/dialog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>

#include "platform/end_watch.h"

namespace widgets {

void Dialog::reject() {
  // The mark of a window another program destroyed is spent here: whatever
  // the state, the dialog ends the same.
  platform::TakeWindowDestroyed(this);
  if (Waiting()) StopWaiting();
  Cancel();
}

void Dialog::SetCancelButton(QAbstractButton* cancel) { cancel_ = cancel; }

bool Dialog::CancelDisabled() const { return cancel_ != nullptr && !cancel_->isEnabled(); }

void Dialog::keyPressEvent(QKeyEvent* event) {
  // Escape is pressed out of habit while a search runs: it waits, as the
  // Cancel button (disabled then) would.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && (Waiting() || CancelDisabled()))
    return;
  QDialog::keyPressEvent(event);
}

void Dialog::closeEvent(QCloseEvent* event) {
  if (CancelDisabled()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace widgets
