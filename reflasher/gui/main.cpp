// reflasher: the firmware updater. It takes no options; the firmware package
// "Firmware.bin" lies beside the program.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>

#include "reflasher/gui/dialog_look.h"
#include "reflasher/gui/updater_dialog.h"
#include "vistell/core/debug.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  // Traces (a failed connect among them) only when asked for, as in Vistell.
  ApplyTraceEnvironment();
  QApplication app(argc, argv);
  ReflasherUi ui;
  platform::SetUiServices(&ui);

  CUpdaterDlg dialog;
  // Ctrl-C or a polite kill closes the dialog, so that its files go with it.
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &dialog);
    QObject::connect(notifier, &QSocketNotifier::activated, &dialog, [&dialog] {
      char byte;
      while (read(g_signalPipe[0], &byte, 1) > 0) {
      }
      dialog.RequestClose();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  }
  if (dialog.OnInitDialog()) dialog.exec();
  platform::SetUiServices(nullptr);
  return 0;
}
