/*
 * Draws the scroll bars of the history displays in the B and the CE look. The PaintScrollBar
 * overrides only choose the look and the area, and the two painters do the work from the element's
 * scroll state. A painter first has Begin take the bars' widths off the area, then draws each
 * flagged bar beside the remaining content: track, thumb, end buttons, symbols. That order
 * matters, because later parts cover earlier ones and a thumb near an end goes under the button.
 */
#include "vistell/variants/history_variants.h"

#include "vistell/gfx/fills.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/pipe_bevel.h"
#include "vistell/gfx/scroll_bar.h"

namespace {

constexpr uint8_t kHorizontalBar = 1, kVerticalBar = 2;
constexpr GfxColour kFaceTop = 0xFFDF, kFaceBottom = 0xCE59, kFaceOutline = 0xA534;
constexpr GfxColour kTrackFrom = 0xEF5D, kTrackTo = 0xFFFF, kArrow = 0x528A;
enum { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };

struct Content {
  RECT c;
  int hw, vw, s;
};

// The layout of the bars; both looks start with a black pen and no fill.
Content Begin(GfxContext* ctx, const GfxScrollBar& bar, int x, int y, int w, int h) {
  // PipeFace outlines with the current pen, so the B faces come out black as long as the pen is
  // not changed before they are drawn.
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxSetFillColour(ctx, -1);
  const int s = g_GfxScrollBarWidth;
  const int hw = (bar.barFlags & kHorizontalBar) ? s : 0, vw = (bar.barFlags & kVerticalBar) ? s : 0;
  // Inclusive corners of what the bars leave over: 100 x 60 at 0, 0 with a vertical bar of 20
  // alone gives 0, 0, 79, 59.
  return {RECT{x, y, x + w - 1 - vw, y + h - 1 - hw}, hw, vw, s};
}

// The shaded face of a B thumb or button, outlined in the pen.
void PipeFace(GfxContext* ctx, int l, int t, int r, int b, bool horizontal) {
  if (horizontal) GfxFillHorizontalPipe(ctx, l, t, r, b, static_cast<uint16_t>(g_GfxWhiteColour), 1);
  else GfxFillVerticalPipe(ctx, l, t, r, b, static_cast<uint16_t>(g_GfxWhiteColour), 1);
  GfxDrawBoxOutline(ctx, l, t, r, b);
}

// With vertical at 1 the colours run from top to bottom, with 0 from left to right, so the shading
// goes across the bar. The outline comes last, as the gradient fills the whole face.
void CeFace(GfxContext* ctx, const RECT& r, int vertical) {
  GfxFillGradient(ctx, r, kFaceTop, kFaceBottom, vertical);
  GfxDrawBevelHighlight(ctx, r, g_GfxWhiteColour);
  GfxDrawRectOutlineColour(ctx, r, kFaceOutline);
}

}  // namespace

void PaintScrollBarsB(GfxContext* ctx, const GfxScrollBar& bar, int x, int y, int w, int h, GfxColour border) {
  const Content k = Begin(ctx, bar, x, y, w, h);
  const RECT& c = k.c;
  const int s = k.s;
  if (bar.barFlags & kHorizontalBar) {
    // The fill runs on by vw to cover the corner below a vertical bar, while r stops at the
    // content's edge and so keeps the right button out of that corner.
    GfxFillRect(ctx, c.left, c.bottom + 1, c.right + k.vw, c.bottom + k.hw, g_GfxWhiteColour);
    const RECT r{c.left, c.bottom + 1, c.right, c.bottom + k.hw};
    // The thumb's offset counts from the start of the bar, not from the end of the button. Offset
    // 20 and length 10 cover columns 20 to 29, and the bar's last row stays white.
    PipeFace(ctx, r.left + bar.hThumbX, r.top, r.left + bar.hThumbX + bar.hThumbLength - 1, r.bottom - 1, true);
    PipeFace(ctx, r.left + 1, r.top, r.left + s - 1, r.bottom - 1, true);
    GfxFillTriangleLeft(ctx, r.left + 1, r.top, r.left + s - 1, r.bottom - 1);
    PipeFace(ctx, r.right - s + 1, r.top, r.right - 1, r.bottom - 1, true);
    GfxFillTriangleRight(ctx, r.right - s + 1, r.top, r.right - 1, r.bottom - 1);
  }
  if (bar.barFlags & kVerticalBar) {
    const RECT r{c.right + 1, c.top, c.right + k.vw, c.bottom};
    GfxFillRect(ctx, r.left, r.top, r.right, r.bottom, g_GfxWhiteColour);
    PipeFace(ctx, r.left, r.top + bar.vThumbY, r.right - 1, r.top + bar.vThumbY + bar.vThumbLength - 1, false);
    PipeFace(ctx, r.left, r.top + 1, r.right - 1, r.top + s - 1, false);
    GfxFillTriangleUp(ctx, r.left, r.top + 1, r.right - 1, r.top + s - 1);
    PipeFace(ctx, r.left, r.bottom - s + 1, r.right - 1, r.bottom, false);
    GfxFillTriangleDown(ctx, r.left, r.bottom - s + 1, r.right - 1, r.bottom);
  }
  // The pen changes only now, after the black faces. The outline is drawn without any bar flag
  // too, and then surrounds the whole area.
  GfxSetPenColour(ctx, border);
  GfxDrawBoxOutline(ctx, c.left, c.top, c.right, c.bottom);
}

