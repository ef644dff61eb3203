// Reflasher ended by other programs, on a real X server with and without a
// window manager: a destroyed main window ends it as a close does (an update
// stops as Stop stops it, its files and lock go, status 0); an end signal
// during its start-up ends it before its window shows, and one on a display
// that stopped answering ends it by the bound.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/end_watch.h"
#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "tests/e2e/reflasher_window.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/x_close.h"
#ifdef E2E_WITH_REFLASHER
#include "reflasher/gui/testing/fake_panel_server.h"
#endif

namespace {

#ifdef E2E_WITH_REFLASHER

namespace fs = std::filesystem;
using e2e::WaitUntil;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string PrivateFolder(const std::string& path) {
  fs::create_directories(path);
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

std::string Entries(const std::string& folder) {
  std::string names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names += entry.path().filename().string() + " ";
  return names;
}

// The main dialog's template in dialog units, its Update and Reinstall buttons;
// the destination dialog's, its first address field, port and Start.
constexpr int kMainWidth = 300, kMainHeight = 156;
constexpr int kUpdateX = 39, kUpdateY = 136, kReinstallX = 109, kReinstallY = 27;
// The USB button's round mark.
constexpr int kUsbX = 62, kUsbY = 69;
constexpr int kDestinationWidth = 288, kDestinationHeight = 178;

// What is open when the main window goes.
enum class State { kIdle, kUpdating, kBoxUp };

// A QMX-B070 panel; `halfSent`: its answer to the third block of an update
// comes a minute late.
FakePanelConfig PanelConfig(bool halfSent) {
  FakePanelConfig config;
  config.modelCode = 0xB0000001;
  config.infoText = "Model Type: QMX-B070\r\nFlashRom: 16MB (R2)\r\nBattery(%): 100 (0)\r\n";
  if (halfSent) {
    config.lateBlock = 2;
    config.lateMs = 60000;
  }
  return config;
}

class ReflasherEndings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::XToolsInstalled()) GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
    work_ = platform::MakePrivateTempFolder("reflasher_endings");
    ASSERT_FALSE(work_.empty());
    program_ = work_ + "/program";
    if (!e2e::ReflasherFolder(program_, 256 * 1024)) GTEST_SKIP() << "no reflasher or fwpack";
  }
  void TearDown() override {
    if (!work_.empty()) platform::RemoveTree(work_);
  }

  // The first shown window whose title matches; "" when none came.
  std::string WaitForWindow(const std::string& display, const std::string& title) {
    std::string id;
    WaitUntil([&] {
      id = platform::Xdo(display, "search --onlyvisible --name '" + title + "'");
      return !id.empty() && id.find_first_not_of("0123456789\n") == std::string::npos;
    });
    return id.substr(0, id.find('\n'));
  }

  // Reflasher on its own X server (framed by a window manager or not) beside
  // a fake panel whose answer to the third block of an update waits for a
  // minute, so that the update is half sent. Gone in the reverse order.
  struct Scene {
    std::string run, temp, runtime, errors, display, main;
    std::unique_ptr<FakePanelServer> panel;
    std::unique_ptr<platform::VirtualScreen> screen;
    std::unique_ptr<platform::WindowManager> manager;
    std::unique_ptr<e2e::ReflasherProcess> reflasher;
  };
  // Opens the scene in work_/name, up to the main window shown. With a
  // link fault, the panel answers every block (as the fault says) instead.
  void Open(Scene& scene, const std::string& name, bool withManager, LinkFault fault = {}) {
    scene.run = PrivateFolder(work_ + "/" + name + (withManager ? "-managed" : "-bare"));
    scene.temp = PrivateFolder(scene.run + "/tmp");
    scene.runtime = PrivateFolder(scene.run + "/run");
    scene.panel = std::make_unique<FakePanelServer>(PanelConfig(fault.kind == LinkFault::kNone), fault);
    ASSERT_TRUE(scene.panel->Start(0));
    scene.screen = std::make_unique<platform::VirtualScreen>(1024, 768);
    scene.display = scene.screen->Display();
    ASSERT_FALSE(scene.display.empty()) << "Xvfb did not start";
    if (withManager) {
      scene.manager = std::make_unique<platform::WindowManager>(scene.display, PrivateFolder(scene.run + "/openbox"));
      ASSERT_TRUE(scene.manager->Started()) << "the window manager did not start";
    }
    scene.errors = scene.run + "/stderr.txt";
    scene.reflasher =
        std::make_unique<e2e::ReflasherProcess>(program_, scene.display, scene.temp, scene.runtime, scene.errors);
    ASSERT_TRUE(scene.reflasher->Started());
    scene.main = WaitForWindow(scene.display, "^Reflasher v");
    ASSERT_FALSE(scene.main.empty()) << ReadWhole(scene.errors);
  }

  void EndByTheWindow(State state, bool withManager);
  // Ended by `signal` (0: its window closed), the display stopped first
  // when asked.
  void EndMidUsbUpdate(int signal, bool displayStopped);
  void EndByTheBoundMidUpdate(bool withManager);
  void DestroyTheQuestionAndTheProgress(bool withManager);

  // Update clicked, the panel's address and port typed into the destination
  // dialog and Start clicked: returns once the update's third block came.
  void StartUpdate(const std::string& display, const std::string& main, FakePanelServer& panel) {
    const std::string xdotool = platform::InstalledProgram("xdotool");
    e2e::ClickInDialogUnits(xdotool, display, main, kMainWidth, kMainHeight, kUpdateX, kUpdateY);
    const std::string destination = WaitForWindow(display, "^Destination$");
    ASSERT_FALSE(destination.empty());
    ASSERT_TRUE(platform::GiveKeyboard(display, destination));
    e2e::ClickInDialogUnits(xdotool, display, destination, kDestinationWidth, kDestinationHeight, 56, 15);
    platform::Xdo(display, "type 127.0.0.1");
    e2e::ClickInDialogUnits(xdotool, display, destination, kDestinationWidth, kDestinationHeight, 162, 15);
    platform::Xdo(display, "key ctrl+a type " + std::to_string(panel.Port()));
    e2e::ClickInDialogUnits(xdotool, display, destination, kDestinationWidth, kDestinationHeight, 199, 164);
    // The information session, then the update: its third block came.
    ASSERT_TRUE(WaitUntil([&] {
      const std::vector<FakePanelLog> logs = panel.Logs();
      return logs.size() >= 2 && logs[1].blockLengths.size() >= 3;
    })) << "the update did not begin";
  }

  std::string work_, program_;
};

