/*
 * Reads the keys of the static shapes and paints each shape from them. Every ParseProperty tries
 * its own class's key table first and hands an unknown key to its base, which ends at CElement.
 * Point lists come straight out of the project stream, so a successful read has to leave the
 * cursor exactly behind the block. Painting takes the current state, sets colours and pen width
 * through SetShapePen, draws, and puts the line width back to 1. The ring and the cut ellipse draw
 * the whole outer ellipse first and then make their holes by filling with the transparent key.
 */
#include "vistell/variants/shape_box.h"

#include <algorithm>

#include "vistell/core/element_keys.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/ellipse_arc.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"

namespace {

constexpr uint16_t kOutlineOnly = 0x8000;
// Two bytes end every point block.
constexpr size_t kPointBlockTail = 2;
// Points of the inner arcs: 32 bytes of room per pixel of inner radius.
constexpr size_t kArcBytesPerRadius = 32;
// Points 2i and 2i + 1 bound cut-out i.
constexpr int kCutOuts = 2;

}  // namespace

// Both lists are emptied before anything is checked, so a failed or repeated read leaves no old
// points, and they always end up equally long.
void ShapePoints::Read(ProjectCursor& cursor, const char* countText) {
  xs_.clear();
  ys_.clear();
  const int32_t count = ProjectNumber(countText);
  // Computed in 64 bits, since four times a large count would overflow int32_t. A count of 3 needs
  // 12 bytes of records plus the tail, 14 in all; a count of 0 still consumes the 2 tail bytes.
  const long long bytes = 4LL * count;
  if (count < 0 || !cursor.Has(static_cast<size_t>(bytes) + kPointBlockTail)) {
    cursor.SkipBlock(-1);
    return;
  }
  const uint8_t* at = cursor.Current();
  xs_.resize(static_cast<size_t>(count));
  ys_.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < xs_.size(); ++i, at += 4) {
    // The bytes are unsigned, so a coordinate lies in 0..65535: FF FF gives 65535, not -1.
    xs_[i] = at[0] | (at[1] << 8);
    ys_[i] = at[2] | (at[3] << 8);
  }
  cursor.Skip(static_cast<size_t>(bytes) + kPointBlockTail);
}

void CShapeBox::SetShapePen(GfxContext* ctx, const ElementState& state, int penWidth) const {
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  // A fill colour of -1 paints no interior, so whatever the context held there stays visible.
  GfxSetFillColour(ctx, (frameStyle_ & kOutlineOnly) ? -1 : static_cast<GfxColour>(state.foreColour));
  GfxSetPenColour(ctx, static_cast<GfxColour>(state.fontColour));
  // The drawing context keeps its pen width in 8 bits; a width that wraps to
  // 0 draws as the thinnest pen.
  GfxSetLineWidth(ctx, penWidth & 0xFF);
}

int CShapePart1Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Box = CShapePart1Box;
  static const ElementKeys<Box> keys{
      {"PointNum", [](Box& self, const KeyArgs& a) { self.points_.Read(a.cursor, a.value); }},
      {element_keys::kStyle, ElementKeys<Box>::Store<&Box::frameStyle_>},
  };
  // The polygon reports its keys as taken with 1, unlike the other shapes here, which return 0
  // after storing a key.
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

void CShapePart1Box::PaintPolygon(GfxContext* ctx, int dx, int dy) {
  if (!ctx) return;
  const ElementState& state = PaintState(*this);
  SetShapePen(ctx, state, PenWidth());
  // The offset goes into copies. Shifting points_ itself would move the polygon further with each
  // paint.
  std::vector<int32_t> xs = points_.Xs(), ys = points_.Ys();
  for (int32_t& x : xs) x += dx;
  for (int32_t& y : ys) y += dy;
  // Fewer than three points enclose nothing; a line or a dot still shows.
  if (!xs.empty()) GfxDrawPolygon(ctx, xs.data(), ys.data(), points_.Count());
  GfxSetLineWidth(ctx, 1);
}

int CShapeAngleBox::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Box = CShapeAngleBox;
  using Keys = ElementKeys<Box>;
  static const Keys keys{
      {"StartAngle", Keys::Store<&Box::startAngle_>},
      {"EndAngle", Keys::Store<&Box::endAngle_>},
      {element_keys::kStyle, Keys::Store<&Box::frameStyle_>},
  };
  // The panel's loader reports these keys as not taken.
  if (keys.Parse(*this, cursor, key, value)) return 0;
  return CElement::ParseProperty(cursor, key, value);
}

void CShapeAngleBox::Paint(GfxContext* ctx) {
  if (!ctx) return;
  const ElementState& state = PaintState(*this);
  const int lw = LineWidth();
  RECT box{0, 0, drawingWidth_ - 1, drawingHeight_ - 1};
  // The pen straddles the outline, so the box shrinks by half its width to keep a thick line
  // inside the element. In a 61 x 61 box a width of 3 shrinks 0..60 to 1..59 and gives radii of 29
  // around (30, 30). LineWidth() is used because PenWidth() wraps to 0 for a low byte of 255.
  GfxDeflateRect(&box, lw / 2, lw / 2);
  const int rx = (box.right - box.left) >> 1, ry = (box.bottom - box.top) >> 1;
  SetShapePen(ctx, state, lw);
  if (IsSector()) {
    GfxDrawEllipsePie(ctx, box.left + rx, box.top + ry, rx, ry, startAngle_, endAngle_);
  } else {
    GfxDrawEllipseArc(ctx, box.left + rx, box.top + ry, rx, ry, startAngle_, endAngle_);
  }
  GfxSetLineWidth(ctx, 1);
}

