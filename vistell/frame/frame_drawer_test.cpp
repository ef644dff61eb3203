#include "vistell/frame/frame_drawer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "tools/cinmake/cinmake.h"
#include "vistell/core/desktop.h"
#include "vistell/core/globals.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/core/link_state.h"
#include "vistell/core/session.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr PictureDate kFirst{true, 1000}, kSecond{true, 2000}, kThird{true, 3000};

// A bare desktop, no project: what a frame shows changes only with the overlay flags.
class FrameDrawerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGfxGlobals();
    ResetPanelStatus();
    CEmuPainter* painter = GfxCreatePainter();
    painter->Create(kWidth, kHeight);
    painter->SetColourMode(65536);
    ASSERT_EQ(GfxInit(65536), 1);
    g_PanelWidth = kWidth;
    g_PanelHeight = kHeight;
    painter->SetViewport(0, 0, kWidth, kHeight);
    desktop = new CDesktop(RECT{0, 0, kWidth - 1, kHeight - 1});
    g_Session.SetDesktop(desktop);
  }
  void TearDown() override {
    g_SessionLink.Close();
    delete desktop;
    g_Session.SetDesktop(nullptr);
    ResetPanelStatus();
    GfxShutdown();
    GfxDestroyPainter();
    ResetGfxGlobals();
  }
  // What the window takes of the hand-over now.
  struct Taken {
    bool any = false;
    bool whole = false;
  };
  Taken Take() {
    Taken taken;
    std::vector<RECT> rects;
    taken.any = handOver.Take(&taken.whole, &rects);
    return taken;
  }

  CDesktop* desktop = nullptr;
  FrameHandOver handOver;
  int rings = 0;
  FrameDrawer drawer{g_Session, handOver, [this] { ++rings; }};
};

// Each frame carries its news' date, whether drawn anew, drawn the same, or not drawn.
TEST_F(FrameDrawerTest, TheFramesDateTravelsWithItsNews) {
  drawer.NoteNews(kFirst, false);
  ASSERT_TRUE(drawer.DrawIfChanged()) << "a new session's first frame is drawn";
  EXPECT_EQ(1, rings);
  EXPECT_EQ(1u, drawer.RenderCount());
  EXPECT_TRUE(Take().whole);
  EXPECT_EQ(kFirst, handOver.ShownDate());

  // A newer poll that changed nothing: no render, and the frame shown shows that poll.
  drawer.NoteNews(kSecond, false);
  EXPECT_FALSE(drawer.DrawIfChanged());
  EXPECT_EQ(1u, drawer.RenderCount());
  EXPECT_EQ(1, rings);
  EXPECT_FALSE(Take().any);
  EXPECT_EQ(kSecond, handOver.ShownDate());

  // A change that leaves the pixels: rendered, nothing goes to the window but the date.
  drawer.NoteNews(kThird, true);
  EXPECT_TRUE(drawer.DrawIfChanged());
  EXPECT_EQ(2u, drawer.RenderCount());
  EXPECT_EQ(1, rings);
  EXPECT_FALSE(Take().any);
  EXPECT_EQ(kThird, handOver.ShownDate());
}

TEST_F(FrameDrawerTest, NothingIsDrawnWithoutADesktop) {
  delete desktop;
  desktop = nullptr;
  g_Session.SetDesktop(nullptr);
  drawer.NoteNews(kFirst, true);
  EXPECT_FALSE(drawer.DrawIfChanged());
  EXPECT_EQ(0u, drawer.RenderCount());
  EXPECT_EQ(0, rings);
  EXPECT_FALSE(Take().any);
}

TEST_F(FrameDrawerTest, AFlagSetWithoutNewsIsDrawnAtTheNextLook) {
  drawer.NoteNews(kFirst, false);
  ASSERT_TRUE(drawer.DrawIfChanged());
  ASSERT_TRUE(Take().whole);
  PanelStatus.screenSaver = 1;
  ASSERT_TRUE(drawer.DrawIfChanged());
  EXPECT_EQ(2u, drawer.RenderCount());
  EXPECT_EQ(2, rings);
  EXPECT_TRUE(Take().any);
  EXPECT_FALSE(drawer.DrawIfChanged()) << "drawn once";
}

// The reconnect box comes and goes with the link's answer alone: nothing else
// a frame is drawn from changes, and still the next look draws it.
TEST_F(FrameDrawerTest, AnOverlayChangeAloneIsDrawnAtTheNextLook) {
  g_SessionLink.Open();
  drawer.NoteNews(kFirst, false);
  ASSERT_TRUE(drawer.DrawIfChanged());
  ASSERT_TRUE(Take().whole);
  EXPECT_FALSE(handOver.ShownBox());
  g_SessionLink.TryStarted();
  ASSERT_TRUE(drawer.DrawIfChanged()) << "the box is not drawn";
  EXPECT_TRUE(Take().any);
  EXPECT_TRUE(handOver.ShownBox());
}

// An 800 x 480 panel with two screens, opened as a session opens it.
class FrameDrawerScreensTest : public FrameDrawerTest {
 protected:
  void SetUp() override {
    FrameDrawerTest::SetUp();
    folder_ = platform::MakePrivateTempFolder("frame_drawer");
    ASSERT_FALSE(folder_.empty());
    cinmake::Project project;
    std::string error;
    ASSERT_TRUE(cinmake::BuildProject("@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n"
                                      "[Screen]\nID=1\nBgColor=31\n[Screen]\nID=2\nBgColor=2016\n",
                                      project, error))
        << error;
    const std::string cin = folder_ + "/screens.cin", vin = folder_ + "/screens.vin";
    ASSERT_TRUE(cinmake::WriteProject(project, cin, error)) << error;
    std::ofstream(vin, std::ios::binary) << "[Panel]\r\nCinPath=" << cin
                                         << "\r\nConnect=1\r\nConnIP=127.0.0.1\r\nConnPort=5000\r\n";
    delete desktop;
    desktop = new CDesktop(RECT{0, 0, 640, 480});
    g_Session.SetDesktop(desktop);
    ASSERT_EQ(0, desktop->OpenProject(vin.c_str()));
  }
  void TearDown() override {
    FrameDrawerTest::TearDown();
    if (!folder_.empty()) platform::RemoveTree(folder_);
  }
  std::string folder_;
};

// A screen shown anew keeps the frame shown until the panel tells which of its
// elements show (drawn before, they show as the last visit left them); a lost
// link and the screen saver say more than the screen and are drawn at once.
TEST_F(FrameDrawerScreensTest, ANewScreenWaitsForItsVisibilityButNotALostLinkOrTheSaver) {
  const struct {
    const char* name;
    std::function<void()> also;
    bool drawn;
  } cases[] = {
      {"nothing more", [] {}, false},
      {"the screen saver comes on", [] { PanelStatus.screenSaver = 1; }, true},
      {"the link is lost", [] { g_SessionLink.ConnectionFailed(); }, true},
  };
  uint16_t screen = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPanelStatus();
    g_SessionLink.Open();
    ASSERT_EQ(ShowScreenResult::kMainScreen, desktop->ShowScreen(screen).kind);
    screen = screen == 1 ? 2 : 1;
    drawer.NoteNews(kFirst, true);
    c.also();
    const uint64_t renders = drawer.RenderCount();
    EXPECT_EQ(c.drawn, drawer.DrawIfChanged());
    EXPECT_EQ(c.drawn ? renders + 1 : renders, drawer.RenderCount());
    EXPECT_EQ(c.drawn, Take().any);
  }
}

}  // namespace
