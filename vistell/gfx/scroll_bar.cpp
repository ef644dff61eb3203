/*
 * Turns pen events on a list element's scroll bars into hit codes, new positions and moved thumbs,
 * and lays the thumbs out from totals and pages. A pen event is hit-tested against the box, steps
 * a position or drags a thumb, and is then reconciled so that the other of the two follows. The
 * caller's record holds the state between events, including the track a drag began on. A layout
 * has to come first, since steps and drags use the thumb length it stores.
 */
#include "vistell/gfx/scroll_bar.h"

#include <algorithm>

#include "vistell/gfx/frame_helpers.h"


// Read anew by each hit test, drag and layout, so after a change the stored thumbs disagree with
// the arrows until the next layout.
int g_GfxScrollBarWidth = 20;

namespace {

// Windows PtInRect: right and bottom edges excluded.
bool PtIn(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

enum class Part { kNone, kArrow1, kArrow2, kTrack };

struct Hit {
  // Stays false on a miss as well, so part has to be checked first.
  bool vertical = false;
  Part part = Part::kNone;
  RECT arrow{};  // the arrow that was hit
};

// Coordinates are relative to the box. With w = h = 100 and s = 20 a lone vertical bar covers x 79
// to 98 and y 0 to 98: PtIn leaves out the right and bottom edges, so the box's last column and
// row hit nothing.
Hit HitTest(uint8_t flags, int w, int h, int s, int x, int y) {
  Hit hit;
  const int strip = std::max(0, h - 1 - s);
  const int column = std::max(0, w - 1 - s);
  RECT vStrip{}, hStrip{};
  bool inV = false, inH = false;
  switch (flags) {
    case kGfxScrollHorizontal:
      hStrip = RECT{0, strip, w - 1, h - 1};
      inH = PtIn(hStrip, x, y);
      break;
    case kGfxScrollVertical:
      vStrip = RECT{column, 0, w - 1, h - 1};
      inV = PtIn(vStrip, x, y);
      break;
    // With both bars each strip stops where the other begins, which leaves the corner square
    // outside both.
    case kGfxScrollHorizontal | kGfxScrollVertical:
      vStrip = RECT{column, 0, w - 1, strip};
      inV = PtIn(vStrip, x, y);
      if (!inV) {
        hStrip = RECT{0, strip, column, h - 1};
        inH = PtIn(hStrip, x, y);
      }
      break;
    default:
      return hit;
  }
  if (!inV && !inH) return hit;
  hit.vertical = inV;
  const RECT& hitStrip = inV ? vStrip : hStrip;
  RECT first = hitStrip, second = hitStrip;
  // The far arrow is measured from the strip's end, so it moves in by itself when a second bar
  // shortens the strip. In the example above the arrows take y 0 to 19 and 79 to 98.
  if (inV) {
    first.bottom = std::min(h, s);
    second.top = std::max(0, static_cast<int>(hitStrip.bottom) - s);
  } else {
    first.right = std::min(w, s);
    second.left = std::max(0, static_cast<int>(hitStrip.right) - s);
  }
  // The first arrow wins where a short box makes the two overlap.
  if (PtIn(first, x, y)) {
    hit.part = Part::kArrow1, hit.arrow = first;
  } else if (PtIn(second, x, y)) {
    hit.part = Part::kArrow2, hit.arrow = second;
  } else {
    hit.part = Part::kTrack;
  }
  return hit;
}

void StepBack(GfxScrollBar* bar, bool vertical) {
  vertical ? GfxScrollUp(bar) : GfxScrollLeft(bar);
}

void StepOn(GfxScrollBar* bar, bool vertical) {
  vertical ? GfxScrollDown(bar) : GfxScrollRight(bar);
}

// Thumbs follow positions after an arrow step; positions follow a dragged
// thumb. Unsigned 32-bit as on the panel.
void ReconcileAxis(int32_t& thumb, uint32_t& position, uint32_t total, uint32_t page,
                   int32_t length, int extent, bool otherBar, int s, int code, int trackCode,
                   uint16_t capture) {
  // When everything fits there is nothing to scroll, and range, a divisor below, would be zero or
  // wrap.
  if (total <= page) return;
  // Pixels the thumb can travel: the extent less two arrows, less the corner when the other bar is
  // there, less the thumb itself.
  const int track = extent - (otherBar ? 3 : 2) * s - length;
  const uint32_t range = total - page;
  // The thumb leads here. A pen down on the track comes this way too, before any drag. The
  // division rounds down, and max keeps a thumb that fills the track from dividing by zero.
  if (code == trackCode && capture == trackCode) {
    position = static_cast<uint32_t>(thumb - s) * range / static_cast<uint32_t>(std::max(track, 1));
  } else if (code == trackCode + 1 || code == trackCode + 2) {
    // The two codes after a track code are that bar's arrows, so the enum values must stay
    // consecutive. Position 2 of range 6 on a track of 40 gives 40 * 2 / 6 + 20 = 33.
    thumb = static_cast<int32_t>(static_cast<uint32_t>(track) * position / range) + s;
  }
}

// Both axes get the same code; the track code passed along lets just the bar that was hit react.
void Reconcile(GfxScrollBar* bar, int w, int h, int s, int code) {
  const bool hasH = bar->barFlags & kGfxScrollHorizontal;
  const bool hasV = bar->barFlags & kGfxScrollVertical;
  if (hasV) {
    ReconcileAxis(bar->vThumbY, bar->vPosition, bar->vTotal, bar->vPage, bar->vThumbLength, h,
                  hasH, s, code, kGfxScrollVerticalTrack, bar->capture);
  }
  if (hasH) {
    ReconcileAxis(bar->hThumbX, bar->hPosition, bar->hTotal, bar->hPage, bar->hThumbLength, w,
                  hasV, s, code, kGfxScrollHorizontalTrack, bar->capture);
  }
}

// The thumb centred on the pen, kept between the arrows.
int DragThumb(int p, int length, int extent, int s, bool otherBar) {
  int half = length >> 1;
  // Start of the far arrow: extent - s, or extent - 2 * s when the other bar takes the corner, so
  // 180 or 160 for an extent of 200.
  int limit = (extent - 1) - (otherBar ? 2 * s - 1 : s - 1);
  // For limit 180 and length 20, pen 100 puts the thumb at 90, pen 190 would end it past the limit
  // and gives 160, and pen 25 gives s.
  if (s < p - half && p + half < limit) return p - half;
  if (s < p - half) return limit - length;
  return s;
}

}  // namespace

int GfxScrollBarPenStep(int boxX, int boxY, int w, int h, GfxScrollBar* bar, RECT* pressed) {
  // Emptied before any return, so the caller can test it even after a miss or a null bar.
  if (pressed != nullptr) *pressed = RECT{0, 0, -1, -1};
  if (bar == nullptr) return kGfxScrollNone;
  const int s = g_GfxScrollBarWidth;
  Hit hit = HitTest(bar->barFlags, w, h, s, bar->penX - boxX, bar->penY - boxY);
  if (hit.part == Part::kNone) return kGfxScrollNone;
  const int track = hit.vertical ? kGfxScrollVerticalTrack : kGfxScrollHorizontalTrack;
  const int arrow1 = hit.vertical ? kGfxScrollUpArrow : kGfxScrollLeftArrow;
  const int arrow2 = hit.vertical ? kGfxScrollDownArrow : kGfxScrollRightArrow;
  int code = kGfxScrollNone;
  switch (bar->penEvent) {
    case kGfxPenDown:
      // The capture ties the drag to this bar; the thumb does not jump to the pen until a move
      // arrives.
      if (hit.part == Part::kTrack) {
        code = track;
        bar->capture = static_cast<uint16_t>(track);
        break;
      }
      if (pressed != nullptr) {
        *pressed = RECT{hit.arrow.left + boxX, hit.arrow.top + boxY, hit.arrow.right + boxX,
                        hit.arrow.bottom + boxY};
      }
      hit.part == Part::kArrow1 ? StepBack(bar, hit.vertical) : StepOn(bar, hit.vertical);
      code = hit.part == Part::kArrow1 ? arrow1 : arrow2;
      break;
    case kGfxPenMove:
      // Returning here skips Reconcile, so a drag that strays over an arrow keeps its capture and
      // leaves thumb and position where they were.
      if (hit.part == Part::kArrow1) return arrow1;
      if (hit.part == Part::kArrow2) return arrow2;
      // A capture taken on the other bar does not match, so a drag cannot pass from one bar to the
      // other.
      if (bar->capture == track) {
        hit.vertical ? GfxDragVerticalThumb(boxX, boxY, h, bar)
                     : GfxDragHorizontalThumb(boxX, boxY, w, bar);
        code = track;
      }
      break;
    case 592:
      // Clears the capture of either bar. An arrow under the pen is stepped as on a pen down, but
      // *pressed stays empty.
      bar->capture = 0;
      if (hit.part == Part::kArrow1) {
        StepBack(bar, hit.vertical);
        code = arrow1;
      } else if (hit.part == Part::kArrow2) {
        StepOn(bar, hit.vertical);
        code = arrow2;
      }
      break;
    default:
      break;
  }
  // Comes last because it needs the stepped position or the dragged thumb; with code 0 it changes
  // nothing.
  Reconcile(bar, w, h, s, code);
  return code;
}

int GfxHandleScrollBarPen(int boxX, int boxY, int w, int h, GfxScrollBar* bar) {
  RECT pressed;
  int code = GfxScrollBarPenStep(boxX, boxY, w, h, bar, &pressed);
  // The empty rectangle has left 0 and right -1, so nothing but a pressed arrow gets a frame.
  if (pressed.left <= pressed.right) {
    GfxScreenDrawFrame3D(pressed.left, pressed.top, pressed.right, pressed.bottom, 10);
  }
  return code;
}

void GfxScrollUp(GfxScrollBar* bar) {
  if (bar != nullptr && bar->vPosition > 0) bar->vPosition -= 1;
}

void GfxScrollLeft(GfxScrollBar* bar) {
  if (bar != nullptr && bar->hPosition > 0) bar->hPosition -= 1;
}

void GfxScrollDown(GfxScrollBar* bar) {
  // The page test comes first because vTotal - vPage is unsigned and would wrap. The last position
  // still shows a full page: 10 rows with 4 visible stop at 6.
  if (bar != nullptr && bar->vPage < bar->vTotal && bar->vPosition + 1 <= bar->vTotal - bar->vPage) {
    bar->vPosition += 1;
  }
}

void GfxScrollRight(GfxScrollBar* bar) {
  if (bar != nullptr && bar->hPage < bar->hTotal && bar->hPosition + 1 <= bar->hTotal - bar->hPage) {
    bar->hPosition += 1;
  }
}

// Moves the thumb alone. The position catches up in GfxScrollBarPenStep, so a direct caller gets
// no new position.
void GfxDragVerticalThumb(int boxX, int boxY, int h, GfxScrollBar* bar) {
  (void)boxX;
  if (bar == nullptr) return;
  bar->vThumbY = DragThumb(bar->penY - boxY, bar->vThumbLength, h, g_GfxScrollBarWidth,
                           bar->barFlags & kGfxScrollHorizontal);
}

void GfxDragHorizontalThumb(int boxX, int boxY, int w, GfxScrollBar* bar) {
  (void)boxY;
  if (bar == nullptr) return;
  bar->hThumbX = DragThumb(bar->penX - boxX, bar->hThumbLength, w, g_GfxScrollBarWidth,
                           bar->barFlags & kGfxScrollVertical);
}

namespace {

// One bar's layout along its length: extent is the box's w or h, track the
// space between the arrows, limit the far arrow's start relative to the box.
void LayoutBar(int32_t& thumb, int32_t& length, uint32_t& position, uint32_t total, uint32_t page,
               int extent, int k, int s, int trackLength, int limit, uint16_t fromPosition) {
  if (total <= page) {
    position = 0;
    length = trackLength;
    thumb = limit - trackLength;
    return;
  }
  // The clamp below needs the length the dragged thumb had when it was placed.
  const int32_t old = length;
  // The visible share of the track, but at least s: on 60 pixels, 4 of 10 rows give 24, while 4 of
  // 1000 give 0 and so s.
  uint32_t len = static_cast<uint32_t>(trackLength) * std::min(page, total) / total;
  length = len <= static_cast<uint32_t>(s) ? s : static_cast<int32_t>(len);
  if (fromPosition != 0) {
    // With extent 100, s 20 and length 24 the room is 36, and position 3 of 6 gives 36 * 3 / 6 +
    // 20 = 38.
    uint32_t room = static_cast<uint32_t>(extent - k * s - length);
    thumb = static_cast<int32_t>(room * position / (total - page) + static_cast<uint32_t>(s));
    if (thumb + length >= limit) thumb = limit - length;
  } else if (thumb + old >= limit) {
    // A dragged thumb at the far arrow means the end of the list, so the position is set with it.
    // Short of the arrow both are left alone.
    thumb = limit - length;
    position = total - page;
  }
}

}  // namespace

void GfxLayoutHorizontalScrollBar(int w, int h, GfxScrollBar* bar, uint16_t fromPosition, int x,
                                  int y) {
  if (bar == nullptr || (bar->barFlags & kGfxScrollHorizontal) == 0) return;
  const int s = g_GfxScrollBarWidth;
  const int vb = (bar->barFlags & kGfxScrollVertical) ? s : 0;
  (void)h;
  (void)y;
  // x is added here and taken off again in the call, so the thumb stays relative to the box. For w
  // = 200 and a vertical bar of 20, the right arrow starts at 160 and 140 pixels lie between the
  // arrows.
  const int left = x, right = x + w - 1 - vb;
  const int leftArrowRight = left + s - 1;
  const int rightArrowLeft = right - (s - 1);
  LayoutBar(bar->hThumbX, bar->hThumbLength, bar->hPosition, bar->hTotal, bar->hPage, w,
            vb ? 3 : 2, s, rightArrowLeft - leftArrowRight - 1, rightArrowLeft - x, fromPosition);
}

void GfxLayoutVerticalScrollBar(int w, int h, GfxScrollBar* bar, uint16_t fromPosition, int x,
                                int y) {
  if (bar == nullptr || (bar->barFlags & kGfxScrollVertical) == 0) return;
  const int s = g_GfxScrollBarWidth;
  const int hb = (bar->barFlags & kGfxScrollHorizontal) ? s : 0;
  (void)w;
  (void)x;
  const int top = y, bottom = y + h - 1 - hb;
  const int upArrowBottom = top + s - 1;
  const int downArrowTop = bottom - s + 1;
  LayoutBar(bar->vThumbY, bar->vThumbLength, bar->vPosition, bar->vTotal, bar->vPage, h,
            hb ? 3 : 2, s, downArrowTop - upArrowBottom - 1, downArrowTop - y, fromPosition);
}

// Each call returns without a change when its bar's flag is not set, so an absent bar keeps its
// old values.
void GfxLayoutScrollBars(int w, int h, GfxScrollBar* bar, uint16_t fromPosition, int x, int y) {
  GfxLayoutHorizontalScrollBar(w, h, bar, fromPosition, x, y);
  GfxLayoutVerticalScrollBar(w, h, bar, fromPosition, x, y);
}
