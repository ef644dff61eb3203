#include "vistell/shell/app.h"

#include <signal.h>

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include "platform/display.h"
#include "platform/folders.h"
#include "platform/win_types.h"
#include "vistell/core/crash_report.h"
#include "vistell/core/debug.h"
#include "vistell/core/message_box.h"
#include "vistell/core/text_utils.h"
#include "vistell/elements/register_elements.h"
#include "vistell/variants/register_list_variants.h"
#include "vistell/variants/register_variants.h"
#include "vistell/shell/about_dialog.h"
#include "vistell/shell/child_view.h"
#include "vistell/shell/end_request.h"
#include "vistell/shell/globals.h"
#include "vistell/shell/input_checks.h"
#include "vistell/shell/language.h"
#include "vistell/shell/main_frame.h"
#include "vistell/shell/power_control.h"
#include "vistell/shell/project_upload.h"
#include "vistell/shell/qt_text.h"
#include "vistell/shell/qt_ui_services.h"
#include "vistell/shell/settings.h"
#ifdef VISTELL_TEST_CONTROL
#include "vistell/shell/test_control.h"
#endif
#include "vistell/syswin/register_windows.h"

namespace {

constexpr size_t kOptionCapacity = 128;
// The exit status of a command-line connection that failed.
constexpr int kConnectionFailed = 1;
// The exit status of a program whose display went away under it.
constexpr int kDisplayLost = 1;
// How long the session may take to end after the display went away; the
// link's and the recording's own bounds end it well within.
constexpr uint32_t kDisplayLossEndMs = 3000;
constexpr uint32_t kDisplayLossUploadEndMs = 1000;

// The view whose session a lost display ends; null before the view exists
// and once the normal teardown has closed the session.
std::atomic<CChildView*> g_sessionView{nullptr};
// Whether the settings are the ones this run goes by: before they are
// loaded, a save would write empty ones over the user's file.
std::atomic<bool> g_settingsLoaded{false};
// The library's own message handler, for the traces.
QtMessageHandler g_qtMessageHandler = nullptr;

bool OffScreen() {
  const QString platform = QGuiApplication::platformName();
  return platform == "offscreen" || platform == "minimal";
}

// Off screen nobody sees a message box; only the test control (which reads
// and answers them) still wants them shown.
bool Unattended() {
  if (!OffScreen()) return false;
  const char* control = std::getenv("VISTELL_TEST_CONTROL");
  return control == nullptr || *control == '\0';
}

// The one line that tells a user why the program ended when its display
// went away.
std::string DisplayLossLine() {
  const char* display = std::getenv("DISPLAY");
  const std::string where = display != nullptr && *display != '\0' ? std::string(" at ") + display : "";
  return "vistell: lost the display the window was on (the connection to the X server" + where + " broke)\n";
}

// The X server went away (it died, a remote desktop or VNC session closed).
// The GUI library would exit() at once, freeing fonts and pictures under the
// Drawing thread; instead the session ends as an end signal ends it, but
// without the window and within a bound: the upload is cancelled, the
// threads end, a recording gets its index, the link its close notice. Then
// the settings are saved, one line tells why, and the process ends.
[[noreturn]] void EndAfterDisplayLoss() {
  const std::string line = DisplayLossLine();
  platform::EndAfterDisplayLoss(
      [] {
        // Message boxes asked for from now on answer at once, unseen.
        RequestEnd();
        EndRunningUpload(kDisplayLossUploadEndMs);
        if (CChildView* view = g_sessionView.load()) view->CloseSessionWithoutWindow();
      },
      kDisplayLossEndMs,
      [&line] {
        RemoveOwnUploadFolders(platform::TempFolder());
        if (g_settingsLoaded.load() && !SaveEnvironment())
          std::fprintf(stderr, "vistell: Save %s fail\n", PerUserSettingsPath().c_str());
        std::fputs(line.c_str(), stderr);
      },
      kDisplayLost);
}

// Qt's own notes and warnings are traces too: quiet unless asked for. The
// note that the display is gone is the last Qt writes before it ends the
// program: the program ends in its own way instead. So does a fatal one
// when the X server went away: Qt's start could not connect to it (the
// server died after the display was found), or found it gone half-way.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (platform::IsDisplayLossNote(message.toStdString())) EndAfterDisplayLoss();
  if (type == QtFatalMsg && platform::XServerGone()) EndAfterDisplayLoss();
  if (TracesOn()) {
    if (g_qtMessageHandler != nullptr) g_qtMessageHandler(type, context, message);
  } else if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
  }
}

