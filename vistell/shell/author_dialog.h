// The password dialog (template 132): letters and digits, at most
// kPasswordMaxBytes of them; OK with more shows the warning box the caller
// names and leaves the dialog open. The caller compares or sends the
// password; the dialog checks nothing else.
#pragma once
#include "widgets/dialog.h"

#include "vistell/core/string_ids.h"
#include "vistell/shell/input_checks.h"

class CEditAlphaCtrl;

class CAuthorDialog : public widgets::Dialog {
  Q_OBJECT
 public:
  // tooLongId: the string of the box that refuses a longer text (the
  // connection password's unless the caller names another).
  explicit CAuthorDialog(QWidget* parent = nullptr, StringId tooLongId = StringId::kConnectionPasswordTooLong);
  // Copies the password with its terminator; the buffer holds at least
  // kPasswordMaxBytes + 1 bytes.
  void GetPassword(char* buffer) const;
  CEditAlphaCtrl* Edit() const { return edit_; }

 public slots:
  void accept() override;

 private:
  StringId tooLongId_;
  char password_[kPasswordMaxBytes + 1] = {};
  CEditAlphaCtrl* edit_;
};
