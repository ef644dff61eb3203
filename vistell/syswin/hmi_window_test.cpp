/*
 * Checks a window's geometry, title drag, button places, sizes and client drawing against fixed
 * numbers. Model and panel size are globals, so a test sets them before it builds or measures a
 * window, and the fixture resets them afterwards. The windows are driven directly through their
 * pen and paint methods, with a desktop or theme manager made only where a test needs one.
 * Rectangles name their last pixel, so a width is right - left + 1.
 */
#include "vistell/syswin/hmi_window.h"

#include <gtest/gtest.h>

#include "vistell/core/desktop.h"
#include "vistell/core/element.h"
#include "vistell/core/globals.h"
#include "vistell/core/screen.h"
#include "vistell/core/session.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/hmi_sub_win.h"
#include "vistell/syswin/theme_manager.h"
#include "vistell/syswin/window_sizes.h"
#include "platform/ui_services.h"

namespace {

class WindowTest : public ::testing::Test {
 protected:
  void Panel(uint32_t model, int w, int h) {
    g_ModelId = model;
    g_PanelWidth = w;
    g_PanelHeight = h;
  }
  void TearDown() override {
    DestroyThemeManager();
    ResetProjectGlobals();
    ResetCoreGlobals();
    ResetSyswinGlobals();
  }
};

TEST_F(WindowTest, ClientAreaFollowsFrameAndTitle) {
  Panel(0xAE320401, 320, 240);
  CHmiWindow window(RECT{10, 20, 209, 119}, nullptr);
  window.SetTitleHeight(30);
  RECT client{};
  window.GetClientRect(client);
  // The frame takes 3 pixels at the left, right and bottom, the title 30 at the top: 200 - 6 = 194
  // columns, so the last is 193, and 100 - 30 - 3 = 67 rows, so the last is 66.
  EXPECT_EQ(client.right, 193);
  EXPECT_EQ(client.bottom, 66);
  POINT p{0, 0};
  window.ClientToPanelPoint(p);
  EXPECT_EQ(p.x, 13);
  EXPECT_EQ(p.y, 50);
  window.PanelToClientPoint(p);
  EXPECT_EQ(p.x, 0);

  window.SetStyle(0);
  window.GetClientRect(client);
  EXPECT_EQ(client.right, 199);
  EXPECT_EQ(client.bottom, 99);
  p = {0, 0};
  window.ClientToPanelPoint(p);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);
  EXPECT_EQ(window.HitTitleBar(50, 25), 0);
}

TEST_F(WindowTest, MoveKeepsTheTitleBarAndEdgesAreOutside) {
  Panel(0xAE640801, 640, 480);
  CHmiWindow window(RECT{0, 0, 99, 99}, nullptr);
  window.SetTitleHeight(40);
  // A height of 10 would cut into the title bar, so Move raises it to the title height + 1 = 41.
  window.Move(5, 6, 50, 10);
  EXPECT_EQ(window.GetRect().bottom - window.GetRect().top + 1, 41);
  EXPECT_EQ(window.GetDragRect().left, 5);
  EXPECT_EQ(window.HitTitleBar(5, 6), 1);
  EXPECT_EQ(window.HitTitleBar(window.GetRect().right, 6), 0);
}

