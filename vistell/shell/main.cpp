// A minimal start of the program: the main frame in the built-in language.
// The full start-up (settings, language, command line) builds on this.
#include <QApplication>

#include "vistell/shell/main_frame.h"
#include "vistell/shell/qt_ui_services.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QtUiServices ui;
  platform::SetUiServices(&ui);
  CMainFrame frame;
  if (!frame.LoadFrame()) return 1;
  frame.show();
  int result = app.exec();
  platform::SetUiServices(nullptr);
  return result;
}
