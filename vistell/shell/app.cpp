#include "vistell/shell/app.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/codepage.h"
#include "platform/display_guard.h"
#include "platform/folders.h"
#include "platform/mutex.h"
#include "platform/sync.h"
#include "platform/win_types.h"
#include "vistell/core/crash_report.h"
#include "vistell/core/debug.h"
#include "vistell/core/globals.h"
#include "vistell/core/handed_arguments.h"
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
#include "vistell/shell/upload_folders.h"
#ifdef VISTELL_TEST_CONTROL
#include "vistell/shell/test_control.h"
#endif
#include "vistell/syswin/register_windows.h"

namespace {

constexpr size_t kOptionCapacity = 128;
// Above every number an option or the port takes.
constexpr uint32_t kCommandLineNumberCap = 1000000;
// The exit status of a command-line connection that failed.
constexpr int kConnectionFailed = 1;
// How long the session may take to end after the display went away; the
// link's and the recording's own bounds end it well within.
constexpr uint32_t kDisplayLossEndMs = 3000;
constexpr uint32_t kDisplayLossUploadEndMs = 1000;

// The view whose session a windowless ending closes; null before the view
// exists and once the normal teardown has closed the session. The lock keeps
// the view while an ending on another thread uses it.
platform::Mutex g_sessionViewLock;
CChildView* g_sessionView GUARDED_BY(g_sessionViewLock) = nullptr;
// The file of the recording the session's close ended, once the view went.
std::string g_recordingClosed GUARDED_BY(g_sessionViewLock);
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

// What tells a failed save of the settings: the file and the cause.
std::string FailedSaveText(const std::string& path, int why) {
  return "Save " + path + " fail: " + SaveFailureText(why);
}

// The user learns that this run's changes are not kept, first on standard
// error within the save, so a bound that waited for it cannot end the
// program before the line is out.
void SayFailedSave(const std::string& path, int why) {
  std::fprintf(stderr, "vistell: %s\n", FailedSaveText(path, why).c_str());
}

// Also while the GUI thread closes the session; the file of the recording
// the session's close ended (this one's or the GUI thread's), "" when none.
std::string CloseSessionWithoutWindow() {
  const platform::MutexLock hold(g_sessionViewLock);
  return g_sessionView != nullptr ? g_sessionView->CloseSessionWithoutWindow() : g_recordingClosed;
}

// What an ending that cannot wait for the windows did with the settings.
struct KeptSettings {
  // They were this run's: before, a save would write defaults over the
  // user's file.
  bool read = false;
  bool saved = false;
  int why = 0;  // why the save failed
};

// What an ending that cannot wait for the windows keeps: the settings, once
// they are this run's; and the upload folders go. Once: the bound and a lost
// display may both end the program, and the second takes the first's word.
KeptSettings KeepWithoutWindow() {
  static platform::Mutex once;
  static std::optional<KeptSettings> done GUARDED_BY(once);
  const platform::MutexLock hold(once);
  if (done) return *done;
  platform::RemoveHeldFolders();
  KeptSettings kept;
  kept.read = g_settingsLoaded.load();
  if (kept.read) {
    kept.saved = SaveEnvironment();
    kept.why = errno;
  }
  done = kept;
  return kept;
}

// The GUI library would exit() at once, freeing fonts and pictures under the
// Drawing thread; instead the session ends as an end signal ends it, without
// the window and within a bound, then the settings are saved and one line
// tells why.
[[noreturn]] void EndAfterDisplayLoss() {
  platform::DisplayGuard::EndAfterLoss(
      [] {
        // Message boxes asked for from now on answer at once, unseen.
        RequestEnd();
        EndRunningUpload(kDisplayLossUploadEndMs);
        CloseSessionWithoutWindow();
      },
      kDisplayLossEndMs,
      [] {
        const KeptSettings kept = KeepWithoutWindow();
        if (kept.read && !kept.saved) SayFailedSave(PerUserSettingsPath(), kept.why);
      });
}

// The windows did not end the program after an end signal (the GUI thread
// waits on a display that does not answer): the session ends as after a lost
// display, within the same bound; then the settings and folders are kept,
// and one line says why and what was kept.
void EndAtTheBound() {
  struct Closing {
    platform::Event done;
    std::string recorded;  // written before done is set
  };
  auto closing = std::make_shared<Closing>();
  bool closed = false;
  try {
    std::thread([closing] {
      EndRunningUpload(kDisplayLossUploadEndMs);
      closing->recorded = CloseSessionWithoutWindow();
      closing->done.Set();
    }).detach();
    closed = closing->done.WaitFor(kDisplayLossEndMs);
  } catch (const std::system_error&) {
    // No thread to be had: the session is left to the process's end.
  }
  const KeptSettings kept = KeepWithoutWindow();
  std::string said = platform::BoundEndingText("vistell") + "; ";
  if (!kept.read)
    said += "the settings file was left as it was (this run had not read it yet)";
  else if (kept.saved)
    said += "kept the settings (" + PerUserSettingsPath() + ")";
  else
    said += "the settings were not kept (" + FailedSaveText(PerUserSettingsPath(), kept.why) + ")";
  if (!closed)
    said += "; the session did not end within " + std::to_string(kDisplayLossEndMs / 1000) + " s";
  else if (!closing->recorded.empty())
    said += "; kept the recording " + closing->recorded;
  std::fprintf(stderr, "%s\n", said.c_str());
}

// Qt's own notes and warnings are traces too: quiet unless asked for. A note
// that the display is gone ends the program first, in its own way.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  platform::DisplayGuard::TakeNote(message.toStdString(), type == QtFatalMsg);
  if (TracesOn()) {
    if (g_qtMessageHandler != nullptr) g_qtMessageHandler(type, context, message);
  } else if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
  }
}

