#include "vistell/shell/frame_drawer.h"

#include <gtest/gtest.h>

#include <vector>

#include "vistell/core/desktop.h"
#include "vistell/core/globals.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/link/globals.h"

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
    g_Desktop = new CDesktop(RECT{0, 0, kWidth - 1, kHeight - 1});
  }
  void TearDown() override {
    delete g_Desktop;
    g_Desktop = nullptr;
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

  platform::CriticalSection viewLock;
  FrameHandOver handOver;
  int rings = 0;
  FrameDrawer drawer{viewLock, handOver, [this] { ++rings; }};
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
  delete g_Desktop;
  g_Desktop = nullptr;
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

}  // namespace
