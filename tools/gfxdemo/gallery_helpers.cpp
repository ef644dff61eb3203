// The gallery page of the composite helpers: 3D frames of each style, the
// pressed scroll arrow, plain pipes, ticks, pie and disc spans,
// circle arcs, ellipse outlines and sector runs, key-face edges and labels
// drawn by picture format. Shapes whose own drawing operations wait for the
// line and shape primitives are shown here through their geometry, drawn
// with the context's runs and pixels.
#include <functional>
#include <vector>

#include "vistell/gfx/circle_arc.h"
#include "vistell/gfx/ellipse_arc.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/key_face.h"
#include "vistell/gfx/needle_pie.h"
#include "vistell/gfx/pipe_bevel.h"
#include "vistell/gfx/scroll_bar.h"
#include "vistell/gfx/text_box.h"

void DrawHelperGallery(GfxContext* screen, int colours);

namespace {

void Edges(GfxContext* ctx, const std::vector<GfxFrameEdge>& edges, int dx, int dy) {
  for (const GfxFrameEdge& e : edges) {
    GfxSetPenColour(ctx, GfxFrameSystemColour(e.colour));
    if (e.horizontal) {
      GfxDrawHRun(ctx, e.from + dx, e.to + dx, e.at + dy);
    } else {
      GfxDrawVRun(ctx, e.at + dx, e.from + dy, e.to + dy);
    }
  }
}

void Spans(GfxContext* ctx, GfxColour colour, const std::function<void(const GfxSpanSink&)>& make) {
  GfxSetPenColour(ctx, colour);
  make([ctx](int left, int right, int y) { GfxDrawHRun(ctx, left, right, y); });
}

void Points(GfxContext* ctx, GfxColour colour, const std::function<void(const GfxPointSink&)>& make) {
  GfxSetPenColour(ctx, colour);
  make([ctx](int x, int y) { GfxDrawPixel(ctx, x, y); });
}

}  // namespace

void DrawHelperGallery(GfxContext* screen, int colours) {
  (void)colours;
  GfxClearContext(screen, g_GfxLightColour);
  // Frames of each style, and the sunken arrow the scroll bar presses.
  const int styles[] = {1, 5, 6, 10, 12};
  for (int i = 0; i < 5; ++i) GfxDrawFrame3D(screen, 6 + i * 34, 6, 34 + i * 34, 34, styles[i]);
  GfxScreenDrawFrame3D(180, 6, 200, 26, 10);

  // Plain pipes in a bright and a dark colour.
  GfxFillHorizontalPipe(screen, 210, 6, 314, 32, 0xFFE0, 0);
  GfxFillVerticalPipe(screen, 290, 40, 314, 130, 0x001F, 0);

  // Scale ticks.
  GfxSetPenColour(screen, g_GfxBlackColour);
  for (int y : GfxHorizontalTickRows(70, 130, 5)) GfxDrawHRun(screen, 150, 170, y);
  for (int x : GfxVerticalTickColumns(180, 280, 9)) GfxDrawVRun(screen, x, 120, 130);

  // Pies, a half disc sector and the upper half disc, by their spans.
  Spans(screen, g_GfxRedColour, [](const GfxSpanSink& s) { GfxPieSpans(30, 100, 22, -45, 200, s); });
  Spans(screen, g_GfxBlueColour, [](const GfxSpanSink& s) { GfxPieSpans(80, 100, 22, 30, 120, s); });
  Spans(screen, g_GfxDarkBlueColour, [](const GfxSpanSink& s) { GfxHalfDiscSectorSpans(125, 110, 18, 135, s); });
  Spans(screen, g_GfxYellowColour, [](const GfxSpanSink& s) { GfxCircleTopSpans(125, 130, 10, s); });

  // Circle arcs (9 o'clock origin) and a quarter ellipse.
  Points(screen, g_GfxWhiteColour, [](const GfxPointSink& p) { GfxArcPoints(220, 80, 30, 0, 360, p); });
  Points(screen, g_GfxBrightRedColour, [](const GfxPointSink& p) { GfxArcPoints(220, 80, 26, -45, 135, p); });
  Points(screen, g_GfxBlackColour, [](const GfxPointSink& p) { GfxQuarterEllipsePoints(250, 110, 280, 70, p); });

  // Ellipse: a sector by its runs and the outline of an arc.
  Spans(screen, g_GfxBlueColour, [](const GfxSpanSink& s) { GfxEllipsePieSpans(50, 170, 40, 20, 300, 60, s); });
  std::vector<int32_t> xs(8 * 60), ys(8 * 60);
  GfxPointList list{xs.data(), ys.data(), static_cast<uint32_t>(xs.size() * sizeof(int32_t))};
  GfxCollectEllipseArcPointsByAngles(50, 170, 40, 20, 200, 340, &list);
  GfxSetPenColour(screen, g_GfxBlackColour);
  for (uint32_t i = 0; i < list.count; ++i) GfxDrawPixel(screen, xs[i], ys[i]);

  // A key face's straight edges, raised and pressed, and a scroll bar laid out.
  GfxFillRect(screen, 100, 150, 160, 180, g_GfxLightColour);
  Edges(screen, GfxKeyFaceGeometry(100, 150, 160, 180, 5, 0).edges, 100, 150);
  Edges(screen, GfxKeyFaceGeometry(170, 150, 230, 180, 5, kGfxKeyPressed).edges, 170, 150);
  GfxScrollBar bar;
  bar.barFlags = kGfxScrollVertical;
  bar.vTotal = 10;
  bar.vPage = 4;
  bar.vPosition = 3;
  GfxLayoutVerticalScrollBar(60, 90, &bar, 1, 240, 140);
  const int s = g_GfxScrollBarWidth;
  GfxDrawFrame3D(screen, 280, 140, 299, 140 + s - 1, 5);
  GfxDrawFrame3D(screen, 280, 229 - s + 1, 299, 229, 5);
  GfxDrawFrame3D(screen, 280, 140 + bar.vThumbY, 299, 140 + bar.vThumbY + bar.vThumbLength - 1, 5);

  // A one-bit label in the pen colour, inverted afterwards.
  GfxSetPenColour(screen, g_GfxBlackColour);
  const std::vector<std::uint8_t> label = {0, 8, 0, 8, 1, 0, 0, 0, 0, 0, 0, 0,
                                           0x3C, 0x42, 0x81, 0xFF, 0x81, 0x81, 0x81, 0x00};
  GfxDrawPictureClipped(screen, 240, 200, label.data(), nullptr);
  GfxDrawPictureClipped(screen, 252, 200, label.data(), nullptr);
  GfxInvertColours(screen, 250, 198, 262, 210);
}