void PaintScrollBarsCE(GfxContext* ctx, const GfxScrollBar& bar, int x, int y, int w, int h) {
  const Content k = Begin(ctx, bar, x, y, w, h);
  const RECT& c = k.c;
  const int s = k.s;
  if (bar.barFlags & kHorizontalBar) {
    // The CE bar starts on the content's last row, not below it, and so ends one row earlier than
    // the B bar: with the content's bottom at 59 and a bar of 20 it takes rows 59 to 78.
    GfxFillRect(ctx, c.left, c.bottom, c.right + k.vw - 1, c.bottom + k.hw - 1, g_GfxWhiteColour);
    const RECT t{c.left, c.bottom, c.right, c.bottom + k.hw - 1};
    GfxFillGradient(ctx, t, kTrackFrom, kTrackTo, 1);
    // Without the B look's - 1 the face is one column longer than the thumb: offset 20 and length
    // 10 cover columns 20 to 30.
    CeFace(ctx, RECT{t.left + bar.hThumbX, t.top, t.left + bar.hThumbX + bar.hThumbLength, t.bottom}, 1);
    RECT left{t.left + 2, t.top, t.left + s + 1, t.bottom}, right{t.right - s, t.top, t.right, t.bottom};
    CeFace(ctx, left, 1);
    CeFace(ctx, right, 1);
    // The arrows follow the faces, whose gradient would cover them.
    GfxFillArrow(ctx, &left, kLeft, kArrow, 0, 0);
    GfxFillArrow(ctx, &right, kRight, kArrow, 0, 0);
  }
  if (bar.barFlags & kVerticalBar) {
    // Starts one column inside the content's right edge, so the bar covers the content's last two
    // columns: with the right edge at 99 and a width of 20 it runs from 98 to 118.
    const RECT t{c.right - 1, c.top, c.right - 1 + k.vw, c.bottom};
    GfxFillRect(ctx, t.left, t.top, t.right, t.bottom, g_GfxWhiteColour);
    GfxFillGradient(ctx, t, kTrackFrom, kTrackTo, 0);
    CeFace(ctx, RECT{t.left, t.top + bar.vThumbY, t.right, t.top + bar.vThumbY + bar.vThumbLength}, 0);
    RECT up{t.left, t.top + 1, t.right, t.top + 1 + s}, down{t.left, t.bottom - s, t.right, t.bottom};
    CeFace(ctx, up, 0);
    CeFace(ctx, down, 0);
    GfxFillArrow(ctx, &up, kUp, kArrow, 0, 0);
    GfxFillArrow(ctx, &down, kDown, kArrow, 0, 0);
  }
}

void CHistoryPart1BoxB::PaintScrollBar(GfxContext* ctx, int x, int y) {
  // The plot's edges are inclusive, hence the + 1: a plot from 40 to 199 is 160 wide. The bar thus
  // spans the plot and leaves out a scale beside it.
  PaintScrollBarsB(ctx, GetScrollBar(), x, y, GetPlot().right - GetPlot().left + 1, drawingHeight_,
                   static_cast<GfxColour>(borderColour_));
}

void CHistoryPart1BoxCE::PaintScrollBar(GfxContext* ctx, int x, int y) {
  PaintScrollBarsCE(ctx, GetScrollBar(), x, y, GetPlot().right - GetPlot().left + 1, drawingHeight_);
}

// The tables' bars span the whole element.
void CHistoryPart2BoxB::PaintScrollBar(GfxContext* ctx, int x, int y) {
  PaintScrollBarsB(ctx, GetScrollBar(), x, y, drawingWidth_, drawingHeight_, static_cast<GfxColour>(borderColour_));
}

// This class derives from the B table, so without this override it would show the B bars.
void CHistoryPart2BoxCE::PaintScrollBar(GfxContext* ctx, int x, int y) {
  PaintScrollBarsCE(ctx, GetScrollBar(), x, y, drawingWidth_, drawingHeight_);
}

void CHistoryPart3BoxB::PaintScrollBar(GfxContext* ctx, int x, int y) {
  PaintScrollBarsB(ctx, GetScrollBar(), x, y, drawingWidth_, drawingHeight_, static_cast<GfxColour>(borderColour_));
}

void CHistoryPart3BoxCE::PaintScrollBar(GfxContext* ctx, int x, int y) {
  PaintScrollBarsCE(ctx, GetScrollBar(), x, y, drawingWidth_, drawingHeight_);
}
