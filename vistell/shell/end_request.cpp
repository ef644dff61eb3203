#include "vistell/shell/end_request.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <cerrno>

#include "platform/folders.h"
#if __has_include(<xcb/xproto.h>)
#include <xcb/xproto.h>
#define VISTELL_XCB_EVENTS 1
#endif

namespace {

constexpr const char* kUploadPrefix = "vistell-upload-";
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

void OnEndSignal(int) {
  g_endRequested.store(1);
  WakeWatch();
}

void CloseEverything(QWidget* frame) {
  // Innermost first: a modal dialog's loop ends before its owner's. done()
  // rather than reject(): the progress dialog's reject only asks to cancel.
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

// The watch belongs to the application object (and goes with it); the frame
// it closes comes later than the watch. GUI thread only.
QPointer<QObject> g_watcher;
QPointer<QWidget> g_watchedFrame;

void CheckEnd() {
  char sink[64];
  while (g_wakePipe[0] >= 0 && ::read(g_wakePipe[0], sink, sizeof sink) > 0) {
  }
  if (EndRequested()) CloseEverything(g_watchedFrame.data());
}

// Another program may destroy a window of this one (xdotool windowclose, a
// desktop's "kill window"); Qt does not notice. The main window gone is an
// end as prompt as a signal's: whatever is open over it (a message box, a
// dialog, each with an event loop of its own) closes, and the program ends
// as a close of its window ends it. A dialog's window gone ends that dialog
// as its Cancel does.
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
#ifdef VISTELL_XCB_EVENTS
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
      if (dialog != nullptr && dialog->isVisible() && dialog->internalWinId() == window)
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    }
#else
    (void)type;
    (void)message;
#endif
    return false;
  }
};

}  // namespace

void InstallEndSignals() {
  if (g_wakePipe[0] < 0 && ::pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wakePipe[0] = g_wakePipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  // A closed terminal ends the program as politely as a kill does: a video
  // being recorded keeps its index, the settings are saved.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool EndRequested() { return g_endRequested.load() != 0; }

void RequestEnd() { OnEndSignal(0); }

void WatchEndRequest(QWidget* frame) {
  g_watchedFrame = frame;
  if (!g_watcher.isNull()) {
    if (EndRequested()) QMetaObject::invokeMethod(QCoreApplication::instance(), CheckEnd, Qt::QueuedConnection);
    return;
  }
  if (g_wakePipe[0] < 0 && ::pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wakePipe[0] = g_wakePipe[1] = -1;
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

std::string UploadFolderPrefix() { return platform::ProcessFolderPrefix(kUploadPrefix); }

int RemoveStaleUploadFolders(const std::string& tempFolder) {
  return platform::RemoveFoldersOfEndedProcesses(tempFolder, kUploadPrefix);
}

int RemoveOwnUploadFolders(const std::string& tempFolder) {
  return platform::RemoveProcessFolders(tempFolder, kUploadPrefix, [](pid_t pid) { return pid == ::getpid(); });
}