void ReflasherEndings::EndByTheWindow(State state, bool withManager) {
  Scene scene;
  Open(scene, std::to_string(static_cast<int>(state)), withManager);
  if (HasFatalFailure()) return;
  const std::string &temp = scene.temp, &runtime = scene.runtime, &errors = scene.errors, &display = scene.display,
                    &main = scene.main;
  FakePanelServer& panel = *scene.panel;
  e2e::ReflasherProcess& reflasher = *scene.reflasher;
  ASSERT_NE("", Entries(temp)) << "the program's files are not there";
  const std::string xdotool = platform::InstalledProgram("xdotool");

  if (state == State::kUpdating) {
    StartUpdate(display, main, panel);
    ASSERT_FALSE(HasFailure()) << ReadWhole(errors);
  } else if (state == State::kBoxUp) {
    // The question whether to install the USB driver.
    e2e::ClickInDialogUnits(xdotool, display, main, kMainWidth, kMainHeight, kReinstallX, kReinstallY);
    ASSERT_FALSE(WaitForWindow(display, "^Reflasher$").empty()) << "no box";
  }

  platform::Xdo(display, "windowclose " + main);
  EXPECT_EQ(0, reflasher.WaitExit(30000)) << "-1: still running; above 128: ended by a signal";
  EXPECT_EQ("", ReadWhole(errors));
  EXPECT_EQ("", Entries(temp)) << "the program's files are left";
  if (state == State::kUpdating) {
    const std::vector<FakePanelLog> logs = panel.Logs();
    ASSERT_GE(logs.size(), 2u);
    EXPECT_FALSE(logs[1].finished) << "the update went on to its end";
  }

  // The lock went with it: a new Reflasher shows its window, not the box.
  e2e::ReflasherProcess again(program_, display, temp, runtime, errors);
  ASSERT_FALSE(WaitForWindow(display, "^Reflasher v").empty()) << ReadWhole(errors);
  EXPECT_EQ("", platform::Xdo(display, "search --onlyvisible --name '^Reflasher$'")) << "a box: one already runs";
  again.Signal(SIGTERM);
  EXPECT_EQ(0, again.WaitExit(30000));
  panel.Stop();
}

