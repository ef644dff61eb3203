/*
 * Shows message boxes for callers on GUI and worker threads, opening the box itself on the GUI
 * thread. A worker queues its box to the GUI event loop and sleeps on g_waitChange until the
 * answer arrives or a JoinGuard raises g_joins. g_waitMutex guards both that count and the pending
 * answers.
 */
#include "vistell/shell/qt_ui_services.h"

#include <QApplication>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <memory>

#include "platform/mutex.h"
#include "platform/win_types.h"
#include "vistell/shell/end_request.h"
#include "vistell/shell/qt_text.h"
#include "widgets/qt_message_box.h"

namespace {

std::atomic<bool> g_unattended{false};
std::atomic<bool> g_echoed{false};

// Workers waiting for a box, and how many joins the GUI thread is in.
platform::Mutex g_waitMutex;
platform::CondVar g_waitChange;
int g_joins GUARDED_BY(g_waitMutex) = 0;

// Shared by the waiting worker and the queued call, so a worker that gives up early still leaves
// the call a valid place to write its answer.
struct PendingBox {
  bool done GUARDED_BY(g_waitMutex) = false;
  int result GUARDED_BY(g_waitMutex) = IDCANCEL;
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
  // Without an application no box can be shown; 0 is none of the button ids.
  if (app == nullptr) return 0;
  // The program is ending: nobody is left to answer.
  if (EndRequested()) return IDCANCEL;
  if (QThread::currentThread() == app->thread()) return ShowOnGuiThread(text, caption, type);
  auto pending = std::make_shared<PendingBox>();
  {
    platform::MutexLock hold(g_waitMutex);
    // A joining GUI thread cannot run queued calls, so the box is not even queued.
    if (g_joins > 0) return IDCANCEL;
  }
  QMetaObject::invokeMethod(
      app,
      [pending, text, caption, type] {
        // Shown before the lock is taken: the box may stay open for long, and other workers and
        // JoinGuard need the mutex meanwhile.
        const int result = ShowOnGuiThread(text, caption, type);
        platform::MutexLock hold(g_waitMutex);
        pending->result = result;
        pending->done = true;
        g_waitChange.notify_all();
      },
      Qt::QueuedConnection);
  platform::UniqueLock hold(g_waitMutex);
  // notify_all wakes all waiting workers, so each rechecks its own box and the join count.
  g_waitChange.wait(hold, [&]() REQUIRES(g_waitMutex) { return pending->done || g_joins > 0; });
  // An answer already given wins over a join that began at the same time.
  return pending->done ? pending->result : IDCANCEL;
}

QtUiServices::JoinGuard::JoinGuard() {
  platform::MutexLock hold(g_waitMutex);
  ++g_joins;
  g_waitChange.notify_all();
}

QtUiServices::JoinGuard::~JoinGuard() {
  platform::MutexLock hold(g_waitMutex);
  // No notice is needed, since a falling count cannot end a wait.
  --g_joins;
}

void QtUiServices::Beep(unsigned) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  // Never waits: a beep is not worth blocking a worker for.
  QMetaObject::invokeMethod(app, [] { QApplication::beep(); }, Qt::QueuedConnection);
}
