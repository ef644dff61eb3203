#include "platform/end_watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "platform/display_guard.h"
#include "platform/end_signal_pairs.h"
#include "platform/mutex.h"

#if __has_include(<xcb/xproto.h>)
#include <xcb/xproto.h>
#define PLATFORM_XCB_EVENTS 1
#endif

namespace platform {
namespace {

constexpr int kFallbackWatchMs = 50;

// Written by the signal handler: a lock-free atomic is async-signal-safe.
std::atomic<int> g_endRequested{0};
static_assert(std::atomic<int>::is_always_lock_free);

// A byte in this pipe wakes the GUI thread's watch, so the watch costs
// nothing while no end is asked for (no timer ticking for it).
int g_wakePipe[2] = {-1, -1};

void WakeWatch() {
  if (g_wakePipe[1] < 0) return;
  const int saved = errno;
  const char byte = 1;
  // Non-blocking: a full pipe already holds a wake.
  [[maybe_unused]] const ssize_t n = ::write(g_wakePipe[1], &byte, 1);
  errno = saved;
}

// The first end signal, the bound's status; and how many SIGINTs came.
std::atomic<int> g_endSignal{0};
std::atomic<int> g_interrupts{0};
// A byte in this pipe starts the bound's thread counting.
int g_boundPipe[2] = {-1, -1};
std::atomic<bool> g_boundCounts{false};
// The end save and what guards it. Plain pointers and a mutex: constant
// initialised, so they are there when Vistell catches its signals before
// any other static object is built.
Mutex g_saveMutex;
std::function<void()>* g_save GUARDED_BY(g_saveMutex) = nullptr;

// Ends the process by `signal`'s default action, as if the program had
// never caught it: whoever waits for it sees that signal's status.
[[noreturn]] void EndBy(int signal) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal);
  _exit(128 + signal);
}

// The end save, on the real standard error: the GUI library may still be
// starting.
void RunEndSave() {
  const MutexLock hold(g_saveMutex);
  if (g_save != nullptr && *g_save) {
    DisplayGuard::GiveBackStandardError();
    (*g_save)();
  }
}

// Waits for the first end signal, then for the bound; a program still
// running then keeps what it can and ends. Every signal is blocked here:
// the handlers run on the program's other threads.
void CountTheBound() {
  char byte = 0;
  while (::read(g_boundPipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += kEndBoundMs / 1000;
  until.tv_nsec += static_cast<long>(kEndBoundMs % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_nsec -= 1000000000L;
    ++until.tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
  RunEndSave();
  EndBy(g_endSignal.load());
}

bool EndSignalCame() { return g_endSignal.load() != 0; }

// The start-up cannot go on after an end signal (its display never
// answered): the bound ends the program, in its line and with the
// signal's status; at once, when there is no bound to wait for.
void EndByTheBound() {
  if (!EndSignalCame()) return;
  if (g_boundCounts.load()) {
    for (;;) pause();
  }
  RunEndSave();
  EndBy(g_endSignal.load());
}

void StartBound() {
  if (g_boundPipe[0] >= 0 || ::pipe2(g_boundPipe, O_CLOEXEC) != 0) return;
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    std::thread(CountTheBound).detach();
    g_boundCounts = true;
  } catch (...) {
    // No thread: the program ends in its own way only, as before.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void OnEndSignal(int signal) {
  // Ctrl-C pressed again: the user does not wait for the ending.
  if (signal == SIGINT && g_interrupts.fetch_add(1) > 0) EndBy(SIGINT);
  g_endRequested.store(1);
  int none = 0;
  if (signal != 0 && g_endSignal.compare_exchange_strong(none, signal) && g_boundPipe[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_boundPipe[1], &byte, 1);
    errno = saved;
  }
  WakeWatch();
}

// The SIGINTs of one action (a kill of a launcher's whole group, GNU
// timeout around a launcher) reach the program straight and through the
// launcher: one request, not a Ctrl-C pressed again.
constinit EndSignalPairs g_interruptPairs;

void OnSignal(int signal, siginfo_t* info, void*) {
  if (signal == SIGINT && info != nullptr && !g_interruptPairs.Counts(*info, getppid())) return;
  OnEndSignal(signal);
}

void OpenWakePipe() {
  if (g_wakePipe[0] < 0 && ::pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wakePipe[0] = g_wakePipe[1] = -1;
}

// The watch belongs to the application object (and goes with it); the frame
// it closes comes later than the watch. GUI thread only.
QPointer<QObject> g_watcher;
QPointer<QWidget> g_watchedFrame;
EndAction g_end;

void CheckEnd() {
  char sink[64];
  while (g_wakePipe[0] >= 0 && ::read(g_wakePipe[0], sink, sizeof sink) > 0) {
  }
  if (!EndRequested() || !g_end) return;
  // A copy: the ending may hand the watch another one.
  const EndAction end = g_end;
  end(g_watchedFrame.data());
}

// Qt does not notice another program destroying a window of this one
// (xdotool windowclose, a desktop's "kill window"). The main window gone ends
// the program as promptly as a signal, whatever is open over it; a dialog's
// window gone ends that dialog as its Cancel does.
constexpr const char* kWindowDestroyed = "platformWindowDestroyed";

class DestroyedWindowWatch : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit DestroyedWindowWatch(QObject* owner) : QObject(owner) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~DestroyedWindowWatch() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
  }
  DestroyedWindowWatch(const DestroyedWindowWatch&) = delete;
  DestroyedWindowWatch& operator=(const DestroyedWindowWatch&) = delete;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
#ifdef PLATFORM_XCB_EVENTS
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
    // Only a window a widget has now: Qt itself destroys the one it
    // replaces (full screen on and off) and those of widgets that went,
    // and their notices come later.
    const WId window = static_cast<const xcb_destroy_notify_event_t*>(message)->window;
    if (!g_watchedFrame.isNull() && g_watchedFrame->internalWinId() == window) {
      RequestEnd();
      return false;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(widget);
      if (dialog != nullptr && dialog->isVisible() && dialog->internalWinId() == window) {
        dialog->setProperty(kWindowDestroyed, true);
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
      }
    }
#else
    (void)type;
    (void)message;
#endif
    return false;
  }
};

}  // namespace

