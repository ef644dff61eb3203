// The password field: digits and letters up to code 255 that the text code
// page holds. A typed key of any other character is dropped with a beep, as
// the field shows only placeholders and a key dropped unheard would send
// another password than the one typed; text that arrives whole (a middle-button paste,
// an input method's text, a program's insert) is taken whole when every
// character of it is one the field holds, and otherwise refused whole with
// a beep: never kept with some characters left out, which would log in
// with another password than the one given. It takes more than a password
// may hold, so that its dialog refuses a longer one whole instead of a
// limit dropping its end unseen. No context menu and no clipboard
// shortcuts.
#pragma once
#include <QLineEdit>

class CEditAlphaCtrl : public QLineEdit {
  Q_OBJECT
 public:
  explicit CEditAlphaCtrl(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void WholeOrRefused();
  // The text as it stood after the last change the field took.
  QString taken_;
};