TEST_F(WindowTest, ButtonRectanglesOfEachPainter) {
  Panel(0xAE640801, 640, 480);  // S = 40
  CHmiWindow window(RECT{100, 50, 399, 349}, nullptr);
  window.SetTitleHeight(40);
  // Each button starts 4 pixels below the window's top. In the first case the close button is 40
  // wide and ends at 399 - 4 = 395, with the collapse button directly to its left; the second has
  // 32 x 32 buttons; the third has 34 x 34 ones with columns 360 and 361 free between them.
  const struct {
    uint32_t model;
    RECT close, collapse;
  } cases[] = {
      {0xAE640801, {356, 54, 395, 85}, {316, 54, 355, 85}},
      {0xB2640801, {366, 54, 397, 85}, {334, 54, 365, 85}},
      {0xCE641001, {362, 54, 395, 87}, {326, 54, 359, 87}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    g_ModelId = c.model;
    CreateThemeManager(c.model);
    RECT close{}, collapse{};
    ASSERT_EQ(g_ThemeManager->GetCloseButtonRect(&window, close), 1);
    g_ThemeManager->GetCollapseButtonRect(&window, collapse);
    EXPECT_EQ(close.left, c.close.left);
    EXPECT_EQ(close.top, c.close.top);
    EXPECT_EQ(close.right, c.close.right);
    EXPECT_EQ(close.bottom, c.close.bottom);
    EXPECT_EQ(collapse.left, c.collapse.left);
    EXPECT_EQ(collapse.right, c.collapse.right);
    EXPECT_EQ(collapse.bottom, c.collapse.bottom);
    DestroyThemeManager();
  }
}

TEST_F(WindowTest, TitleDragStaysOnTheDesktop) {
  Panel(0xAE320401, 320, 240);
  CDesktop desktop(RECT{0, 0, 319, 239});
  g_Session.SetDesktop(&desktop);
  CHmiWindow window(RECT{100, 100, 199, 179}, nullptr);
  window.SetTitleHeight(30);
  window.PenDown(0, 120, 110);
  ASSERT_EQ(window.IsDragging(), 1);
  // The pen has gone (-620, -610) since the press, but the outline is held with its top at 0 and
  // its right edge at 30. At the other corner it stops at top 209 and left 289, so part of the
  // title bar stays in reach.
  window.PenMove(0, -500, -500);
  EXPECT_EQ(window.GetDragRect().top, 0);
  EXPECT_EQ(window.GetDragRect().right, 30);
  window.PenMove(0, 1000, 1000);
  EXPECT_EQ(window.GetDragRect().top, 239 - 30);
  EXPECT_EQ(window.GetDragRect().left, 319 - 30);
  // The base window takes the outline's place at pen up.
  window.PenUp(0, 0, 0);
  // The pen-up point (0, 0) plays no part: the window lands where the last move left the outline.
  EXPECT_EQ(window.GetRect().left, 319 - 30);
  g_Session.SetDesktop(nullptr);
}

TEST_F(WindowTest, SizesByWidthAndSeries) {
  Panel(0xAE480401, 480, 272);
  EXPECT_EQ(GetSysWinTitleHeight(), 30);
  EXPECT_EQ(GetDateTimeWinSize().width, 240);
  EXPECT_EQ(GetDateTimeWinSize().height, 220);
  Panel(0xCEA41001, 1024, 768);
  EXPECT_EQ(GetSysWinTitleHeight(), 40);
  EXPECT_EQ(GetSysMsgBoxSize().width, 358);
  EXPECT_EQ(GetSysMsgBoxSize().height, 192);
  EXPECT_EQ(GetPwdTableWinSize().width, 924);
  EXPECT_EQ(GetPwdTableWinSize().height, 490);
  EXPECT_EQ(GetAudioParamWinSize().width, 0);
  // Only the model changes here and the panel stays 1024 wide, so this size depends on the model
  // too.
  g_ModelId = 0xCE214000;
  EXPECT_EQ(GetAudioParamWinSize().width, 500);
  Panel(0xB2800801, 800, 480);
  EXPECT_EQ(GetSysWinTitleHeight(), 40);
  EXPECT_EQ(GetLcdParamWinSize().height, 160 + 40);
}

// An element that takes every pen down and counts it.
class CountingElement : public CElement {
 public:
  int PenDown(int, int) override { return ++downs; }
  int downs = 0;
};

TEST_F(WindowTest, SubWindowsKeepThePenFromTheirScreenWhileAKeypadIsOpen) {
  Panel(0xAE320401, 320, 240);
  CScreen screen(RECT{0, 0, 100, 100});
  auto* element = new CountingElement();
  ProjectCursor cursor;
  for (auto [k, v] : {std::pair{"X", "0"}, {"Y", "0"}, {"Width", "50"}, {"Height", "50"}})
    element->ParseProperty(cursor, k, v);
  screen.AddElement(element);
  CHmiSubWin framed(RECT{0, 0, 100, 130}, nullptr);
  CHmiSubWinForElement list(RECT{0, 0, 100, 100}, nullptr);
  framed.SetScreen(&screen);
  list.SetScreen(&screen);
  EXPECT_FALSE(list.IsFramed());
  EXPECT_EQ(list.GetTitleHeight(), 0);
  // The point (10, 10) lies inside the 50 x 50 element, so a count of 0 means that the framed
  // window withheld the pen, not that the pen missed.
  g_SysWinOpen = 1;
  framed.ClientPenDown(0, 10, 10);
  EXPECT_EQ(element->downs, 0);
  list.ClientPenDown(0, 10, 10);
  EXPECT_EQ(element->downs, 1);
}

// A client whose every pixel says where it is, so that a pixel laid in the
// wrong place or left out shows.
class PatternWindow : public CHmiWindow {
 public:
  PatternWindow(const RECT& rect, GfxColour mask) : CHmiWindow(rect, nullptr), mask_(mask) {}
  // A step right adds 7 and a step down 131, which is 3 under the 16-colour mask, so a shift by
  // one pixel shows. At(37, 23) is 259 + 3013 = 3272, giving 8 with 16 colours and 200 with 256.
  GfxColour At(int x, int y) const { return static_cast<GfxColour>((x * 7 + y * 131) & mask_); }
  void PaintClient(GfxContext* context) override {
    RECT client{};
    GetClientRect(client);
    for (int y = 0; y <= client.bottom; ++y)
      for (int x = 0; x <= client.right; ++x) {
        GfxSetPenColour(context, At(x, y));
        GfxDrawPixel(context, x, y);
      }
  }

 private:
  GfxColour mask_;
};

TEST_F(WindowTest, AClientLargerThanThePanelLandsPixelForPixelWhereTheTargetCanChange) {
  Panel(0xAE640801, 640, 480);
  // 16 colours hold two pixels a byte: the window starts on an odd column.
  for (const int colours : {16, 256, 65536}) {
    SCOPED_TRACE(colours);
    GfxSession session(colours);
    ASSERT_TRUE(session.initialised());
    GfxContextHandle target = GfxMakeContext(100, 80);
    ASSERT_NE(target.get(), nullptr);
    const GfxColour mask = static_cast<GfxColour>(colours - 1);
    GfxClearContext(target.get(), 0x1234 & mask);
    GfxSetClip(target.get(), 11, 5, 88, 69);
    // Unframed, so the client is the whole window: off the target's every edge.
    PatternWindow window(RECT{-37, -23, 150, 120}, mask);
    window.SetStyle(0);
    // The window's background fill, like every fill of the library, ignores
    // the clip; the client drawn over it keeps to the clip.
    const GfxColour background = 0x0F0F & mask;
    window.SetBackColor(static_cast<uint32_t>(background));
    window.Paint(target.get());
    int wrong = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) {
        const bool inClip = x >= 11 && x <= 88 && y >= 5 && y <= 69;
        // The window starts at (-37, -23), so target pixel (0, 0) is client pixel (37, 23). The
        // clip's last column 88 and last row 69 still belong to it.
        const int expected = static_cast<int>(inClip ? window.At(x + 37, y + 23) : background);
        wrong += ContextPixel(target.get(), x, y) != expected;
      }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