void InstallEndSignals(const char* program) {
  OpenWakePipe();
  StartBound();
  // A program that keeps nothing still says why it ended.
  {
    const MutexLock hold(g_saveMutex);
    if (g_save == nullptr) {
      g_save = new std::function<void()>(
          [said = BoundEndingText(program)] { std::fprintf(stderr, "%s\n", said.c_str()); });
    }
  }
  DisplayGuard::SetSignalEnding(EndSignalCame, EndByTheBound);
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  // A closed terminal ends the program as politely as a kill does.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool EndRequested() { return g_endRequested.load() != 0; }

void RequestEnd() { OnEndSignal(0); }

void SetEndSave(std::function<void()> save) {
  auto* kept = save ? new std::function<void()>(std::move(save)) : nullptr;
  std::function<void()>* old = nullptr;
  {
    const MutexLock hold(g_saveMutex);
    old = g_save;
    g_save = kept;
  }
  delete old;
}

std::string BoundEndingText(const char* program) {
  return std::string(program) + ": the display did not answer within " + std::to_string(kEndBoundMs / 1000) +
         " s of the end signal, so the program ended without its window";
}

void CloseEverything(QWidget* frame) {
  // Innermost first: a modal dialog's loop ends before its owner's. done()
  // rather than reject(): a progress dialog's reject only asks to cancel.
  for (int guard = 0; guard < 16; ++guard) {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (dialog == nullptr) break;
    dialog->done(QDialog::Rejected);
    if (QApplication::activeModalWidget() == modal) modal->hide();
  }
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog != nullptr && dialog->isVisible()) dialog->done(QDialog::Rejected);
  }
  if (frame != nullptr) frame->close();
  // Every event loop of this thread, nested ones included, returns.
  QCoreApplication::exit(0);
}

void SaveAtEnd(const std::function<void()>& save) {
  const MutexLock hold(g_saveMutex);
  delete g_save;
  g_save = nullptr;
  save();
}

bool TakeWindowDestroyed(QWidget* widget) {
  const bool destroyed = widget->property(kWindowDestroyed).toBool();
  if (destroyed) widget->setProperty(kWindowDestroyed, QVariant());
  return destroyed;
}

void WatchEndRequest(QWidget* frame, EndAction end) {
  g_watchedFrame = frame;
  g_end = std::move(end);
  if (!g_watcher.isNull()) {
    if (EndRequested()) QMetaObject::invokeMethod(QCoreApplication::instance(), CheckEnd, Qt::QueuedConnection);
    return;
  }
  OpenWakePipe();
  if (g_wakePipe[0] >= 0) {
    auto* notifier = new QSocketNotifier(g_wakePipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, CheckEnd);
    g_watcher = notifier;
  } else {
    // No pipe to be woken through: look at the flag now and then.
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, CheckEnd);
    timer->start(kFallbackWatchMs);
    g_watcher = timer;
  }
  new DestroyedWindowWatch(g_watcher.data());
  // An end asked for before the watch began is seen at once.
  if (EndRequested()) QMetaObject::invokeMethod(QCoreApplication::instance(), CheckEnd, Qt::QueuedConnection);
}

}  // namespace platform
