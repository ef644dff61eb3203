// The password field: digits and letters up to code 255 that the text code
// page holds. Whatever reaches it (a key, a paste by the middle button,
// Ctrl+V or Shift+Insert, a drop) is taken whole when every character of it
// is one the field holds, and otherwise refused whole with the bell: the
// field shows only placeholders, and a key or a paste kept with characters
// left out would log in with another password than the one given. It takes
// more than a password may hold, so that its dialog refuses a longer one
// whole instead of a limit dropping its end unseen. No context menu.
#pragma once
#include <QLineEdit>

class CEditAlphaCtrl : public QLineEdit {
  Q_OBJECT
 public:
  explicit CEditAlphaCtrl(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};