TEST_F(ReflasherEndings, TheMainWindowDestroyedWhileIdleEndsTheProgram) {
  for (const bool withManager : {false, true}) {
    SCOPED_TRACE(withManager ? "with a window manager" : "without a window manager");
    EndByTheWindow(State::kIdle, withManager);
  }
}

TEST_F(ReflasherEndings, TheMainWindowDestroyedMidUpdateStopsTheUpdateAndEndsTheProgram) {
  for (const bool withManager : {false, true}) {
    SCOPED_TRACE(withManager ? "with a window manager" : "without a window manager");
    EndByTheWindow(State::kUpdating, withManager);
  }
}

TEST_F(ReflasherEndings, TheMainWindowDestroyedUnderABoxEndsTheProgram) {
  for (const bool withManager : {false, true}) {
    SCOPED_TRACE(withManager ? "with a window manager" : "without a window manager");
    EndByTheWindow(State::kBoxUp, withManager);
  }
}

// Another program destroys a window over the main one: the USB driver
// question answers Cancel, the destination dialog is its Close, the progress
// window its Stop (the update ends at once with no word). The program runs on.
void ReflasherEndings::DestroyTheQuestionAndTheProgress(bool withManager) {
  Scene scene;
  Open(scene, "inner", withManager);
  if (HasFatalFailure()) return;
  const std::string &temp = scene.temp, &errors = scene.errors, &display = scene.display, &main = scene.main;
  FakePanelServer& panel = *scene.panel;
  e2e::ReflasherProcess& reflasher = *scene.reflasher;
  const std::string xdotool = platform::InstalledProgram("xdotool");
  // Only a box is called just "Reflasher"; none is open once that one went.
  const auto noBox = [&] { return platform::Xdo(display, "search --onlyvisible --name '^Reflasher$'").empty(); };
  // Update clicked until the main window takes it: the destination dialog
  // it opens, "" when none came within ms.
  const auto updateTaken = [&](uint32_t ms) {
    std::string destination;
    WaitUntil(
        [&] {
          e2e::ClickInDialogUnits(xdotool, display, main, kMainWidth, kMainHeight, kUpdateX, kUpdateY);
          destination = platform::Xdo(display, "search --onlyvisible --name '^Destination$'");
          return !destination.empty();
        },
        ms, 500);
    return destination.substr(0, destination.find('\n'));
  };

  {
    SCOPED_TRACE("the question destroyed");
    e2e::ClickInDialogUnits(xdotool, display, main, kMainWidth, kMainHeight, kReinstallX, kReinstallY);
    const std::string question = WaitForWindow(display, "^Reflasher$");
    ASSERT_FALSE(question.empty()) << "no question";
    const e2e::WindowSize asked = e2e::SizeOf(xdotool, display, question);
    platform::Xdo(display, "windowclose " + question);
    ASSERT_TRUE(WaitUntil(noBox, 10000)) << "the question stayed";
    // The next box is the question asked again, not the install's outcome
    // (a smaller box, which a run install shows over the main window).
    e2e::ClickInDialogUnits(xdotool, display, main, kMainWidth, kMainHeight, kReinstallX, kReinstallY);
    const std::string again = WaitForWindow(display, "^Reflasher$");
    ASSERT_FALSE(again.empty());
    const e2e::WindowSize next = e2e::SizeOf(xdotool, display, again);
    EXPECT_EQ(asked.width, next.width) << "the install ran: its outcome is shown";
    EXPECT_EQ(asked.height, next.height) << "the install ran: its outcome is shown";
    ASSERT_TRUE(platform::GiveKeyboard(display, again));
    platform::Xdo(display, "key Escape");
    ASSERT_TRUE(WaitUntil(noBox, 10000)) << "Escape left the question open";
  }
  {
    SCOPED_TRACE("the destination dialog destroyed");
    e2e::ClickInDialogUnits(xdotool, display, main, kMainWidth, kMainHeight, kUpdateX, kUpdateY);
    const std::string destination = WaitForWindow(display, "^Destination$");
    ASSERT_FALSE(destination.empty());
    platform::Xdo(display, "windowclose " + destination);
    ASSERT_TRUE(WaitUntil(
        [&] { return platform::Xdo(display, "search --onlyvisible --name '^Destination$'").empty(); }, 10000));
    // Closed as its Close does: no session began.
    EXPECT_TRUE(panel.Logs().empty());
  }
  {
    SCOPED_TRACE("the destination dialog destroyed during a search");
    e2e::ClickInDialogUnits(xdotool, display, main, kMainWidth, kMainHeight, kUpdateX, kUpdateY);
    const std::string destination = WaitForWindow(display, "^Destination$");
    ASSERT_FALSE(destination.empty());
    // Its automatic search runs for seconds; the window goes while it does.
    e2e::ClickInDialogUnits(xdotool, display, destination, kDestinationWidth, kDestinationHeight, 14, 34);
    platform::Xdo(display, "windowclose " + destination);
    // The dialog ended (its window gone, nothing shows that): the main
    // window takes the next Update.
    const std::string next = updateTaken(10000);
    ASSERT_FALSE(next.empty()) << "the dialog stayed modal without a window";
    EXPECT_TRUE(panel.Logs().empty());
    ASSERT_TRUE(platform::GiveKeyboard(display, next));
    platform::Xdo(display, "key Escape");
    ASSERT_TRUE(WaitUntil(
        [&] { return platform::Xdo(display, "search --onlyvisible --name '^Destination$'").empty(); }, 10000));
  }
  {
    SCOPED_TRACE("the progress window destroyed");
    StartUpdate(display, main, panel);
    ASSERT_FALSE(HasFailure()) << ReadWhole(errors);
    const std::string progress = WaitForWindow(display, "^Reflasher$");
    ASSERT_FALSE(progress.empty()) << "no progress window";
    const size_t blocks = panel.Logs()[1].blockLengths.size();
    platform::Xdo(display, "windowclose " + progress);
    // The main window takes the next Update long before the late block's
    // answer would have let the update go on.
    const uint32_t start = platform::TickCount();
    ASSERT_FALSE(updateTaken(20000).empty()) << "the main window stayed greyed";
    EXPECT_LT(platform::TickCount() - start, 20000u);
    EXPECT_TRUE(noBox()) << "a box over the user's own Stop";
    const std::vector<FakePanelLog> logs = panel.Logs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_FALSE(logs[1].finished);
    EXPECT_EQ(blocks, logs[1].blockLengths.size()) << "blocks sent after the window went";
  }
  reflasher.Signal(SIGTERM);
  EXPECT_EQ(0, reflasher.WaitExit(30000));
  EXPECT_EQ("", ReadWhole(errors));
  EXPECT_EQ("", Entries(temp)) << "the program's files are left";
  panel.Stop();
}

