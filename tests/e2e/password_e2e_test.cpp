// Connection passwords through the running program, which sends at most 19
// bytes of one: a longer password is refused whole wherever it is given, never
// cut to a beginning that logs in to another panel. Keys are real (xdotool on
// Xvfb), with and without openbox; panelsim's password is 19 characters long.
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "tests/e2e/login_bytes.h"
#include "tests/e2e/real_window.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"
#include "tests/e2e/x_bell.h"
#include "tools/panelsim/sim_codec.h"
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
const std::string kUnlockBox = "box The unlock password takes at most 19 letters and digits";
const std::string kDoneBox = "box The executable file is done";
const std::string kPasswordRefused =
    "vistell: the password is refused: the connection sends at most 19 characters (bytes) of it, and a cut one "
    "could log in to another panel\nexit 2\n";
const std::string kUnlockRefused =
    "vistell: the unlock password of -l is refused: the unlock dialog takes at most 19 letters and digits that "
    "the code page holds, so the screen could never be unlocked\nexit 2\n";

class Passwords : public e2e::RealWindowTest {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(Begin(kProject, "vistell_passwords"));
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(kProject, sim_, panelsim::Codec::kViewer, kPanelPassword));
  }

  // Vistell off screen with these words, as a script starts it: what it wrote
  // and its status. The time limit only ends a start that was not refused.
  std::string StartOffScreen(const std::vector<std::string>& words) {
    std::filesystem::create_directories(work_ + "/config");
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + work_ +
                          "/config' timeout 60 '" + platform::JoinPath(platform::ProgramFolder(), "vistell") + "'";
    for (const std::string& word : words) command += " '" + word + "'";
    return e2e::RunCommand(command + " 2>&1; echo \"exit $?\"");
  }

  // The box OK or Return brought up: its text, once closed with Return.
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

// The text stays selected, so the next keys type it over.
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

// It names the field and stays open with that field's text selected; what it
// takes, the launcher hands to the program whole.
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

