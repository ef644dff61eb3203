// reflasher: the firmware updater. It takes no options; the firmware package
// "Firmware.bin" lies beside the program.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/display.h"
#include "reflasher/gui/dialog_look.h"
#include "reflasher/gui/updater_dialog.h"
#include "vistell/core/debug.h"
#include "vistell/core/text_utils.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
}

// The program takes no arguments: --help says so (status 0). Anything else
// is passed over as it always was, but named in one line each, so that a
// user who expected an option to act learns that it did not. -1: run.
int AnswerArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--help" || word == "-h") {
      std::fputs("usage: reflasher\n"
                 "The firmware updater. It reads the firmware package Firmware.bin beside the\n"
                 "program and takes no options.\n",
                 stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::string shown = std::string(argv[i]).substr(0, 127);
    StripControlChars(shown.data());
    shown.resize(std::strlen(shown.c_str()));
    std::fprintf(stderr, "reflasher: %s ignored (it takes no options; reflasher --help)\n", shown.c_str());
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = AnswerArguments(argc, argv); status >= 0) return status;
  // Traces (a failed connect among them) only when asked for, as in Vistell.
  ApplyTraceEnvironment();
  // Qt's platform plugins abort the program when they reach no display.
  if (const std::string problem = platform::UnreachableDisplay(); !problem.empty()) {
    std::fprintf(stderr, "reflasher: no display to show the window on (%s)\n", problem.c_str());
    return 1;
  }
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
  QApplication app(argc, argv);
  ReflasherUi ui;
  platform::SetUiServices(&ui);

  bool ended = false;
  CUpdaterDlg dialog;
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
  if (dialog.OnInitDialog() && !ended) dialog.exec();
  platform::SetUiServices(nullptr);
  return 0;
}
