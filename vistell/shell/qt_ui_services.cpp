#include "vistell/shell/qt_ui_services.h"

#include <QApplication>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/win_types.h"
#include "vistell/shell/end_request.h"
#include "vistell/shell/qt_text.h"
#include "widgets/qt_message_box.h"

namespace {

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

}  // namespace

void QtUiServices::SetUnattended(bool unattended) { g_unattended = unattended; }
void QtUiServices::SetEchoed(bool echoed) { g_echoed = echoed; }

int QtUiServices::ShowOnGuiThread(const std::u16string& text, const std::u16string& caption, unsigned type) {
  if (g_unattended || g_echoed) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(FromU16(caption)), qPrintable(FromU16(text)));
  }
  if (g_unattended) return widgets::DefaultAnswer(type);
  return widgets::ShowMessageBox(FromU16(text), FromU16(caption), type);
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
