// reflasher: the firmware updater. It takes no options; the firmware package
// "Firmware.bin" lies beside the program.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/display_guard.h"
#include "reflasher/gui/dialog_look.h"
#include "reflasher/gui/updater_dialog.h"
#include "reflasher/update_session.h"
#include "vistell/core/debug.h"
#include "vistell/core/text_utils.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
}

// The program takes no arguments: --help alone says so (status 0). Anything
// else, --help among other words too, is passed over as it always was, but
// named in one line each, so that a user who expected an option to act
// learns that it did not. -1: run.
int AnswerArguments(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs("usage: reflasher\n"
               "The firmware updater. It reads the firmware package Firmware.bin beside the\n"
               "program and takes no options.\n",
               stdout);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::string shown = std::string(argv[i]).substr(0, 127);
    StripControlChars(shown.data());
    shown.resize(std::strlen(shown.c_str()));
    std::fprintf(stderr, "reflasher: %s ignored (it takes no options; reflasher --help)\n", shown.c_str());
  }
  return -1;
}

// How long a session under way may take to close its link after the
// display went away.
constexpr uint32_t kDisplayLossEndMs = 3000;

// The main dialog, while it exists.
std::atomic<CUpdaterDlg*> g_dialog{nullptr};
QtMessageHandler g_qtMessageHandler = nullptr;

// The X server went away under the program. The GUI library would exit() at
// once, from deep inside the session's waits: an update would stop half
// sent without a word, and the program's files would stay. Instead the
// session ends as on a broken link, whose message goes to standard error
// (there is no screen for its box), the files go, and one line tells why.
[[noreturn]] void EndAfterDisplayLoss() {
  auto brokenLink = std::make_shared<std::string>();
  platform::DisplayGuard::EndAfterLoss(
      [brokenLink] {
        if (CUpdaterDlg* dialog = g_dialog.load()) *brokenLink = dialog->EndWithoutWindow();
      },
      kDisplayLossEndMs,
      [brokenLink] {
        if (!brokenLink->empty()) std::fprintf(stderr, "%s: %s\n", session_text::kCaption, brokenLink->c_str());
      });
}

// Qt's notes are traces, as in Vistell: quiet unless asked for, but for the
// critical and fatal ones. A note that the display is gone ends the program
// first, in its own way.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  platform::DisplayGuard::TakeNote(message.toStdString(), type == QtFatalMsg);
  if (TracesOn()) {
    if (g_qtMessageHandler != nullptr) g_qtMessageHandler(type, context, message);
  } else if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = AnswerArguments(argc, argv); status >= 0) return status;
  // Traces (a failed connect among them) only when asked for, as in Vistell.
  ApplyTraceEnvironment();
  platform::DisplayGuard display("reflasher", "", EndAfterDisplayLoss);
  if (!display.Reachable()) return platform::kDisplayLostStatus;
  // The signals are caught before anything else starts, so that one sent
  // while the program is still loading waits in the pipe for the dialog
  // instead of killing the program by the default action.
  const bool signalsCaught = pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0;
  if (signalsCaught) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  }
  g_qtMessageHandler = qInstallMessageHandler(OnQtMessage);
  // The words named as ignored stay ignored: the toolkit would take some
  // ("-platform", "-display") and act on them.
  int toolkitArgc = std::min(argc, 1);
  QApplication app(toolkitArgc, argv);
  ReflasherUi ui;
  platform::SetUiServices(&ui);

  bool ended = false;
  CUpdaterDlg dialog;
  g_dialog = &dialog;
  struct Forget {
    ~Forget() { g_dialog = nullptr; }
  } forget;
  // Ctrl-C or a polite kill closes the dialog, so that its files go with it.
  if (signalsCaught) {
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &dialog);
    QObject::connect(notifier, &QSocketNotifier::activated, &dialog, [&dialog, &ended] {
      char byte;
      while (read(g_signalPipe[0], &byte, 1) > 0) {
      }
      ended = true;
      // A message box of the start-up (a second copy, a bad package) is
      // open before the dialog shows: it goes first.
      for (int i = 0; i < 8 && !dialog.isVisible(); ++i) {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box == nullptr) break;
        box->done(QDialog::Rejected);
      }
      dialog.RequestClose();
    });
  }
  const bool started = dialog.OnInitDialog();
  // The start-up's own message boxes are behind; the dialog is built.
  display.StartUpDone();
  if (started && !ended) dialog.exec();
  platform::SetUiServices(nullptr);
  return 0;
}
