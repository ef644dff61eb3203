/*
 * Checks the pen logic and the thumb layout of the scroll bars against numbers worked by hand. Pen
 * tests fill a record, call GfxScrollBarPenStep, which draws nothing, and read back the code,
 * position, thumb and capture; the drag and layout tests call their functions directly. The
 * expected values rest on the default bar width of 20.
 */
#include "vistell/gfx/scroll_bar.h"

#include <gtest/gtest.h>

namespace {

// The thumb length is preset so that pen tests work without a layout; vThumbY stays 0 until a test
// or a call sets it.
GfxScrollBar VerticalBar(uint32_t total, uint16_t page, uint32_t position) {
  GfxScrollBar bar;
  bar.barFlags = kGfxScrollVertical;
  bar.vTotal = total;
  bar.vPage = page;
  bar.vPosition = position;
  bar.vThumbLength = 20;
  return bar;
}

int PenDown(GfxScrollBar& bar, int x, int y, int w, int h, RECT* pressed) {
  bar.penX = x;
  bar.penY = y;
  bar.penEvent = kGfxPenDown;
  return GfxScrollBarPenStep(0, 0, w, h, &bar, pressed);
}

// The strip covers x 79 to 98, so 79 hits and 99 misses; y 19 and 20 lie on either side of the
// upper arrow's edge.
TEST(GfxScrollBarPen, VerticalHitCodes) {
  const struct { int x, y, code; } cases[] = {
      {90, 5, 577}, {90, 95, 578}, {50, 50, 0}, {99, 5, 0}, {79, 50, 576}, {90, 19, 577}, {90, 20, 576},
  };
  for (auto c : cases) {
    GfxScrollBar bar = VerticalBar(10, 4, 3);
    RECT pressed;
    EXPECT_EQ(PenDown(bar, c.x, c.y, 100, 100, &pressed), c.code) << c.x << "," << c.y;
  }
  GfxScrollBar bar = VerticalBar(10, 4, 3);
  RECT pressed;
  PenDown(bar, 90, 5, 100, 100, &pressed);
  EXPECT_EQ(pressed.left, 79);
  EXPECT_EQ(pressed.top, 0);
  EXPECT_EQ(pressed.right, 99);
  EXPECT_EQ(pressed.bottom, 20);
  // pressed still holds the arrow from the call above, which shows that a miss empties it.
  PenDown(bar, 50, 50, 100, 100, &pressed);
  EXPECT_GT(pressed.left, pressed.right);  // no frame
}

TEST(GfxScrollBarPen, ArrowStepsMoveThumbAndPosition) {
  GfxScrollBar up = VerticalBar(10, 4, 3);
  RECT pressed;
  EXPECT_EQ(PenDown(up, 90, 5, 100, 100, &pressed), 577);
  EXPECT_EQ(up.vPosition, 2u);
  // The travel is 100 - 2 * 20 - 20 = 40 pixels for 6 positions: 40 * 2 / 6 rounds down to 13,
  // plus 20 for the arrow.
  EXPECT_EQ(up.vThumbY, 33);
  GfxScrollBar down = VerticalBar(10, 4, 3);
  EXPECT_EQ(PenDown(down, 90, 95, 100, 100, &pressed), 578);
  EXPECT_EQ(down.vPosition, 4u);
  EXPECT_EQ(down.vThumbY, 46);
  // At the first row the unsigned position must stay 0 and not wrap, while the thumb is still put
  // at the arrow's edge.
  GfxScrollBar top = VerticalBar(10, 4, 0);
  PenDown(top, 90, 5, 100, 100, &pressed);
  EXPECT_EQ(top.vPosition, 0u);
  EXPECT_EQ(top.vThumbY, 20);
  // 6 is the last position, 10 - 4, so the step down is refused.
  GfxScrollBar end = VerticalBar(10, 4, 6);
  PenDown(end, 90, 95, 100, 100, &pressed);
  EXPECT_EQ(end.vPosition, 6u);
  GfxScrollBar small = VerticalBar(3, 4, 0);
  small.vThumbY = 55;
  PenDown(small, 90, 95, 100, 100, &pressed);
  EXPECT_EQ(small.vThumbY, 55);  // total not above page: not recomputed
}

TEST(GfxScrollBarPen, TrackDownCapturesAndMoveDrags) {
  GfxScrollBar bar = VerticalBar(10, 4, 0);
  // The pen down already derives the position from the thumb, so the thumb has to start at the
  // arrow's edge for position 0.
  bar.vThumbY = 20;
  RECT pressed;
  EXPECT_EQ(PenDown(bar, 90, 60, 100, 200, &pressed), 576);
  EXPECT_EQ(bar.capture, 576);
  bar.penEvent = kGfxPenMove;
  bar.penY = 100;
  EXPECT_EQ(GfxScrollBarPenStep(0, 0, 100, 200, &bar, &pressed), 576);
  // Pen 100 less half the thumb length of 20.
  EXPECT_EQ(bar.vThumbY, 90);
  // The position follows the thumb: (90 - 20) * 6 / (200 - 40 - 20).
  EXPECT_EQ(bar.vPosition, 3u);
  // A move on an arrow returns at once and changes nothing.
  bar.penY = 5;
  // The capture is still 576, so the arrow hit alone stops the drag.
  EXPECT_EQ(GfxScrollBarPenStep(0, 0, 100, 200, &bar, &pressed), 577);
  EXPECT_EQ(bar.vPosition, 3u);
  // Without the capture a move in the track does nothing.
  bar.capture = 581;
  bar.penY = 120;
  EXPECT_EQ(GfxScrollBarPenStep(0, 0, 100, 200, &bar, &pressed), 0);
  EXPECT_EQ(bar.vThumbY, 90);
}

TEST(GfxScrollBarPen, BothBarsAndEvent592) {
  GfxScrollBar bar;
  bar.barFlags = kGfxScrollHorizontal | kGfxScrollVertical;
  bar.hTotal = 50;
  bar.hPage = 10;
  bar.hPosition = 5;
  bar.hThumbLength = 28;
  RECT pressed;
  // A capture of the vertical bar, to show that 592 on the horizontal one clears it too.
  bar.capture = 576;
  bar.penX = 5;
  bar.penY = 90;
  bar.penEvent = 592;
  // vTotal and vPage are both 0 here, so the vertical axis is left alone and nothing is divided by
  // zero.
  EXPECT_EQ(GfxScrollBarPenStep(0, 0, 200, 100, &bar, &pressed), 582);
  EXPECT_EQ(bar.capture, 0);
  EXPECT_EQ(bar.hPosition, 4u);
  EXPECT_GT(pressed.left, pressed.right);  // 592 draws no frame
  // The corner square below the vertical bar is in neither strip.
  bar.penEvent = kGfxPenDown;
  bar.penX = 190;
  bar.penY = 90;
  EXPECT_EQ(GfxScrollBarPenStep(0, 0, 200, 100, &bar, &pressed), 0);
  // The horizontal strip ends at 179, so its right arrow covers x 159 to 178.
  bar.penX = 170;
  EXPECT_EQ(GfxScrollBarPenStep(0, 0, 200, 100, &bar, &pressed), 583);
  bar.barFlags = 0;
  EXPECT_EQ(GfxScrollBarPenStep(0, 0, 200, 100, &bar, &pressed), 0);
}

// The far arrow starts at 180, which stops a thumb of 20 at 160; with a horizontal bar as well it
// starts at 160 and the thumb stops at 140.
TEST(GfxDragThumb, KeptBetweenTheArrows) {
  const struct { int pen, y; } cases[] = {{50, 40}, {5, 20}, {195, 160}};
  for (auto c : cases) {
    GfxScrollBar bar = VerticalBar(10, 4, 0);
    bar.penY = c.pen;
    GfxDragVerticalThumb(0, 0, 200, &bar);
    EXPECT_EQ(bar.vThumbY, c.y) << c.pen;
  }
  GfxScrollBar both = VerticalBar(10, 4, 0);
  both.barFlags |= kGfxScrollHorizontal;
  both.penY = 195;
  GfxDragVerticalThumb(0, 0, 200, &both);
  EXPECT_EQ(both.vThumbY, 140);
  GfxScrollBar h;
  h.barFlags = kGfxScrollHorizontal;
  h.hThumbLength = 20;
  // Less the box's 10 this is pen 50, as in the first case above.
  h.penX = 60;
  GfxDragHorizontalThumb(10, 0, 200, &h);
  EXPECT_EQ(h.hThumbX, 40);
}

TEST(GfxLayoutScrollBars, VerticalFromPositionAndClamp) {
  GfxScrollBar bar = VerticalBar(10, 4, 3);
  GfxLayoutVerticalScrollBar(200, 100, &bar, 1, 0, 0);
  EXPECT_EQ(bar.vThumbLength, 24);
  EXPECT_EQ(bar.vThumbY, 38);
  // 70 + 24 passes the far arrow at 80, so the thumb goes back to 80 - 24 and the position to the
  // last one.
  bar.vThumbY = 70;
  GfxLayoutVerticalScrollBar(200, 100, &bar, 0, 0, 0);
  EXPECT_EQ(bar.vThumbY, 56);
  EXPECT_EQ(bar.vPosition, 6u);
  // Three rows fit a page of 4, so position 2 cannot stand and the thumb fills the 60 pixels
  // between the arrows.
  GfxScrollBar few = VerticalBar(3, 4, 2);
  GfxLayoutVerticalScrollBar(200, 100, &few, 1, 0, 0);
  EXPECT_EQ(few.vPosition, 0u);
  EXPECT_EQ(few.vThumbLength, 60);
  EXPECT_EQ(few.vThumbY, 20);
  GfxScrollBar many = VerticalBar(1000, 4, 0);
  GfxLayoutVerticalScrollBar(200, 100, &many, 1, 0, 0);
  EXPECT_EQ(many.vThumbLength, 20);
}

TEST(GfxLayoutScrollBars, BothBarsAndNoBars) {
  GfxScrollBar bar;
  bar.barFlags = kGfxScrollHorizontal | kGfxScrollVertical;
  bar.hTotal = 50;
  bar.hPage = 10;
  bar.hPosition = 5;
  bar.vTotal = 10;
  bar.vPage = 4;
  bar.vPosition = 3;
  // The box's own place must not show in the thumbs. Horizontal: 140 * 10 / 50 = 28 and 112 * 5 /
  // 40 + 20 = 34. Vertical: 40 * 4 / 10 = 16 is raised to 20, and 20 * 3 / 6 + 20 = 30.
  GfxLayoutScrollBars(200, 100, &bar, 1, 10, 10);
  EXPECT_EQ(bar.hThumbLength, 28);
  EXPECT_EQ(bar.hThumbX, 34);
  EXPECT_EQ(bar.vThumbLength, 20);
  EXPECT_EQ(bar.vThumbY, 30);
  GfxScrollBar none;
  none.vTotal = 10;
  none.vThumbY = 7;
  GfxLayoutScrollBars(200, 100, &none, 1, 0, 0);
  EXPECT_EQ(none.vThumbY, 7);
  EXPECT_EQ(none.vThumbLength, 0);
}

}  // namespace
