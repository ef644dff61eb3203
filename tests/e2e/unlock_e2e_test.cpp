// The unlock password of the command line ("-lTEXT") as a user meets it: one
// the unlock dialog can take locks the screen of the running program and is
// typed back in with real keys (xdotool on Xvfb, with the openbox window
// manager) to unlock it, touches reaching panelsim again; any other is
// refused at the start in one line, since the screen could never be
// unlocked with it.
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/x_display.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"
#include "vistell/link/rpc_packet.h"

namespace {

namespace fs = std::filesystem;
using e2e::VistellProcess;
using e2e::WaitUntil;

constexpr int kLockScreen = 32784, kUnlockScreen = 32785;
// The password dialog's template.
constexpr const char* kPasswordDialog = "dialog 132";

// One screen with a button at its bottom-right corner, which hears the
// press there: the AE801001 panel (800 x 480) in its bezel picture, whose
// panel starts at (48, 40).
constexpr const char* kProject =
    "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=2016\n"
    "[Element]\nType=1\nSubType=7\nX=700\nY=420\nWidth=100\nHeight=60\nStyle=1\nGoToScreen=1\n"
    "[State]\nValue=0\nFgColor=50712\nFontColor=0\n";
constexpr int kBezelLeft = 48, kBezelTop = 40;
constexpr int kButtonX = 750, kButtonY = 450;

struct UnlockCase {
  const char* name;
  std::string text;  // after "-l"
  bool taken;        // by the unlock dialog: else refused at the start
};

class UnlockPassword : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_unlock");
    ASSERT_FALSE(work_.empty());
  }
  void TearDown() override {
    vistell_.reset();
    windowManager_.reset();
    screen_.reset();
    if (sim_) sim_->Stop();
    if (!work_.empty()) platform::RemoveTree(work_);
  }

  std::string TakePens() {
    std::lock_guard<std::mutex> hold(penLock_);
    return std::exchange(pens_, std::string());
  }
  std::string Xdo(const std::string& arguments) { return platform::Xdo(screen_->Display(), arguments); }

  // The button's middle on the screen, the view shown at zoom 1.
  void ClickTheButton() {
    const e2e::Geometry g = e2e::ParseGeometry(vistell_->Ask("geometry"));
    ASSERT_TRUE(g.valid);
    Xdo("mousemove " + std::to_string(g.view.x + kBezelLeft + kButtonX) + " " +
        std::to_string(g.view.y + kBezelTop + kButtonY) + " click 1");
  }

  // Locked, a click goes nowhere; the password typed with real keys into
  // the dialog unlocks, and the next click reaches the panel alone.
  void LockAndUnlock(const UnlockCase& c);

  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
  std::unique_ptr<platform::VirtualScreen> screen_;
  std::unique_ptr<platform::WindowManager> windowManager_;
  std::unique_ptr<VistellProcess> vistell_;
  std::mutex penLock_;
  std::string pens_;
};

void UnlockPassword::LockAndUnlock(const UnlockCase& c) {
  ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(kProject, sim_));
  sim_->SetPenHandler([this](panelsim::PanelSim&, uint32_t command, uint32_t screen, int32_t x, int32_t y) {
    std::lock_guard<std::mutex> hold(penLock_);
    pens_ += std::to_string(command) + "/" + std::to_string(screen) + "@" + std::to_string(x) + "," +
             std::to_string(y) + " ";
  });
  screen_ = std::make_unique<platform::VirtualScreen>(1280, 800);
  ASSERT_FALSE(screen_->Display().empty()) << "Xvfb did not start";
  fs::create_directories(work_ + "/wm");
  windowManager_ = std::make_unique<platform::WindowManager>(screen_->Display(), work_ + "/wm");
  ASSERT_TRUE(windowManager_->Started()) << "the window manager did not start";
  vistell_ = std::make_unique<VistellProcess>(
      work_, std::vector<std::string>{"127.0.0.1", std::to_string(sim_->Port()), "secret", "-l" + c.text}, "",
      e2e::ProgramFolderFor(work_, sim_->Port()),
      std::vector<std::string>{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + screen_->Display(), e2e::AsanOptionsForX()});
  VistellProcess& vistell = *vistell_;
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }, 30000)) << vistell.Ask("status");
  ASSERT_NE("", Xdo("search --sync --onlyvisible --name '^Vistell-'")) << "no window shown";

  ASSERT_EQ("ok", vistell.Ask("command " + std::to_string(kLockScreen)));
  // The command runs after its reply: once another is answered, it ran.
  ASSERT_EQ("none", vistell.Ask("dialog"));
  ASSERT_NO_FATAL_FAILURE(ClickTheButton());

  ASSERT_EQ("ok", vistell.Ask("command " + std::to_string(kUnlockScreen)));
  ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == kPasswordDialog; })) << vistell.Ask("dialog");
  // The window manager gives the dialog the keyboard, and the dialog its
  // field: what is typed goes there.
  if (!c.text.empty()) Xdo("type --delay 40 '" + c.text + "'");
  Xdo("key Return");
  ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "none"; })) << vistell.Ask("peek");
  EXPECT_EQ("none", vistell.Ask("peek")) << "the password was not taken";

  // A click now reaches the panel; the one while locked, through the same
  // display and link before it, did not.
  ASSERT_NO_FATAL_FAILURE(ClickTheButton());
  const std::string release = std::to_string(kCmdPenUp) + "/1@" + std::to_string(kButtonX) + "," +
                              std::to_string(kButtonY) + " ";
  std::string pens;
  EXPECT_TRUE(WaitUntil([&] {
    pens += TakePens();
    return pens.find(release) != std::string::npos;
  })) << "the click after unlocking never reached the panel: " << pens;
  EXPECT_EQ(pens.find(release), pens.rfind(release)) << "the click while locked reached the panel: " << pens;
}

const UnlockCase kCases[] = {
    {"8 letters and digits", "Ab3dE6g8", true},
    {"none", "", true},
    {"9 digits", "123456789", false},
    {"19 characters", "abcdefghij123456789", false},
    {"a dash", "ab-cd", false},
    {"a space", "ab cd", false},
    {"a letter beyond ASCII", "caf\xc3\xa9", false},
};

TEST_F(UnlockPassword, IsTypedBackToUnlockOrRefusedAtTheStart) {
  for (const UnlockCase& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.taken) {
      if (!platform::XToolsInstalled()) {
        ADD_FAILURE() << "Xvfb, xdotool or openbox is not installed (scripts/install-deps installs them)";
        continue;
      }
      LockAndUnlock(c);
      TearDown();
      SetUp();
      continue;
    }
    // Refused before anything starts: one line, status 2, no window.
    const std::string out = e2e::RunCommand(
        "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + work_ + "' '" +
        platform::JoinPath(platform::ProgramFolder(), "vistell") + "' 127.0.0.1 1 secret '-l" + c.text +
        "' -FullScr 2>&1; echo \"exit $?\"");
    EXPECT_EQ(
        "vistell: the unlock password of -l is refused: the unlock dialog takes at most 8 letters (a-z, A-Z) and "
        "digits, so the screen could never be unlocked\nexit 2\n",
        out);
  }
}

}  // namespace