// A filtering field takes a paste whole or refuses it whole with the bell:
// "pw-123" stripped of its hyphen would log in to the panel's pw123. Code
// page 1252, where é is the byte E9.
class WholeOrRefused : public Passwords {
 protected:
  void SetUp() override {
    Passwords::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    xclip_ = platform::InstalledProgram("xclip");
    if (xclip_.empty()) GTEST_SKIP() << "xclip is not installed (scripts/install-deps installs it)";
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(kProject, sim_, panelsim::Codec::kIndependent, kPassword));
  }

  void Start(bool withWindowManager, const std::vector<std::string>& args) {
    vistell_.reset();
    bells_.reset();
    windowManager_.reset();
    screen_.reset();
    ASSERT_NO_FATAL_FAILURE(StartVistell(kScreenWidth, kScreenHeight, withWindowManager, args, "",
                                         {"VISTELL_CODEPAGE=1252"}));
    bells_ = std::make_unique<e2e::BellCounter>(screen_->Display());
    ASSERT_TRUE(bells_->Listening()) << "the X server's bell cannot be heard";
  }
  // The dialog 500 of a start without words, OK on it: the password dialog.
  void ToThePasswordDialog() {
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 500"; })) << vistell_->Ask("dialog");
    ASSERT_EQ("ok", vistell_->Ask("press 1"));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 132"; })) << vistell_->Ask("dialog");
  }
  // TEXT made the X selection (xclip stays behind to hand it over, its
  // output going nowhere), then pasted with the middle button into control
  // ID of the dialog that takes input.
  void PasteWithTheMiddleButton(const std::string& text, int id) {
    e2e::RunCommand("printf '%s' '" + text + "' | DISPLAY=" + screen_->Display() + " " + xclip_ +
                    " -selection primary -i >/dev/null 2>&1");
    // Where the field lies once the window manager is done placing the
    // dialog: a click where it was first shown misses it on a busy machine.
    e2e::Rect field = e2e::ParseWhere(vistell_->Ask("spot " + std::to_string(id)));
    WaitUntil(
        [&] {
          const e2e::Rect now = e2e::ParseWhere(vistell_->Ask("spot " + std::to_string(id)));
          const bool same = now.w > 0 && now.x == field.x && now.y == field.y && now.w == field.w && now.h == field.h;
          field = now;
          return same;
        },
        8000, 250);
    ASSERT_GT(field.w, 0) << "control " << id << " is not shown";
    Xdo("mousemove " + std::to_string(field.x + field.w / 2) + " " + std::to_string(field.y + field.h / 2) +
        " click 2");
  }
  // TEXT pasted into control ID of the dialog that takes input: from the X
  // selection with the middle button, or from the clipboard with the keys
  // given (ctrl+v, shift+Insert) once the field has the keyboard.
  void Paste(const std::string& keys, const std::string& text, int id) {
    if (keys.empty()) return PasteWithTheMiddleButton(text, id);
    e2e::RunCommand("printf '%s' '" + text + "' | DISPLAY=" + screen_->Display() + " " + xclip_ +
                    " -selection clipboard -i >/dev/null 2>&1");
    KeysToTheDialog({"key " + keys});
  }
  // The bell rang once more than before, within the time.
  void ExpectTheBell(int& heard, const char* what) {
    EXPECT_TRUE(bells_->WaitFor(heard + 1)) << what << " was refused unheard";
    heard = bells_->Count();
  }

  // The first login request the panel heard.
  panelsim::RecordedRequest LoginRequest() const {
    for (const panelsim::RecordedRequest& r : sim_->Requests())
      if (r.header.command == kCmdLogin) return r;
    return {};
  }
  void TearDown() override {
    // The bell's own connection goes before the display it listens on.
    bells_.reset();
    Passwords::TearDown();
  }

  const std::string kPassword = "pw123";
  std::string xclip_;
  std::unique_ptr<e2e::BellCounter> bells_;
};

TEST_F(WholeOrRefused, APasteIntoThePasswordDialogIsRefusedWholeWithTheBell) {
  for (const bool withWindowManager : {true, false}) {
    SCOPED_TRACE(withWindowManager ? "openbox" : "no window manager");
    ASSERT_NO_FATAL_FAILURE(Start(withWindowManager, {}));
    ASSERT_NO_FATAL_FAILURE(ToThePasswordDialog());
    int heard = bells_->Count();
    ASSERT_NO_FATAL_FAILURE(PasteWithTheMiddleButton("pw-123", 1005));
    ExpectTheBell(heard, "the paste of pw-123");
    // The field is as it was: the password typed now is all it holds.
    TypeAndEnter(kPassword);
    ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); }))
        << "the field kept part of the paste: " << vistell_->Ask("peek");
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
  }
}

TEST_F(WholeOrRefused, APasteIntoTheUnlockDialogIsRefusedWholeWithTheBell) {
  constexpr int kLockScreen = 32784, kUnlockScreen = 32785;
  for (const bool withWindowManager : {true, false}) {
    SCOPED_TRACE(withWindowManager ? "openbox" : "no window manager");
    ASSERT_NO_FATAL_FAILURE(
        Start(withWindowManager, {"127.0.0.1", std::to_string(sim_->Port()), kPassword, "-l" + kPassword}));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
    ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kLockScreen)));
    ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kUnlockScreen)));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 132"; })) << vistell_->Ask("dialog");
    int heard = bells_->Count();
    ASSERT_NO_FATAL_FAILURE(PasteWithTheMiddleButton("pw-123", 1005));
    ExpectTheBell(heard, "the paste of pw-123");
    TypeAndEnter(kPassword);
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "none"; })) << vistell_->Ask("peek");
    EXPECT_EQ("none", vistell_->Ask("peek")) << "the field kept part of the paste";
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
  }
}

