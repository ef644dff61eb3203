// What a user clicks on a real X server (Xvfb, with and without openbox,
// xdotool) is what reaches panelsim, in this process.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/folders.h"
#include "tests/e2e/real_window.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"
#include "vistell/link/rpc_packet.h"

namespace {

using e2e::Geometry;
using e2e::Rect;
using e2e::VistellProcess;
using e2e::WaitUntil;

// The AE801001 panel (800 x 480) and its bezel picture (896 x 560).
constexpr int kPanelWidth = 800, kPanelHeight = 480;
constexpr int kBezelWidth = 896, kBezelHeight = 560;
constexpr int kFullScreen = 32783, kZoomReset = 32781;

// A button in each corner of the panel: a press there reaches the panel
// (an empty spot of a screen sends only the release).
std::string CornerProject() {
  std::string text = "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=2016\n";
  for (const auto& [x, y] : {std::pair{0, 0}, {760, 0}, {0, 440}, {760, 440}}) {
    text += "[Element]\nType=1\nSubType=7\nX=" + std::to_string(x) + "\nY=" + std::to_string(y) +
            "\nWidth=40\nHeight=40\nStyle=1\nGoToScreen=1\n[State]\nValue=0\nFgColor=50712\nFontColor=0\n";
  }
  return text;
}

// Full screen as the view's full-screen command sets it: the zoom is the
// smaller of the screen's size over the panel's, and the panel is centred in
// whole unzoomed pixels. A window point maps to the panel by
// (point - offset x zoom) / zoom, truncated.
struct FullScreenMapping {
  double zoom = 1;
  int offsetX = 0, offsetY = 0;
  FullScreenMapping(int screenWidth, int screenHeight) {
    const float z = std::min(static_cast<float>(screenWidth) / kPanelWidth,
                             static_cast<float>(screenHeight) / kPanelHeight);
    zoom = z;
    offsetX = static_cast<int>((screenWidth - kPanelWidth * z) / 2.0f / z);
    offsetY = static_cast<int>((screenHeight - kPanelHeight * z) / 2.0f / z);
  }
  // The middle of the window pixels that show panel pixel p.
  int WindowX(int p) const { return static_cast<int>(std::floor((offsetX + p + 0.5) * zoom)); }
  int WindowY(int p) const { return static_cast<int>(std::floor((offsetY + p + 0.5) * zoom)); }
};

class FullScreenWindow : public e2e::RealWindowTest {
 protected:
  // A work folder and panelsim serving the corner project.
  void Begin() { RealWindowTest::Begin(CornerProject(), "vistell_input"); }