// A save that failed left the old settings file as it was; the user learns
// that the changes of this run are not kept. A program ending by a signal
// (or drawing off screen) has nobody to click a box: standard error only.
void ReportFailedSave(const std::string& path) {
  std::fprintf(stderr, "vistell: Save %s fail\n", path.c_str());
  if (EndRequested() || QGuiApplication::platformName() == "offscreen") return;
  MessageBoxFormat(MB_OK, "Save %s fail", path.c_str());
}

// A write to a peer that went away (an X server that died, a panel's link)
// gives its caller the error instead of ending the program: the X server's
// loss is then seen and ends the program in its own way. A handler that does
// nothing rather than ignoring the signal, so that the programs it starts
// get the default back.
void OnBrokenPipe(int) {}

// While Qt starts and the program builds its windows, an X server that
// dies makes Qt read the replies it no longer gets as empty ones, and it
// faults or aborts in its own code before its note that the connection
// broke. A fault or an abort then, with the server gone, ends the program as
// a lost display does, in one line; nothing of this run is to be saved yet
// (the settings are as they were read, the options apply later), so the
// settings file stays as it was. Any other is a real fault, for the crash
// report.
class StartUpFaults {
 public:
  StartUpFaults() {
    std::snprintf(g_line, sizeof g_line, "%s", DisplayLossLine().c_str());
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  }
  ~StartUpFaults() { End(); }
  StartUpFaults(const StartUpFaults&) = delete;
  StartUpFaults& operator=(const StartUpFaults&) = delete;
  // The start-up is over: faults are the crash report's again.
  void End() {
    if (ended_) return;
    ended_ = true;
    for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  }

 private:
  static constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGABRT};
  static constexpr size_t kCount = sizeof kSignals / sizeof kSignals[0];
  static inline struct sigaction g_previous[kCount];
  static inline char g_line[256];

  static void OnFault(int signal, siginfo_t* info, void* context) {
    platform::EndAtOnceIfXServerGone(g_line, kDisplayLost);
    // A real fault: the handler there was before (the crash report) takes it
    // as if this one had never been.
    for (size_t i = 0; i < kCount; ++i) {
      if (kSignals[i] != signal) continue;
      const struct sigaction& previous = g_previous[i];
      if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
      } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
      } else {
        sigaction(signal, &previous, nullptr);
        raise(signal);
      }
    }
  }

  bool ended_ = false;
};

}  // namespace

uint16_t CommandLineNumber(const std::string& text) {
  uint32_t value = 0;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = (value * 10 + static_cast<uint32_t>(text[i] - '0')) & 0xFFFFFFu;
  return static_cast<uint16_t>(value);
}

