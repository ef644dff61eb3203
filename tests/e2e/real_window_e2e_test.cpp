// Vistell's window on a real X server (Xvfb 1280 x 800, openbox), clicked
// with xdotool as a user clicks; panelsim in this process hears every touch.
#include <QImage>
#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/real_window.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"
#include "vistell/link/rpc_packet.h"

namespace {

using e2e::Geometry;
using e2e::Rect;
using e2e::WaitUntil;

// The screen, and where the AE801001 panel (800 x 480) sits in its bezel
// picture (896 x 560): Left and Top of its entry in Panel.dat.
constexpr int kScreenWidth = 1280, kScreenHeight = 800;
constexpr int kPanelWidth = 800, kPanelHeight = 480;
constexpr int kBezelWidth = 896, kBezelHeight = 560;
constexpr int kBezelLeft = 48, kBezelTop = 40;
// The commands of the tool bar buttons and of the full-screen bar's.
constexpr int kZoomIn = 32779, kZoomOut = 32780, kZoomReset = 32781, kFullScreen = 32783;
constexpr int kCloseConnection = 32772;

// One screen with a button at its bottom-right corner, which takes the
// press there (an empty spot of a screen hears only the release).
constexpr const char* kProject =
    "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=2016\n"
    "[Element]\nType=1\nSubType=7\nX=700\nY=420\nWidth=100\nHeight=60\nStyle=1\nGoToScreen=1\n"
    "[State]\nValue=0\nFgColor=50712\nFontColor=0\n";

class RealWindow : public e2e::RealWindowTest {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(Begin(kProject, "vistell_window"));
  }

  // Vistell as a user starts it, on the screen under the window manager.
  void StartConnected() { StartFromTheMenu(kScreenWidth, kScreenHeight, true); }

  // A click on the panel's empty point (10, 10) goes after the clicks so far
  // through the one display and the one link, so whatever they sent has come
  // once its release has, however slow the machine. The view is not scrolled.
  std::string PensBeforeAClickOnThePanel(float zoom) {
    const Geometry g = Now();
    const auto onScreen = [zoom](int from, int bezel) { return from + static_cast<int>(zoom * (bezel + 10) + zoom / 2); };
    ClickAt(onScreen(g.view.x, kBezelLeft), onScreen(g.view.y, kBezelTop));
    const std::string release = std::to_string(kCmdPenUp) + "/1@10,10 ";
    std::string pens;
    EXPECT_TRUE(WaitUntil([&] {
      pens += TakePens();
      return pens.find(release) != std::string::npos;
    })) << "the click on the panel never reached it: " << g << " " << pens;
    // Less that click's own events, the last of what came.
    const size_t mark = pens.find("/1@10,10 ");
    if (mark == std::string::npos) return pens;
    const size_t space = pens.rfind(' ', mark);
    return pens.substr(0, space == std::string::npos ? 0 : space + 1);
  }

  // The view at a zoom: the bezel picture times the zoom.
  static Rect ViewSizeAt(float zoom) {
    return Rect{0, 0, static_cast<int>(kBezelWidth * zoom), static_cast<int>(kBezelHeight * zoom)};
  }

  // Clicks without moving the mouse until the zoom reaches each of `zooms`:
  // the frame stays on the screen, and the button under the pointer.
  void ClickZoomButton(int command, const std::vector<float>& zooms) {
    const Rect button = Where(command);
    ASSERT_GT(button.w, 0) << "no button " << command;
    for (float zoom : zooms) {
      SCOPED_TRACE("zoom " + std::to_string(zoom));
      ClickButton(button);
      const Rect size = ViewSizeAt(zoom);
      ASSERT_TRUE(WaitUntil([&] {
        const Geometry g = Now();
        return g.view.w == size.w && g.view.h == size.h;
      })) << Now();
      const Geometry g = Settled();
      EXPECT_TRUE(g.area.Contains(g.frame)) << g;
      EXPECT_LT(g.frame.y, g.window.y) << "the title bar: " << g;
      EXPECT_TRUE(g.window.Contains(g.shown)) << g;
      EXPECT_EQ(button, Where(command)) << "the button moved from under the pointer";
    }
  }
};