// A failed save in a box as well, once its line is out; a program ending by
// a signal (or drawing off screen) has nobody to click it.
void ShowFailedSave(const std::string& path, int why) {
  if (EndRequested() || QGuiApplication::platformName() == "offscreen") return;
  // The box names the folder as the locale shows it; the cause is the same.
  MessageBoxFormat(MB_OK, "Save %s fail: %s", WideToUtf8(platform::ShownPath(path)).c_str(),
                   SaveFailureText(why).c_str());
}

// The program file this run began from, open from the start: a file
// replaced meanwhile (an upgrade) leaves the running one without a name,
// and the restart runs this one, not the new file. -1 when it cannot be
// opened.
int g_self = -1;

// A change of language starts the program again as the same run: the same
// process, so a script or a terminal waiting for it, and its Ctrl-C, still
// have it. An end asked for meanwhile ends the run instead. The end signals
// take their default action from here on: one after the look at the request
// ends the process before the new program starts, which takes them over as
// soon as it runs. False (after a line that says why) when it cannot start.
bool RestartInPlace() {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
  if (EndRequested()) return true;
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  int error = ENOENT;
  if (g_self >= 0) {
    if (n > 0)
      self[n] = '\0';
    else
      std::snprintf(self, sizeof self, "vistell");
    // Only the standard streams go to the new program, as to any program
    // this one starts.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    char* const argv[] = {self, nullptr};
    ::execveat(g_self, "", argv, environ, AT_EMPTY_PATH);
    error = errno;
  }
  std::fprintf(stderr, "vistell: cannot start again: %s\n", std::strerror(error));
  return false;
}

}  // namespace

std::optional<uint32_t> CommandLineNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Past every bound a number is checked against, it stays past them.
    value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(c - '0'), kCommandLineNumberCap);
  }
  return value;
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

// A word as the user wrote it, for a line on standard error: one line, a
// control character written as its escape (\x1b), which a terminal shows
// rather than obeys.
std::string Shown(const CommandWord& word) { return EscapedControls(word.shown); }

bool TakesValue(const std::string& option) {
  return option == "-Refresh" || option == "-DelayTime" || option == "-Reconnect";
}

constexpr char kUsage[] =
    "usage: vistell [ADDRESS PORT PASSWORD [OPTION...]]\n"
    "Mirrors an HMI operator panel. With fewer than three arguments the connection\n"
    "dialogs open; with three or more the program connects at once and ends when\n"
    "that connection fails. PORT is a number of 1 to 65535 and each N digits only,\n"
    "or the line is refused; so is a PASSWORD longer than the 19 characters (bytes)\n"
    "the connection sends, and an argument with a character the code page lacks\n"
    "(the locale's, or VISTELL_CODEPAGE's); an option it does not know is named and\n"
    "passed over. Options, each exactly as written:\n"
    "  -lTEXT         unlocking the screen asks for TEXT: at most 19 letters and\n"
    "                 digits, what the unlock dialog takes (any other is refused)\n"
    "  -FullScr       full-screen display once the session runs\n"
    "  -Refresh N     frame period in ms, 33..5000 (else 33)\n"
    "  -DelayTime N   pause between reconnect tries in ms, 0..1000 (else 0)\n"
    "  -Reconnect N   1..10 tries; 0 tries without end; above 10 three tries\n";