  // As the stand-alone launcher starts it.
  void StartFromTheCommandLine(int width, int height, bool withWindowManager) {
    ASSERT_NO_FATAL_FAILURE(StartVistell(width, height, withWindowManager,
                                         {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-FullScr"}));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
  }

  // The frame's own geometry is not asked: the toolkit may keep the title
  // bar's margins of before, which a full-screen window no longer draws.
  void ExpectFullScreen(int width, int height) {
    const Rect screen{0, 0, width, height};
    Geometry g;
    ASSERT_TRUE(WaitUntil([&] {
      g = Now();
      return g.fullScreen && g.window == screen && g.view == screen;
    })) << g;
    g = Settled();
    EXPECT_EQ(g.window, screen) << g;
    EXPECT_EQ(g.view, screen) << "the view is the whole screen: " << g;
    EXPECT_EQ(g.shown, g.view) << g;
  }

  // The restore button of full screen brings the frame back on the screen
  // with the view at zoom 1.
  Geometry LeaveFullScreen() {
    const Rect restore = Where(kZoomReset);
    EXPECT_GT(restore.w, 0) << "full screen shows no restore button";
    ClickButton(restore);
    Geometry g;
    EXPECT_TRUE(WaitUntil([&] {
      g = Now();
      return !g.fullScreen && g.view.w == kBezelWidth && g.view.h == kBezelHeight;
    })) << g;
    g = Settled();
    EXPECT_TRUE(g.area.Contains(g.frame)) << g;
    return g;
  }
};

// The launcher's kiosk: no window manager, full screen from the command line,
// on a screen wider than the panel's shape and on one taller.
TEST_F(FullScreenWindow, ACommandLineStartWithoutAWindowManagerCoversTheScreenToEveryPanelCorner) {
  for (const auto& [width, height] : {std::pair{1024, 768}, {1280, 600}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_NO_FATAL_FAILURE(StartFromTheCommandLine(width, height, false));
    ASSERT_NO_FATAL_FAILURE(ExpectFullScreen(width, height));
    const Geometry g = Settled();
    const FullScreenMapping map(width, height);
    TakePens();
    for (const auto& [px, py] : {std::pair{0, 0}, {kPanelWidth - 1, 0}, {0, kPanelHeight - 1},
                                 {kPanelWidth - 1, kPanelHeight - 1}}) {
      const std::string corner = "/1@" + std::to_string(px) + "," + std::to_string(py);
      ClickAt(g.view.x + map.WindowX(px), g.view.y + map.WindowY(py));
      std::string pens;
      EXPECT_TRUE(WaitUntil(
          [&] {
            pens += TakePens();
            return pens.find(std::to_string(kCmdPenUp) + corner) != std::string::npos;
          }))
          << "corner " << corner << ": " << pens;
      EXPECT_NE(std::string::npos, pens.find(std::to_string(kCmdPenDown) + corner)) << pens;
    }
    ASSERT_NO_FATAL_FAILURE(LeaveFullScreen());
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
    Stop();
  }
}

// The frame comes back where it stood.
TEST_F(FullScreenWindow, FullScreenCoversTheScreenAndComesBackWithAndWithoutAWindowManager) {
  constexpr int kWidth = 1024, kHeight = 768;
  const struct {
    const char* name;
    bool windowManager;
    bool menu;
  } starts[] = {
      {"tool bar, no window manager", false, true},
      {"command line, window manager", true, false},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    ASSERT_NO_FATAL_FAILURE(Begin());
    if (start.menu) {
      ASSERT_NO_FATAL_FAILURE(StartFromTheMenu(kWidth, kHeight, start.windowManager));
      const Geometry before = Settled();
      ClickButton(Where(kFullScreen));
      ASSERT_NO_FATAL_FAILURE(ExpectFullScreen(kWidth, kHeight));
      const Geometry after = LeaveFullScreen();
      EXPECT_EQ(before.frame, after.frame) << "back where it stood: " << after;
      EXPECT_NE(std::string::npos, vistell_->Ask("menus").find(std::to_string(kFullScreen) + ":1"));
    } else {
      ASSERT_NO_FATAL_FAILURE(StartFromTheCommandLine(kWidth, kHeight, start.windowManager));
      ASSERT_NO_FATAL_FAILURE(ExpectFullScreen(kWidth, kHeight));
      LeaveFullScreen();
    }
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
    Stop();
  }
}

// The history trend's scroll bar, clicked through the running program
// against panelsim, which samples when the test says so. The buffer holds 60
// samples; the trend (200 pixels wide, one sample every 5) shows 41 of them.
class HistoryTrendScrolling : public ::testing::Test {
 protected:
  static constexpr int kRing = 60, kShown = 41;
  // The left arrow of the trend at 100, 100 (200 x 120): the bar's bottom
  // 20 rows, its first 20 columns; in the view the panel sits at 48, 40.
  static constexpr int kArrowX = 48 + 100 + 10, kArrowY = 40 + 100 + 108;

  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_trend");
    ASSERT_FALSE(work_.empty());
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(
        "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n"
        "[History]\nHistoryCount=1\nReadVar1=0200E0\nReadMemLen1=1\nSampleNumber1=" +
            std::to_string(kRing) +
            "\nSampleCycle1=1\n"
            "[Screen]\nID=1\nBgColor=2016\n"
            "[Element]\nType=9\nSubType=1\nX=100\nY=100\nWidth=200\nHeight=120\nReadBuffer=1\nMemFmt=3\n"
            "CurveMin=0\nCurveMax=100\nGlobeMinMax=1\nnField=1\nMemPos1=0\nCurveWidth1=1\nCurveColor1=63488\n"
            "[State]\nValue=0\nFgColor=50712\nBgColor=65535\nFontColor=0\n",
        sim_));
  }
  void TearDown() override {
    vistell_.reset();
    if (sim_) sim_->Stop();
    platform::RemoveTree(work_);
  }

  // Samples the panel takes; the test counts them, so that it knows which
  // sample each record number names (record 1 is the oldest held).
  void Sample(int count) {
    for (int i = 0; i < count; ++i) sim_->SampleHistory();
    taken_ += count;
  }
  // The sample (counted from the first ever taken, 1 on) that the trend's
  // window starts at, by its last request for records; 0 before any.
  int FirstShownSample() {
    const std::vector<panelsim::RecordedRequest> requests = sim_->Requests();
    for (auto r = requests.rbegin(); r != requests.rend(); ++r) {
      if (r->header.command != kCmdHistory || r->payload.size() < 12) continue;
      const uint32_t first = r->payload[4] | r->payload[5] << 8 | r->payload[6] << 16 | uint32_t{r->payload[7]} << 24;
      return taken_ - std::min(taken_, kRing) + static_cast<int>(first);
    }
    return 0;
  }
  // Waits for the window to start at `sample`, then for it to stay there
  // over several more requests.
  void ExpectWindowAt(int sample, const char* what) {
    int now = 0;
    ASSERT_TRUE(WaitUntil([&] { return (now = FirstShownSample()) == sample; }))
        << what << ": the window starts at sample " << now << ", not " << sample;
    const size_t asked = sim_->CountOf(kCmdHistory);
    ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdHistory) >= asked + 5; }));
    EXPECT_EQ(sample, FirstShownSample()) << what << ": the window moved on by itself";
  }

  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
  std::unique_ptr<VistellProcess> vistell_;
  int taken_ = 0;
};

