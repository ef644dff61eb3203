// The dialog of both GUI programs. However it is closed but by its own
// buttons (Escape, the window manager's close, its window destroyed by
// another program, the ending rejecting what is open), it ends as its
// Cancel does, in every state: what it waits for (a search, an update)
// stops at once first. Only Escape waits while it waits.
#pragma once

#include <QDialog>

namespace widgets {

class Dialog : public QDialog {
 public:
  using QDialog::QDialog;

  // Every way of closing the dialog comes here: it ends as Cancel, after
  // what it waits for stopped.
  void reject() final;

 protected:
  // Whether the dialog waits for something now (a search runs, an update).
  virtual bool Waiting() const { return false; }
  // Stops what it waits for, at once; called only while it waits.
  virtual void StopWaiting() {}
  // The dialog's Cancel once nothing is waited for: rejecting it, unless the
  // dialog says otherwise.
  virtual void Cancel() { QDialog::reject(); }

  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace widgets
