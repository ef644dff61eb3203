// Connection passwords through the running program, whose connection sends
// at most 19 bytes of one: a longer password is refused whole wherever it is
// given, never cut to a beginning that logs in to another panel. At the
// start in one line with status 2, in the password dialog and in the
// launcher maker with the warning box while the dialog stays open for the
// user to type over. Keys are real (xdotool on Xvfb), with and without the
// openbox window manager; panelsim in this process is the panel, its
// password 19 characters long.
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "tests/e2e/real_window.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"
#include "vistell/core/standalone_archive.h"
#include "vistell/link/rpc_packet.h"

namespace {

using e2e::WaitUntil;

constexpr int kScreenWidth = 1280, kScreenHeight = 800;
constexpr int kMakeFile = 32786;
constexpr const char* kProject =
    "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=2016\n";
// The panel's password: as long as a password the connection sends whole.
const std::string kPanelPassword = "abcdefghijklmnopqrs";

// The English language file's boxes, and the start's refusals.
const std::string kConnectionBox = "box The connection password takes at most 19 characters";
const std::string kUnlockBox = "box The unlock password takes at most 19 letters (a-z, A-Z) and digits";
const std::string kDoneBox = "box The executable file is done";
const std::string kPasswordRefused =
    "vistell: the password is refused: the connection sends at most 19 characters (bytes) of it, and a cut one "
    "could log in to another panel\nexit 2\n";
const std::string kUnlockRefused =
    "vistell: the unlock password of -l is refused: the unlock dialog takes at most 19 letters (a-z, A-Z) and "
    "digits, so the screen could never be unlocked\nexit 2\n";

class Passwords : public e2e::RealWindowTest {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(Begin(kProject, "vistell_passwords"));
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(kProject, sim_, panelsim::Codec::kViewer, kPanelPassword));
  }

  // Vistell off screen with these words, as a script or a launcher starts
  // it: what it wrote and its status. A start that is not refused runs on
  // against the panel; the time limit only ends such a run.
  std::string StartOffScreen(const std::vector<std::string>& words) {
    std::filesystem::create_directories(work_ + "/config");
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + work_ +
                          "/config' timeout 60 '" + platform::JoinPath(platform::ProgramFolder(), "vistell") + "'";
    for (const std::string& word : words) command += " '" + word + "'";
    return e2e::RunCommand(command + " 2>&1; echo \"exit $?\"");
  }

  // The box OK or Return brought up: its text; it is then closed with
  // Return, as a user closes it, and the dialog under it has the keyboard
  // again.
  std::string BoxClosedWithReturn(const std::string& dialog, int timeoutMs = 60000) {
    std::string box;
    EXPECT_TRUE(WaitUntil(
        [&] {
          box = vistell_->Ask("peek");
          return box.rfind("box ", 0) == 0;
        },
        timeoutMs))
        << "no box: " << box << ", " << vistell_->Ask("dialog");
    KeysToTheDialog({"key Return"});
    EXPECT_TRUE(WaitUntil([&] { return vistell_->Ask("peek") == "none"; })) << "the box stayed";
    EXPECT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == dialog; })) << vistell_->Ask("dialog");
    return box;
  }
};