namespace {

// An option as the program compares it: cut to its 127-byte buffer and
// cleared of control characters.
std::string OptionText(const std::string& argument) {
  char option[kOptionCapacity] = {};
  std::snprintf(option, sizeof option, "%.127s", argument.c_str());
  StripControlChars(option);
  return option;
}

bool TakesValue(const std::string& option) {
  return option == "-Refresh" || option == "-DelayTime" || option == "-Reconnect";
}

constexpr char kUsage[] =
    "usage: vistell [ADDRESS PORT PASSWORD [OPTION...]]\n"
    "Mirrors an HMI operator panel. With fewer than three arguments the connection\n"
    "dialogs open; with three or more the program connects at once and ends when\n"
    "that connection fails. Options, each exactly as written:\n"
    "  -lTEXT         unlocking the screen asks for TEXT: at most 8 letters and\n"
    "                 digits, what the unlock dialog takes (any other is refused)\n"
    "  -FullScr       full-screen display once the session runs\n"
    "  -Refresh N     frame period in ms, 33..5000 (else 33)\n"
    "  -DelayTime N   pause between reconnect tries in ms, 0..1000 (else 0)\n"
    "  -Reconnect N   1..10 tries; 0 tries without end; above 10 three tries\n";

// The exit status of a command line the program will not run with.
constexpr int kRefused = 2;

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  // Only a lone --help asks for the usage: anywhere else it is a word like
  // any other, an address or a password (which may begin with a dash) or
  // an option the program does not know.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    line.verdict = CommandLine::kHelp;
    return line;
  }
  // Fewer than three words: the dialogs ask for the panel, and the words
  // are not read. Launchers and scripts rely on a start that goes on, so
  // what is not understood is named and passed over, never a refusal.
  if (args.size() < 3) {
    for (const std::string& word : args)
      line.ignored.push_back(OptionText(word) + " ignored: the command line is ADDRESS PORT PASSWORD [OPTION...]");
    return line;
  }
  line.connect = true;
  line.address = args[0];
  line.port = CommandLineNumber(args[1]);
  line.password = args[2];
  for (size_t i = 3; i < args.size(); ++i) {
    const std::string option = OptionText(args[i]);
    if (option.rfind("-l", 0) == 0) {
      // The unlock dialog is the only way back from a locked screen: a
      // password it cannot take would lock the screen for good.
      const std::string text = option.substr(2);
      if (!PasswordFieldTakes(text)) {
        line.verdict = CommandLine::kRefused;
        line.refusal =
            "the unlock password of -l is refused: the unlock dialog takes at most 8 letters (a-z, A-Z) and "
            "digits, so the screen could never be unlocked";
        return line;
      }
      line.unlock = true;
      line.unlockPassword = text;
    } else if (option == "-FullScr") {
      line.fullScreen = true;
    } else if (!TakesValue(option)) {
      line.ignored.push_back("unknown option " + option + " ignored");
      line.unknown.push_back(option);
    } else if (i + 1 == args.size()) {
      line.ignored.push_back("no value after " + option + "; it is ignored");
      line.unknown.push_back(option);
    } else {
      const uint16_t n = CommandLineNumber(args[++i]);
      if (option == "-Refresh")
        line.refreshTimeSpan = (n >= 33 && n <= 5000) ? n : 33;
      else if (option == "-DelayTime")
        line.commDelayTime = n <= 1000 ? n : 0;
      else if (n == 0)
        line.reconnectForever = true;  // the number of tries keeps its value
      else
        line.reconnectTries = n <= 10 ? n : 3;
    }
  }
  return line;
}

int AnswerCommandLine(const CommandLine& line) {
  switch (line.verdict) {
    case CommandLine::kHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case CommandLine::kRefused:
      std::fprintf(stderr, "vistell: %s\n", line.refusal.c_str());
      return kRefused;
    case CommandLine::kRun:
      break;
  }
  for (const std::string& ignored : line.ignored)
    std::fprintf(stderr, "vistell: %s (vistell --help lists the options)\n", ignored.c_str());
  return -1;
}

void ApplyCommandLineOptions(const CommandLine& line) {
  if (line.unlock) {
    g_UnlockRequired = 1;
    std::snprintf(g_UnlockPassword, sizeof g_UnlockPassword, "%s", line.unlockPassword.c_str());
  }
  if (line.refreshTimeSpan >= 0) EnvironmentSettings::RefreshTimeSpan = line.refreshTimeSpan;
  if (line.commDelayTime >= 0) EnvironmentSettings::CommDelayTime = line.commDelayTime;
  if (line.reconnectTries >= 0) EnvironmentSettings::nReconnect = line.reconnectTries;
  if (line.reconnectForever) EnvironmentSettings::bReconnect = 1;
  for (const std::string& option : line.unknown) {
    DebugPrint("UNDEFINE %d %s ", static_cast<int>(option.size()), option.c_str());
    for (const char c : option) DebugPrint("%02X", static_cast<unsigned char>(c));
    DebugPrint("\n");
  }
}

