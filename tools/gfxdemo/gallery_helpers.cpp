// The helpers page of gfxdemo: the composite drawings of the library (3D and
// bevel frames, arrows and the enter symbol, ticks, line-element heads and
// dots, needles, pies and arcs of circles and ellipses, plain and dithered
// pipes, triangles and signs, key faces, padlocks, masked gradients and
// checker fills, text boxes and labels), drawn in each colour mode on a
// 640 x 480 panel.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/gfxdemo/gallery_page.h"
#include "vistell/gfx/circle_arc.h"
#include "vistell/gfx/ellipse_arc.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/key_face.h"
#include "vistell/gfx/masked_fill.h"
#include "vistell/gfx/needle_pie.h"
#include "vistell/gfx/pipe_bevel.h"
#include "vistell/gfx/scroll_bar.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_box.h"
#include "vistell/gfx/text_draw.h"


namespace {

// The drawings below use fixed pixel positions that fit this size: the text boxes reach x 630 and
// the lowest key face y 450, so a smaller panel would cut them off.
constexpr int kPageW = 640, kPageH = 480;

// Leaves font 1 and the black pen selected in ctx, so a section that wants another pen has to set
// it after this call.
void Label(GfxContext* ctx, int x, int y, const char* text) {
  GfxSetFont(ctx, 1);
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxDrawText(ctx, x, y, text);
}

void DrawFrames(GfxContext* ctx) {
  Label(ctx, 4, 2, "3D frames 1 5 6 10 12, screen 10, bevels 5 10, frame rects");
  const int styles[] = {1, 5, 6, 10, 12};
  // The frames are 34 pixels across at a pitch of 40, so the last one, i = 4, spans 166 to 200 and
  // stays clear of the next frame at 210.
  for (int i = 0; i < 5; ++i) GfxDrawFrame3D(ctx, 6 + i * 40, 18, 40 + i * 40, 52, styles[i]);
  // This variant takes no context: it reaches the display by itself, while its neighbours draw
  // through ctx.
  GfxScreenDrawFrame3D(210, 18, 240, 52, 10);
  GfxDrawBevelFrame(ctx, RECT{250, 18, 290, 52}, 5);
  GfxDrawBevelFrame(ctx, RECT{300, 18, 340, 52}, 10);
  GfxSetPenColour(ctx, g_GfxDarkBlueColour);
  // -1 selects no fill. It is context state and stays selected when this function returns.
  GfxSetFillColour(ctx, -1);
  GfxSetLineWidth(ctx, 3);
  GfxDrawFrameRect(ctx, 350, 18, 390, 52, 0);
  GfxDrawFrameRect(ctx, 400, 18, 440, 52, 12);
  // The width of 3 would otherwise carry over to the two box outlines and to the sections after
  // this one.
  GfxSetLineWidth(ctx, 1);
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxDrawBoxOutline(ctx, 450, 18, 490, 52);
  GfxDrawBoxOutline(ctx, 454, 22, 486, 48);
}

void DrawArrows(GfxContext* ctx) {
  Label(ctx, 4, 60, "arrows 0-5, shadowed, enter, ticks, line heads and dots");
  for (int d = 0; d <= 5; ++d) {
    RECT r{6 + d * 34, 76, 34 + d * 34, 104};
    GfxFillRect(ctx, r.left, r.top, r.right, r.bottom, g_GfxWhiteColour);
    // The rectangle goes in by address, but it is built anew for each d, so a change made to it
    // could not shift the next arrow.
    GfxFillArrow(ctx, &r, d, g_GfxBlackColour, 0, 0);
  }
  GfxFillRect(ctx, 212, 76, 240, 104, g_GfxWhiteColour);
  GfxFillShadowedArrow(ctx, RECT{212, 76, 240, 104}, 3, g_GfxBlueColour, g_GfxShadowColour, 2, 2);
  GfxFillRect(ctx, 246, 76, 296, 104, g_GfxWhiteColour);
  GfxDrawEnterSymbol(ctx, RECT{246, 76, 296, 104}, g_GfxBlackColour, 0, 0);
  GfxDrawHorizontalTicks(ctx, 304, 76, 320, 104, 5, g_GfxBlackColour);
  GfxDrawVerticalTicks(ctx, 326, 90, 400, 104, 9, g_GfxRedColour);
  // Line elements: the line to the point the head returns, a dot at the end.
  int ex = 0, ey = 0;
  GfxSetPenColour(ctx, g_GfxDarkBlueColour);
  // The head goes first because it fills in ex and ey. A segment drawn before it would still run
  // to 0, 0.
  GfxDrawArrowLine(ctx, 410, 76, 500, 104, 1, 0, 1, g_GfxDarkBlueColour, &ex, &ey);
  GfxDrawLineSegment(ctx, 410, 76, ex, ey);
  GfxSetLineWidth(ctx, 3);
  // This overwrites ex and ey, so the first line has to be finished by now.
  GfxDrawArrowLine(ctx, 510, 76, 600, 104, 3, 0x200, 3, g_GfxRedColour, &ex, &ey);
  GfxSetPenColour(ctx, g_GfxRedColour);
  GfxDrawLineSegment(ctx, 600, 90, ex, ey);
  GfxSetLineWidth(ctx, 1);
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxDrawLineSegment(ctx, 410, 110, 500, 110);
  GfxDrawLineEndDot(ctx, 410, 110, 500, 110, 4, 0x200, 1, g_GfxBrightRedColour);
}

void DrawCircles(GfxContext* ctx) {
  Label(ctx, 4, 118, "needles, pies, half disc, top disc, circle arcs, quarter ellipse");
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxSetFillColour(ctx, g_GfxRedColour);
  // The pie helpers have no colour parameter, so each one depends on the fill colour selected just
  // before it.
  GfxFillPie(ctx, 34, 164, 28, -45, 200);
  GfxSetFillColour(ctx, g_GfxBlueColour);
  GfxFillPie(ctx, 100, 164, 28, 30, 120);
  GfxSetFillColour(ctx, g_GfxDarkBlueColour);
  GfxFillHalfDiscSector(ctx, 166, 180, 28, 135);
  GfxSetFillColour(ctx, g_GfxYellowColour);
  GfxFillCircle(ctx, 226, 180, 24);
  GfxSetPenColour(ctx, g_GfxBlackColour);
  // Seven needles share one pivot, from -90 to 90 in steps of 30. The thick needle after them
  // stands at 20, between two of these, so it does not hide one.
  for (int a = -90; a <= 90; a += 30) GfxDrawNeedle(ctx, 290, 188, 40, a);
  GfxSetPenColour(ctx, g_GfxRedColour);
  GfxDrawThickNeedle(ctx, 290, 188, 44, 20);
  GfxSetPenColour(ctx, g_GfxWhiteColour);
  GfxDrawArc(ctx, 380, 164, 30, 0, 360);
  GfxSetPenColour(ctx, g_GfxBrightRedColour);
  GfxSetLineWidth(ctx, 3);
  // This arc has the same centre as the full circle above but a radius of 24 instead of 30, which
  // keeps the two apart even at width 3.
  GfxDrawArc(ctx, 380, 164, 24, -45, 135);
  GfxSetLineWidth(ctx, 1);
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxDrawQuarterEllipse(ctx, 430, 194, 480, 140);
  // The x ends fall from 540 to 490 here and rise from 430 to 480 in the call above, so the helper
  // is drawn in both directions.
  GfxDrawQuarterEllipse(ctx, 540, 194, 490, 140);
}

void DrawEllipses(GfxContext* ctx) {
  Label(ctx, 4, 206, "ellipse needles, sector fill, pies and arcs by angle");
  GfxSetFillColour(ctx, g_GfxBlueColour);
  GfxFillEllipsePie(ctx, 50, 246, 44, 24, 300, 60);
  GfxSetPenColour(ctx, g_GfxBlackColour);
  // The loop stops short of 360, which would repeat the needle at 0, and so gives eight needles.
  // The thick one at 110 falls between those at 90 and 135.
  for (int b = 0; b < 360; b += 45) GfxDrawEllipseNeedle(ctx, 150, 246, 44, 24, b);
  GfxSetPenColour(ctx, g_GfxRedColour);
  GfxDrawThickEllipseNeedle(ctx, 150, 246, 44, 24, 110);
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxSetFillColour(ctx, g_GfxYellowColour);
  GfxDrawEllipsePie(ctx, 250, 246, 44, 24, 30, 300);
  // The two arcs below differ in context state: the first is drawn at width 3 with no fill, the
  // second at width 1 with the light fill selected.
  GfxSetFillColour(ctx, -1);
  GfxSetPenColour(ctx, g_GfxDarkBlueColour);
  GfxSetLineWidth(ctx, 3);
  GfxDrawEllipseArc(ctx, 350, 246, 44, 24, 200, 340);
  GfxSetLineWidth(ctx, 1);
  GfxSetFillColour(ctx, g_GfxLightColour);
  GfxSetPenColour(ctx, g_GfxRedColour);
  GfxDrawEllipseArc(ctx, 450, 246, 44, 24, 0, 90);
  GfxSetFillColour(ctx, -1);
}

void DrawPipesAndShapes(GfxContext* ctx) {
  Label(ctx, 4, 276, "pipes plain and dithered, triangles, signs, scroll bar");
  GfxFillHorizontalPipe(ctx, 6, 292, 120, 322, 0xFFE0, 0);
  GfxFillVerticalPipe(ctx, 126, 292, 156, 360, 0x001F, 0);
  GfxFillHorizontalPipeDithered(ctx, 6, 330, 120, 360);
  GfxFillVerticalPipeDithered(ctx, 162, 292, 192, 360);
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxSetFillColour(ctx, g_GfxShadowColour);
  // The six helpers share one signature, so a single loop can draw them. It has no colour
  // parameter, which is why pen and fill are set beforehand. The loop bound is a literal 6 and
  // must change along with this table.
  void (*shapes[])(GfxContext*, int, int, int, int) = {GfxFillTriangleLeft, GfxFillTriangleRight, GfxFillTriangleUp,
                                                       GfxFillTriangleDown, GfxFillMinusSign, GfxFillPlusSign};
  for (int i = 0; i < 6; ++i) {
    // Cells are 30 wide at a pitch of 36, so the last, i = 5, ends at 410, left of the scroll bar
    // at 460.
    const int x = 200 + i * 36;
    GfxFillRect(ctx, x, 292, x + 30, 322, g_GfxWhiteColour);
    shapes[i](ctx, x, 292, x + 30, 322);
  }
  // A vertical scroll bar laid out from its position.
  GfxScrollBar bar;
  bar.barFlags = kGfxScrollVertical;
  bar.vTotal = 10;
  bar.vPage = 4;
  // A position of 3 lies within the range 0 to 6 that a total of 10 and a page of 4 leave.
  bar.vPosition = 3;
  // Must run before the thumb is drawn, since vThumbY and vThumbLength come from this layout. The
  // 90 is the height of the track below, 276 to 365 with both ends counted.
  GfxLayoutVerticalScrollBar(60, 90, &bar, 1, 420, 276);
  const int s = g_GfxScrollBarWidth;
  // Right and bottom belong to the rectangle, hence the - 1 and + 1. With s = 16, up would cover
  // rows 276 to 291 and down rows 350 to 365.
  RECT up{460, 276, 460 + s - 1, 276 + s - 1}, down{460, 365 - s + 1, 460 + s - 1, 365};
  GfxFillRect(ctx, 460, 276, 460 + s - 1, 365, g_GfxShadowColour);
  GfxDrawFrame3D(ctx, up.left, up.top, up.right, up.bottom, 5);
  GfxDrawFrame3D(ctx, down.left, down.top, down.right, down.bottom, 5);
  // Shrinking waits until the button frames are drawn, because the same two rectangles then serve
  // as the smaller boxes of the arrows.
  GfxDeflateRect(&up, 4, 4);
  GfxDeflateRect(&down, 4, 4);
  GfxFillArrowUp(ctx, &up, g_GfxBlackColour);
  GfxFillArrowDown(ctx, &down, g_GfxBlackColour);
  // vThumbY counts from the top of the track, so 276 is added. An offset of 20 and a length of 30
  // would give rows 296 to 325. The thumb comes last so that the track fill does not cover it.
  GfxDrawFrame3D(ctx, 460, 276 + bar.vThumbY, 460 + s - 1, 276 + bar.vThumbY + bar.vThumbLength - 1, 5);
}

void DrawFaces(GfxContext* ctx) {
  Label(ctx, 4, 368, "key faces, padlocks, masked gradients and checkers");
  // Nothing on this page undoes this, so the key is still selected when DrawLabels runs.
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  GfxSetFillColour(ctx, g_GfxLightColour);
  GfxDrawKeyFace(ctx, 6, 384, 66, 414, 5, 0);
  GfxDrawKeyFace(ctx, 72, 384, 132, 414, 5, kGfxKeyPressed);
  GfxSetFillColour(ctx, -1);
  GfxDrawKeyFace(ctx, 6, 420, 66, 450, 8, 0);
  GfxDrawLockIconDesign(ctx, 140, 384, 180, 434, false);
  GfxDrawLockIconDesign(ctx, 186, 384, 236, 414, true);
  GfxFillEllipseGradient(ctx, RECT{244, 384, 303, 423}, g_GfxBlueColour);
  GfxFillHalfEllipseGradient(ctx, RECT{310, 384, 369, 413}, g_GfxRedColour);
  GfxFillRoundRectGradient(ctx, RECT{376, 384, 435, 423}, 12, 0, g_GfxWhiteColour, g_GfxDarkBlueColour);
  const POINT origin{0, 0};
  GfxFillRectChecker(ctx, origin, 442, 384, 40, 30, g_GfxWhiteColour, g_GfxRedColour);
  // The corners are relative to the 40 x 40 box, 0 to 39 each way, and the call places that box at
  // 490, 384. The count of 3 must match both arrays.
  const int32_t xs[] = {20, 39, 0}, ys[] = {0, 39, 39};
  GfxFillPolygonChecker(ctx, origin, 40, 40, 490, 384, xs, ys, 3, g_GfxYellowColour, g_GfxBlueColour);
  GfxFillEllipseChecker(ctx, origin, 560, 404, 50, 40, g_GfxWhiteColour, g_GfxDarkBlueColour);
  GfxSetFillColour(ctx, -1);
}

void DrawLabels(GfxContext* ctx) {
  Label(ctx, 500, 118, "text boxes");
  GfxFillRect(ctx, 500, 134, 630, 200, g_GfxWhiteColour);
  GfxDrawTextBox(ctx, 500, 134, 630, 200, 1, g_GfxBlackColour, 0, 1, 0, "left|two lines", 0, 0);
  GfxDrawTextBox(ctx, 500, 134, 630, 200, 1, g_GfxBlueColour, kGfxAlignRight | kGfxAlignBottom, 0, 1,
                 "inverted, bottom right", 0, 0);
  // This call takes a size and then a position, unlike the two above, which take corners. 130 x 66
  // at 500, 134 is the same box, ending at 630, 200, so the three texts share it and are kept
  // apart by their alignment.
  GfxDrawTextInBox(ctx, 130, 66, 1, g_GfxRedColour, kGfxAlignCentre | kGfxAlignMiddle, "centred|in the box", 500,
                   134);
  // A one-bit label in the pen colour, part of it inverted.
  GfxSetPenColour(ctx, g_GfxBlackColour);
  // A 12-byte header comes first, with the size of 8 by 8 and the one-bit format, followed by
  // eight rows of one byte each. 0x3C, for example, sets the four middle pixels of its row.
  const std::vector<std::uint8_t> glyph = {0, 8, 0, 8, 1, 0, 0, 0, 0, 0, 0, 0,
                                           0x3C, 0x42, 0x81, 0xFF, 0x81, 0x81, 0x81, 0x00};
  GfxDrawPictureClipped(ctx, 520, 210, glyph.data(), nullptr);
  GfxDrawPictureClipped(ctx, 532, 210, glyph.data(), nullptr);
  // Works on pixels already drawn, so it has to follow both pictures. The region starts at x 530
  // and therefore takes in the second glyph, at 532 to 539, but not the first, which ends at 527.
  GfxInvertColours(ctx, 530, 208, 542, 220);
}

void DrawPage(GfxContext* screen) {
  // Clearing has to come first, as it covers the page. The sections then share one context, and
  // the pen, fill, width and font that one leaves selected are what the next starts with.
  GfxClearContext(screen, g_GfxLightColour);
  DrawFrames(screen);
  DrawArrows(screen);
  DrawCircles(screen);
  DrawEllipses(screen);
  DrawPipesAndShapes(screen);
  DrawFaces(screen);
  DrawLabels(screen);
}

}  // namespace

int WriteHelperGallery(const std::string& folder, GfxDemoImageWriter write) {
  return WriteGalleryPages(folder, "helpers_", kPageW, kPageH, write, DrawPage);
}