TEST_F(ReflasherEndings, TheQuestionDestroyedIsCancelAndTheProgressWindowDestroyedIsStop) {
  for (const bool withManager : {false, true}) {
    SCOPED_TRACE(withManager ? "with a window manager" : "without a window manager");
    DestroyTheQuestionAndTheProgress(withManager);
  }
}

// The window manager's close of the destination dialog while its search runs
// (Close disabled) is refused; a close once the search ended ends it as
// Close, and the main window takes the next Update.
TEST_F(ReflasherEndings, TheDestinationDialogClosedWhileItSearchesStaysOpen) {
  for (const bool withManager : {false, true}) {
    SCOPED_TRACE(withManager ? "with a window manager" : "without a window manager");
    Scene scene;
    Open(scene, "search-close", withManager);
    if (HasFatalFailure()) return;
    const std::string xdotool = platform::InstalledProgram("xdotool");
    const auto shown = [&] { return !platform::Xdo(scene.display, "search --onlyvisible --name '^Destination$'").empty(); };
    e2e::ClickInDialogUnits(xdotool, scene.display, scene.main, kMainWidth, kMainHeight, kUpdateX, kUpdateY);
    const std::string destination = WaitForWindow(scene.display, "^Destination$");
    ASSERT_FALSE(destination.empty());
    // "Auto Seach": its search runs five seconds.
    e2e::ClickInDialogUnits(xdotool, scene.display, destination, kDestinationWidth, kDestinationHeight, 14, 34);
    ASSERT_TRUE(e2e::AskToClose(scene.display, destination));
    EXPECT_FALSE(WaitUntil([&] { return !shown(); }, 1000)) << "the dialog ended under its search";
    // Asked again until the search ended and the close is taken.
    EXPECT_TRUE(WaitUntil([&] { return e2e::AskToClose(scene.display, destination) && !shown(); }, 30000, 500))
        << "the dialog stayed";
    e2e::ClickInDialogUnits(xdotool, scene.display, scene.main, kMainWidth, kMainHeight, kUpdateX, kUpdateY);
    EXPECT_FALSE(WaitForWindow(scene.display, "^Destination$").empty()) << "the main window takes no input";
    EXPECT_TRUE(scene.panel->Logs().empty()) << "a session began";
    scene.reflasher->Signal(SIGTERM);
    EXPECT_EQ(0, scene.reflasher->WaitExit(30000));
    EXPECT_EQ("", ReadWhole(scene.errors));
    scene.panel->Stop();
  }
}