static_assert(kPasswordMaxBytes == 19, "the usage states the limit");

// The exit status of a command line the program will not run with.
constexpr int kRefused = 2;

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  std::vector<CommandWord> words;
  words.reserve(args.size());
  for (const std::string& arg : args) words.push_back({arg, arg});
  return ParseCommandLine(words);
}

CommandLine ParseCommandLine(const std::vector<CommandWord>& words) {
  CommandLine line;
  // Only a lone --help asks for the usage: anywhere else it is a word like
  // any other, an address or a password (which may begin with a dash) or
  // an option the program does not know.
  if (words.size() == 1 && (words[0].text == "--help" || words[0].text == "-h")) {
    line.verdict = CommandLine::kHelp;
    return line;
  }
  // Fewer than three words: the dialogs ask for the panel, and the words
  // are not read. Launchers and scripts rely on a start that goes on, so
  // what is not understood is named and passed over, never a refusal.
  if (words.size() < 3) {
    for (const CommandWord& word : words)
      line.ignored.push_back(OptionText(word.text) + " ignored: the command line is ADDRESS PORT PASSWORD [OPTION...]");
    return line;
  }
  line.connect = true;
  line.address = PanelText(words[0].text);
  // The port the connection dialog takes, or none: 70000 cut to 16 bits is
  // port 4464, and "6020x" is no port however it begins.
  if (!ParsePort(words[1].text, line.port)) {
    line.verdict = CommandLine::kRefused;
    line.refusal = "the port " + Shown(words[1]) + " is refused: a port is a number of 1 to 65535";
    return line;
  }
  line.password = PanelText(words[2].text);
  // The session sends at most 19 bytes of the password: a longer one, cut,
  // could log in to another panel whose password is only its beginning.
  if (!ConnPassHolds(line.password.bytes)) {
    line.verdict = CommandLine::kRefused;
    line.refusal = "the password is refused: the connection sends at most " + std::to_string(kPasswordMaxBytes) +
                   " characters (bytes) of it, and a cut one could log in to another panel";
    return line;
  }
  for (size_t i = 3; i < words.size(); ++i) {
    const std::string option = OptionText(words[i].text);
    if (option.rfind("-l", 0) == 0) {
      // The unlock dialog is the only way back from a locked screen: a
      // password it cannot take would lock the screen for good.
      const PanelText text(option.substr(2));
      if (!PasswordFieldTakes(text)) {
        line.verdict = CommandLine::kRefused;
        line.refusal = "the unlock password of -l is refused: the unlock dialog takes at most " +
                       std::to_string(kPasswordMaxBytes) +
                       " letters and digits that the code page holds, so the screen could never be unlocked";
        return line;
      }
      line.unlock = true;
      line.unlockPassword = text;
    } else if (option == "-FullScr") {
      line.fullScreen = true;
    } else if (!TakesValue(option)) {
      line.ignored.push_back("unknown option " + Shown(words[i]) + " ignored");
      line.unknown.push_back(option);
    } else if (i + 1 == words.size()) {
      line.ignored.push_back("no value after " + option + "; it is ignored");
      line.unknown.push_back(option);
    } else {
      // A value that is no number is no value the option takes: "100x" or
      // "-1" read as a number would set another one than written.
      const CommandWord& word = words[++i];
      const std::optional<uint32_t> value = CommandLineNumber(word.text);
      if (!value) {
        line.verdict = CommandLine::kRefused;
        line.refusal = "the value " + Shown(word) + " of " + option + " is refused: it takes a number";
        return line;
      }
      const uint32_t n = *value;
      if (option == "-Refresh")
        line.refreshTimeSpan = (n >= 33 && n <= 5000) ? static_cast<int>(n) : 33;
      else if (option == "-DelayTime")
        line.commDelayTime = n <= 1000 ? static_cast<int>(n) : 0;
      else if (n == 0)
        line.reconnectForever = true;  // the number of tries keeps its value
      else
        line.reconnectTries = n <= 10 ? static_cast<int>(n) : 3;
    }
  }
  return line;
}

