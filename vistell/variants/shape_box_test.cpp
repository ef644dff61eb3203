// Shapes: the point block keeps the project stream aligned, and each shape
// puts its fill, outline and cut-outs where plane geometry says. Expected
// pixels are chosen well inside or outside the figures, so they hold for any
// rasterisation of the outline.
#include "vistell/variants/shape_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vistell/gfx/globals.h"
#include "vistell/variants/testing/variant_test_util.h"

namespace {

constexpr uint32_t kPolygon = 0x10014, kSector = 0x40014, kArc = 0x50014, kRing = 0x90014, kCut = 0xA0014;
constexpr int kFill = 0xF800, kPen = 0x001F;

const std::vector<KeyList> kColours{{{"FgColor", "63488"}, {"FontColor", "31"}}};

KeyList Box(int w, int h, KeyList more = {}) {
  KeyList keys{{"X", "0"}, {"Y", "0"}, {"Width", std::to_string(w)}, {"Height", std::to_string(h)}};
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

// The bytes behind "PointNum": the records, two end bytes, the next line.
std::vector<uint8_t> Block(const std::vector<int>& coordinates) {
  std::vector<uint8_t> bytes;
  for (int c : coordinates) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  for (char c : std::string("\r\nX=7\r\n")) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

using Shapes = ProcessTest;

TEST_F(Shapes, ThePointBlockIsReadAndTheStreamStaysAligned) {
  struct Case {
    const char* what;
    uint32_t code;
    const char* count;
    std::vector<int> coordinates;
    bool fits;
    int taken;  // ParseProperty's result for the key
  } cases[] = {
      {"three points", kPolygon, "3", {1, 2, 300, 4, 5, 65535}, true, 1},
      {"no points", kPolygon, "0", {}, true, 1},
      {"the cut ellipse reads its points but reports the key as not taken", kCut, "2", {10, 20, 30, 40}, true, 0},
      {"a count longer than the block", kPolygon, "40", {1, 2, 3, 4}, false, 1},
      {"a negative count", kPolygon, "-1", {1, 2}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto shape = MakeVariant<CElement>(kModelA, c.code, Box(50, 50));
    ASSERT_TRUE(shape);
    const std::vector<uint8_t> bytes = Block(c.coordinates);
    ProjectCursor cursor(bytes.data(), bytes.size());
    EXPECT_EQ(shape->ParseProperty(cursor, "PointNum", c.count), c.taken);
    const ShapePoints& points = c.code == kPolygon ? static_cast<CShapePart1Box*>(shape.get())->Points()
                                                   : static_cast<CShapePart10Box*>(shape.get())->Points();
    if (!c.fits) {
      EXPECT_TRUE(cursor.truncated);
      EXPECT_EQ(points.Count(), 0);
      continue;
    }
    EXPECT_FALSE(cursor.truncated);
    // The cursor stands at the next line.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cursor.Current()), 5), "X=7\r\n");
    ASSERT_EQ(points.Count() * 2, static_cast<int>(c.coordinates.size()));
    for (int i = 0; i < points.Count(); ++i) {
      EXPECT_EQ(points.Xs()[i], c.coordinates[2 * i]);
      EXPECT_EQ(points.Ys()[i], c.coordinates[2 * i + 1]);
    }
  }
}

TEST_F(Shapes, ThePolygonFillsByStyleAndOutlinesInTheFontColour) {
  const std::vector<uint8_t> bytes = Block({0, 0, 40, 0, 0, 40});
  struct Case {
    const char* style;
    int inside;      // at (8, 8)
    int edgeBelow;   // at (20, 1): inside a 3-pixel pen on the top edge, fill with a thin one
  } cases[] = {
      {"0", kFill, kFill},
      {"2", kFill, kPen},
      {"32770", -1, kPen},  // 0x8002: pen width 3, outline only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    auto shape = MakeVariant<CShapePart1Box>(kModelA, kPolygon, Box(50, 50, {{"Style", c.style}}), kColours);
    ASSERT_TRUE(shape);
    ProjectCursor cursor(bytes.data(), bytes.size());
    shape->ParseProperty(cursor, "PointNum", "3");
    Painted p(*shape);
    const int key = g_GfxTransparentKey;
    EXPECT_EQ(p.At(8, 8), c.inside == -1 ? key : c.inside);
    EXPECT_EQ(p.At(20, 1), c.edgeBelow);
    EXPECT_EQ(p.At(20, 0), kPen);
    EXPECT_EQ(p.At(35, 35), key);  // beyond the hypotenuse
  }
}

TEST_F(Shapes, FewPointsAndOddStylesDrawWithoutFailing) {
  for (const char* count : {"0", "1", "2"}) {
    SCOPED_TRACE(count);
    const std::vector<uint8_t> bytes = Block({5, 5, 30, 30});
    auto shape = MakeVariant<CShapePart1Box>(kModelA, kPolygon, Box(40, 40, {{"Style", "255"}}), kColours);
    ASSERT_TRUE(shape);
    ProjectCursor cursor(bytes.data(), bytes.size());
    shape->ParseProperty(cursor, "PointNum", count);
    Painted p(*shape);
    EXPECT_EQ(p.At(38, 2), g_GfxTransparentKey);
  }
  // A shape without any [State] or point keys.
  auto bare = MakeVariant<CShapePart10Box>(kModelA, kCut, Box(40, 40, {{"InnerRadiusX", "10"}, {"InnerRadiusY", "10"}}));
  ASSERT_TRUE(bare);
  Painted p(*bare);
}

TEST_F(Shapes, SectorAndArcFillTheQuarterBetweenTheirAnglesCountingAnticlockwise) {
  // A 61 x 61 box: centre (30, 30), radii 30; 0 to 90 degrees is the upper right quarter.
  const KeyList angles{{"StartAngle", "0"}, {"EndAngle", "90"}};
  auto sector = MakeVariant<CShapePart4Box>(kModelA, kSector, Box(61, 61, angles), kColours);
  ASSERT_TRUE(sector);
  EXPECT_EQ(sector->StartAngle(), 0);
  EXPECT_EQ(sector->EndAngle(), 90);
  {
    Painted p(*sector);
    EXPECT_EQ(p.At(40, 20), kFill);
    EXPECT_EQ(p.At(20, 40), g_GfxTransparentKey);
    EXPECT_EQ(p.At(20, 20), g_GfxTransparentKey);
    EXPECT_EQ(p.At(45, 30), kPen);  // the radius along 0 degrees
  }
  auto arc = MakeVariant<CShapePart5Box>(kModelA, kArc, Box(61, 61, angles), kColours);
  ASSERT_TRUE(arc);
  Painted p(*arc);
  // The same quarter filled, but outlined by its rim only: no radii.
  EXPECT_EQ(p.At(48, 12), kFill);
  EXPECT_EQ(p.At(45, 30), kFill);
  EXPECT_EQ(p.At(20, 40), g_GfxTransparentKey);
}

TEST_F(Shapes, TheRingAndTheCutEllipseLetTheScreenThroughTheirHoles) {
  const KeyList inner{{"InnerRadiusX", "10"}, {"InnerRadiusY", "10"}};
  auto ring = MakeVariant<CShapePart9Box>(kModelA, kRing, Box(61, 61, inner), kColours);
  ASSERT_TRUE(ring);
  {
    Painted p(*ring);
    EXPECT_EQ(p.At(30, 30), g_GfxTransparentKey);
    EXPECT_EQ(p.At(30, 5), kFill);
    EXPECT_EQ(p.At(30, 20), kPen);  // the inner outline
    EXPECT_EQ(p.At(1, 1), g_GfxTransparentKey);
  }
  // Inner radii of 0: only the outer ellipse, whatever the points.
  auto whole = MakeVariant<CShapePart10Box>(kModelA, kCut, Box(61, 61, {{"InnerRadiusX", "0"}, {"InnerRadiusY", "-4"}}),
                                            kColours);
  ASSERT_TRUE(whole);
  {
    Painted p(*whole);
    EXPECT_EQ(p.At(30, 30), kFill);
  }
  // Rays to the east and the north cut the segment of the inner circle (radius
  // 30 around 50, 50) between its upper right quarter arc and that arc's chord.
  const std::vector<uint8_t> bytes = Block({100, 50, 50, 0, 0, 50, 50, 100});
  for (const char* count : {"4", "2", "1"}) {
    SCOPED_TRACE(count);
    auto cut = MakeVariant<CShapePart10Box>(kModelA, kCut, Box(101, 101, {{"InnerRadiusX", "30"}, {"InnerRadiusY", "30"}}),
                                            kColours);
    ASSERT_TRUE(cut);
    ProjectCursor cursor(bytes.data(), bytes.size());
    cut->ParseProperty(cursor, "PointNum", count);
    Painted p(*cut);
    const bool first = std::string(count) != "1";
    const bool second = std::string(count) == "4";
    EXPECT_EQ(p.At(68, 32), first ? g_GfxTransparentKey : kFill);
    EXPECT_EQ(p.At(32, 68), second ? g_GfxTransparentKey : kFill);
    EXPECT_EQ(p.At(50, 50), kFill);  // the centre lies on the chords' far side
    EXPECT_EQ(p.At(68, 68), kFill);
  }
}

}  // namespace