// Whether a process of the program in `folder` still runs (a helper it
// started included): one whose program file lies there.
bool RunsFrom(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::error_code gone;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", gone);
    if (!gone && exe.string().rfind(folder + "/", 0) == 0) return true;
  }
  return false;
}

// Each block answered 150 ms late; the line names the folder removed, and no
// block is sent once the program ended.
void ReflasherEndings::EndByTheBoundMidUpdate(bool withManager) {
  Scene scene;
  Open(scene, "bound", withManager, LinkFault{LinkFault::kSlow, 1, 0, 150});
  if (HasFatalFailure()) return;
  FakePanelServer& panel = *scene.panel;
  StartUpdate(scene.display, scene.main, panel);
  ASSERT_FALSE(HasFatalFailure()) << ReadWhole(scene.errors);
  scene.screen->Pause();
  scene.reflasher->Signal(SIGTERM);
  const uint32_t signalled = platform::TickCount();
  const int status = scene.reflasher->WaitExit(platform::kEndBoundMs + 14000);
  const uint32_t tookMs = platform::TickCount() - signalled;
  const size_t sentAtTheEnd = panel.Logs()[1].bytesReceived;
  scene.screen->Resume();
  EXPECT_EQ(128 + SIGTERM, status) << "-1: still running; 0: not ended by the bound";
  EXPECT_LT(tookMs, static_cast<uint32_t>(platform::kEndBoundMs + 4000));
  const std::string said = ReadWhole(scene.errors);
  EXPECT_EQ(
      "reflasher: the display did not answer within 6 s of the end signal, so the program ended without its "
      "window; its temporary folder ",
      said.substr(0, said.find(scene.temp)));
  EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
  EXPECT_NE(std::string::npos, said.find(" was removed\n")) << said;
  EXPECT_EQ("", Entries(scene.temp)) << "the program's files are left";
  EXPECT_FALSE(RunsFrom(program_)) << "a process of the program is left";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<FakePanelLog> logs = panel.Logs();
  EXPECT_FALSE(logs[1].finished) << "the update went on to its end";
  EXPECT_EQ(sentAtTheEnd, logs[1].bytesReceived) << "sent to the panel after the end";
  panel.Stop();
}

TEST_F(ReflasherEndings, TheBoundEndsAnUpdateOnADisplayThatStoppedAnswering) {
  // Large enough that the update is still under way when the bound ends it.
  program_ = work_ + "/large";
  if (!e2e::ReflasherFolder(program_, 2 * 1024 * 1024)) GTEST_SKIP() << "no reflasher or fwpack";
  for (const bool withManager : {false, true}) {
    SCOPED_TRACE(withManager ? "with a window manager" : "without a window manager");
    EndByTheBoundMidUpdate(withManager);
  }
}

// Whether the process ended: gone, or a zombie nobody reaped yet.
bool Ended(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("State:", 0) == 0) return line.find_first_of("ZX", 6) != std::string::npos;
  return true;
}

