// Scroll bars of the list-type elements: the record the element keeps, the
// pen logic (hit test, arrow steps, thumb drags) and the thumb layout.
// Positions are relative to the element's box.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

// Thickness of a bar and size of its square arrow buttons.
extern int g_GfxScrollBarWidth;

inline constexpr uint8_t kGfxScrollHorizontal = 0x01;  // bar along the bottom
inline constexpr uint8_t kGfxScrollVertical = 0x02;    // bar along the right

struct GfxScrollBar {
  uint8_t barFlags = 0;
  int32_t hThumbX = 0;
  int32_t vThumbY = 0;
  int32_t hThumbLength = 0;
  int32_t vThumbLength = 0;
  uint32_t hPosition = 0;  // first visible column
  uint32_t vPosition = 0;  // first visible row
  uint32_t hTotal = 0;
  uint32_t vTotal = 0;
  uint16_t hPage = 0;  // visible columns
  uint16_t vPage = 0;  // visible rows
  uint16_t capture = 0;   // drag code of a thumb drag, 0 none
  uint16_t penEvent = 0;  // 592, 593 (move) or 594 (down)
  int32_t penX = 0;
  int32_t penY = 0;
};

// Hit codes.
enum GfxScrollHitCode : int {
  kGfxScrollNone = 0,
  kGfxScrollVerticalTrack = 576,
  kGfxScrollUpArrow = 577,
  kGfxScrollDownArrow = 578,
  kGfxScrollHorizontalTrack = 581,
  kGfxScrollLeftArrow = 582,
  kGfxScrollRightArrow = 583,
};

inline constexpr uint16_t kGfxPenMove = 593;
inline constexpr uint16_t kGfxPenDown = 594;

// Handles the record's pen event; returns the hit code. The arrow pressed by
// a pen down is shown as a sunken frame on the screen.
int GfxHandleScrollBarPen(int boxX, int boxY, int w, int h, GfxScrollBar* bar);
// The same without drawing: *pressed receives the screen rectangle of the
// pressed arrow (moved by the box position), or stays empty (left > right).
int GfxScrollBarPenStep(int boxX, int boxY, int w, int h, GfxScrollBar* bar, RECT* pressed);

void GfxScrollUp(GfxScrollBar* bar);
void GfxScrollDown(GfxScrollBar* bar);
void GfxScrollLeft(GfxScrollBar* bar);
void GfxScrollRight(GfxScrollBar* bar);
void GfxDragVerticalThumb(int boxX, int boxY, int h, GfxScrollBar* bar);
void GfxDragHorizontalThumb(int boxX, int boxY, int w, GfxScrollBar* bar);

// Thumb lengths and places from the totals and pages. fromPosition nonzero
// places the thumb from the scroll position; 0 keeps a dragged thumb and only
// clamps it against the far arrow.
void GfxLayoutHorizontalScrollBar(int w, int h, GfxScrollBar* bar, uint16_t fromPosition, int x,
                                  int y);
void GfxLayoutVerticalScrollBar(int w, int h, GfxScrollBar* bar, uint16_t fromPosition, int x,
                                int y);
void GfxLayoutScrollBars(int w, int h, GfxScrollBar* bar, uint16_t fromPosition, int x, int y);
