// The password dialog (template 132): up to eight letters and digits. The
// caller compares or sends the password; the dialog checks nothing else.
#pragma once
#include <QDialog>

class CEditAlphaCtrl;

class CAuthorDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CAuthorDialog(QWidget* parent = nullptr);
  // Copies the password with its terminator; the buffer holds at least 9 bytes.
  void GetPassword(char* buffer) const;
  CEditAlphaCtrl* Edit() const { return edit_; }

 public slots:
  void accept() override;

 private:
  char password_[20] = {};
  CEditAlphaCtrl* edit_;
};
