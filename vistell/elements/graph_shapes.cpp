/*
 * Reads and draws five outlined or filled shapes: a line with optional heads and dots, a
 * rectangle, an ellipse, a polygon and a quarter ellipse. A key goes first to the shape's own
 * table where it has one, then to the shared Style entry, then to CElement. The Paint methods work
 * in coordinates local to the element, take the pen colour from the state's fontColour and the
 * fill from foreColour, and set the context up themselves before drawing. The pen width is the
 * setting they put back on leaving.
 */
#include "vistell/elements/graph_shapes.h"

#include "platform/byte_io.h"
#include "vistell/core/element_keys.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/needle_pie.h"
#include "vistell/gfx/text_box.h"

#include <cstdint>

namespace {

// One polygon point: a 16-bit x followed by a 16-bit y.
constexpr size_t kPointBytes = 4;

GfxColour Colour(uint32_t value) { return static_cast<GfxColour>(value); }

// Puts the pen width back to 1 when a Paint ends, whichever way it ends.
class PenWidthReset {
 public:
  explicit PenWidthReset(GfxContext* ctx) : ctx_(ctx) {}
  ~PenWidthReset() { GfxSetLineWidth(ctx_, 1); }
  PenWidthReset(const PenWidthReset&) = delete;
  PenWidthReset& operator=(const PenWidthReset&) = delete;

 private:
  // Not owned; the context has to outlive this object, whose destructor still draws on it.
  GfxContext* ctx_;
};

// The shaft of a line from the ends the heads left, by the orientation
// bits of the Style word and the line style.
void DrawShaft(GfxContext* ctx, const RECT& r, uint16_t style, uint8_t lineStyle, POINT e, POINT e1, POINT e2) {
  // With these styles the head sits at the near end, so the shaft runs from e to the far corner;
  // with 1 and 2 it runs from the near corner to e. Style 5 has a head at both ends and uses e1
  // and e2 instead.
  const bool toFar = lineStyle == 3 || lineStyle == 4;
  const bool between = lineStyle == 5;
  // The vertical bit is tested before the horizontal one and both before the falling bit, so the
  // first one set decides. The line then runs along the middle of the box.
  if (style & kGfxLineVertical) {
    const int x = (r.left + r.right) / 2;
    const int y1 = between ? e1.y : toFar ? e.y : r.top;
    const int y2 = between ? e2.y : toFar ? r.bottom : e.y;
    GfxDrawLineSegment(ctx, x, y1, x, y2);
  } else if (style & kGfxLineHorizontal) {
    const int y = (r.top + r.bottom) / 2;
    const int x1 = between ? e1.x : toFar ? e.x : r.left;
    const int x2 = between ? e2.x : toFar ? r.right : e.x;
    GfxDrawLineSegment(ctx, x1, y, x2, y);
  } else if (between) {
    GfxDrawLineSegment(ctx, e1.x, e1.y, e2.x, e2.y);
  } else if (style & kGfxLineFalling) {
    if (toFar)
      GfxDrawLineSegment(ctx, e.x, e.y, r.right, r.bottom);
    else
      GfxDrawLineSegment(ctx, r.left, r.top, e.x, e.y);
  } else if (toFar) {
    GfxDrawLineSegment(ctx, e.x, e.y, r.right, r.top);
  } else if (lineStyle == 1 || lineStyle == 2) {
    GfxDrawLineSegment(ctx, r.left, r.bottom, e.x, e.y);
  } else {
    // Styles 0 and 6 have no head, so e is still the bottom right corner: this joins top right to
    // bottom left.
    GfxDrawLineSegment(ctx, e.x, r.top, r.left, e.y);
  }
}

}  // namespace

int CGraphShapeBox::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Keys = ElementKeys<CGraphShapeBox>;
  static const Keys keys{{element_keys::kStyle, Keys::Store<&CGraphShapeBox::frameStyle_>}};
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

// ---- line ----

