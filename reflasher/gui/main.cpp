// reflasher: the firmware updater. It takes no options; the firmware package
// "Firmware.bin" lies beside the program.
#include <QApplication>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/display_guard.h"
#include "platform/end_watch.h"
#include "platform/folders.h"
#include "reflasher/gui/dialog_look.h"
#include "reflasher/gui/updater_dialog.h"
#include "reflasher/update_session.h"
#include "vistell/core/debug.h"
#include "vistell/core/text_utils.h"

namespace {

// The exit status of a start-up that ended the program with its message (a
// copy already runs, no package or a bad one), for the script that started it.
constexpr int kStartUpRefused = 1;

// The program takes no arguments: --help alone says so (status 0). Anything
// else is passed over, but named in one line each, so that a user who
// expected an option to act learns that it did not. -1: run.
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

// How long a session may take to close its link once the display went.
constexpr uint32_t kDisplayLossEndMs = 3000;

// The main dialog, while it exists.
std::atomic<CUpdaterDlg*> g_dialog{nullptr};
QtMessageHandler g_qtMessageHandler = nullptr;

// The GUI library would exit() at once from deep inside the session's waits:
// an update would stop half sent without a word, and the files would stay.
// Instead the session ends as on a broken link, its message on standard
// error, and one line tells why.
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

// The bound's ending, when the windows cannot act on an end signal (the X
// server stopped answering): the program's files go, and one line says so.
// Before the start-up made its folder (known), one it was making goes too.
void EndAtTheBound(const std::string& folder) {
  std::string said = platform::BoundEndingText("reflasher");
  if (!folder.empty())
    said += "; its temporary folder " + folder +
            (platform::RemoveHeldFolder(folder) ? " was removed" : " could not be removed");
  else
    platform::RemoveHeldFolders();
  std::fprintf(stderr, "%s\n", said.c_str());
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
  // Caught before anything else starts, so a signal sent while the program
  // loads waits for the watch instead of killing it by the default action.
  platform::InstallEndSignals("reflasher");
  // Traces (a failed connect among them) only when asked for, as in Vistell.
  ApplyTraceEnvironment();
  // From the first wait on the display on.
  platform::SetEndSave([] { EndAtTheBound(""); });
  platform::DisplayGuard display("reflasher", "", EndAfterDisplayLoss);
  if (!display.Reachable()) return platform::kDisplayLostStatus;
  g_qtMessageHandler = qInstallMessageHandler(OnQtMessage);
  // The words named as ignored stay ignored: the toolkit would take some
  // ("-platform", "-display") and act on them.
  int toolkitArgc = std::min(argc, 1);
  QApplication app(toolkitArgc, argv);
  display.ToolkitStarted();
  ReflasherUi ui;
  platform::SetUiServices(&ui);

  CUpdaterDlg dialog;
  g_dialog = &dialog;
  struct Forget {
    ~Forget() { g_dialog = nullptr; }
  } forget;
  // An update under way stops as its Stop button stops it, and the files and
  // the single-instance lock go with the dialog. A start-up box (a second
  // copy, a bad package) is open before the dialog shows: it goes first.
  platform::WatchEndRequest(&dialog, [&dialog](QWidget*) { dialog.RequestClose(); });
  const bool started = dialog.OnInitDialog();
  platform::SetEndSave([folder = dialog.TempFolder()] { EndAtTheBound(folder); });
  // The start-up's own message boxes are behind; the dialog is built.
  display.StartUpDone();
  // An end asked for during the start-up ends it before the dialog shows.
  if (started && !platform::EndRequested()) dialog.exec();
  platform::SetUiServices(nullptr);
  return started || platform::EndRequested() ? 0 : kStartUpRefused;
}
