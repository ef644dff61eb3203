/*
 * Draws level bars inside a chart rectangle, and pipes shown as a state picture with or without
 * moving flow blocks. For the level elements, parsing offers each key to the chart before the base
 * class, and painting runs the class's PaintLevelBar, then lays the state picture and text over
 * the result. The B and CE bars share the colour choice and differ in how they fill. The flow
 * pipes work the other way round, with the picture first and the blocks on top.
 */
#include "vistell/variants/cag_variants.h"

#include "vistell/core/element_keys.h"
#include "vistell/elements/element_paint.h"
#include "vistell/elements/move_part_box.h"
#include "vistell/gfx/fills.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/text_box.h"

namespace {

constexpr int kTargetPen = 2;
constexpr GfxColour kChartOutline = 0xB5B6;

// What the level looks read of the range model.
struct Level {
  // Both members are references, so a Level must not outlive the element and state it was built
  // from; the painters use it for a single call.
  const CRangeValueBox& box;
  const ElementState& state;
  // The level's colour: FgColor, or a region colour with ShowRange and the limits in order.
  GfxColour Colour() const {
    if (box.ShowsRange() && box.GetHighLimit() > box.GetLowLimit()) {
      // The comparisons are strict: with limits 20 and 80, a value of 81 takes the high colour and
      // 19 the low one, while 20 and 80 themselves keep the plain colour.
      if (box.GetValue() > box.GetHighLimit()) return box.HighRegionColour();
      if (box.GetValue() < box.GetLowLimit()) return box.LowRegionColour();
    }
    return static_cast<GfxColour>(state.foreColour);
  }
};

void DrawStatePictureOver(GfxContext* ctx, const CElement& e, const ElementState& state) {
  GfxDrawPictureRef(ctx, 0, 0, e.GetDrawingWidth() - 1, e.GetDrawingHeight() - 1, StatePictureRef(state), 0, 0);
}

void PaintLevelB(GfxContext* ctx, const CRangeValueBox& box, const RECT& chart, int x, int y) {
  const ElementState& state = PaintState(box);
  RECT c = chart;
  GfxOffsetRect(&c, x, y);
  // A chart of zero width or height has its right or bottom one less than its left or top, and is
  // skipped here; a one-pixel chart has them equal and is still drawn.
  if (c.right < c.left || c.bottom < c.top) return;
  GfxFillRect(ctx, c.left, c.top, c.right, c.bottom, static_cast<GfxColour>(state.backColour));
  const int extent = c.bottom - c.top;
  const int h = box.Proportion(box.GetValue(), extent);
  const GfxColour colour = Level{box, state}.Colour();
  // The frame style serves as the direction here: 0 fills up from the bottom, other values fill
  // down from the top. With top 10, bottom 109 and a value at half range, h is 49, which fills
  // 60..109 or 10..59.
  const bool rises = box.GetFrameStyle() == 0;
  if (rises) GfxFillRect(ctx, c.left, c.bottom - h, c.right, c.bottom, colour);
  else GfxFillRect(ctx, c.left, c.top, c.right, c.top + h, colour);
  if (box.ShowsTarget()) {
    const int t = box.Proportion(box.GetTarget(), extent);
    GfxSetPenColour(ctx, box.TargetColour());
    GfxSetLineWidth(ctx, kTargetPen);
    GfxDrawHLine(ctx, c.left, c.right, rises ? c.bottom - t : c.top + t);
    GfxSetLineWidth(ctx, 1);
  }
}

void PaintLevelCE(GfxContext* ctx, const CRangeValueBox& box, const RECT& chart, int x, int y) {
  const ElementState& state = PaintState(box);
  RECT c = chart;
  if (c.right < c.left || c.bottom < c.top) return;
  GfxOffsetRect(&c, x, y);
  // The stored corners are the last pixels inside the chart. Moving them out by one makes the
  // difference equal the configured size: 10 and 29 become 10 and 30, 20 wide.
  c.right += 1;
  c.bottom += 1;
  GfxFillGradientByStyle(ctx, c, static_cast<GfxColour>(state.backColour), 3, 0);
  GfxDrawRectOutlineColour(ctx, c, kChartOutline);
  const int h = box.Proportion(box.GetValue(), c.bottom - c.top);
  const GfxColour colour = Level{box, state}.Colour();
  GfxDeflateRect(&c, 1, 1);
  // The split is always into left and right, since the level moves vertically and the shading runs
  // across it. An odd width makes the halves overlap by one instead of leaving a gap.
  const int half = (c.right - c.left) / 2;
  const bool rises = box.GetFrameStyle() == 0;
  const int top = rises ? c.bottom - h : c.top, bottom = rises ? c.bottom : c.top + h;
  GfxFillGradientByStyle(ctx, RECT{c.left, top, c.right - half, bottom}, colour, 3, 5);
  GfxFillGradientByStyle(ctx, RECT{c.left + half, top, c.right, bottom}, colour, 2, 8);
  if (box.ShowsTarget()) {
    const int t = box.Proportion(box.GetTarget(), c.bottom - c.top);
    GfxSetPenColour(ctx, box.TargetColour());
    GfxSetLineWidth(ctx, kTargetPen);
    GfxDrawHLine(ctx, c.left, c.right, rises ? c.bottom - t : c.top + t);
    GfxSetLineWidth(ctx, 1);
  }
}

// The level elements: the bar, then the state picture and text over the element.
template <typename Self>
void PaintLevelElement(Self& self, GfxContext* ctx) {
  // A zero offset leaves the chart at its own place in the element; the painters shift a copy, so
  // the stored rectangle stays as parsed.
  self.PaintLevelBar(ctx, 0, 0);
  const ElementState& state = PaintState(self);
  DrawStatePictureOver(ctx, self, state);
  DrawStateTextPicture(ctx, RECT{0, 0, self.GetDrawingWidth() - 1, self.GetDrawingHeight() - 1}, state);
}

// The flow blocks of the flow pipes: every other block of the pipe's
// thickness, moved along by the phase. alongX: the flow runs along the width.
void PaintFlow(GfxContext* ctx, const CCAGFlowPipe& pipe, bool alongX) {
  const ElementState& state = PaintState(pipe);
  DrawStatePictureOver(ctx, pipe, state);
  const int flow = pipe.GetStateIndex();
  // The state index doubles as the flow direction; in other states the pipe shows its picture
  // alone.
  if (flow != 1 && flow != 2) return;
  const int w = pipe.GetDrawingWidth(), h = pipe.GetDrawingHeight();
  const int d = alongX ? h : w;
  if (d <= 0) return;
  // Going two steps past the whole blocks that fit gives flow 1 blocks beyond the far edge that
  // can slide in. The check on d above keeps this division from dividing by zero.
  const int n = static_cast<int>(static_cast<unsigned>(alongX ? w : h) / static_cast<unsigned>(d)) + 2;
  const int p = pipe.GetPhase();
  const int across1 = d / 4, across2 = (d - 1) - d / 4;
  const auto colour = static_cast<GfxColour>(state.foreColour);
  for (int i = 1; i <= n; i += 2) {
    // Blocks are d long and start 2 * d apart. With d 20 and phase 5, flow 2 draws -15..5 and
    // 25..45, moving forward as the phase grows; flow 1 draws 15..35 and 55..75, moving back.
    const int from = flow == 2 ? (i - 2) * d + p : i * d - p;
    const int to = flow == 2 ? (i - 1) * d + p : (i + 1) * d - p;
    if (alongX) GfxFillRect(ctx, from, across1, to, across2, colour);
    else GfxFillRect(ctx, across1, from, across2, to, colour);
  }
}

}  // namespace

