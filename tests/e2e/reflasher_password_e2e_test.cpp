// Reflasher's password dialog through the running program on a real X
// server: a panel that asks for a password, and a paste of nine digits into
// a field of eight, by Ctrl+V and by the middle button. Each is refused
// whole with the bell; OK then sends the empty field, never the first eight
// digits that a panel whose password they are would take.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "tests/e2e/reflasher_window.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/x_bell.h"

#ifdef E2E_WITH_REFLASHER
#include "reflasher/gui/testing/fake_panel_server.h"
#include "reflasher/testing/fake_panel.h"
#include "reflasher/updater_constants.h"
#endif

namespace {

#ifdef E2E_WITH_REFLASHER

using e2e::RunCommand;
using e2e::WaitUntil;

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The main dialog's Update, the destination dialog's first address field,
// port and Start, in their templates' dialog units.
constexpr int kMainWidth = 300, kMainHeight = 156;
constexpr int kDestinationWidth = 288, kDestinationHeight = 178;

TEST(ReflasherPassword, ANinthDigitPastedIsRefusedWholeWithTheBell) {
  const std::string xdotool = platform::InstalledProgram("xdotool");
  const std::string xclip = platform::InstalledProgram("xclip");
  if (!platform::XToolsInstalled() || xclip.empty()) GTEST_SKIP() << "Xvfb, xdotool or xclip is not installed";
  const std::string work = platform::MakePrivateTempFolder("reflasher_password");
  ASSERT_FALSE(work.empty());
  struct Cleanup {
    std::string folder;
    ~Cleanup() { platform::RemoveTree(folder); }
  } cleanup{work};
  const std::string program = work + "/program";
  if (!e2e::ReflasherFolder(program, 4096)) GTEST_SKIP() << "no reflasher or fwpack";

  // A panel whose password is 12345678 and that says so in its information
  // ("Battery(%): 100 (1)": a password is asked for).
  const uint8_t password[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
  FakePanelConfig config;
  config.modelCode = 0xB0000001;
  config.infoText = "Model Type: QMX-B070\r\nFlashRom: 16MB (R2)\r\nBattery(%): 100 (1)\r\n";
  config.acceptedPassword = OpensslDesEncrypt(kPasswordDesKey, password);
  ASSERT_EQ(8u, config.acceptedPassword.size());
  FakePanelServer panel(config);
  ASSERT_TRUE(panel.Start(0));

  platform::VirtualScreen screen(1024, 768);
  ASSERT_FALSE(screen.Display().empty()) << "Xvfb did not start";
  const std::string display = screen.Display();
  e2e::BellCounter bells(display);
  ASSERT_TRUE(bells.Listening());
  const std::string temp = work + "/tmp", runtime = work + "/run", errors = work + "/stderr.txt";
  platform::MakeFolders(temp);
  platform::MakeFolders(runtime);
  e2e::ReflasherProcess reflasher(program, display, temp, runtime, errors);
  ASSERT_TRUE(reflasher.Started());
  const auto windowNamed = [&](const std::string& title) {
    std::string id;
    WaitUntil([&] {
      id = platform::Xdo(display, "search --onlyvisible --name '" + title + "'");
      return !id.empty() && id.find_first_not_of("0123456789\n") == std::string::npos;
    });
    return id.substr(0, id.find('\n'));
  };
  const std::string main = windowNamed("^Reflasher v");
  ASSERT_FALSE(main.empty()) << Text(errors);
  e2e::ClickInDialogUnits(xdotool, display, main, kMainWidth, kMainHeight, 39, 136);  // Update
  const std::string destination = windowNamed("^Destination$");
  ASSERT_FALSE(destination.empty());
  ASSERT_TRUE(platform::GiveKeyboard(display, destination));
  e2e::ClickInDialogUnits(xdotool, display, destination, kDestinationWidth, kDestinationHeight, 56, 15);
  platform::Xdo(display, "type --delay 20 127.0.0.1");
  e2e::ClickInDialogUnits(xdotool, display, destination, kDestinationWidth, kDestinationHeight, 162, 15);
  platform::Xdo(display, "key ctrl+a type --delay 20 " + std::to_string(panel.Port()));
  e2e::ClickInDialogUnits(xdotool, display, destination, kDestinationWidth, kDestinationHeight, 199, 164);  // Start

  // The password dialog has no title of its own: it is the program's shown
  // window that is none of the others.
  std::string dialog;
  ASSERT_TRUE(WaitUntil([&] {
    std::istringstream ids(platform::Xdo(display, "search --onlyvisible --pid " + std::to_string(reflasher.Pid())));
    for (std::string id; std::getline(ids, id);) {
      const std::string name = platform::Xdo(display, "getwindowname " + id);
      if (name.rfind("Reflasher", 0) != 0 && name.rfind("Destination", 0) != 0 &&
          e2e::SizeOf(xdotool, display, id).width > 50) {
        dialog = id;
        return true;
      }
    }
    return false;
  })) << "no password dialog: " << Text(errors);
  ASSERT_TRUE(platform::GiveKeyboard(display, dialog));

  const std::string nine = "123456789";
  // Ctrl+V: the clipboard.
  RunCommand("printf '%s' '" + nine + "' | DISPLAY=" + display + " " + xclip + " -selection clipboard -i >/dev/null 2>&1");
  platform::Xdo(display, "key ctrl+v");
  EXPECT_TRUE(bells.WaitFor(1)) << "Ctrl+V of nine digits: no bell";
  // The middle button: the primary selection, into the field (the password
  // template's edit at 44,33 98x13).
  RunCommand("printf '%s' '" + nine + "' | DISPLAY=" + display + " " + xclip + " -selection primary -i >/dev/null 2>&1");
  const e2e::WindowSize size = e2e::SizeOf(xdotool, display, dialog);
  platform::Xdo(display, "mousemove --window " + dialog + " " + std::to_string(size.width * 93 / 150) + " " +
                             std::to_string(size.height * 39 / 76) + " click 2");
  EXPECT_TRUE(bells.WaitFor(2)) << "the middle button's nine digits: no bell";

  // OK with what the field holds: the panel is not given its password.
  platform::Xdo(display, "key Return");
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<FakePanelLog> logs = panel.Logs();
    return logs.size() >= 2 && !logs[1].requests.empty();
  })) << "no update request: " << Text(errors);
  const std::vector<FakePanelLog> logs = panel.Logs();
  const std::vector<uint8_t>& request = logs[1].requests[0];
  ASSERT_GE(request.size(), 22u);
  EXPECT_NE(config.acceptedPassword, std::vector<uint8_t>(request.begin() + 14, request.begin() + 22))
      << "the first eight digits of the paste were sent";
  EXPECT_TRUE(logs[1].blockLengths.empty()) << "firmware was sent";
  panel.Stop();
}

#endif

}  // namespace