// The child of `pid` whose program file is named `name`; -1 when none.
pid_t ChildNamed(pid_t pid, const std::string& name) {
  std::istringstream children(ReadWhole("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  for (long child; children >> child;) {
    std::error_code gone;
    if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", gone).filename() == name) return child;
  }
  return -1;
}

// Over USB, the USB double in place of the library it carries and the panel's
// device shown in a /sys of its own; the panel answers the third block of the
// update a minute late, so the helper waits inside a transfer of its own
// (the transfer time the updater gives it, four seconds) when Reflasher ends.
void ReflasherEndings::EndMidUsbUpdate(int signal, bool displayStopped) {
  const std::string run = PrivateFolder(work_ + "/usb" + std::to_string(signal) + (displayStopped ? "-stopped" : ""));
  const std::string temp = PrivateFolder(run + "/tmp"), runtime = PrivateFolder(run + "/run");
  const std::string errors = run + "/stderr.txt", socket = run + "/usb.sock";
  FakePanelServer panel(PanelConfig(true));
  ASSERT_TRUE(panel.StartUsb(socket));
  platform::VirtualScreen screen(1024, 768);
  ASSERT_FALSE(screen.Display().empty()) << "Xvfb did not start";
  const std::string display = screen.Display();

  // The program beside its package, started by a script that shows it the
  // panel's device and points the double at the panel.
  const std::string folder = run + "/program";
  fs::create_directories(folder);
  fs::copy_file(program_ + "/reflasher", folder + "/reflasher.bin");
  fs::copy_file(program_ + "/Firmware.bin", folder + "/Firmware.bin");
  std::ofstream(folder + "/reflasher")
      << "#!/bin/sh\nulimit -c 0\nZEBUSB_DOUBLE_SOCKET='" << socket << "' exec unshare --mount sh -c '"
      << "mount -t tmpfs none /sys/bus && d=/sys/bus/usb/devices/1-1 && mkdir -p $d && echo 6471 >$d/idVendor && "
      << "echo 0222 >$d/idProduct && echo 1 >$d/busnum && echo 1 >$d/devnum && exec \"$0\"' \"$0.bin\"\n";
  fs::permissions(folder + "/reflasher", fs::perms::owner_all);
  e2e::ReflasherProcess reflasher(folder, display, temp, runtime, errors);
  ASSERT_TRUE(reflasher.Started());
  const std::string main = WaitForWindow(display, "^Reflasher v");
  ASSERT_FALSE(main.empty()) << ReadWhole(errors);
  const std::string carried = temp + "/" + Entries(temp).substr(0, Entries(temp).find(' '));
  fs::copy_file(platform::JoinPath(platform::ProgramFolder(), "usb_double/libzebusb.so"), carried + "/libzebusb.so",
                fs::copy_options::overwrite_existing);

  const std::string xdotool = platform::InstalledProgram("xdotool");
  e2e::ClickInDialogUnits(xdotool, display, main, kMainWidth, kMainHeight, kUsbX, kUsbY);
  e2e::ClickInDialogUnits(xdotool, display, main, kMainWidth, kMainHeight, kUpdateX, kUpdateY);
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<FakePanelLog> logs = panel.Logs();
    return logs.size() >= 2 && logs[1].blockLengths.size() >= 3;
  })) << "the update did not begin: " << ReadWhole(errors);
  const pid_t helper = ChildNamed(reflasher.Pid(), "Download");
  ASSERT_GT(helper, 0) << "no USB helper runs";

  if (signal == 0) {
    platform::Xdo(display, "windowclose " + main);
  } else {
    if (displayStopped) screen.Pause();
    reflasher.Signal(signal);
  }
  const int status = reflasher.WaitExit(platform::kEndBoundMs + 24000);
  ASSERT_NE(-1, status) << "Reflasher still runs";
  // Well inside the helper's own transfer, which it would finish first.
  EXPECT_TRUE(WaitUntil([helper] { return Ended(helper); }, 2000, 10)) << "the USB helper outlived Reflasher";
  screen.Resume();
  panel.Stop();
}

