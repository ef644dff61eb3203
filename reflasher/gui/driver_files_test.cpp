// The USB access rule: its text, the fixed privileged command, the script run
// for real against a test folder (with udevadm stood in for), and the
// Reinstall button, which installs only after the user agreed.
#include "reflasher/gui/driver_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPushButton>
#include <fstream>
#include <iterator>

#include "platform/win_types.h"
#include "reflasher/gui/testing/gui_test_util.h"
#include "reflasher/gui/updater_dialog.h"

namespace {

// Written out by hand from what the rule must do.
constexpr char kExpectedRule[] =
    "# Reflasher: lets the logged-in user open the panel's USB device.\n"
    "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"6471\", ATTR{idProduct}==\"0222\", "
    "MODE=\"0660\", TAG+=\"uaccess\"\n";

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison with the expected text.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Notes each argument list and answers with the status the test has set, without starting a
// program.
class RecordingRunner : public PrivilegedRunner {
 public:
  int Run(const std::vector<std::string>& argv) override {
    calls.push_back(argv);
    return status;
  }
  std::vector<std::vector<std::string>> calls;
  int status = 0;
};

// The device numbers and paths are spelled out here instead of taken from the constants, so a
// change to a constant fails this test.
TEST(DriverFiles, TheCommandIsFixedAndCarriesTheRuleItself) {
  const std::vector<std::string> command = UdevInstallCommand(UdevRulePath());
  ASSERT_EQ(command.size(), 6u);
  EXPECT_EQ(command[0], "/usr/bin/pkexec");
  EXPECT_EQ(command[1], "/bin/sh");
  EXPECT_EQ(command[2], "-c");
  EXPECT_EQ(command[3], std::string("set -e\numask 022\ncat > \"$1\" <<'RULE'\n") + kExpectedRule +
                            "RULE\nudevadm control --reload-rules\n"
                            "udevadm trigger --action=add --subsystem-match=usb --attr-match=idVendor=6471 "
                            "--attr-match=idProduct=0222\n");
  EXPECT_EQ(command[4], "reflasher-udev");
  EXPECT_EQ(command[5], "/etc/udev/rules.d/70-zebusb.rules");
}

TEST(DriverFiles, TheScriptWritesTheRuleAndReloadsUdevForThePanelOnly) {
  ScopedTempFolder folder;
  // udevadm stood in for by a script that notes its arguments.
  const std::string bin = folder.path + "/bin";
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  // "$*" joins the arguments of one call with spaces and ">>" appends, so two calls leave two
  // lines in the order they were made. The temporary stream is closed at the end of this
  // statement, before the script is run.
  std::ofstream(bin + "/udevadm") << "#!/bin/sh\necho \"$*\" >> \"" << folder.path << "/udevadm.log\"\n";
  ASSERT_EQ(chmod((bin + "/udevadm").c_str(), 0700), 0);
  // A rule path inside the test folder lets the script run without root rights.
  std::vector<std::string> command = UdevInstallCommand(folder.path + "/70-zebusb.rules");
  command.erase(command.begin());  // the test runs it without pkexec
  const char* path = getenv("PATH");
  const std::string saved = path != nullptr ? path : "";
  setenv("PATH", (bin + ":" + saved).c_str(), 1);
  ProcessRunner runner;
  const int status = runner.Run(command);
  // PATH is put back before the assertion, since a failed ASSERT leaves the test at once and would
  // hand the changed PATH to later tests.
  setenv("PATH", saved.c_str(), 1);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Read(folder.path + "/70-zebusb.rules"), kExpectedRule);
  struct stat info {};
  ASSERT_EQ(stat((folder.path + "/70-zebusb.rules").c_str(), &info), 0);
  // The shell creates the file with 0666, and the script's umask 022 takes away the write bits of
  // group and others: 0644.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(Read(folder.path + "/udevadm.log"),
            "control --reload-rules\n"
            "trigger --action=add --subsystem-match=usb --attr-match=idVendor=6471 --attr-match=idProduct=0222\n");
}

TEST(DriverFiles, ProcessRunnerGivesTheExitStatusAndRefusesRelativePrograms) {
  ProcessRunner runner;
  EXPECT_EQ(runner.Run({"/bin/sh", "-c", "exit 3"}), 3);
  // A bare program name is refused before anything is spawned, so -1 comes back although "exit 0"
  // would have given 0.
  EXPECT_EQ(runner.Run({"sh", "-c", "exit 0"}), -1);
  EXPECT_EQ(runner.Run({"/nonexistent/program"}), -1);
}

TEST(DriverFiles, ReinstallInstallsOnlyAfterTheUserAgreed) {
  UpdaterFolders folders;
  ASSERT_TRUE(folders.MakePackage({"B0000001,B070,1.02,R1,00"}));
  RecordingRunner runner;
  UpdaterSettings settings;
  settings.programFolder = folders.program;
  settings.lockPath = folders.LockPath();
  // The dialog gets the recording runner, so a click on the button never reaches pkexec.
  settings.runner = &runner;
  ScopedUiRecorder ui;
  CUpdaterDlg dialog(settings);
  ASSERT_TRUE(dialog.OnInitDialog());
  // The rule lies in the dialog's folder for the user to read.
  EXPECT_EQ(Read(dialog.TempFolder() + "/70-zebusb.rules"), kExpectedRule);
  auto* reinstall = Control<QPushButton>(&dialog, 1017);

  // A cancelled question must leave exactly one box, the question itself, and no recorded call.
  // The question has to show both the target path and the full rule text.
  ui.recorder.SetAnswer(IDCANCEL);
  reinstall->click();
  EXPECT_TRUE(runner.calls.empty());
  ASSERT_EQ(ui.recorder.Boxes().size(), 1u);
  const std::u16string question = ui.recorder.Boxes()[0].text;
  EXPECT_NE(question.find(u"/etc/udev/rules.d/70-zebusb.rules"), std::u16string::npos);
  EXPECT_NE(question.find(QString::fromUtf8(kExpectedRule).toStdU16String()), std::u16string::npos);

  const struct {
    int status;
    const char16_t* message;  // null: none
  } outcomes[] = {
      {0, u"The USB driver is installed."},
      {kPkexecDismissed, nullptr},
      {1, u"The USB driver could not be installed."},
  };
  // Each outcome gets its own recorder and an emptied call list, so box 0 is the question and box
  // 1, if there is one, the result of this click.
  for (const auto& outcome : outcomes) {
    ScopedUiRecorder local;
    local.recorder.SetAnswer(IDOK);
    runner.status = outcome.status;
    runner.calls.clear();
    reinstall->click();
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0], UdevInstallCommand("/etc/udev/rules.d/70-zebusb.rules"));
    const auto boxes = local.recorder.Boxes();
    // A dismissed authentication brings no second box: status 126 leaves the question alone, while
    // 0 and 1 each add a message.
    ASSERT_EQ(boxes.size(), outcome.message != nullptr ? 2u : 1u) << outcome.status;
    if (outcome.message != nullptr) {
      EXPECT_EQ(boxes[1].text, outcome.message);
    }
  }
}

}  // namespace