TEST_F(RealWindow, ZoomStaysOnTheScreenScrollsToEveryPanelPointAndNeverTouchesThePanel) {
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  Geometry g = Settled();
  ASSERT_TRUE(g.valid) << vistell_->Ask("geometry");
  EXPECT_EQ((Rect{0, 0, kScreenWidth, kScreenHeight}), g.area);
  const size_t keys = sim_->CountOf(kCmdAuxKey);
  TakePens();

  // Ten clicks on Zoom In: 1.25 up to 3.0, then twice at 3.0.
  ASSERT_NO_FATAL_FAILURE(ClickZoomButton(kZoomIn, {1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.5f, 2.75f, 3.0f, 3.0f, 3.0f}));
  EXPECT_EQ("", PensBeforeAClickOnThePanel(3.0f)) << "tool bar clicks reached the panel";
  EXPECT_EQ(keys, sim_->CountOf(kCmdAuxKey)) << "tool bar clicks pressed a bezel key";

  // The panel's bottom-right corner: the wheel scrolls there, and a click
  // on it reaches the panel at that point.
  g = Settled();
  Xdo("mousemove " + std::to_string(g.shown.x + g.shown.w / 2) + " " +
      std::to_string(g.shown.y + g.shown.h / 2));
  ASSERT_TRUE(WaitUntil([&] {
    Xdo("click --repeat 10 5 click --repeat 10 7");
    g = Now();
    return g.shown.Right() == g.view.Right() && g.shown.Bottom() == g.view.Bottom();
  })) << "the view did not scroll to its end: " << g;
  g = Settled();
  // At zoom 3 window x shows panel x / 3 - left: the middle of its three.
  const int cornerX = g.view.x + 3 * (kBezelLeft + kPanelWidth - 1) + 1;
  const int cornerY = g.view.y + 3 * (kBezelTop + kPanelHeight - 1) + 1;
  ASSERT_TRUE(g.shown.Contains(cornerX, cornerY)) << g;
  TakePens();
  ClickAt(cornerX, cornerY);
  const std::string corner = "/1@" + std::to_string(kPanelWidth - 1) + "," + std::to_string(kPanelHeight - 1);
  std::string pens;
  EXPECT_TRUE(WaitUntil(
      [&] {
        pens += TakePens();
        return pens.find(std::to_string(kCmdPenUp) + corner) != std::string::npos;
      }))
      << pens;
  EXPECT_NE(std::string::npos, pens.find(std::to_string(kCmdPenDown) + corner)) << pens;

  // Back down to 1.0: the whole view shows again, without scroll bars.
  ASSERT_NO_FATAL_FAILURE(ClickZoomButton(kZoomOut, {2.75f, 2.5f, 2.25f, 2.0f, 1.75f, 1.5f, 1.25f, 1.0f}));
  g = Settled();
  EXPECT_EQ(g.view, g.shown) << g;
  EXPECT_EQ("", PensBeforeAClickOnThePanel(1.0f)) << "tool bar clicks reached the panel";
  EXPECT_EQ(keys, sim_->CountOf(kCmdAuxKey));

  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

TEST_F(RealWindow, FullScreenShowsARestoreButtonThatBringsTheFrameBackOnTheScreen) {
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  // Zoomed first: the restore button resets the zoom.
  ASSERT_NO_FATAL_FAILURE(ClickZoomButton(kZoomIn, {1.25f}));
  const Geometry before = Settled();
  TakePens();

  ClickButton(Where(kFullScreen));
  Geometry g;
  ASSERT_TRUE(WaitUntil([&] {
    g = Now();
    return g.fullScreen && g.frame == (Rect{0, 0, kScreenWidth, kScreenHeight});
  })) << g;
  g = Settled();
  EXPECT_EQ(g.frame, g.view) << "the view is the whole screen: " << g;
  const Rect restore = Where(kZoomReset);
  ASSERT_GT(restore.w, 0) << "full screen shows no restore button";
  EXPECT_TRUE(g.frame.Contains(restore)) << restore;

  ClickButton(restore);
  ASSERT_TRUE(WaitUntil([&] {
    g = Now();
    return !g.fullScreen;
  })) << g;
  g = Settled();
  EXPECT_TRUE(g.area.Contains(g.frame)) << g;
  EXPECT_LT(g.frame.y, g.window.y) << "the title bar: " << g;
  EXPECT_EQ(before.frame.x, g.frame.x) << "back where it stood: " << g;
  EXPECT_EQ(before.frame.y, g.frame.y) << "back where it stood: " << g;
  const Rect size = ViewSizeAt(1.0f);
  EXPECT_EQ(size.w, g.view.w) << "the zoom is reset: " << g;
  EXPECT_EQ(size.h, g.view.h) << "the zoom is reset: " << g;
  EXPECT_EQ(g.view, g.shown) << g;
  EXPECT_NE(std::string::npos, vistell_->Ask("menus").find(std::to_string(kFullScreen) + ":1"));
  EXPECT_EQ("", PensBeforeAClickOnThePanel(1.0f)) << "the restore button's click reached the panel";

  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

// A session closed in full screen leaves nothing to zoom, yet the restore
// button still brings the frame back: without a window manager nothing else
// would, and the operator would face a black screen with no way out.
TEST_F(RealWindow, TheRestoreButtonLeavesFullScreenOnceTheSessionClosed) {
  for (const bool withWindowManager : {true, false}) {
    SCOPED_TRACE(withWindowManager ? "with a window manager" : "without one");
    ASSERT_NO_FATAL_FAILURE(StartFromTheMenu(kScreenWidth, kScreenHeight, withWindowManager));
    ClickButton(Where(kFullScreen));
    ASSERT_TRUE(WaitUntil([&] { return Now().fullScreen; })) << Now();
    EXPECT_EQ("ok", vistell_->Ask("command " + std::to_string(kCloseConnection)));
    ASSERT_TRUE(WaitUntil([&] { return !vistell_->SessionOpen(); })) << vistell_->Ask("status");
    const Rect restore = Where(kZoomReset);
    ASSERT_GT(restore.w, 0) << "full screen shows no restore button";
    ClickButton(restore);
    Geometry g;
    ASSERT_TRUE(WaitUntil([&] { return !(g = Now()).fullScreen; })) << "still full screen: " << g;
    EXPECT_NE(std::string::npos, vistell_->Ask("menus").find(std::to_string(kFullScreen) + ":"))
        << "the menu is back";
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
  }
}

// The frame is placed before the window manager framed it.
TEST_F(RealWindow, ACommandLineStartOfAPanelTallerThanTheScreenKeepsTheTitleBarOnIt) {
  // The AEA40401's bezel picture is 1120 x 848.
  ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(
      "@model AEA40401\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=2016\n", sim_));
  ASSERT_NO_FATAL_FAILURE(StartVistell(kScreenWidth, kScreenHeight, true, {"127.0.0.1", std::to_string(sim_->Port()), "secret"}));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
  ASSERT_TRUE(WaitUntil([&] { return Now().frame.y < Now().window.y; })) << "never framed: " << Now();
  const Geometry g = Settled();
  EXPECT_TRUE(g.area.Contains(g.frame)) << g;
  EXPECT_EQ(1120, g.view.w) << g;
  EXPECT_EQ(848, g.view.h) << g;

  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

// One the unlock dialog can take (up to 19 letters and digits) locks the
// screen and is typed back in to unlock it; a longer one typed brings a box
// and the dialog stays open. Refused at the start in one line, status 2,
// since the screen could never be unlocked with it.
TEST_F(RealWindow, AnUnlockPasswordIsTypedBackWithTheKeysOrRefusedAtTheStart) {
  constexpr int kLockScreen = 32784, kUnlockScreen = 32785;
  const struct {
    const char* name;
    std::string text;  // after "-l"
    bool taken;        // by the unlock dialog
  } cases[] = {
      {"19 letters and digits", "Abcdefghij123456789", true},
      {"none", "", true},
      {"20 characters", "Abcdefghij1234567890", false},
      {"a dash", "ab-cd", false},
      {"a space", "ab cd", false},
      {"a sign beyond ASCII", "ab\xc3\x97", false},  // ×: no letter, read as UTF-8 or in the code page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.taken) {
      const std::string out = e2e::RunCommand(
          "env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + work_ +
          "/config' '" +
          platform::JoinPath(platform::ProgramFolder(), "vistell") + "' 127.0.0.1 1 secret '-l" + c.text +
          "' -FullScr 2>&1; echo \"exit $?\"");
      EXPECT_EQ(
          "vistell: the unlock password of -l is refused: the unlock dialog takes at most 19 letters and digits that "
          "the code page holds, so the screen could never be unlocked\nexit 2\n",
          out);
      continue;
    }
    for (const bool withWindowManager : {true, false}) {
      SCOPED_TRACE(withWindowManager ? "openbox" : "no window manager");
      vistell_.reset();
      windowManager_.reset();
      screen_.reset();
      ASSERT_NO_FATAL_FAILURE(StartVistell(kScreenWidth, kScreenHeight, withWindowManager,
                                           {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-l" + c.text}));
      ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
      const Geometry g = Settled();
      ASSERT_TRUE(g.valid) << vistell_->Ask("geometry");
      TakePens();

      // Locked, a click on the button goes nowhere.
      ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kLockScreen)));
      ASSERT_EQ("none", vistell_->Ask("dialog")) << "the command runs before the next is answered";
      ClickAt(g.view.x + kBezelLeft + kPanelWidth - 50, g.view.y + kBezelTop + kPanelHeight - 30);

      // The dialog has the keyboard, and its field. A text longer than 19
      // brings the box; closed with Return, the dialog is still there with
      // the text selected, and the password typed over it unlocks.
      ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kUnlockScreen)));
      ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 132"; })) << vistell_->Ask("dialog");
      TypeAndEnter(c.text + "WRONG");
      std::string box;
      ASSERT_TRUE(WaitUntil([&] { return (box = vistell_->Ask("peek")) != "none"; })) << "no box";
      EXPECT_EQ(c.text.size() + 5 > 19 ? "box The unlock password takes at most 19 letters and digits"
                                       : "box Wrong password!!",
                box);
      KeysToTheDialog({"key Return"});
      if (c.text.size() + 5 <= 19) {
        // The wrong password closed the dialog: ask again.
        ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "none"; })) << vistell_->Ask("dialog");
        ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kUnlockScreen)));
      }
      ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 132"; })) << vistell_->Ask("dialog");
      TypeAndEnter(c.text);
      ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "none"; })) << vistell_->Ask("peek");
      EXPECT_EQ("none", vistell_->Ask("peek")) << "the password was not taken";

      // Unlocked, a click reaches the panel; the one while locked did not.
      EXPECT_EQ("", PensBeforeAClickOnThePanel(1.0f)) << "a click while locked reached the panel";
      EXPECT_EQ("ok", vistell_->Ask("close"));
      EXPECT_EQ(0, vistell_->WaitExit());
    }
  }
}

