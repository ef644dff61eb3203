/*
 * Checks the window to panel mapping against figures worked out by hand, then checks the way back
 * by sending its result through MapWindowPoint again. The second test therefore relies on the
 * first for the mapping itself.
 */
#include "vistell/shell/pen_mapping.h"

#include <gtest/gtest.h>

#include <utility>

#include "vistell/core/message_queue.h"

namespace {

TEST(MapWindowPoint, BezelZoomOffsetsAndClamping) {
  PenMapping m;
  m.panelWidth = 800;
  m.panelHeight = 480;
  m.bezelLeft = 48;
  m.bezelTop = 40;
  int x = 0, y = 0;
  // 148 - 48 = 100 and 90 - 40 = 50.
  ASSERT_TRUE(MapWindowPoint(m, 148, 90, kViewMessagePenDown, &x, &y));
  EXPECT_EQ(100, x);
  EXPECT_EQ(50, y);
  // On the bezel: dropped for down and move, clamped for up.
  EXPECT_FALSE(MapWindowPoint(m, 10, 90, kViewMessagePenDown, &x, &y));
  EXPECT_FALSE(MapWindowPoint(m, 10, 90, kViewMessagePenMove, &x, &y));
  // Less the bezel this is (-38, -20), so both coordinates are clamped.
  ASSERT_TRUE(MapWindowPoint(m, 10, 20, kViewMessagePenUp, &x, &y));
  EXPECT_EQ(0, x);
  EXPECT_EQ(0, y);
  m.zoomX = m.zoomY = 2.0f;
  // The zoom is divided out before the bezel is subtracted: 296 / 2 - 48 = 100 and 180 / 2 - 40 =
  // 50.
  ASSERT_TRUE(MapWindowPoint(m, 296, 180, kViewMessagePenDown, &x, &y));
  EXPECT_EQ(100, x);
  EXPECT_EQ(50, y);
  // Full screen: no bezel, the centring offset in unzoomed pixels.
  m.fullScreen = true;
  m.zoomX = m.zoomY = 2.25f;
  m.offsetX = 26;
  // The offset is 26 x 2.25 = 58.5 window pixels; (284 - 58.5) / 2.25 = 100.2, cut to 100. The
  // bezel still set in m plays no part.
  ASSERT_TRUE(MapWindowPoint(m, 284, 90, kViewMessagePenDown, &x, &y));
  EXPECT_EQ(100, x);
  EXPECT_EQ(40, y);
}

// Whatever the bezel, zoom, full-screen offset or quarter turn.
TEST(PanelToWindowPoint, GoesBackThroughThePenPathToTheSamePanelPoint) {
  // Zooms stay at 1 or more, because below that some panel points have no exact window point.
  struct Case {
    float zoom;
    bool fullScreen;
    int offsetX, offsetY, rotation;
  } cases[] = {{1.0f, false, 0, 0, 0},   {2.0f, false, 0, 0, 0},    {1.5f, false, 0, 0, 0},
               {2.25f, true, 26, 0, 0},  {1.0f, true, 0, 13, 0},    {1.0f, false, 0, 0, 90},
               {2.0f, false, 0, 0, -90}, {1.25f, false, 0, 0, 180}, {3.0f, true, 7, 5, 90}};
  for (const Case& c : cases) {
    PenMapping m;
    m.panelWidth = 800;
    m.panelHeight = 480;
    m.bezelLeft = 48;
    m.bezelTop = 40;
    m.zoomX = m.zoomY = c.zoom;
    m.fullScreen = c.fullScreen;
    m.offsetX = c.offsetX;
    m.offsetY = c.offsetY;
    m.rotation = c.rotation;
    // Includes the first and last pixel of the 800 x 480 panel, where a rounding slip in a turn
    // would show.
    for (const auto& [px, py] : {std::pair{0, 0}, {300, 200}, {799, 479}, {1, 478}, {555, 7}}) {
      const QPoint at = PanelToWindowPoint(m, px, py);
      int x = -1, y = -1;
      ASSERT_TRUE(MapWindowPoint(m, at.x(), at.y(), kViewMessagePenDown, &x, &y))
          << c.zoom << " " << c.rotation << " " << px << "," << py;
      EXPECT_EQ(std::make_pair(x, y), std::make_pair(px, py)) << c.zoom << " " << c.rotation;
    }
  }
}

}  // namespace