TEST_F(ReflasherEndings, TheUsbHelperEndsWithReflasherHoweverItEnds) {
  if (std::system("unshare --mount true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "this user may not make mount namespaces here";
  const struct {
    const char* how;
    int signal;
    bool displayStopped;
  } endings[] = {{"closed", 0, false},          {"SIGTERM", SIGTERM, false}, {"SIGINT", SIGINT, false},
                 {"by the bound", SIGTERM, true}, {"killed", SIGKILL, false},  {"crashed", SIGSEGV, false}};
  for (const auto& e : endings) {
    SCOPED_TRACE(e.how);
    EndMidUsbUpdate(e.signal, e.displayStopped);
  }
}

// xev on the root window tells of every window mapped on the display.
TEST_F(ReflasherEndings, AnEndSignalDuringTheStartUpEndsItBeforeItsWindowShows) {
  const std::string xev = platform::InstalledProgram("xev"), xprop = platform::InstalledProgram("xprop");
  if (xev.empty() || xprop.empty()) GTEST_SKIP() << "xev or xprop is not installed (x11-utils)";
  // SigCgt of /proc/PID/status: a bit for each signal the process catches.
  const auto catchesTerm = [](pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigCgt:", 0) == 0) return (std::strtoull(line.c_str() + 7, nullptr, 16) >> (SIGTERM - 1)) & 1;
    return 0ULL;
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("start #" + std::to_string(i));
    const std::string run = PrivateFolder(work_ + "/signal" + std::to_string(i));
    platform::VirtualScreen screen(1024, 768);
    ASSERT_FALSE(screen.Display().empty()) << "Xvfb did not start";
    const std::string display = screen.Display();
    const std::string events = run + "/events.txt";
    platform::HelperProgram watch(
        {"/bin/sh", "-c",
         "exec '" + xev + "' -display " + display + " -root -event substructure -event property >'" + events + "'"},
        {});
    // xev listens once it hears a property of the root window change.
    ASSERT_TRUE(WaitUntil([&] {
      e2e::RunCommand("DISPLAY=" + display + " " + xprop + " -root -f REFLASHER_TEST 8s -set REFLASHER_TEST 1");
      return ReadWhole(events).find("PropertyNotify") != std::string::npos;
    })) << "xev did not start";
    const std::string errors = run + "/stderr.txt";
    e2e::ReflasherProcess reflasher(program_, display, PrivateFolder(run + "/tmp"), PrivateFolder(run + "/run"),
                                    errors);
    ASSERT_TRUE(reflasher.Started());
    ASSERT_TRUE(WaitUntil([&] { return catchesTerm(reflasher.Pid()) != 0; }, 60000, 1)) << "it never caught SIGTERM";
    reflasher.Signal(SIGTERM);
    EXPECT_EQ(0, reflasher.WaitExit(30000));
    EXPECT_EQ("", ReadWhole(errors));
    EXPECT_EQ(std::string::npos, ReadWhole(events).find("MapNotify")) << "a window was shown";
  }
}

// The display stops answering at moments of the start-up (before it, while
// the GUI library connects, while the main dialog is built, about when it
// shows), and an end signal follows: the start ends in one line, the bound's with
// the signal's status or the display's with status 1, or in its own way
// (status 0, nothing said); its files go in each.
TEST_F(ReflasherEndings, AnEndSignalOnADisplayStoppedDuringTheStartUpEndsInOneLine) {
  const std::string bound =
      "reflasher: the display did not answer within 6 s of the end signal, so the program ended without its window";
  for (const int stoppedAtMs : {0, 800, 1200, 3000}) {
    SCOPED_TRACE("the display stopped " + std::to_string(stoppedAtMs) + " ms into the start");
    const std::string run = PrivateFolder(work_ + "/stopped" + std::to_string(stoppedAtMs));
    const std::string temp = PrivateFolder(run + "/tmp");
    platform::VirtualScreen screen(1024, 768);
    ASSERT_FALSE(screen.Display().empty()) << "Xvfb did not start";
    if (stoppedAtMs == 0) screen.Pause();
    e2e::ReflasherProcess reflasher(program_, screen.Display(), temp, PrivateFolder(run + "/run"), run + "/stderr.txt");
    ASSERT_TRUE(reflasher.Started());
    std::this_thread::sleep_for(std::chrono::milliseconds(stoppedAtMs == 0 ? 800 : stoppedAtMs));
    if (stoppedAtMs != 0) screen.Pause();
    reflasher.Signal(SIGTERM);
    const int status = reflasher.WaitExit(platform::kEndBoundMs + 14000);
    screen.Resume();
    const std::string said = ReadWhole(run + "/stderr.txt");
    const bool boundsLine = said.rfind(bound, 0) == 0;
    const bool displaysLine =
        said == "reflasher: no display to show the window on (no X server answers at " + screen.Display() + ")\n";
    EXPECT_TRUE((status == 128 + SIGTERM && boundsLine) || (status == 1 && displaysLine) ||
                (status == 0 && said.empty()))
        << "status " << status << " (-1: still running), said: " << said;
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ("", Entries(temp)) << "the program's files are left";
    std::printf("stopped at %d ms: status %d\n", stoppedAtMs, status);
  }
}

// Ctrl-C pressed twice, or a kill: the next Reflasher removes the folder no
// process holds any more.
TEST_F(ReflasherEndings, AFolderLeftByAnEndWithoutCleanupGoesAtTheNextStart) {
  platform::VirtualScreen screen(1024, 768);
  ASSERT_FALSE(screen.Display().empty()) << "Xvfb did not start";
  const std::string display = screen.Display();
  const std::string temp = PrivateFolder(work_ + "/tmp"), runtime = PrivateFolder(work_ + "/run");
  const struct {
    const char* how;
    std::vector<int> signals;
  } endings[] = {{"killed", {SIGKILL}}, {"two Ctrl-Cs", {SIGINT, SIGINT}}};
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.how);
    std::string left;
    {
      e2e::ReflasherProcess first(program_, display, temp, runtime, work_ + "/first.txt");
      ASSERT_FALSE(WaitForWindow(display, "^Reflasher v").empty()) << ReadWhole(work_ + "/first.txt");
      left = Entries(temp);
      ASSERT_NE("", left) << "the program's files are not there";
      for (int signal : ending.signals) first.Signal(signal);
      ASSERT_GE(first.WaitExit(30000), 0) << "still running";
    }
    // Killed, the folder is left for certain; two Ctrl-Cs may leave it.
    if (ending.signals.front() == SIGKILL) {
      ASSERT_EQ(left, Entries(temp)) << "the killed copy's folder went";
    }
    e2e::ReflasherProcess again(program_, display, temp, runtime, work_ + "/again.txt");
    ASSERT_FALSE(WaitForWindow(display, "^Reflasher v").empty()) << ReadWhole(work_ + "/again.txt");
    const std::string now = Entries(temp);
    EXPECT_EQ(std::string::npos, now.find(left)) << "left: " << left << "now: " << now;
    EXPECT_NE("", now) << "the new copy's files are not there";
    again.Signal(SIGTERM);
    EXPECT_EQ(0, again.WaitExit(30000));
    EXPECT_EQ("", Entries(temp)) << "the program's files are left";
  }
}

