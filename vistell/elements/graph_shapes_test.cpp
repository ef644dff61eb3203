// Shapes drawn into the element's own surface, probed pixel by pixel; the
// expected pixels come from the shape rules: a line's box grows by w / 2
// (plain) or 2w (heads), the shaft runs through the middle of the shrunk box,
// outline-only polygons leave their closing edge out, a quarter ellipse is
// centred on the corner the Style bits name.
#include "vistell/elements/graph_shapes.h"

#include <gtest/gtest.h>

#include <memory>

#include "vistell/elements/testing/element_test_util.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/testing/gfx_test_support.h"

namespace {

constexpr int kPen = 0x001F;
constexpr int kFill = 0xF800;

const std::vector<KeyList> kColours = {{{"FgColor", "63488"}, {"FontColor", "31"}}};

class ShapePaint : public ::testing::Test {
 protected:
  // The element's Paint on a surface of its drawing size cleared to the key,
  // as the element base draws it.
  void PaintOf(CElement& e) {
    ctxHandle_ = GfxMakeContext(e.GetDrawingWidth(), e.GetDrawingHeight());
    ctx_ = ctxHandle_.get();
    ASSERT_NE(ctx_, nullptr);
    GfxClearContext(ctx_, g_GfxTransparentKey);
    e.Paint(ctx_);
    EXPECT_EQ(ctx_->penWidth, 1) << "the pen width comes back to 1";
  }
  void TearDown() override {
    ctxHandle_.reset();
  }
  int At(int x, int y) const { return ContextPixel(ctx_, x, y); }
  bool Key(int x, int y) const { return At(x, y) == g_GfxTransparentKey; }
  // Whether the pen colour lies within one pixel of the point.
  bool PenNear(int x, int y) const {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (At(x + dx, y + dy) == kPen) return true;
    return false;
  }

  GfxSession session_{65536};
  GfxContextHandle ctxHandle_;
  GfxContext* ctx_ = nullptr;
};

KeyList Box(int w, int h, const char* style) {
  return {{"X", "10"}, {"Y", "10"}, {"Width", std::to_string(w)}, {"Height", std::to_string(h)}, {"Style", style}};
}

TEST_F(ShapePaint, PlainVerticalLineRunsThroughTheMiddleInsideItsGrownBox) {
  KeyList keys = Box(10, 40, "1026");  // 0x0402: vertical, 3 pixels wide
  keys.push_back({"LineStyle", "0"});
  auto line = MakeElement<CGraphPart1Box>(0x1000A, keys, kColours);
  ASSERT_TRUE(line);
  // Grown by w / 2 = 1 on every side.
  EXPECT_EQ(line->GetRect(), (RECT{9, 9, 20, 50}));
  ASSERT_EQ(line->GetDrawingWidth(), 12);
  ASSERT_EQ(line->GetDrawingHeight(), 42);
  PaintOf(*line);
  // x = (1 + 10) / 2, from 1 inside the top to 1 inside the bottom.
  for (int y : {1, 20, 40}) {
    EXPECT_EQ(At(5, y), kPen) << y;
    EXPECT_EQ(At(4, y), kPen) << y;
    EXPECT_EQ(At(6, y), kPen) << y;
    EXPECT_TRUE(Key(3, y) && Key(7, y)) << "3 pixels wide at " << y;
  }
  EXPECT_TRUE(Key(5, 0));
  EXPECT_TRUE(Key(5, 41));
}

TEST_F(ShapePaint, HeadsAtBothEndsGrowTheBoxByTwiceTheWidth) {
  KeyList keys = Box(50, 10, "512");  // 0x0200: horizontal, 1 pixel
  keys.push_back({"LineStyle", "5"});
  auto line = MakeElement<CGraphPart1Box>(0x1000A, keys, kColours);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->GetRect(), (RECT{8, 8, 61, 21}));
  EXPECT_EQ(line->GetDrawingWidth(), 54);
  PaintOf(*line);
  // The shaft along the middle row between the heads, and heads drawn near
  // both ends of the shrunk box (2 .. 51).
  EXPECT_EQ(At(27, 6), kPen);
  EXPECT_TRUE(PenNear(3, 6) && PenNear(50, 6));
}

TEST_F(ShapePaint, RectangleKeysAndStyleThatDrawsNothing) {
  KeyList keys = Box(30, 20, "0");
  keys.push_back({"RoundRadius", "7"});
  auto rect = MakeElement<CGraphPart2Box>(0x2000A, keys, kColours);
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->GetCornerRadius(), 3);
  PaintOf(*rect);
  EXPECT_EQ(At(15, 0), kPen);
  EXPECT_EQ(At(15, 10), kFill);

  auto outline = MakeElement<CGraphPart2Box>(0x2000A, Box(30, 20, "32768"), kColours);
  ASSERT_TRUE(outline);
  PaintOf(*outline);
  EXPECT_EQ(At(15, 0), kPen);
  EXPECT_TRUE(Key(15, 10)) << "outline only";

  auto none = MakeElement<CGraphPart2Box>(0x2000A, Box(30, 20, "32"), kColours);
  ASSERT_TRUE(none);
  PaintOf(*none);
  EXPECT_TRUE(Key(0, 0) && Key(15, 10));
}