int CShapePart9Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Box = CShapePart9Box;
  using Keys = ElementKeys<Box>;
  static const Keys keys{
      {"InnerRadiusX", Keys::Store<&Box::innerX_>},
      {"InnerRadiusY", Keys::Store<&Box::innerY_>},
      {element_keys::kStyle, Keys::Store<&Box::frameStyle_>},
  };
  if (keys.Parse(*this, cursor, key, value)) return 0;
  return CElement::ParseProperty(cursor, key, value);
}

// The radii are stored as the project gives them and limited here on each use. Paint of the cut
// ellipse relies on that: a negative radius would turn into a huge buffer size.
int CShapePart9Box::InnerX() const { return std::clamp(innerX_, 0, kMaxProjectSize); }
int CShapePart9Box::InnerY() const { return std::clamp(innerY_, 0, kMaxProjectSize); }

void CShapePart9Box::PaintOuterEllipse(GfxContext* ctx, const ElementState& state) {
  const int lw = LineWidth();
  RECT box{0, 0, drawingWidth_ - 1, drawingHeight_ - 1};
  GfxDeflateRect(&box, lw / 2, lw / 2);
  GfxClearContext(ctx, g_GfxTransparentKey);
  SetShapePen(ctx, state, lw);
  GfxDrawEllipse(ctx, drawingWidth_ / 2, drawingHeight_ / 2, (box.right - box.left) / 2, (box.bottom - box.top) / 2);
  // The fill turns into the key only after the outer ellipse is drawn; the pen colour and width
  // stay as set, so the callers' next figure cuts a hole with an outline.
  GfxSetFillColour(ctx, g_GfxTransparentKey);
  GfxSetTransparentColour(ctx, g_GfxTransparentKey);
}

void CShapePart9Box::Paint(GfxContext* ctx) {
  if (!ctx) return;
  PaintOuterEllipse(ctx, PaintState(*this));
  // The inside becomes the key, so it shows through, and keeps its outline.
  GfxDrawEllipse(ctx, drawingWidth_ / 2, drawingHeight_ / 2, InnerX(), InnerY());
  GfxSetLineWidth(ctx, 1);
}

int CShapePart10Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<CShapePart10Box> keys{
      {"PointNum", [](CShapePart10Box& self, const KeyArgs& a) { self.points_.Read(a.cursor, a.value); }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 0;
  // Radii and style are not in this class's table, so they reach the ring's parser here.
  return CShapePart9Box::ParseProperty(cursor, key, value);
}

void CShapePart10Box::Paint(GfxContext* ctx) {
  if (!ctx) return;
  const ElementState& state = PaintState(*this);
  PaintOuterEllipse(ctx, state);
  const int ix = InnerX(), iy = InnerY();
  const int cx = drawingWidth_ / 2, cy = drawingHeight_ / 2;
  // A zero radius encloses no area to cut, so the outer ellipse stays whole.
  if (ix == 0 || iy == 0) {
    GfxSetLineWidth(ctx, 1);
    return;
  }
  // Radii of 30 and 30 give 1920 bytes, which is 480 coordinates in each array.
  const size_t bytes = kArcBytesPerRadius * static_cast<size_t>(ix + iy);
  std::vector<int32_t> xs(bytes / sizeof(int32_t)), ys(bytes / sizeof(int32_t));
  const GfxColour pen = static_cast<GfxColour>(state.fontColour);
  const int lw = PenWidth();
  const auto& px = points_.Xs();
  const auto& py = points_.Ys();
  for (int i = 0; i < kCutOuts; ++i) {
    // A cut-out whose two points the project does not give is left out.
    const size_t a = 2 * static_cast<size_t>(i), b = a + 1;
    if (b >= px.size()) break;
    // The count goes in as room in bytes and comes back as a number of points, so the list is
    // built anew for each cut-out. An untouched 1920 exceeds the 480 entries and is rejected
    // below.
    GfxPointList list{xs.data(), ys.data(), static_cast<uint32_t>(bytes)};
    GfxCollectEllipseArcPoints(cx, cy, ix, iy, px[a], py[a], px[b], py[b], &list);
    // A collection that gave nothing may leave the room in the count.
    if (list.count == 0 || list.count > xs.size()) continue;
    const int n = static_cast<int>(list.count);
    if (lw == 1) {
      // With a thin pen the polygon is filled and edged in the key, then the arc is set point by
      // point and the chord drawn from first to last point. Other widths, including a wrapped 0,
      // let the polygon draw its own outline.
      GfxSetPenColour(ctx, g_GfxTransparentKey);
      GfxDrawPolygon(ctx, xs.data(), ys.data(), n);
      GfxSetPenColour(ctx, pen);
      for (int k = 0; k < n; ++k) GfxDrawPoint(ctx, xs[k], ys[k]);
      GfxDrawLine(ctx, xs[0], ys[0], xs[n - 1], ys[n - 1]);
    } else {
      GfxSetPenColour(ctx, pen);
      GfxDrawPolygon(ctx, xs.data(), ys.data(), n);
    }
  }
  GfxSetLineWidth(ctx, 1);
}
