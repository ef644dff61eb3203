#include "vistell/shell/app.h"

#include <signal.h>

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/folders.h"
#include "vistell/core/crash_report.h"
#include "vistell/core/debug.h"
#include "vistell/core/text_utils.h"
#include "vistell/elements/register_elements.h"
#include "vistell/shell/about_dialog.h"
#include "vistell/shell/child_view.h"
#include "vistell/shell/globals.h"
#include "vistell/shell/language.h"
#include "vistell/shell/main_frame.h"
#include "vistell/shell/project_upload.h"
#include "vistell/shell/qt_ui_services.h"
#include "vistell/shell/settings.h"
#ifdef VISTELL_TEST_CONTROL
#include "vistell/shell/test_control.h"
#endif
#include "vistell/syswin/register_windows.h"

namespace {

constexpr size_t kOptionCapacity = 128;

// SIGINT and SIGTERM end the program as the close button does: the session
// closes and the settings are saved.
std::atomic<int> g_endRequested{0};
void OnEndSignal(int) { g_endRequested.store(1); }

}  // namespace

uint16_t CommandLineNumber(const std::string& text) {
  uint32_t value = 0;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = (value * 10 + static_cast<uint32_t>(text[i] - '0')) & 0xFFFFFFu;
  return static_cast<uint16_t>(value);
}

CommandLineEffects ApplyCommandLineOptions(const std::vector<std::string>& options) {
  CommandLineEffects effects;
  for (size_t i = 0; i < options.size(); ++i) {
    char option[kOptionCapacity] = {};
    std::snprintf(option, sizeof option, "%.127s", options[i].c_str());
    StripControlChars(option);
    const bool hasValue = i + 1 < options.size();
    if (std::strncmp(option, "-l", 2) == 0) {
      g_UnlockRequired = 1;
      // Cut to the field: at most 19 characters.
      std::snprintf(g_UnlockPassword, sizeof g_UnlockPassword, "%.19s", option + 2);
    } else if (std::strcmp(option, "-FullScr") == 0) {
      effects.fullScreen = true;
    } else if (std::strcmp(option, "-Refresh") == 0 && hasValue) {
      const uint16_t n = CommandLineNumber(options[++i]);
      EnvironmentSettings::RefreshTimeSpan = (n >= 33 && n <= 5000) ? n : 33;
    } else if (std::strcmp(option, "-DelayTime") == 0 && hasValue) {
      const uint16_t n = CommandLineNumber(options[++i]);
      EnvironmentSettings::CommDelayTime = n <= 1000 ? n : 0;
    } else if (std::strcmp(option, "-Reconnect") == 0 && hasValue) {
      const uint16_t n = CommandLineNumber(options[++i]);
      if (n == 0)
        EnvironmentSettings::bReconnect = 1;
      else
        EnvironmentSettings::nReconnect = n <= 10 ? n : 3;
    } else {
      DebugPrint("UNDEFINE %d %s ", static_cast<int>(std::strlen(option)), option);
      for (const char* c = option; *c; ++c) DebugPrint("%02X", static_cast<unsigned char>(*c));
      DebugPrint("\n");
    }
  }
  return effects;
}

int RunVistell(int argc, char** argv) {
  InstallCrashHandler();
  RegisterWindowClasses();
  RegisterElementClasses();
  QApplication app(argc, argv);
  QtUiServices ui;
  platform::SetUiServices(&ui);
  ShowSplash();
  LoadEnvironment();
  LoadLanguageDll(EnvironmentSettings::Language, platform::ProgramFolder());

  auto frame = std::make_unique<CMainFrame>();
  if (!frame->LoadFrame()) return 1;
  auto* view = new CChildView(frame.get());
  frame->SetView(view, view);
  frame->SetSessionOpenQuery([view] { return view->SessionOpen(); });
  view->SetUploader(&UploadProject);
  PanelFinderForDialog finder;
  view->SetPanelFinder(&finder);

  const bool fromCommandLine = argc >= 4;
  if (!fromCommandLine) {
    frame->ShowBars(true);
    frame->show();
  } else {
    frame->ShowBars(false);
  }
  DebugPrint("Hmi Windows - RUN ..\n");
  HideSplash();

#ifdef VISTELL_TEST_CONTROL
  std::unique_ptr<TestControl> control;
  if (const char* folder = std::getenv("VISTELL_TEST_CONTROL"); folder != nullptr && *folder != '\0')
    control = std::make_unique<TestControl>(QString::fromLocal8Bit(folder), frame.get(), view);
#endif

  signal(SIGINT, OnEndSignal);
  signal(SIGTERM, OnEndSignal);
  QTimer endWatch;
  QObject::connect(&endWatch, &QTimer::timeout, [&frame] {
    if (g_endRequested.load() && frame) frame->close();
  });
  endWatch.start(100);

  bool run = true;
  if (!fromCommandLine) {
    QTimer::singleShot(0, frame.get(), [&frame] { frame->OnCommand(command::kNewConnection); });
  } else {
    const uint16_t port = CommandLineNumber(argv[2]);
    if (!view->ConnectFromCommandLine(argv[1], port, argv[3])) run = false;
    std::vector<std::string> options(argv + 4, argv + argc);
    const CommandLineEffects effects = ApplyCommandLineOptions(options);
    if (run && effects.fullScreen) frame->OnCommand(command::kFullScreen);
  }
  int result = 0;
  if (run) {
    app.setQuitOnLastWindowClosed(true);
    result = app.exec();
  }
  // The session ends before the objects it uses: the view closes it when the
  // frame takes the view down.
#ifdef VISTELL_TEST_CONTROL
  control.reset();
#endif
  frame.reset();
  SaveEnvironment();
  if (g_RestartOnExit.load()) QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
  platform::SetUiServices(nullptr);
  return result;
}
