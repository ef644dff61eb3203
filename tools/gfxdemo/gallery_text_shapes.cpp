// The text and shapes page of gfxdemo: system-font text in several sizes, a
// text image, every line and shape style and the fills, drawn in each colour
// mode on a 640 x 480 panel with the font files built beside the programs.
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/gfxdemo/gallery_page.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/fills.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_draw.h"
#include "vistell/gfx/text_image.h"


namespace {

// The page uses the full height: the off-screen copy starts at y 400 and its 80 rows end on 479,
// the last row of the panel.
constexpr int kPageW = 640, kPageH = 480;

// Changes the font and the pen of ctx and does not put them back, so callers select their own pen
// afterwards.
void Label(GfxContext* ctx, int x, int y, const char* text) {
  GfxSetFont(ctx, 1);
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxDrawText(ctx, x, y, text);
}

void DrawText(GfxContext* ctx) {
  int y = 4;
  // Font 7 is not in this run because it is drawn by itself further down.
  for (int font : {0, 1, 2, 3, 4, 5, 11, 12}) {
    GfxSetFont(ctx, font);
    GfxSetPenColour(ctx, font % 2 ? g_GfxDarkBlueColour : g_GfxBlackColour);
    char text[64];
    std::snprintf(text, sizeof text, "Font %d: Vistell 0123 (AaMmWw!)", font);
    GfxDrawText(ctx, 4, y, text);
    // Each line moves y on by its own height and one blank row, so the fonts may differ in size.
    // After the loop y is the first free row, which the clipped line uses.
    y += GfxGetTextHeight(text, font) + 1;
  }
  // A clipped line, a tab and a double-byte pair (a blank in the slot font).
  GfxSetFont(ctx, 3);
  GfxSetClip(ctx, 4, y, 180, y + 20);
  GfxSetPenColour(ctx, g_GfxRedColour);
  GfxDrawText(ctx, 4, y, "Clip\tcut \xA4\x40 here and beyond the edge");
  // The clip is context state. Without this the rest of the page would be cut to the small strip
  // set above.
  GfxSetClip(ctx, 0, 0, kPageW - 1, kPageH - 1);
  // The large slot font and a text image in the style's colour.
  GfxSetFont(ctx, 7);
  GfxSetPenColour(ctx, g_GfxBlueColour);
  GfxDrawText(ctx, 300, 4, "Ag");
  GfxTextImageStyle style;
  style.colour = 0x07E0 & 0xFFFF;
  style.alignment = 0x22;
  // The outline has the same rectangle as the text image, so the picture shows how the text sits
  // in its box.
  GfxDrawRectOutlineColour(ctx, RECT{380, 4, 520, 44}, g_GfxShadowColour);
  GfxDrawTextImage(ctx, "12:00", 380, 4, 520, 44, style);
  Label(ctx, 530, 20, "text image");
}

void DrawLines(GfxContext* ctx) {
  // The section hangs on this one value, with its label 13 pixels above. Changing it moves the
  // lines, the star and the points together.
  const int top = 200;
  Label(ctx, 4, top - 13, "lines: width 1-4, dashed, sloped");
  for (int w = 1; w <= 4; ++w) {
    GfxSetLineWidth(ctx, w);
    GfxSetPenColour(ctx, g_GfxBlackColour);
    // The horizontal call takes both x ends and then y, the vertical one below takes x and then
    // both y ends. The pitch of 8 keeps even the line of width 4 apart from its neighbours.
    GfxDrawHLine(ctx, 4, 100, top + w * 8);
    GfxSetDashed(ctx, 1);
    GfxSetDashLength(ctx, 3);
    GfxSetPenColour(ctx, g_GfxDarkBlueColour);
    GfxDrawVLine(ctx, 100 + w * 10, top, top + 60);
    GfxDrawLine(ctx, 150, top + w * 12, 230, top + w * 12 + 20);
    // Dashes cover just the vertical and the gently sloped line. The red one is solid and steep,
    // moving 10 pixels sideways over 60 rows.
    GfxSetDashed(ctx, 0);
    GfxSetPenColour(ctx, g_GfxRedColour);
    GfxDrawLine(ctx, 240 + w * 16, top, 250 + w * 16, top + 60);
  }
  GfxSetLineWidth(ctx, 1);
  // A star of thin lines.
  GfxSetPenColour(ctx, g_GfxBlackColour);
  // The ends walk round the edge of a square reaching 30 pixels either side of the centre, so the
  // lines cover level, upright, diagonal and the slopes between in each direction. For i = 1 the
  // line ends 30 right and 15 down.
  for (int i = 0; i < 16; ++i) {
    const int dx[] = {30, 30, 30, 15, 0, -15, -30, -30, -30, -30, -30, -15, 0, 15, 30, 30};
    const int dy[] = {0, 15, 30, 30, 30, 30, 30, 15, 0, -15, -30, -30, -30, -30, -30, -15};
    GfxDrawLine(ctx, 360, top + 30, 360 + dx[i], top + 30 + dy[i]);
  }
  // Points and polylines.
  const std::int32_t xs[] = {410, 440, 470, 500, 530};
  const std::int32_t ys[] = {top + 50, top + 10, top + 40, top + 5, top + 50};
  GfxSetLineWidth(ctx, 5);
  GfxSetPenColour(ctx, g_GfxBlueColour);
  GfxDrawPolyline(ctx, xs, ys, 5);
  GfxSetLineWidth(ctx, 1);
  GfxSetPenColour(ctx, g_GfxRedColour);
  // Uses the same points as the line of width 5 above and must follow it, or the wide line would
  // cover the thin one and its dots.
  GfxDrawPolylineWithDots(ctx, xs, ys, 5);
  // The line width sets the size of the point: widths 1, 3, 5 and 7 land at x 568, 584, 600 and
  // 616.
  for (int w = 1; w <= 7; w += 2) {
    GfxSetLineWidth(ctx, w);
    GfxDrawPoint(ctx, 560 + w * 8, top + 30);
  }
  GfxSetLineWidth(ctx, 1);
}

void DrawShapes(GfxContext* ctx) {
  const int top = 290;
  Label(ctx, 4, top - 13, "rectangles, round rectangles, ellipses, circles, arcs, polygons");
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxSetFillColour(ctx, -1);
  // Takes width and height, so this one spans 40 pixels from x 4. The round rectangles below take
  // two corners instead.
  GfxDrawRect(ctx, 4, top, 40, 30);
  GfxSetFillColour(ctx, g_GfxYellowColour);
  GfxSetLineWidth(ctx, 3);
  GfxDrawRect(ctx, 52, top, 40, 30);
  GfxSetFillColour(ctx, g_GfxBlackColour);
  GfxDrawRect(ctx, 100, top, 20, 30);
  GfxSetLineWidth(ctx, 1);
  GfxSetFillColour(ctx, g_GfxLightColour);
  GfxDrawRoundRect(ctx, 130, top, 190, top + 30, 12);
  GfxSetFillColour(ctx, -1);
  GfxSetLineWidth(ctx, 2);
  GfxDrawRoundRect(ctx, 200, top, 260, top + 30, 20);
  GfxSetLineWidth(ctx, 1);
  // Ellipses: outline, filled, a wide ring, a dashed wide ring, tiny radii.
  GfxDrawEllipse(ctx, 300, top + 15, 25, 14);
  GfxSetFillColour(ctx, g_GfxBlueColour);
  GfxDrawEllipse(ctx, 360, top + 15, 25, 14);
  GfxSetFillColour(ctx, -1);
  GfxSetLineWidth(ctx, 5);
  GfxSetPenColour(ctx, g_GfxRedColour);
  GfxDrawEllipse(ctx, 420, top + 15, 25, 14);
  GfxSetDashed(ctx, 1);
  // Still uses the width of 5 and the red pen set for the ring before it.
  GfxDrawCircle(ctx, 480, top + 15, 15);
  GfxSetDashed(ctx, 0);
  GfxSetLineWidth(ctx, 1);
  GfxSetPenColour(ctx, g_GfxBlackColour);
  // Radius 0 is drawn too, as the smallest case. The centres are 10 apart, so the circles do not
  // touch.
  for (int r = 0; r <= 3; ++r) GfxDrawCircle(ctx, 520 + r * 10, top + 15, r);
  GfxDrawCornerArc(ctx, 570, top + 30, 600, top);
  // Both arcs end at 600, top, one coming from the left and one from the right, so together they
  // form an arch.
  GfxDrawCornerArc(ctx, 630, top + 30, 600, top);

  // Polygons: a star filled and outlined, a bare triangle, a flat top.
  const std::int32_t sx[] = {40, 50, 80, 56, 66, 40, 14, 24, 0, 30};
  const std::int32_t sy[] = {0, 28, 28, 44, 72, 56, 72, 44, 28, 28};
  std::int32_t xs[10], ys[10];
  // The star's corners are kept relative to its own box and moved into place here: the first, 40,
  // 0, becomes 44, 330. The comma joins both assignments into the one statement that the loop
  // repeats.
  for (int i = 0; i < 10; ++i) xs[i] = sx[i] + 4, ys[i] = sy[i] + top + 40;
  GfxSetFillColour(ctx, g_GfxYellowColour);
  GfxDrawPolygon(ctx, xs, ys, 10);
  const std::int32_t tx[] = {140, 180, 100};
  const std::int32_t ty[] = {top + 40, top + 110, top + 110};
  GfxSetPenColour(ctx, g_GfxDarkBlueColour);
  // With pen and fill in the same colour the outline cannot be told from the inside.
  GfxSetFillColour(ctx, g_GfxDarkBlueColour);
  GfxDrawPolygon(ctx, tx, ty, 3);
  // The first two corners share the row top + 40, which gives the level upper edge. The fourth, at
  // 230, is the tip at the bottom.
  const std::int32_t fx[] = {200, 260, 260, 230, 200};
  const std::int32_t fy[] = {top + 40, top + 40, top + 90, top + 110, top + 90};
  GfxSetPenColour(ctx, g_GfxBlackColour);
  GfxSetFillColour(ctx, g_GfxRedColour);
  GfxDrawPolygon(ctx, fx, fy, 5);
  GfxSetFillColour(ctx, -1);
}

void DrawFills(GfxContext* ctx) {
  const int top = 400;
  Label(ctx, 280, top - 13, "fills: block, gradients by style, glossy face, bevel");
  // The corners come in falling order here, 330 to 280 and 460 to 400, while the block at 570 has
  // them rising, so both orders are drawn.
  GfxFillBlock(ctx, 330, top + 60, 280, top, g_GfxDarkBlueColour);
  // The loop variable is also the style number. Each box is 35 wide at a pitch of 40, so the last
  // spans 460 to 495 and ends before the glossy face.
  for (int d = 0; d < 4; ++d)
    GfxFillGradientByStyle(ctx, RECT{340 + d * 40, top, 375 + d * 40, top + 60}, g_GfxBlueColour, d, 3);
  GfxFillGlossyRect(ctx, RECT{500, top, 560, top + 60}, g_GfxRedColour, 0.4);
  // The order counts: the block would cover the highlight if it came later, and the outline goes
  // over the edge last.
  GfxFillBlock(ctx, 570, top, 630, top + 30, g_GfxLightColour);
  GfxDrawBevelHighlight(ctx, RECT{570, top, 630, top + 30}, g_GfxWhiteColour);
  GfxDrawRectOutlineColour(ctx, RECT{570, top, 630, top + 30}, g_GfxShadowColour);
}

void DrawPage(GfxContext* screen) {
  GfxClearContext(screen, g_GfxWhiteColour);
  DrawText(screen);
  DrawLines(screen);
  DrawShapes(screen);
  DrawFills(screen);
  // The same shapes off-screen, copied onto the screen: both roads agree.
  const GfxContextHandle offHandle = GfxMakeContext(200, 80);
  // offHandle owns the context, so this pointer holds only until DrawPage returns. If it is null,
  // the page is finished without the copy.
  GfxContext* off = offHandle.get();
  if (off) {
    GfxClearContext(off, g_GfxLightColour);
    GfxSetPenColour(off, g_GfxBlackColour);
    GfxSetLineWidth(off, 3);
    GfxSetFillColour(off, g_GfxYellowColour);
    GfxDrawEllipse(off, 40, 40, 30, 25);
    GfxDrawRoundRect(off, 90, 10, 190, 70, 16);
    GfxSetFont(off, 4);
    GfxSetLineWidth(off, 1);
    GfxDrawText(off, 100, 30, "off-screen");
    // Source corners are inclusive, so 0 to 199 and 0 to 79 take in the whole 200 x 80 context.
    // The copy has to come after the last drawing into off.
    GfxCopyContextToScreen(off, 0, 0, 199, 79, 4, 400);
  }
}

}  // namespace

int WriteTextShapesGallery(const std::string& folder, GfxDemoImageWriter write) {
  return WriteGalleryPages(folder, "text_shapes_", kPageW, kPageH, write, DrawPage);
}
