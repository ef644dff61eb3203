#include "vistell/shell/qt_ui_services.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "platform/win_types.h"
#include "vistell/shell/qt_text.h"

namespace {

struct ButtonSet {
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton;
};

ButtonSet ButtonsOf(unsigned type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok};
    case 0x2: return {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort};
    case 0x3: return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes};
    case MB_YESNO: return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes};
    case MB_RETRYCANCEL: return {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry};
    default: return {QMessageBox::Ok, QMessageBox::Ok};
  }
}

QMessageBox::Icon IconOf(unsigned type) {
  switch (type & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

int ResultOf(int button) {
  switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return 3;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return 5;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
  }
}

}  // namespace

int QtUiServices::ShowOnGuiThread(const std::u16string& text, const std::u16string& caption, unsigned type) {
  ButtonSet set = ButtonsOf(type);
  QMessageBox box(IconOf(type), FromU16(caption), FromU16(text), set.buttons, QApplication::activeWindow());
  box.setDefaultButton(set.defaultButton);
  box.setObjectName("MessageBox");
  return ResultOf(box.exec());
}

int QtUiServices::MessageBox(const std::u16string& text, const std::u16string& caption, unsigned type) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return 0;
  if (QThread::currentThread() == app->thread()) return ShowOnGuiThread(text, caption, type);
  int result = 0;
  QMetaObject::invokeMethod(
      app, [&] { result = ShowOnGuiThread(text, caption, type); }, Qt::BlockingQueuedConnection);
  return result;
}

void QtUiServices::Beep(unsigned) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  // Never waits: a beep is not worth blocking a worker for.
  QMetaObject::invokeMethod(app, [] { QApplication::beep(); }, Qt::QueuedConnection);
}