// A paste with a character the field lacks rings the bell; the password
// pasted after it logs in.
TEST_F(WholeOrRefused, EveryPasteIntoThePasswordDialogIsTakenWholeOrRefusedWhole) {
  for (const char* keys : {"ctrl+v", "shift+Insert", ""}) {
    for (const bool withWindowManager : {true, false}) {
      SCOPED_TRACE(std::string(*keys ? keys : "middle button") + (withWindowManager ? ", openbox" : ", no window manager"));
      ASSERT_NO_FATAL_FAILURE(Start(withWindowManager, {}));
      ASSERT_NO_FATAL_FAILURE(ToThePasswordDialog());
      int heard = bells_->Count();
      ASSERT_NO_FATAL_FAILURE(Paste(keys, "pw-123", 1005));
      ExpectTheBell(heard, "the paste of pw-123");
      ASSERT_NO_FATAL_FAILURE(Paste(keys, kPassword, 1005));
      KeysToTheDialog({"key Return"});
      ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); }))
          << "the paste was not taken whole: " << vistell_->Ask("peek");
      EXPECT_EQ(heard, bells_->Count()) << "the password taken rang the bell";
      EXPECT_EQ("ok", vistell_->Ask("close"));
      EXPECT_EQ(0, vistell_->WaitExit());
    }
  }
}

// Read off the login request by the codec that learnt the wire apart.
TEST_F(WholeOrRefused, ALetterOfTheCodePageTypedReachesThePanelAsItsByte) {
  const std::string bytes = "\x70\xE9\x31\x32\x33";
  ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(kProject, sim_, panelsim::Codec::kIndependent, bytes));
  for (const bool withWindowManager : {true, false}) {
    SCOPED_TRACE(withWindowManager ? "openbox" : "no window manager");
    sim_->ClearRequests();
    ASSERT_NO_FATAL_FAILURE(Start(withWindowManager, {}));
    // A keyboard with é on a key (AltGr+e), as a user who types it has:
    // a key xdotool maps for the moment reaches the program as no letter.
    const std::string setxkbmap = platform::InstalledProgram("setxkbmap");
    if (setxkbmap.empty()) GTEST_SKIP() << "setxkbmap is not installed (scripts/install-deps installs it)";
    e2e::RunCommand("DISPLAY=" + screen_->Display() + " " + setxkbmap + " -layout us -variant intl 2>&1");
    ASSERT_NO_FATAL_FAILURE(ToThePasswordDialog());
    TypeAndEnter("pé123");
    ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdLogin) > 0; })) << vistell_->Ask("peek");
    EXPECT_EQ(e2e::Hex(bytes), e2e::Hex(e2e::LoginPasswordBytes(LoginRequest())));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("peek");
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
  }
}

// The connection dialog's port: "-1" pasted is refused whole and a typed
// minus is refused, each with the bell; the port typed after it connects.
TEST_F(WholeOrRefused, AMinusInThePortIsRefusedWithTheBell) {
  for (const bool withWindowManager : {true, false}) {
    SCOPED_TRACE(withWindowManager ? "openbox" : "no window manager");
    ASSERT_NO_FATAL_FAILURE(Start(withWindowManager, {}));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 500"; })) << vistell_->Ask("dialog");
    int heard = bells_->Count();
    ASSERT_NO_FATAL_FAILURE(PasteWithTheMiddleButton("-1", 1012));
    ExpectTheBell(heard, "the paste of -1");
    KeysToTheDialog({"key ctrl+a", "type --delay 20 '-'"});
    ExpectTheBell(heard, "the typed minus");
    KeysToTheDialog({"key ctrl+a", "type --delay 20 '" + std::to_string(sim_->Port()) + "'", "key Return"});
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 132"; })) << vistell_->Ask("peek");
    TypeAndEnter(kPassword);
    ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("peek");
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
  }
}

}  // namespace
