// The moving graphics: state pictures picked from a value or animated on
// the injected clock, moved state pictures, value-driven shapes and the
// panel-rendered picture renewed row by row. Expected states, boxes and
// requests are worked out by hand from the element rules.
#include "vistell/elements/move_part_box.h"

#include <gtest/gtest.h>

#include "platform/byte_io.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/screen_visit.h"
#include "vistell/core/testing/ask_moments_test_util.h"
#include "vistell/elements/graph_shapes.h"
#include "vistell/elements/move_picture_box.h"
#include "vistell/elements/move_shape_box.h"
#include "vistell/elements/testing/process_test_util.h"

namespace {

constexpr uint32_t kGraphLine = 0x1000A;
constexpr uint32_t kStatePicture = 0x10007, kMovedPicture = 0x20007, kLine = 0x30007, kRectangle = 0x40007,
                   kEllipse = 0x50007, kPanelPicture = 0x70007;

std::vector<KeyList> States(int n) {
  std::vector<KeyList> states;
  for (int i = 0; i < n; ++i) states.push_back({{"FgColor", std::to_string(i + 1)}});
  return states;
}

using StatePicture = ProcessTest;

TEST_F(StatePicture, AnimationStepsOncePerChangeTimeWhileTheValueAsks) {
  auto move = MakeElement<CMovePart1Box>(
      kStatePicture, {{"Style", "1"}, {"nState", "3"}, {"ChangeTime", "500"}, {"ReadMemLen", "2"},
                      {"ReadMemFmt", "3"}, {"ReadVar", "01"}, {"Width", "10"}, {"Height", "10"}},
      States(3));
  ASSERT_TRUE(move);
  panel.Serve(0, 2, {1});
  std::vector<int> shown;
  for (int i = 0; i < 16; ++i) {
    tick += 100;
    move->Refresh();
    if (shown.empty() || shown.back() != move->GetStateIndex()) shown.push_back(move->GetStateIndex());
  }
  // Loaded on the last state; a step after more than 500 ms: at 600, 1200, ...
  EXPECT_EQ(shown, (std::vector<int>{2, 1, 2}));
  for (int i = 0; i < 12; ++i) {
    tick += 100;
    move->Refresh();
  }
  EXPECT_EQ(move->GetStateIndex(), 1);  // 0 at 1800, 1 at 2400
  panel.Serve(0, 2, {0});
  move->Refresh();
  EXPECT_EQ(move->GetStateIndex(), 0);
}

TEST_F(StatePicture, ValueToStateBySizeCodeAndKind) {
  struct Step {
    uint32_t value;
    int state;
    int cycle;
  };
  struct Case {
    const char* what;
    const char *memLen, *kind, *states;
    std::vector<Step> steps;
  } cases[] = {
      {"bit index", "4", "3", "5", {{0x0008, 3, 3}, {0, 3, 16}, {0x0100, 3, 16}, {0x0002, 1, 1}}},
      {"BCD word", "2", "1", "20", {{0x0012, 12, 12}, {0x001A, 12, 12}, {0x0021, 12, 12}}},
      {"bit index from 1", "6", "3", "5", {{0x0004, 3, 3}, {0, 0, 0}, {0x0100, 0, 0}}},
      // The state loaded last is current: a value naming it changes nothing.
      {"word out of range", "2", "3", "3", {{2, 2, 0}, {7, 2, 0}, {1, 1, 1}}},
      {"one bit", "1", "3", "2", {{3, 1, 0}, {2, 0, 0}, {5, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto move = MakeElement<CMovePart1Box>(
        kStatePicture, {{"nState", c.states}, {"ReadMemLen", c.memLen}, {"ReadMemFmt", c.kind}, {"ReadVar", "01"},
                        {"Width", "10"}, {"Height", "10"}},
        States(std::atoi(c.states)));
    ASSERT_TRUE(move);
    for (const Step& s : c.steps) {
      panel.Serve(0, 2, {s.value});
      move->Refresh();
      EXPECT_EQ(move->GetStateIndex(), s.state) << s.value;
      EXPECT_EQ(move->GetCycleIndex(), s.cycle) << s.value;
    }
  }
}

TEST_F(StatePicture, InvalidValueShowsTheBlackBoxOverTheState) {
  auto move = MakeElement<CMovePart1Box>(
      kStatePicture, {{"nState", "5"}, {"ReadMemLen", "4"}, {"ReadMemFmt", "3"}, {"ReadVar", "01"}, {"Width", "20"},
                      {"Height", "16"}},
      States(5));
  panel.Serve(0, 2, {0x0008});
  move->Refresh();
  {
    Painted p(*move);
    EXPECT_EQ(p.At(10, 8), 4);  // state 3's colour
  }
  panel.Serve(0, 2, {0});
  move->Refresh();
  Painted p(*move);
  EXPECT_EQ(p.At(10, 8), g_GfxBlackColour);
  EXPECT_NE(p.At(0, 0), g_GfxBlackColour);  // the raised frame
}

TEST_F(StatePicture, MovedPictureFollowsStateAndPosition) {
  auto keys = [](const char* style, const char* kind) {
    return KeyList{{"Style", style}, {"nState", "2"}, {"ReadMemLen", "2"}, {"ReadMemFmt", kind}, {"ReadVar", "01"},
                   {"X", "5"}, {"Y", "6"}, {"Width", "30"}, {"Height", "20"}};
  };
  auto still = MakeElement<CMovePart2Box>(kMovedPicture, keys("0", "3"), States(2));
  auto moving = MakeElement<CMovePart2Box>(kMovedPicture, keys("2", "3"), States(2));
  auto signedMove = MakeElement<CMovePart2Box>(kMovedPicture, keys("2", "2"), States(2));
  ASSERT_TRUE(still && moving && signedMove);
  EXPECT_EQ(still->GetReadItem().count, 3);
  panel.Serve(0, 2, {1, 300, 40});
  still->Refresh();
  moving->Refresh();
  EXPECT_EQ(still->GetStateIndex(), 1);
  EXPECT_EQ(still->GetRect().left, 5);
  EXPECT_EQ(moving->GetRect().left, 300);
  EXPECT_EQ(moving->GetRect().top, 40);
  EXPECT_EQ(moving->GetRect().right, 329);
  EXPECT_EQ(moving->GetRect().bottom, 59);
  panel.Serve(0, 2, {0, 0xFFF6, 7});
  signedMove->Refresh();
  EXPECT_EQ(signedMove->GetRect().left, -10);
  // Style 2 keeps an opaque background in the state's colour.
  Painted p(*moving);
  EXPECT_EQ(p.At(3, 3), 2);
}

// ---- value-driven shapes ----

using Shapes = ProcessTest;

TEST_F(Shapes, LineBoxFromItsEndPoints) {
  struct Case {
    const char* what;
    const char *style, *lineStyle;
    std::vector<uint32_t> words;
    RECT box;
    uint16_t direction;
  } cases[] = {
      {"falling", "0", "0", {50, 80, 10, 20}, {10, 20, 50, 80}, 0x100},
      {"rising", "0", "0", {10, 80, 50, 20}, {10, 20, 50, 80}, 0},
      {"vertical", "0", "0", {30, 40, 30, 10}, {30, 10, 30, 40}, 0x400},
      {"horizontal", "0", "0", {10, 40, 60, 40}, {10, 40, 60, 40}, 0x200},
      {"arrow, pen 2: margin 4", "1", "1", {50, 80, 10, 20}, {6, 16, 54, 84}, 0x100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto line = MakeElement<CMovePart3Box>(
        kLine, {{"ReadMemLen", "2"}, {"ReadVar", "01"}, {"ReadMemFmt", "3"}, {"Style", c.style}, {"Vary", "1"}, {"LineStyle", c.lineStyle}},
        States(1));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetReadItem().count, 6);
    panel.Serve(0, 2, c.words);
    line->Refresh();
    EXPECT_EQ(line->GetRect().left, c.box.left);
    EXPECT_EQ(line->GetRect().top, c.box.top);
    EXPECT_EQ(line->GetRect().right, c.box.right);
    EXPECT_EQ(line->GetRect().bottom, c.box.bottom);
    EXPECT_EQ(line->GetFrameStyle() & 0x700, c.direction);
  }
}

// Every line style in every direction on a box of 31 x 21 with pen width 1, for
// the value-driven line and the static one. Line style 1 to 6 grows the box by
// 2 on each side. The value-driven line paints with a margin of 2 around its
// box and shrinks it by 2 (by 0 for line style 0), so its line runs 31 x 21
// pixels from (4, 4), or from (2, 2) with line style 0; the static line shrinks
// its own box by 2 (by 0): from (2, 2), or (0, 0). Both ends of the line are
// drawn; a head's tip and base corners are those worked out by hand for the box
// (0,0)-(30,20), moved to where the line starts; a dot (radius 1) also covers
// the pixel beside its centre (on a vertical line the lower dot sits one row
// up). On a diagonal the two corners of the other diagonal stay empty.
TEST_F(Shapes, EveryLineStyleInEveryDirectionEndsWhereTheDirectionSays) {
  struct Head {
    POINT tip, corner1, corner2;
  };
  struct Direction {
    const char* what;
    int flags;
    POINT from, to;      // the line's ends in (0,0)-(30,20): the head of style 1 sits at `to`
    Head forward, back;  // heads of styles 1 and 3
    POINT dotFrom, dotTo;  // dot centres: a vertical line's end dot sits one row up
    std::vector<POINT> empty;
  } directions[] = {
      {"vertical", 0x400, {15, 0}, {15, 20}, {{15, 20}, {12, 9}, {18, 9}}, {{15, 0}, {18, 11}, {12, 11}},
       {15, 0}, {15, 19}, {{0, 0}, {30, 0}, {0, 20}, {30, 20}}},
      {"horizontal", 0x200, {0, 10}, {30, 10}, {{30, 10}, {19, 13}, {19, 7}}, {{0, 10}, {11, 7}, {11, 13}},
       {0, 10}, {30, 10}, {{0, 0}, {30, 0}, {0, 20}, {30, 20}}},
      {"falling", 0x100, {0, 0}, {30, 20}, {{30, 20}, {19, 16}, {23, 11}}, {{0, 0}, {11, 4}, {7, 9}},
       {0, 0}, {30, 20}, {{30, 0}, {0, 20}}},
      {"rising", 0, {0, 20}, {30, 0}, {{30, 0}, {23, 9}, {19, 4}}, {{0, 20}, {7, 11}, {11, 16}},
       {0, 20}, {30, 0}, {{0, 0}, {30, 20}}},
  };
  const int fg = 1;
  for (const bool driven : {true, false}) {
    for (const Direction& d : directions) {
      for (int L = 0; L <= 6; ++L) {
        SCOPED_TRACE(std::string(driven ? "value-driven " : "static ") + d.what + ", line style " + std::to_string(L));
        const KeyList keys = {{"X", "0"},
                              {"Y", "0"},
                              {"Width", "31"},
                              {"Height", "21"},
                              {"Style", std::to_string(d.flags)},
                              {"LineStyle", std::to_string(L)}};
        std::unique_ptr<CElement> line;
        if (driven)
          line = MakeElement<CMovePart3Box>(kLine, keys, States(1));
        else
          line = MakeElement<CGraphPart1Box>(kGraphLine, keys, {{{"FontColor", std::to_string(fg)}}});
        ASSERT_TRUE(line);
        const GfxContextHandle ctxHandle = GfxMakeContext(40, 30);
        GfxContext* ctx = ctxHandle.get();
        GfxClearContext(ctx, g_GfxTransparentKey);
        line->Paint(ctx);
        const int at = (L == 0 ? 2 : 4) - (driven ? 0 : 2);
        auto pixel = [&](POINT p) { return ContextPixel(ctx, p.x + at, p.y + at); };
        EXPECT_EQ(pixel(d.from), fg) << "start";
        EXPECT_EQ(pixel(d.to), fg) << "end";
        std::vector<Head> heads;
        if (L == 1 || L == 2 || L == 5) heads.push_back(d.forward);
        if (L == 3 || L == 4 || L == 5) heads.push_back(d.back);
        for (const Head& h : heads) {
          for (POINT p : {h.tip, h.corner1, h.corner2}) EXPECT_EQ(pixel(p), fg) << "head at " << p.x << "," << p.y;
        }
        // The dot of styles 2 and 4 sits at the end without a head, style 6
        // has one at each end.
        auto besideDot = [&](POINT p) { return d.flags == 0x200 ? POINT{p.x, p.y - 1} : POINT{p.x - 1, p.y}; };
        if (L == 1 || L == 2 || L == 6) {
          EXPECT_EQ(pixel(besideDot(d.dotFrom)), L == 2 || L == 6 ? fg : g_GfxTransparentKey) << "dot at the start";
        }
        if (L == 3 || L == 4 || L == 6) {
          EXPECT_EQ(pixel(besideDot(d.dotTo)), L == 4 || L == 6 ? fg : g_GfxTransparentKey) << "dot at the end";
        }
        for (POINT p : d.empty) EXPECT_EQ(pixel(p), g_GfxTransparentKey) << "corner " << p.x << "," << p.y;
      }
    }
  }
}

// Only bits 8 to 10 of the Style word give a line's direction: with bit 15
// or bit 11 set beside the pen width (Style 0x8001, 0x0801: pen width 2, no
// direction bit) the line rises, its head and its shaft on one straight line
// from the lower left to the upper right of the box (0,0)-(30,20). By hand:
// head length 13, half-width 5, unit vector (30, -20) / 36.0555. Line style 2
// points to the upper right: tip (30,0), base centre (19.18, 7.21), corners
// (22,11) and (16,3), the shaft from (0,20) (the dot, radius 2) to (24,3).
// Line style 3 points to the lower left: tip (0,20), corners (8,9) and
// (14,17), the shaft from (5,16) to (30,0). The falling line's corners
// (0,0) and (30,20) stay empty, and so does the flat shaft a head at one of
// them would draw, (0,20) to (24,16) or (5,3) to (30,0).
TEST_F(Shapes, OnlyTheDirectionBitsTurnALine) {
  struct Case {
    int lineStyle;
    std::vector<POINT> pen, empty;
    POINT shaftFrom, shaftTo;
  } cases[] = {
      {2, {{30, 0}, {22, 11}, {16, 3}, {0, 20}, {1, 20}}, {{0, 0}, {30, 20}, {12, 18}, {20, 17}}, {0, 20}, {24, 3}},
      {3, {{0, 20}, {8, 9}, {14, 17}, {30, 0}}, {{0, 0}, {30, 20}, {12, 2}, {20, 1}}, {5, 16}, {30, 0}},
  };
  const int fg = 1;
  for (const int style : {0x8001, 0x0801}) {
    for (const bool driven : {true, false}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(driven ? "value-driven" : "static") + ", Style " + std::to_string(style) +
                     ", line style " + std::to_string(c.lineStyle));
        const KeyList keys = {{"X", "0"},     {"Y", "0"}, {"Width", "31"}, {"Height", "21"},
                              {"Style", std::to_string(style)}, {"LineStyle", std::to_string(c.lineStyle)}};
        std::unique_ptr<CElement> line;
        if (driven)
          line = MakeElement<CMovePart3Box>(kLine, keys, States(1));
        else
          line = MakeElement<CGraphPart1Box>(kGraphLine, keys, {{{"FontColor", std::to_string(fg)}}});
        ASSERT_TRUE(line);
        const GfxContextHandle ctxHandle = GfxMakeContext(50, 40);
        GfxContext* ctx = ctxHandle.get();
        GfxClearContext(ctx, g_GfxTransparentKey);
        line->Paint(ctx);
        // The box sits 2w in from the surface's edge, and the value-driven
        // line's surface has a further 2w around the element.
        const int at = driven ? 8 : 4;
        auto pixel = [&](POINT p) { return ContextPixel(ctx, p.x + at, p.y + at); };
        for (POINT p : c.pen) EXPECT_EQ(pixel(p), fg) << "at " << p.x << "," << p.y;
        for (POINT p : c.empty) EXPECT_EQ(pixel(p), g_GfxTransparentKey) << "at " << p.x << "," << p.y;
        // Along the shaft, two pixels wide: at every column a pen pixel in
        // the row the straight line passes or the one beside it.
        for (int x = c.shaftFrom.x + 1; x < c.shaftTo.x; ++x) {
          const double y = c.shaftFrom.y + double(c.shaftTo.y - c.shaftFrom.y) * (x - c.shaftFrom.x) /
                                               (c.shaftTo.x - c.shaftFrom.x);
          const int row = static_cast<int>(y);
          EXPECT_TRUE(pixel({x, row}) == fg || pixel({x, row + 1}) == fg) << "shaft at x " << x << ", y " << y;
        }
      }
    }
  }
}

// A vertical or horizontal line's box is only the pen wide: arrow heads at
// both ends still draw, with the shaft between them.
TEST_F(Shapes, ArrowsAtBothEndsOnAStraightLine) {
  const struct {
    const char* what;
    int flags;
    const char *width, *height;
    POINT top, bottom, middle;
  } cases[] = {
      {"vertical", 0x400, "1", "21", {4, 4}, {4, 24}, {4, 14}},
      {"horizontal", 0x200, "31", "1", {4, 4}, {34, 4}, {19, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto line = MakeElement<CMovePart3Box>(kLine, {{"X", "0"}, {"Y", "0"}, {"Width", c.width}, {"Height", c.height},
                                                   {"Style", std::to_string(c.flags)}, {"LineStyle", "5"}},
                                           States(1));
    ASSERT_TRUE(line);
    const GfxContextHandle ctxHandle = GfxMakeContext(40, 30);
    GfxContext* ctx = ctxHandle.get();
    GfxClearContext(ctx, g_GfxTransparentKey);
    line->Paint(ctx);
    EXPECT_EQ(ContextPixel(ctx, c.top.x, c.top.y), 1);
    EXPECT_EQ(ContextPixel(ctx, c.bottom.x, c.bottom.y), 1);
    EXPECT_EQ(ContextPixel(ctx, c.middle.x, c.middle.y), 1);
  }
}

TEST_F(Shapes, LineColourChangeKeepsTheBoxAndProjectBoxStandsWithoutPoints) {
  auto line = MakeElement<CMovePart3Box>(
      kLine, {{"ReadMemLen", "2"}, {"ReadVar", "01"}, {"ReadMemFmt", "3"}, {"Style", "1"}, {"Vary", "3"}, {"LineStyle", "1"}},
      States(1));
  panel.Serve(0, 2, {50, 80, 10, 20, 7});
  line->Refresh();
  panel.Serve(0, 2, {50, 80, 10, 20, 9});
  line->Refresh();
  EXPECT_EQ(line->GetRect().left, 6);
  EXPECT_EQ(line->GetDrawingWidth(), 49);
  EXPECT_EQ(line->GetState()->foreColour, 9u);
  // Vary without bit 0: the project's box, colour and twinkle from the panel.
  auto fixed = MakeElement<CMovePart3Box>(
      kLine, {{"ReadMemLen", "2"}, {"ReadVar", "01"}, {"ReadMemFmt", "3"}, {"X", "100"}, {"Y", "50"}, {"Width", "30"}, {"Height", "20"},
              {"Vary", "6"}},
      States(1));
  panel.Serve(0, 2, {5, 1});
  fixed->Refresh();
  EXPECT_EQ(fixed->GetRect().left, 100);
  EXPECT_EQ(fixed->GetRect().bottom, 69);
  EXPECT_EQ(fixed->GetState()->foreColour, 5u);
  EXPECT_EQ(fixed->GetState()->twinkle, 1u);
}

TEST_F(Shapes, AWiderSizeCodeReadsNoMoreThanTheSixWords) {
  // Size code 3 would ask for six double words (24 bytes): the block of six
  // 16-bit words takes the first 12 bytes and nothing beyond.
  auto box = MakeElement<CMovePart4Box>(
      kRectangle, {{"ReadMemLen", "3"}, {"ReadVar", "01"}, {"ReadMemFmt", "3"}, {"Vary", "3"}}, States(1));
  auto moved = MakeElement<CMovePart2Box>(
      kMovedPicture, {{"Style", "2"}, {"nState", "2"}, {"ReadMemLen", "3"}, {"ReadVar", "01"}, {"ReadMemFmt", "3"},
                      {"Width", "4"}, {"Height", "4"}},
      States(2));
  ASSERT_TRUE(box && moved);
  EXPECT_EQ(box->GetReadItem().count, 6);
  panel.Serve(0, 4, {0x00140010, 0x00300020, 0x99999999, 0x99999999, 0x99999999, 0x99999999});
  box->Refresh();
  EXPECT_EQ(box->GetRect().left, 0x10);
  EXPECT_EQ(box->GetRect().top, 0x14);
  EXPECT_EQ(box->GetDrawingWidth(), 0x20);
  EXPECT_EQ(box->GetDrawingHeight(), 0x30);
  // Three double words for three 16-bit words: state 1 at (7, 0) from the
  // first six bytes.
  panel.Serve(0, 4, {0x00070001, 0x12340000, 0x99999999});
  moved->Refresh();
  EXPECT_EQ(moved->GetStateIndex(), 1);
  EXPECT_EQ(moved->GetRect().left, 7);
  EXPECT_EQ(moved->GetRect().top, 0);
}

TEST_F(Shapes, RectangleSizesAndColoursFromWords) {
  auto box = [&](const char* kind) {
    return MakeElement<CMovePart4Box>(
        kRectangle, {{"ReadMemLen", "2"}, {"ReadVar", "01"}, {"ReadMemFmt", kind}, {"X", "1"}, {"Y", "2"}, {"Width", "30"},
                     {"Height", "30"}, {"Vary", "7"}},
        States(1));
  };
  auto plain = box("3"), signedBox = box("2");
  panel.Serve(0, 2, {100, 50, 0, 30, 0x1234});
  plain->Refresh();
  EXPECT_EQ(plain->GetRect().left, 100);
  EXPECT_EQ(plain->GetDrawingWidth(), 0);
  EXPECT_EQ(plain->GetState()->foreColour, 0x1234u);
  panel.Serve(0, 2, {0xFFF6, 50, 0xFFFF, 30, 0x8000});
  signedBox->Refresh();
  EXPECT_EQ(signedBox->GetRect().left, -10);
  EXPECT_EQ(signedBox->GetDrawingWidth(), 0);
  EXPECT_EQ(signedBox->GetState()->foreColour, 0u);
}

TEST_F(Shapes, EllipseFromCentreAndRadiiAndTwinkleInverts) {
  auto ellipse = MakeElement<CMovePart5Box>(
      kEllipse, {{"ReadMemLen", "2"}, {"ReadVar", "01"}, {"ReadMemFmt", "3"}, {"X", "0"}, {"Y", "0"}, {"Width", "10"}, {"Height", "10"},
                 {"Vary", "11"}},
      States(1));
  panel.Serve(0, 2, {100, 100, 20, 10, 0});
  ellipse->Refresh();
  EXPECT_EQ(ellipse->GetRect().left, 80);
  EXPECT_EQ(ellipse->GetRect().top, 90);
  EXPECT_EQ(ellipse->GetDrawingWidth(), 40);
  EXPECT_EQ(ellipse->GetDrawingHeight(), 20);
  EXPECT_EQ(ellipse->GetState()->twinkle, 0u);

  // A rectangle drawn with its twinkle word 1 is the inverse of the one
  // drawn with 0, frame after frame.
  auto rect = MakeElement<CMovePart4Box>(
      kRectangle, {{"ReadMemLen", "2"}, {"ReadVar", "01"}, {"ReadMemFmt", "3"}, {"Width", "12"}, {"Height", "8"}, {"Vary", "8"}},
      {{{"FgColor", "2016"}, {"FontColor", "31"}}});
  panel.Serve(0, 2, {0});
  rect->Refresh();
  Painted plain(*rect);
  panel.Serve(0, 2, {1});
  for (int frame = 0; frame < 2; ++frame) {
    rect->Refresh();
    Painted inverted(*rect);
    EXPECT_EQ(inverted.At(6, 4), (~plain.At(6, 4)) & 0xFFFF);
    EXPECT_EQ(inverted.At(0, 0), (~plain.At(0, 0)) & 0xFFFF);
  }
}

// ---- panel-rendered picture ----

// A 16-bit picture record of w x h in one colour.
std::vector<uint8_t> Record(int w, int h, uint16_t colour) {
  std::vector<uint8_t> rows;
  for (int i = 0; i < w * h; ++i) {
    rows.push_back(static_cast<uint8_t>(colour));
    rows.push_back(static_cast<uint8_t>(colour >> 8));
  }
  return MakePicture(w, h, 16, rows);
}

// A BMP file of w x 1 pixels, 16 bits a pixel, in one colour.
std::vector<uint8_t> Bmp(int w, uint16_t colour) {
  const uint32_t stride = (static_cast<uint32_t>(w) * 2 + 3) & ~3u;
  std::vector<uint8_t> bmp(54 + stride, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  platform::StoreU32LE(bmp.data() + 2, static_cast<uint32_t>(bmp.size()));
  platform::StoreU32LE(bmp.data() + 10, 54);
  platform::StoreU32LE(bmp.data() + 14, 40);
  platform::StoreU32LE(bmp.data() + 18, static_cast<uint32_t>(w));
  platform::StoreU32LE(bmp.data() + 22, 1);
  bmp[26] = 1;
  bmp[28] = 16;
  for (int x = 0; x < w; ++x) platform::StoreU16LE(bmp.data() + 54 + 2 * x, colour);
  return bmp;
}

class PanelPicture : public ProcessTest {
 protected:
  void TearDown() override {
    DropDeferredPanelRequests();
    ProcessTest::TearDown();
  }
  // One refresh after ms milliseconds, then what the Processing thread does
  // once the view lock is let go.
  void Pass(CMovePart7Box& e, uint32_t ms = 101) {
    tick += ms;
    e.Refresh();
    RunDeferredPanelRequests();
  }
};

TEST_F(PanelPicture, RowsRenewedTopToBottomAtMostEvery100ms) {
  auto picture = MakeElement<CMovePart7Box>(kPanelPicture, {{"X", "10"}, {"Y", "20"}, {"Width", "4"}, {"Height", "3"}});
  ASSERT_TRUE(picture);
  for (uint16_t colour : {0x1111, 0x2222, 0x3333, 0x4444}) panel.images.push_back(Record(4, 1, colour));
  Pass(*picture, 100);  // not more than 100 ms since the start: no request
  EXPECT_TRUE(panel.imageRequests.empty());
  Pass(*picture);
  ASSERT_EQ(panel.imageRequests.size(), 1u);
  EXPECT_EQ(panel.imageRequests[0], (std::array<int32_t, 4>{10, 20, 13, 21}));
  EXPECT_TRUE(picture->IsWaiting());
  Pass(*picture, 1);  // the answer is drawn at the next refresh
  EXPECT_EQ(picture->GetRowIndex(), 1u);
  Pass(*picture, 50);
  EXPECT_EQ(panel.imageRequests.size(), 1u);
  for (int i = 0; i < 3; ++i) Pass(*picture);
  // Rows 1 and 2, then row 0 again: the refresh that takes an answer more
  // than 100 ms old asks for the next row.
  ASSERT_EQ(panel.imageRequests.size(), 4u);
  EXPECT_EQ(panel.imageRequests[1][1], 21);
  EXPECT_EQ(panel.imageRequests[2][1], 22);
  EXPECT_EQ(panel.imageRequests[3][1], 20);
  Pass(*picture, 1);
  Painted p(*picture);
  EXPECT_EQ(p.At(0, 0), 0x4444);
  EXPECT_EQ(p.At(3, 1), 0x2222);
  EXPECT_EQ(p.At(2, 2), 0x3333);
}

TEST_F(PanelPicture, FailedOrShortAnswersKeepTheRowsAndAskAgain) {
  auto picture = MakeElement<CMovePart7Box>(kPanelPicture, {{"X", "0"}, {"Y", "0"}, {"Width", "4"}, {"Height", "3"}});
  panel.images.push_back(Record(4, 1, 0x1111));
  std::vector<uint8_t> cut = Record(4, 1, 0x2222);
  cut.pop_back();
  panel.images.push_back({});
  panel.images.push_back(cut);
  for (int i = 0; i < 3; ++i) Pass(*picture);
  ASSERT_EQ(panel.imageRequests.size(), 3u);
  for (size_t i = 1; i < panel.imageRequests.size(); ++i) EXPECT_EQ(panel.imageRequests[i][1], 1);
  EXPECT_EQ(picture->GetRowIndex(), 1u);
  Painted p(*picture);
  EXPECT_EQ(p.At(1, 0), 0x1111);
  EXPECT_EQ(p.At(1, 1), g_GfxTransparentKey);
}

// The copy holds rows of two passes as the next one comes in: it is as old
// as its oldest row, the one the next answer renews, not as young as the
// row fetched last. Each step's answer is to the ask before it; asks lie
// 10 s apart. "silent": no answer came; the row is asked again.
TEST_F(PanelPicture, ThePictureIsAsOldAsItsOldestRow) {
  auto picture = MakeElement<CMovePart7Box>(kPanelPicture, {{"Width", "4"}, {"Height", "3"}});
  ASSERT_TRUE(picture);
  const std::vector<uint8_t> row = Record(4, 1, 0x1111), silent;
  const struct {
    const std::vector<uint8_t>* answer;
    int datedBy;
  } steps[] = {
      {&silent, 0}, {&silent, 0},                 // nothing shown yet: the first ask ages it
      {&row, 2},    {&row, 2},    {&row, 2},      // rows 0, 1, 2 of the first pass
      {&row, 3},    {&silent, 3}, {&row, 4},      // row 0 anew (ask 5), then row 1 (ask 7)
      {&row, 5},                                  // row 2 anew: row 0 of ask 5 is the oldest
  };
  AskMoments asks;
  // Past the 100 ms from the last answer: each refresh takes the answer and
  // asks for the next row.
  auto refresh = [&] {
    tick += 101;
    picture->Refresh();
  };
  asks.Refresh(refresh);
  for (const auto& s : steps) {
    SCOPED_TRACE("ask " + std::to_string(asks.Count()));
    panel.images.push_back(*s.answer);
    EXPECT_EQ(asks.Answer(*picture, refresh), s.datedBy);
  }
}

// Its screen shown again, the copy holds nothing of the visit before: the
// row asked for then and answered after the screen was left is neither
// drawn nor dates the picture; the new visit's first ask does.
TEST_F(PanelPicture, AScreenShownAgainTakesNoRowOfTheVisitBefore) {
  auto picture = MakeElement<CMovePart7Box>(kPanelPicture, {{"Width", "4"}, {"Height", "3"}});
  ASSERT_TRUE(picture);
  AskMoments asks;
  auto refresh = [&] {
    tick += 101;
    picture->Refresh();
  };
  asks.Refresh(refresh);
  panel.images.push_back(Record(4, 1, 0x1111));
  ASSERT_EQ(asks.Answer(*picture, refresh), 0);
  // Row 1 (ask 1) is answered after the screen was left.
  panel.images.push_back(Record(4, 1, 0x2222));
  StartElementVisit(*picture);
  const int visitAsk = asks.Count() + 1;
  asks.Answer(*picture, refresh);
  Painted p(*picture);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(p.At(1, y), g_GfxTransparentKey) << "row " << y;
  // Left unanswered, the visit's first ask dates the picture.
  EXPECT_EQ(asks.Answer(*picture, refresh), visitAsk);
}

// At a 100 ms refresh a row every 200 ms: the refresh after a request takes
// the answer and finds 100 ms not yet passed since it came.
TEST_F(PanelPicture, AtA100msRefreshARowEvery200msTimedFromTheAnswer) {
  auto picture = MakeElement<CMovePart7Box>(kPanelPicture, {{"X", "0"}, {"Y", "0"}, {"Width", "4"}, {"Height", "10"}});
  ASSERT_TRUE(picture);
  for (int i = 0; i < 8; ++i) panel.images.push_back(Record(4, 1, 0x1111));
  std::vector<int> asking;
  for (int i = 1; i <= 10; ++i) {
    const size_t before = panel.imageRequests.size();
    Pass(*picture, 100);
    if (panel.imageRequests.size() > before) asking.push_back(i * 100);
  }
  EXPECT_EQ(asking, (std::vector<int>{200, 400, 600, 800, 1000}));
  EXPECT_EQ(picture->GetRowIndex(), 4u);
  // An answer that takes 150 ms: the wait counts from its arrival, so the
  // refresh 200 ms after the request asks nothing and the next one asks.
  tick += 100;
  picture->Refresh();  // takes the answer, asks nothing
  tick += 100;
  picture->Refresh();
  tick += 150;
  RunDeferredPanelRequests();
  ASSERT_EQ(panel.imageRequests.size(), 6u);
  tick += 50;
  picture->Refresh();
  RunDeferredPanelRequests();
  EXPECT_EQ(panel.imageRequests.size(), 6u) << "50 ms after the answer";
  EXPECT_EQ(picture->GetRowIndex(), 6u);
  Pass(*picture, 100);
  EXPECT_EQ(panel.imageRequests.size(), 7u) << "150 ms after the answer";
}

TEST_F(PanelPicture, CeSeriesBmpAnswersAreConverted) {
  std::vector<uint8_t> out;
  const std::vector<uint8_t> bmp = Bmp(4, 0x5555);
  // From another series "BM" is the start of a picture record like any
  // other: this one reads as an old header of no rows.
  ASSERT_TRUE(DecodePanelPicture(bmp.data(), bmp.size(), false, &out));
  EXPECT_EQ(GfxGetPictureHeight(out.data()), 0);
  ASSERT_TRUE(DecodePanelPicture(bmp.data(), bmp.size(), true, &out));
  EXPECT_EQ(GfxGetPictureWidth(out.data()), 4);
  EXPECT_EQ(GfxGetPictureHeight(out.data()), 1);
  EXPECT_FALSE(DecodePanelPicture(bmp.data(), 25, true, &out));
  std::vector<uint8_t> huge = bmp;
  platform::StoreU32LE(huge.data() + 18, 0x7FFFFFFF);
  EXPECT_FALSE(DecodePanelPicture(huge.data(), huge.size(), true, &out));
  const std::vector<uint8_t> record = Record(2, 1, 0x1234);
  EXPECT_TRUE(DecodePanelPicture(record.data(), record.size(), true, &out));
  EXPECT_FALSE(DecodePanelPicture(record.data(), record.size() - 1, false, &out));
}

TEST_F(PanelPicture, AnElementGoneBeforeItsAnswerLeavesNothingBehind) {
  auto picture = MakeElement<CMovePart7Box>(kPanelPicture, {{"Width", "4"}, {"Height", "2"}});
  panel.images.push_back(Record(4, 1, 0x1111));
  tick += 200;
  picture->Refresh();
  picture.reset();
  EXPECT_EQ(RunDeferredPanelRequests(), 1u);
  EXPECT_EQ(panel.imageRequests.size(), 1u);
}

}  // namespace