namespace {

std::string WordName(size_t index) {
  switch (index) {
    case 0: return "the address";
    case 1: return "the port";
    case 2: return "the password";
    default: return "argument " + std::to_string(index + 1);
  }
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& args) {
  // Fewer than three words are only named and passed over, as they came.
  if (args.size() < 3) return ParseCommandLine(args);
  // The panel compares the bytes of the code page: a character written as
  // another one (a stand-in '?') would be another password or address.
  std::vector<CommandWord> words;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::optional<std::u16string> wide = LocaleToWide(args[i]);
    const std::optional<PanelText> ansi = wide ? WideToAnsiExact(*wide) : std::nullopt;
    if (ansi) {
      words.push_back({ansi->bytes, args[i]});
      continue;
    }
    // No code page need hold a port or an option the program does not
    // know: a port is ASCII digits, and any other is refused naming it as
    // written; such an option is only named. Every option it knows is
    // ASCII but the unlock text, which the code page must hold.
    if (i == 1 || (i >= 3 && args[i].rfind("-l", 0) != 0)) {
      words.push_back({args[i], args[i]});
      continue;
    }
    CommandLine line;
    line.verdict = CommandLine::kRefused;
    line.refusal = WordName(i) + " is refused: " +
                   (wide ? "it holds a character that code page " + std::to_string(GetTextCodePage()) +
                               " lacks (VISTELL_CODEPAGE names another)"
                         : "it is not text of the locale's encoding " + LocaleEncoding());
    return line;
  }
  return ParseCommandLine(words);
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
    (void)CopyBoundedToField(g_UnlockPassword, line.unlockPassword.bytes, "the unlock password");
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
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  // A launcher's words come through a pipe, ahead of any typed ones.
  CommandLine unhanded;
  if (std::optional<std::vector<std::string>> handed = TakeHandedArguments(unhanded.refusal)) {
    args.insert(args.begin(), handed->begin(), handed->end());
  } else if (!unhanded.refusal.empty()) {
    unhanded.verdict = CommandLine::kRefused;
    return AnswerCommandLine(unhanded);
  }
  const CommandLine line = ReadCommandLine(args);
  if (const int status = AnswerCommandLine(line); status >= 0) return status;
  g_self = ::open("/proc/self/exe", O_PATH | O_CLOEXEC);
  ApplyTraceEnvironment();
  // An end signal that the windows cannot act on (the X server stopped
  // answering) still ends the program, with what can be kept.
  platform::SetEndSave(EndAtTheBound);
  // A start-up fault is the crash report's unless the display went.
  InstallCrashHandler();
  platform::DisplayGuard display("vistell", "; QT_QPA_PLATFORM=offscreen draws it off screen", EndAfterDisplayLoss);
  if (!display.Reachable()) return platform::kDisplayLostStatus;
  g_qtMessageHandler = qInstallMessageHandler(OnQtMessage);
  RegisterWindowClasses();
  RegisterElementClasses();
  RegisterVariantClasses();
  RegisterListVariantClasses();
  // The command line is the panel's and the options': a password such as
  // "-reverse" is not the toolkit's to take away.
  int toolkitArgc = std::min(argc, 1);
  QApplication app(toolkitArgc, argv);
  display.ToolkitStarted();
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
  RemoveUnheldUploadFolders(platform::TempFolder());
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
  {
    const platform::MutexLock hold(g_sessionViewLock);
    g_sessionView = view;
  }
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
  display.StartUpDone();

  int result = 0;
  if (EndRequested()) {
    // Ended during the start-up: no connection is begun, the settings are
    // still saved.
  } else if (!fromCommandLine) {
    QTimer::singleShot(0, frame.get(), [&frame] { frame->OnCommand(command::kNewConnection); });
  } else {
    // A failed connection takes the frame down and ends the program.
    if (!view->ConnectFromCommandLine(line.address.bytes.c_str(), line.port, line.password.bytes.c_str()))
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
  {
    const platform::MutexLock hold(g_sessionViewLock);
    g_recordingClosed = view->RecordingClosed();
    g_sessionView = nullptr;
  }
  frame.reset();
  bool saved = true;
  int why = 0;
  platform::SaveAtEnd([&saved, &why] {
    saved = SaveEnvironment();
    why = errno;
    if (!saved) SayFailedSave(PerUserSettingsPath(), why);
  });
  // Outside the save: the box waits for the user.
  if (!saved) ShowFailedSave(PerUserSettingsPath(), why);
  platform::SetUiServices(nullptr);
  if (g_RestartOnExit.load() && !RestartInPlace()) return 1;
  return result;
}