int RunVistell(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  if (const int status = AnswerCommandLine(line); status >= 0) return status;
  ApplyTraceEnvironment();
  // Qt's platform plugins abort the program when they reach no display; a
  // user should read one line instead of a crash report.
  if (const std::string problem = platform::UnreachableDisplay(); !problem.empty()) {
    std::fprintf(stderr,
                 "vistell: no display to show the window on (%s); QT_QPA_PLATFORM=offscreen draws it off screen\n",
                 problem.c_str());
    return 1;
  }
  struct sigaction brokenPipe {};
  brokenPipe.sa_handler = OnBrokenPipe;
  sigemptyset(&brokenPipe.sa_mask);
  brokenPipe.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &brokenPipe, nullptr);
  g_qtMessageHandler = qInstallMessageHandler(OnQtMessage);
  InstallCrashHandler();
  RegisterWindowClasses();
  RegisterElementClasses();
  RegisterVariantClasses();
  RegisterListVariantClasses();
  StartUpFaults startUpFaults;
  platform::CatchXlibConnectionLoss([] { EndAfterDisplayLoss(); });
  // The command line is the panel's and the options': a password such as
  // "-reverse" is not the toolkit's to take away.
  int toolkitArgc = std::min(argc, 1);
  QApplication app(toolkitArgc, argv);
  QtUiServices ui;
  platform::SetUiServices(&ui);
  QtUiServices::SetUnattended(Unattended());
  QtUiServices::SetEchoed(OffScreen());
  // Before the first message box: a box of the start-up ("Open ... fail",
  // "Load ... fail") must not outlast a signal either.
  WatchEndRequest(nullptr);
#ifdef VISTELL_TEST_CONTROL
  std::unique_ptr<TestControl> control;
  if (const char* folder = std::getenv("VISTELL_TEST_CONTROL"); folder != nullptr && *folder != '\0')
    control = std::make_unique<TestControl>(QString::fromLocal8Bit(folder));
#endif
  // Uploads of runs that were killed left their folders behind.
  RemoveStaleUploadFolders(platform::TempFolder());
  ShowSplash();
  // From here the settings are this run's, also while the load's own box
  // (no settings file) is open.
  g_settingsLoaded = true;
  LoadEnvironment();
  LoadLanguageDll(EnvironmentSettings::Language, platform::ProgramFolder());
  // Qt's own dialog buttons (Yes, No, OK, Cancel) in the chosen language.
  QTranslator qtTranslator;
  if (LoadQtTranslation(qtTranslator)) app.installTranslator(&qtTranslator);

  auto frame = std::make_unique<CMainFrame>();
  if (!frame->LoadFrame()) return 1;
  auto* view = new CChildView(frame.get());
  g_sessionView = view;
  frame->SetView(view, view);
  frame->SetSessionOpenQuery([view] { return view->SessionOpen(); });
  view->SetUploader(&UploadProject);
  PanelFinderForDialog finder;
  view->SetPanelFinder(&finder);
  SystemPowerControl power;
  frame->SetPowerControl(&power);

  const bool fromCommandLine = line.connect;
  if (!fromCommandLine) {
    frame->ShowBars(true);
    frame->show();
  } else {
    frame->ShowBars(false);
  }
  DebugPrint("Hmi Windows - RUN ..\n");
  HideSplash();

#ifdef VISTELL_TEST_CONTROL
  if (control) control->SetWindow(frame.get(), view);
#endif

  WatchEndRequest(frame.get());
  // The windows are built; the connection, its dialogs and the session have
  // settings of this run to save, and Qt's own note of a broken connection
  // comes first once its events run.
  startUpFaults.End();

  int result = 0;
  if (EndRequested()) {
    // Ended during the start-up: no connection is begun, the settings are
    // still saved.
  } else if (!fromCommandLine) {
    QTimer::singleShot(0, frame.get(), [&frame] { frame->OnCommand(command::kNewConnection); });
  } else {
    // A failed connection takes the frame down and ends the program.
    if (!view->ConnectFromCommandLine(line.address.c_str(), line.port, line.password.c_str()))
      result = kConnectionFailed;
    ApplyCommandLineOptions(line);
    if (result == 0 && line.fullScreen) frame->OnCommand(command::kFullScreen);
  }
  if (result == 0 && !EndRequested()) {
    app.setQuitOnLastWindowClosed(true);
    result = app.exec();
  }
#ifdef VISTELL_TEST_CONTROL
  control.reset();
#endif
  // The session ends before the objects it uses. It is closed here, while a
  // display lost meanwhile can still end it too; the view, which would close
  // it when the frame takes the view down, then finds none.
  view->CloseSession();
  g_sessionView = nullptr;
  frame.reset();
  if (!SaveEnvironment()) ReportFailedSave(PerUserSettingsPath());
  if (g_RestartOnExit.load()) QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
  platform::SetUiServices(nullptr);
  return result;
}