void CGraphPart1Box::Init() {
  CElement::Init();
  lineStyle_ = 0;
}

int CGraphPart1Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<CGraphPart1Box> keys{
      {"LineStyle",
       [](CGraphPart1Box& self, const KeyArgs& a) {
         self.lineStyle_ = static_cast<uint8_t>(a.Number());
         // The box grows so that the heads and dots fit around the line.
         const int w = self.LineWidth();
         // Paint deflates by the same margin for styles 0 to 6, which puts the line back where the
         // project placed it. With w 3 a headed line gains 6 pixels on each side, a plain one 1.
         // The margin is added to the box as it stands, so a second LineStyle key would grow it
         // again, and a line width that changes later does not alter it.
         const int m = self.lineStyle_ != 0 ? 2 * w : w / 2;
         self.rect_.left -= m;
         self.rect_.top -= m;
         self.rect_.right += m;
         self.rect_.bottom += m;
         self.drawingWidth_ += 2 * m;
         self.drawingHeight_ += 2 * m;
         self.width_ = static_cast<uint16_t>(self.width_ + 2 * m);
         self.height_ = static_cast<uint16_t>(self.height_ + 2 * m);
       }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CGraphShapeBox::ParseProperty(cursor, key, value);
}

void CGraphPart1Box::Paint(GfxContext* ctx) {
  PenWidthReset reset(ctx);
  const ElementState& state = PaintState(*this);
  const GfxColour pen = Colour(state.fontColour);
  const int w = LineWidth();
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  GfxSetPenColour(ctx, pen);
  GfxSetLineWidth(ctx, 1);
  RECT r{0, 0, drawingWidth_ - 1, drawingHeight_ - 1};
  POINT e{}, e1{}, e2{};
  const uint8_t ls = lineStyle_;
  if (ls == 0 || ls > 6) {
    GfxDeflateRect(&r, w / 2, w / 2);
    e = POINT{r.right, r.bottom};
  } else {
    GfxDeflateRect(&r, 2 * w, 2 * w);
    e = POINT{r.right, r.bottom};
    if (ls >= 1 && ls <= 4) {
      // The call hands back through x and y the point where the head ends, so that the shaft does
      // not run through the tip.
      int x = e.x, y = e.y;
      GfxDrawArrowLine(ctx, r.left, r.top, r.right, r.bottom, w, frameStyle_, ls, pen, &x, &y);
      e = POINT{x, y};
    } else if (ls == 5) {
      int x1 = r.left, y1 = r.top, x2 = r.right, y2 = r.bottom;
      // A double-headed line is made of two single heads: style 3 yields the near end of the
      // shaft, style 1 the far end.
      GfxDrawArrowLine(ctx, r.left, r.top, r.right, r.bottom, w, frameStyle_, 3, pen, &x1, &y1);
      GfxDrawArrowLine(ctx, r.left, r.top, r.right, r.bottom, w, frameStyle_, 1, pen, &x2, &y2);
      e1 = POINT{x1, y1};
      e2 = POINT{x2, y2};
    }
  }
  // The heads were drawn with a pen of 1 and got w as an argument; dots and shaft need the real
  // width.
  GfxSetLineWidth(ctx, w);
  if (ls == 2 || ls == 4) {
    GfxDrawLineEndDot(ctx, r.left, r.top, r.right, r.bottom, w, frameStyle_, ls, pen);
  } else if (ls == 6) {
    GfxDrawLineEndDot(ctx, r.left, r.top, r.right, r.bottom, w, frameStyle_, 1, pen);
    GfxDrawLineEndDot(ctx, r.left, r.top, r.right, r.bottom, w, frameStyle_, 2, pen);
  }
  // Set again so that the shaft's colour does not depend on what the head and dot calls left in
  // the context.
  GfxSetPenColour(ctx, pen);
  DrawShaft(ctx, r, frameStyle_, ls > 6 ? 0 : ls, e, e1, e2);
}

// ---- rectangle ----

void CGraphPart2Box::Init() {
  CElement::Init();
  radius_ = 0;
}

int CGraphPart2Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<CGraphPart2Box> keys{
      {"RoundRadius", [](CGraphPart2Box& self, const KeyArgs& a) { self.radius_ = a.Number() / 2; }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CGraphShapeBox::ParseProperty(cursor, key, value);
}

void CGraphPart2Box::Paint(GfxContext* ctx) {
  // Compares the whole Style word, so 0x20 together with another bit is still drawn. Alone it
  // suppresses the picture as well as the frame.
  if (frameStyle_ == 0x20) return;
  PenWidthReset reset(ctx);
  const ElementState& state = PaintState(*this);
  const int x2 = drawingWidth_ - 1, y2 = drawingHeight_ - 1;
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  GfxSetLineWidth(ctx, LineWidth());
  GfxSetPenColour(ctx, Colour(state.fontColour));
  // Clears the box to the transparent key first, so the area outside rounded corners does not keep
  // old pixels.
  GfxFillRect(ctx, 0, 0, x2, y2, g_GfxTransparentKey);
  const bool picture = state.pictureOffset != -1;
  if (OutlineOnly()) {
    GfxSetFillColour(ctx, -1);
    // An outline-only rectangle with a picture shows the picture without a frame; a filled one
    // gets its frame first and the picture on top.
    if (!picture) GfxDrawFrameRect(ctx, 0, 0, x2, y2, radius_);
  } else {
    GfxSetFillColour(ctx, Colour(state.foreColour));
    GfxDrawFrameRect(ctx, 0, 0, x2, y2, radius_);
  }
  if (picture) {
    GfxPictureRef ref;
    ref.key = state.pictureOffset;
    ref.alignment = static_cast<int32_t>(state.pictureAlign);
    ref.colour = static_cast<int32_t>(state.transColour);
    ref.x = state.pictureX;
    ref.y = state.pictureY;
    ref.colourFlag = static_cast<int32_t>(state.transEffect);
    GfxDrawPictureRef(ctx, 0, 0, x2, y2, ref, 0, 0);
  }
}

// ---- ellipse ----

void CGraphPart3Box::Paint(GfxContext* ctx) {
  PenWidthReset reset(ctx);
  const ElementState& state = PaintState(*this);
  const int a = drawingWidth_ / 2, b = drawingHeight_ / 2, w = LineWidth();
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  GfxSetLineWidth(ctx, w);
  GfxSetPenColour(ctx, Colour(state.fontColour));
  GfxSetFillColour(ctx, OutlineOnly() ? g_GfxTransparentKey : Colour(state.foreColour));
  // The radii give way by the pen width so the stroke stays in the box: 40 pixels wide with w 3
  // gives centre 20 and radius 17. A pen thicker than half the box draws nothing, as a radius
  // would be negative.
  if (a - w >= 0 && b - w >= 0) GfxDrawEllipse(ctx, a, b, a - w, b - w);
}

// ---- polygon ----

void CGraphPart4Box::Init() {
  CElement::Init();
  xs_.clear();
  ys_.clear();
}

int CGraphPart4Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<CGraphPart4Box> keys{
      {"PointLen",
       [](CGraphPart4Box& self, const KeyArgs& a) {
         // Cleared before the count is checked, so a repeated key replaces the points and a bad
         // count leaves none.
         self.xs_.clear();
         self.ys_.clear();
         const long long n = a.Number();
         // The points are read only when the project holds them all; a count
         // that claims more leaves none and the reader truncated.
         if (n > 0 && static_cast<unsigned long long>(n) <= SIZE_MAX / kPointBytes &&
             a.cursor.Has(static_cast<size_t>(n) * kPointBytes)) {
           platform::ByteReader in(a.cursor.Current(), static_cast<size_t>(n) * kPointBytes);
           for (long long i = 0; i < n; ++i) {
             self.xs_.push_back(in.U16LE());
             self.ys_.push_back(in.U16LE());
           }
         }
         // The ByteReader has its own position, so the cursor is moved here, whether or not points
         // were stored: 3 points skip 12 bytes. A negative count is handed on unscaled.
         a.cursor.SkipBlock(n < 0 ? n : n * static_cast<long long>(kPointBytes));
       }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CGraphShapeBox::ParseProperty(cursor, key, value);
}

void CGraphPart4Box::Paint(GfxContext* ctx) {
  // Leaves before any context setting is touched and before data() of an empty vector is used.
  if (xs_.empty()) return;
  PenWidthReset reset(ctx);
  const ElementState& state = PaintState(*this);
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  GfxSetPenColour(ctx, Colour(state.fontColour));
  GfxSetLineWidth(ctx, LineWidth());
  // Points are added in pairs, so the length of xs_ holds for ys_ too.
  const int n = static_cast<int>(xs_.size());
  if (OutlineOnly()) {
    GfxDrawPolyline(ctx, xs_.data(), ys_.data(), n);
  } else {
    GfxSetFillColour(ctx, Colour(state.foreColour));
    GfxDrawPolygon(ctx, xs_.data(), ys_.data(), n);
  }
}

// ---- quarter ellipse ----

void CGraphPart5Box::Paint(GfxContext* ctx) {
  PenWidthReset reset(ctx);
  const ElementState& state = PaintState(*this);
  const int w = LineWidth();
  const int W = drawingWidth_, H = drawingHeight_;
  // w1 and h1 are the far limits of the curve, one pen width inside the box. h is half the pen
  // width, the inset of the straight edges, so that their stroke reaches the border.
  const int w1 = W - 1 - w, h1 = H - 1 - w, h = w / 2;
  const int corner = frameStyle_ & 0x300;
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  GfxSetLineWidth(ctx, w);
  GfxSetPenColour(ctx, Colour(state.fontColour));
  // Outline only draws the curve alone, without the two straight edges.
  if (OutlineOnly()) {
    switch (corner) {
      case 0x000: GfxDrawQuarterEllipse(ctx, w, h1, w1, w); break;
      case 0x100: GfxDrawQuarterEllipse(ctx, w1, h1, w, w); break;
      case 0x200: GfxDrawQuarterEllipse(ctx, w1, w, w, h1); break;
      default: GfxDrawQuarterEllipse(ctx, w, w, w1, h1); break;
    }
    return;
  }
  GfxSetFillColour(ctx, Colour(state.foreColour));
  switch (corner) {
    case 0x000:
      // The fill takes the same two curve ends as the outline call for this corner, but in the
      // opposite order; this holds in all four cases.
      GfxDrawCornerArc(ctx, w1, w, w, h1);
      // The straight edges meet at the corner the style bits select, here top left. With W 40 and
      // w 4 the upper edge runs from x 1 to 36 at y 2.
      GfxDrawHLine(ctx, 1, W - 2 - h, h);
      GfxDrawVLine(ctx, h, h, H - 2 - h);
      break;
    case 0x100:
      GfxDrawCornerArc(ctx, w, w, w1, h1);
      GfxDrawHLine(ctx, h + 1, W - 1, h);
      GfxDrawVLine(ctx, W - 1 - h, h, H - 2 - h);
      break;
    case 0x200:
      GfxDrawCornerArc(ctx, w, h1, w1, w);
      GfxDrawHLine(ctx, h + 1, W - 1 + h, H - 1 - h);
      GfxDrawVLine(ctx, W - 1 - h, h + 1, H - 1 - h);
      break;
    // With the mask 0x300 this is the one value left, the bottom left corner.
    default:
      GfxDrawCornerArc(ctx, w1, h1, w, w);
      GfxDrawHLine(ctx, 1, W - 2 - h, H - 1 - h);
      GfxDrawVLine(ctx, h, h + 1, H - 1 - h);
      break;
  }
}