// The program itself and scripts/reflasher-demo, which passes its status on.
TEST_F(ReflasherEndings, ASecondCopyRefusedToStartEndsWithAFailure) {
  platform::VirtualScreen screen(1024, 768);
  ASSERT_FALSE(screen.Display().empty()) << "Xvfb did not start";
  const std::string display = screen.Display();
  const std::string temp = PrivateFolder(work_ + "/tmp"), runtime = PrivateFolder(work_ + "/run");
  e2e::ReflasherProcess first(program_, display, temp, runtime, work_ + "/first.txt");
  ASSERT_FALSE(WaitForWindow(display, "^Reflasher v").empty()) << ReadWhole(work_ + "/first.txt");
  const auto answerTheBox = [&] {
    const std::string box = WaitForWindow(display, "^Reflasher$");
    return !box.empty() && platform::GiveKeyboard(display, box) && platform::Xdo(display, "key Return").empty();
  };
  {
    SCOPED_TRACE("the program");
    e2e::ReflasherProcess second(program_, display, temp, runtime, work_ + "/second.txt");
    ASSERT_TRUE(answerTheBox()) << "no box that one already runs";
    EXPECT_EQ(1, second.WaitExit(30000));
  }
  // The demo runs the build's own programs; it is this build's when the
  // build folder lies in the source tree as the presets place it.
  const std::string bin = platform::ProgramFolder();
  const std::string preset = fs::path(bin).parent_path().filename().string();
  if (fs::path(bin) != fs::path(VISTELL_SOURCE_DIR) / "build" / preset / "bin") return;
  SCOPED_TRACE("scripts/reflasher-demo");
  const std::string demoOut = work_ + "/demo.txt";
  platform::HelperProgram demo({"/bin/sh", "-c",
                                "cd '" + std::string(VISTELL_SOURCE_DIR) +
                                    "' && REFLASHER_DEMO_INSIDE=1 scripts/reflasher-demo --preset " + preset + " >'" +
                                    demoOut + "' 2>&1; echo \"exit $?\" >>'" + demoOut + "'"},
                               {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime,
                                "TMPDIR=" + temp, e2e::AsanOptionsForX()});
  ASSERT_TRUE(answerTheBox()) << "no box that one already runs: " << ReadWhole(demoOut);
  ASSERT_TRUE(WaitUntil([&] { return ReadWhole(demoOut).find("exit ") != std::string::npos; })) << ReadWhole(demoOut);
  EXPECT_NE(std::string::npos, ReadWhole(demoOut).find("exit 1\n")) << ReadWhole(demoOut);
}

#endif

}  // namespace
