// The password field: letters and digits only, at most eight, whether they
// come from keys, pasting, dropping or an input method. No context menu and
// no clipboard shortcuts.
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
