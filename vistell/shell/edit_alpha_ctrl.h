// The password field: letters and digits only, whether they come from keys,
// pasting, dropping or an input method. It takes more than a password may
// hold, so that its dialog refuses a longer one whole instead of a limit
// dropping its end unseen. No context menu and no clipboard shortcuts.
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
  void Refilter();
};