TEST_F(Passwords, AtTheStartOneLongerThanTheConnectionSendsIsRefusedInOneLine) {
  const std::string port = std::to_string(sim_->Port());
  for (const std::string& password : {std::string("abcdefghijklmnopqrstuvwxy"), kPanelPassword + "WRONG",
                                      kPanelPassword + "t"}) {
    SCOPED_TRACE(password);
    EXPECT_EQ(kPasswordRefused, StartOffScreen({"127.0.0.1", port, password, "-FullScr"}));
  }
  EXPECT_EQ(0u, sim_->CountOf(kCmdLogin)) << "a refused password reached the panel";

  // All 19 characters reach the panel, which compares the whole text.
  vistell_ = std::make_unique<e2e::VistellProcess>(work_, std::vector<std::string>{"127.0.0.1", port, kPanelPassword},
                                                   "", e2e::ProgramFolderFor(work_, sim_->Port()));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

// The password dialog holds what is typed; OK with more than 19 shows the
// box and leaves the dialog open with the text selected, so the next keys
// type it over; 19 log in.
TEST_F(Passwords, ThePasswordDialogRefusesMoreThanNineteenWithABoxAndNineteenLogIn) {
  for (const bool withWindowManager : {true, false}) {
    SCOPED_TRACE(withWindowManager ? "openbox" : "no window manager");
    vistell_.reset();
    windowManager_.reset();
    screen_.reset();
    ASSERT_NO_FATAL_FAILURE(StartVistell(kScreenWidth, kScreenHeight, withWindowManager, {}));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 500"; })) << vistell_->Ask("dialog");
    ASSERT_EQ("ok", vistell_->Ask("press 1"));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 132"; })) << vistell_->Ask("dialog");
    const size_t logins = sim_->CountOf(kCmdLogin);

    for (const std::string& typed : {std::string("abcdefghijklmnopqrstuvwxy"), kPanelPassword + "WRONG"}) {
      SCOPED_TRACE(typed);
      TypeAndEnter(typed);
      EXPECT_EQ(kConnectionBox, BoxClosedWithReturn("dialog 132"));
    }
    EXPECT_EQ(logins, sim_->CountOf(kCmdLogin)) << "a refused password reached the panel";
    EXPECT_EQ(0u, vistell_->Ask("status").rfind("session 0", 0)) << vistell_->Ask("status");

    TypeAndEnter(kPanelPassword);
    ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status") << " "
                                                                    << vistell_->Ask("peek");
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
  }
}

// The launcher maker refuses what the program it launches would refuse at
// its start, naming the field and staying open with that field's text
// selected; what it takes, the launcher hands to the program whole.
TEST_F(Passwords, TheLauncherMakerRefusesWhatTheProgramWouldRefuse) {
  const std::string port = std::to_string(sim_->Port());
  // The connection and unlock passwords of each OK, the box it brings and
  // the field typed over next; the program's answer to those words.
  const struct {
    std::string password, unlock;
    std::string box;
    std::string atTheStart;
  } oks[] = {
      {"abcdefghijklmnopqrstuvwxy", "abcdefghij1234567890", kConnectionBox, kPasswordRefused},
      {kPanelPassword + "WRONG", "abcdefghij1234567890", kConnectionBox, kPasswordRefused},
      {kPanelPassword, "abcdefghij1234567890", kUnlockBox, kUnlockRefused},
      {kPanelPassword, "ab-cd", kUnlockBox, kUnlockRefused},
      {kPanelPassword, "abcdefghij123456789", kDoneBox, ""},
  };
  for (const auto& ok : oks) {
    if (ok.atTheStart.empty()) continue;
    SCOPED_TRACE(ok.password + " -l" + ok.unlock);
    EXPECT_EQ(ok.atTheStart, StartOffScreen({"127.0.0.1", port, ok.password, "-l" + ok.unlock, "-FullScr"}));
  }

  for (const bool withWindowManager : {true, false}) {
    SCOPED_TRACE(withWindowManager ? "openbox" : "no window manager");
    vistell_.reset();
    windowManager_.reset();
    screen_.reset();
    const std::string launcher = work_ + (withWindowManager ? "/managed.exe" : "/unmanaged.exe");
    ASSERT_NO_FATAL_FAILURE(StartVistell(kScreenWidth, kScreenHeight, withWindowManager, {}));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 500"; })) << vistell_->Ask("dialog");
    ASSERT_EQ("ok", vistell_->Ask("dismiss"));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "none"; })) << vistell_->Ask("dialog");
    ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kMakeFile)));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 140"; })) << vistell_->Ask("dialog");

    // The fields in their tab order: the address has the keyboard first;
    // a field reached by Tab has its text selected. The search button and
    // the unlock box (checked) are passed over.
    KeysToTheDialog({"type --delay 20 '127.0.0.1'", "key Tab", "type --delay 20 '" + port + "'", "key Tab",
                     "type --delay 20 '" + oks[0].password + "'", "key Tab Tab Tab",
                     "type --delay 20 '" + oks[0].unlock + "'", "key Tab"});
    TypeAndEnter(launcher);
    // Each box names the field it leaves selected: the next OK types over it.
    for (size_t i = 0; i < std::size(oks); ++i) {
      SCOPED_TRACE(oks[i].password + " -l" + oks[i].unlock);
      if (i > 0) TypeAndEnter(oks[i - 1].box == kConnectionBox ? oks[i].password : oks[i].unlock);
      const bool done = oks[i].box == kDoneBox;
      // Making the launcher packs the program folder: a sanitizer build's
      // program alone is a hundred megabytes.
      ASSERT_EQ(oks[i].box, BoxClosedWithReturn(done ? "none" : "dialog 140", done ? 180000 : 60000));
      if (!done) {
        EXPECT_FALSE(std::filesystem::exists(launcher)) << "a launcher was made";
      }
    }
    CExtractor reader;
    ASSERT_EQ(kArchiveDone, reader.ReadDirectory(launcher));
    EXPECT_EQ("127.0.0.1 " + port + " " + kPanelPassword + " -labcdefghij123456789 -FullScr", reader.parameters());
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
  }
}

}  // namespace
