#include "vistell/shell/qt_ui_services.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/win_types.h"
#include "vistell/shell/end_request.h"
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

std::atomic<bool> g_unattended{false};
std::atomic<bool> g_echoed{false};

// Workers waiting for a box, and how many joins the GUI thread is in.
std::mutex g_waitMutex;
std::condition_variable g_waitChange;
int g_joins = 0;

struct PendingBox {
  bool done = false;
  int result = IDCANCEL;
};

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

void QtUiServices::SetUnattended(bool unattended) { g_unattended = unattended; }
void QtUiServices::SetEchoed(bool echoed) { g_echoed = echoed; }

int QtUiServices::ShowOnGuiThread(const std::u16string& text, const std::u16string& caption, unsigned type) {
  ButtonSet set = ButtonsOf(type);
  if (g_unattended || g_echoed) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(FromU16(caption)), qPrintable(FromU16(text)));
  }
  if (g_unattended) return ResultOf(set.defaultButton);
  QMessageBox box(IconOf(type), FromU16(caption), FromU16(text), set.buttons, QApplication::activeWindow());
  box.setDefaultButton(set.defaultButton);
  box.setObjectName("MessageBox");
  if (EndRequested()) return IDCANCEL;
  return ResultOf(box.exec());
}

int QtUiServices::MessageBox(const std::u16string& text, const std::u16string& caption, unsigned type) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return 0;
  // The program is ending: nobody is left to answer.
  if (EndRequested()) return IDCANCEL;
  if (QThread::currentThread() == app->thread()) return ShowOnGuiThread(text, caption, type);
  auto pending = std::make_shared<PendingBox>();
  {
    std::lock_guard<std::mutex> hold(g_waitMutex);
    if (g_joins > 0) return IDCANCEL;
  }
  QMetaObject::invokeMethod(
      app,
      [pending, text, caption, type] {
        const int result = ShowOnGuiThread(text, caption, type);
        std::lock_guard<std::mutex> hold(g_waitMutex);
        pending->result = result;
        pending->done = true;
        g_waitChange.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> hold(g_waitMutex);
  g_waitChange.wait(hold, [&] { return pending->done || g_joins > 0; });
  return pending->done ? pending->result : IDCANCEL;
}

QtUiServices::JoinGuard::JoinGuard() {
  std::lock_guard<std::mutex> hold(g_waitMutex);
  ++g_joins;
  g_waitChange.notify_all();
}

QtUiServices::JoinGuard::~JoinGuard() {
  std::lock_guard<std::mutex> hold(g_waitMutex);
  --g_joins;
}

void QtUiServices::Beep(unsigned) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  // Never waits: a beep is not worth blocking a worker for.
  QMetaObject::invokeMethod(app, [] { QApplication::beep(); }, Qt::QueuedConnection);
}