// The right and bottom edges are worked out from the left and top known at that moment, so ChartX
// must be read before ChartW and ChartY before ChartH. X 10 then W 20 gives 10..29; with left
// still 0, the reverse order would give 10..19.
bool LevelChart::Parse(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<LevelChart> keys{
      {"ChartX", [](LevelChart& c, const KeyArgs& a) { c.rect.left = ProjectCoordinate(a.key, a.value); }},
      {"ChartY", [](LevelChart& c, const KeyArgs& a) { c.rect.top = ProjectCoordinate(a.key, a.value); }},
      {"ChartW",
       [](LevelChart& c, const KeyArgs& a) { c.rect.right = c.rect.left + ProjectCoordinate(a.key, a.value) - 1; }},
      {"ChartH",
       [](LevelChart& c, const KeyArgs& a) { c.rect.bottom = c.rect.top + ProjectCoordinate(a.key, a.value) - 1; }},
  };
  return keys.Parse(*this, cursor, key, value) != 0;
}

int CCAGPart1Box_B::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  // A chart key stops here and reports 1; the base class sees just the keys the chart does not
  // know.
  return chart_.Parse(cursor, key, value) ? 1 : CCAGPart1Box::ParseProperty(cursor, key, value);
}
void CCAGPart1Box_B::Paint(GfxContext* ctx) { PaintLevelElement(*this, ctx); }
void CCAGPart1Box_B::PaintLevelBar(GfxContext* ctx, int x, int y) { PaintLevelB(ctx, *this, chart_.rect, x, y); }
void CCAGPart1Box_CE::PaintLevelBar(GfxContext* ctx, int x, int y) { PaintLevelCE(ctx, *this, chart_.rect, x, y); }

int CCAGPipe2_B::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  return chart_.Parse(cursor, key, value) ? 1 : CCAGPipe2::ParseProperty(cursor, key, value);
}
void CCAGPipe2_B::Paint(GfxContext* ctx) { PaintLevelElement(*this, ctx); }
void CCAGPipe2_B::PaintLevelBar(GfxContext* ctx, int x, int y) { PaintLevelB(ctx, *this, chart_.rect, x, y); }
void CCAGPipe2_CE::PaintLevelBar(GfxContext* ctx, int x, int y) { PaintLevelCE(ctx, *this, chart_.rect, x, y); }

void CCAGPipe3_B::Paint(GfxContext* ctx) { DrawStatePictureOver(ctx, *this, PaintState(*this)); }
void CCAGPipe4_B::Paint(GfxContext* ctx) { DrawStatePictureOver(ctx, *this, PaintState(*this)); }
void CCAGPipe5_B::Paint(GfxContext* ctx) { DrawStatePictureOver(ctx, *this, PaintState(*this)); }
// The flag picks the axis: here blocks travel along the width and take their length from the
// height, and in the next class the two swap.
void CCAGPipe6_B::Paint(GfxContext* ctx) { PaintFlow(ctx, *this, true); }
void CCAGPipe7_B::Paint(GfxContext* ctx) { PaintFlow(ctx, *this, false); }