// The window keeps its offset from the oldest record while the panel samples
// on: the same samples while the buffer grows, newer ones once it is full.
TEST_F(HistoryTrendScrolling, TheLeftArrowStepsBackOneRecordAClickAndTheWindowKeepsItsPlaceInTheBuffer) {
  Sample(100);
  vistell_ = std::make_unique<VistellProcess>(work_, std::vector<std::string>{"127.0.0.1",
                                                                              std::to_string(sim_->Port()), "secret"});
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
  ASSERT_NO_FATAL_FAILURE(ExpectWindowAt(taken_ - kShown + 1, "at rest"));
  Sample(3);
  ASSERT_NO_FATAL_FAILURE(ExpectWindowAt(taken_ - kShown + 1, "following the newest"));

  constexpr int kClicks = 5;
  const int offset = kRing - kShown - kClicks;  // records before the window
  for (int i = 0; i < kClicks; ++i) ASSERT_EQ("ok", vistell_->Ask("click " + std::to_string(kArrowX) + " " + std::to_string(kArrowY)));
  ASSERT_NO_FATAL_FAILURE(ExpectWindowAt(taken_ - kRing + 1 + offset, "after the clicks"));
  Sample(10);
  ASSERT_NO_FATAL_FAILURE(ExpectWindowAt(taken_ - kRing + 1 + offset, "after ten more samples"));

  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

// The command line is the panel's: a password that the toolkit would take
// for one of its own options is the password the panel gets.
TEST(CommandLinePassword, APasswordLikeAToolkitOptionReachesThePanel) {
  const std::string work = platform::MakePrivateTempFolder("vistell_password");
  ASSERT_FALSE(work.empty());
  std::unique_ptr<panelsim::PanelSim> sim;
  ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(CornerProject(), sim, panelsim::Codec::kViewer, "-reverse"));
  {
    VistellProcess vistell(work, {"127.0.0.1", std::to_string(sim->Port()), "-reverse"});
    EXPECT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
    EXPECT_EQ("ok", vistell.Ask("close"));
    EXPECT_EQ(0, vistell.WaitExit());
  }
  sim->Stop();
  platform::RemoveTree(work);
}

}  // namespace
