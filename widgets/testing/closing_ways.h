// The ways a dialog is closed but by its own buttons, which the dialog tests
// of both programs try each: the window manager's close box, its window
// destroyed by another program, Escape. Only the destroyed window cannot
// wait.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QVariant>
#include <functional>
#include <vector>

namespace widgets::testing {

struct ClosingWay {
  const char* name;
  std::function<void(QDialog&)> close;
  bool destroyed = false;
};

inline const std::vector<ClosingWay>& ClosingWays() {
  static const std::vector<ClosingWay> ways = {
      // The window manager's close box (its close request to the window).
      {"closed", [](QDialog& dialog) { dialog.close(); }},
      // The end watch's answer to a window another program destroyed.
      {"its window destroyed",
       [](QDialog& dialog) {
         dialog.setProperty("platformWindowDestroyed", true);
         QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
       },
       true},
      {"Escape",
       [](QDialog& dialog) {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&dialog, &escape);
       }},
  };
  return ways;
}

}  // namespace widgets::testing