TEST_F(ShapePaint, EllipseFilledOrOutlined) {
  auto filled = MakeElement<CGraphPart3Box>(0x3000A, Box(41, 31, "0"), kColours);
  auto ring = MakeElement<CGraphPart3Box>(0x3000A, Box(41, 31, "32768"), kColours);
  ASSERT_TRUE(filled && ring);
  PaintOf(*filled);
  EXPECT_EQ(At(20, 15), kFill);
  EXPECT_TRUE(PenNear(1, 15));
  EXPECT_TRUE(Key(0, 0));
  PaintOf(*ring);
  EXPECT_TRUE(Key(20, 15)) << "the fill of an outline ellipse is the key";
  EXPECT_TRUE(PenNear(39, 15));
}

// "PointLen" and its block of x, y words.
ProjectCursor PointBlock(std::vector<uint8_t>& bytes, std::initializer_list<std::pair<int, int>> points) {
  for (auto [x, y] : points) {
    bytes.insert(bytes.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y),
                               static_cast<uint8_t>(y >> 8)});
  }
  bytes.insert(bytes.end(), {'\r', '\n'});
  return ProjectCursor(bytes.data(), bytes.size());
}

TEST_F(ShapePaint, PolygonPointsAreBoundedByTheirBlock) {
  auto shape = MakeElement<CGraphPart4Box>(0x4000A, Box(30, 30, "32769"), kColours);  // 0x8001: open, w 2
  ASSERT_TRUE(shape);
  std::vector<uint8_t> bytes;
  ProjectCursor cursor = PointBlock(bytes, {{2, 2}, {25, 2}, {25, 25}});
  shape->ParseProperty(cursor, "PointLen", "3");
  EXPECT_EQ(cursor.pos, 12u);
  EXPECT_FALSE(cursor.truncated);
  EXPECT_EQ(shape->GetXs(), (std::vector<int32_t>{2, 25, 25}));
  EXPECT_EQ(shape->GetYs(), (std::vector<int32_t>{2, 2, 25}));
  PaintOf(*shape);
  EXPECT_EQ(At(12, 2), kPen);
  EXPECT_EQ(At(25, 12), kPen);
  EXPECT_TRUE(Key(13, 13)) << "the closing edge stays out";

  auto closed = MakeElement<CGraphPart4Box>(0x4000A, Box(30, 30, "0"), kColours);
  ASSERT_TRUE(closed);
  bytes.clear();
  cursor = PointBlock(bytes, {{2, 2}, {25, 2}, {25, 25}});
  closed->ParseProperty(cursor, "PointLen", "3");
  PaintOf(*closed);
  EXPECT_EQ(At(13, 13), kPen);
  EXPECT_EQ(At(20, 6), kFill);

  // A count beyond the block, or below 0, reads no point and stops the reader.
  for (const char* count : {"4", "-1", "1073741824"}) {
    auto bad = MakeElement<CGraphPart4Box>(0x4000A, Box(30, 30, "0"), kColours);
    bytes.clear();
    cursor = PointBlock(bytes, {{2, 2}, {25, 2}, {25, 25}});
    bad->ParseProperty(cursor, "PointLen", count);
    EXPECT_TRUE(bad->GetXs().empty()) << count;
    EXPECT_TRUE(cursor.truncated) << count;
    PaintOf(*bad);
    EXPECT_TRUE(Key(13, 13));
  }
}

TEST_F(ShapePaint, QuarterEllipseOutlineAroundTheBottomLeftCorner) {
  // 0x8300: outline only, centred bottom-left: from (1, 1) round to (38, 38).
  auto arc = MakeElement<CGraphPart5Box>(0x5000A, Box(40, 40, "33536"), kColours);
  ASSERT_TRUE(arc);
  PaintOf(*arc);
  EXPECT_TRUE(PenNear(1, 2));
  EXPECT_TRUE(PenNear(37, 38));
  // On the arc half way: centre (1, 38), radii 37.
  EXPECT_TRUE(PenNear(27, 12));
  EXPECT_TRUE(Key(5, 34)) << "no straight edges, no fill";
  EXPECT_TRUE(Key(20, 38) && Key(1, 20));
  EXPECT_TRUE(Key(36, 3)) << "the far corner stays empty";

  // 0x0000 filled: the quadrant round the top-left corner, edges along the top and left.
  auto filled = MakeElement<CGraphPart5Box>(0x5000A, Box(40, 40, "0"), kColours);
  ASSERT_TRUE(filled);
  PaintOf(*filled);
  EXPECT_EQ(At(8, 8), kFill);
  EXPECT_EQ(At(20, 0), kPen);
  EXPECT_EQ(At(0, 20), kPen);
  EXPECT_TRUE(Key(37, 37));
}

}  // namespace