// Without and with the window manager: the mark (red where the screen is
// green) from the first picture, and the box once the polls' time-outs lost
// the link: never the screen alone.
TEST_F(RealWindow, APanelThatNeverAnswersItsFirstPollIsMarkedFromTheFirstPicture) {
  constexpr int kInsideX = kBezelLeft + 262, kInsideY = kBezelTop + 200;
  constexpr QRgb kRed = qRgb(0xD8, 0, 0), kGreen = qRgb(0, 0xFC, 0);
  sim_->SetFault(panelsim::Fault::kStopAnswering, kCmdScreenData, -1);
  for (const bool withWindowManager : {false, true}) {
    SCOPED_TRACE(withWindowManager ? "with the window manager" : "without a window manager");
    ASSERT_NO_FATAL_FAILURE(StartVistell(kScreenWidth, kScreenHeight, withWindowManager,
                                         {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"}));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
    const auto opened = std::chrono::steady_clock::now();
    int marked = 0, live = 0;
    const std::string shot = work_ + "/shot.png";
    while (marked + live < 5 && std::chrono::steady_clock::now() - opened < std::chrono::seconds(60)) {
      ASSERT_EQ("ok", vistell_->Ask("grab " + shot));
      const QRgb inside = QImage(QString::fromStdString(shot)).pixel(kInsideX, kInsideY) & 0xFFFFFFu;
      marked += inside == (kRed & 0xFFFFFFu);
      live += inside == (kGreen & 0xFFFFFFu);
    }
    EXPECT_EQ(0, live) << "pictures of the panel's defaults shown as live";
    EXPECT_EQ(5, marked);
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
    vistell_.reset();
    windowManager_.reset();
    screen_.reset();
  }
}

}  // namespace
