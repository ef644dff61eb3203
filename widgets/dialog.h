// The dialog of both GUI programs. However it is closed but by its own
// buttons (Escape, the window manager's close, its window destroyed by
// another program, the ending rejecting what is open), it ends as its
// Cancel does, in every state: what it waits for (a search, an update)
// stops at once first. Escape waits while it waits; Escape and the window
// manager's close both wait while its Cancel is disabled. A window that is
// gone cannot wait, and ends as Cancel.
#pragma once

#include <QDialog>
#include <QPointer>

class QAbstractButton;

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
  // The dialog's Cancel button: a close is refused while it is disabled.
  void SetCancelButton(QAbstractButton* cancel);

  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool CancelDisabled() const;

  QPointer<QAbstractButton> cancel_;
};

}  // namespace widgets
