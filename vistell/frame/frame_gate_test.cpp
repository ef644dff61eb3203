#include "vistell/frame/frame_gate.h"

#include <gtest/gtest.h>

#include <vector>

#include "vistell/gfx/private_regions.h"

namespace {

// A 4 x 3 frame at (1, 1) of a 6-pixel-wide buffer.
struct Buffer {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(6 * 5, 0);
  std::vector<RECT> changed;
  bool Present(FrameGate& gate, bool clockRead = false) {
    return gate.PresentDue(clockRead, pixels.data(), 6, 1, 1, 4, 3, &changed);
  }
};

TEST(FrameGateTest, RendersOnlyAfterAChangeAndPresentsOnlyNewPixels) {
  FrameGate gate;
  Buffer b;
  ASSERT_TRUE(gate.RenderDue(7)) << "the first frame";
  EXPECT_TRUE(b.Present(gate));
  EXPECT_TRUE(gate.FullFrame());
  EXPECT_EQ(std::vector<RECT>({RECT{0, 0, 4, 3}}), b.changed);
  EXPECT_FALSE(gate.RenderDue(7)) << "nothing changed";

  gate.NoteChange();
  ASSERT_TRUE(gate.RenderDue(7));
  EXPECT_FALSE(b.Present(gate)) << "same pixels: the last frame stays";
  EXPECT_TRUE(b.changed.empty());
  b.pixels[0] = 5;  // outside the frame
  gate.NoteChange();
  ASSERT_TRUE(gate.RenderDue(7));
  EXPECT_FALSE(b.Present(gate));
  b.pixels[6 * 3 + 4] = 9;  // inside it: frame pixel (3, 2)
  gate.NoteChange();
  ASSERT_TRUE(gate.RenderDue(7));
  EXPECT_TRUE(b.Present(gate));
  EXPECT_FALSE(gate.FullFrame());
  EXPECT_EQ(std::vector<RECT>({RECT{3, 2, 4, 3}}), b.changed);
  EXPECT_FALSE(gate.RenderDue(7));
}

TEST(FrameGateTest, ChangedRectanglesSpanTheChangedPixelsOfEachRunOfRows) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> pixels;  // frame points that change
    std::vector<RECT> rects;
  };
  // A 40 x 30 frame at (2, 1) of a 50-pixel-wide buffer.
  const std::vector<Case> cases = {
      {"one pixel", {{5, 7}}, {{5, 7, 6, 8}}},
      {"a row's first and last pixel", {{0, 0}, {39, 0}}, {{0, 0, 40, 1}}},
      {"a diagonal", {{3, 3}, {4, 4}, {5, 5}}, {{3, 3, 6, 6}}},
      {"rows a little apart make one", {{1, 1}, {9, 8}}, {{1, 1, 10, 9}}},
      {"rows far apart make two", {{1, 1}, {9, 20}}, {{1, 1, 2, 2}, {9, 20, 10, 21}}},
      {"the last row", {{39, 29}}, {{39, 29, 40, 30}}},
      {"either side of whole steps of eight", {{7, 2}, {8, 3}, {31, 4}, {32, 4}}, {{7, 2, 33, 5}}},
      {"a whole row", {{0, 6}, {13, 6}, {24, 6}, {39, 6}}, {{0, 6, 40, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> buffer(50 * 32, 0x123456);
    FrameGate gate;
    std::vector<RECT> changed;
    ASSERT_TRUE(gate.RenderDue(1));
    ASSERT_TRUE(gate.PresentDue(false, buffer.data(), 50, 2, 1, 40, 30, &changed));
    for (auto [x, y] : c.pixels) buffer[static_cast<size_t>(1 + y) * 50 + 2 + x] = 0xABCDEF;
    gate.NoteChange();
    ASSERT_TRUE(gate.RenderDue(1));
    ASSERT_TRUE(gate.PresentDue(false, buffer.data(), 50, 2, 1, 40, 30, &changed));
    EXPECT_FALSE(gate.FullFrame());
    EXPECT_EQ(c.rects, changed);
    // The gate took the new pixels as shown: the same frame again moves nothing.
    gate.NoteChange();
    ASSERT_TRUE(gate.RenderDue(1));
    EXPECT_FALSE(gate.PresentDue(false, buffer.data(), 50, 2, 1, 40, 30, &changed));
  }
}

TEST(FrameGateTest, ManyScatteredChangesStayAFewRectanglesCoveringThemAll) {
  std::vector<uint32_t> buffer(100 * 400, 0);
  FrameGate gate;
  std::vector<RECT> changed;
  ASSERT_TRUE(gate.RenderDue(1));
  ASSERT_TRUE(gate.PresentDue(false, buffer.data(), 100, 0, 0, 100, 400, &changed));
  for (int y = 0; y < 400; y += 10) buffer[static_cast<size_t>(y) * 100 + y % 100] = 1;
  gate.NoteChange();
  ASSERT_TRUE(gate.RenderDue(1));
  ASSERT_TRUE(gate.PresentDue(false, buffer.data(), 100, 0, 0, 100, 400, &changed));
  EXPECT_LE(changed.size(), 16u);
  for (int y = 0; y < 400; y += 10) {
    const int x = y % 100;
    bool covered = false;
    for (const RECT& r : changed) covered = covered || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
    EXPECT_TRUE(covered) << x << "," << y;
  }
}

TEST(FrameGateTest, InputsClockAndViewLossEachBringAFrame) {
  FrameGate gate;
  Buffer b;
  ASSERT_TRUE(gate.RenderDue(1));
  b.Present(gate);

  // Other state (an overlay flag, the zoom) renders and presents whole even
  // with the same pixels: the window's view changed.
  ASSERT_TRUE(gate.RenderDue(2));
  EXPECT_TRUE(b.Present(gate));
  EXPECT_TRUE(gate.FullFrame());

  // A frame drawn from the clock is drawn again each period until one is not.
  gate.NoteChange();
  ASSERT_TRUE(gate.RenderDue(2));
  EXPECT_FALSE(b.Present(gate, true));
  EXPECT_TRUE(gate.RenderDue(2));
  EXPECT_FALSE(b.Present(gate, false));
  EXPECT_FALSE(gate.RenderDue(2));

  gate.NoteViewChange();
  ASSERT_TRUE(gate.RenderDue(2));
  EXPECT_TRUE(b.Present(gate)) << "the window lost its pixels";
  EXPECT_TRUE(gate.FullFrame());

  gate.Reset();
  ASSERT_TRUE(gate.RenderDue(2));
  EXPECT_TRUE(b.Present(gate)) << "a new session";
  EXPECT_TRUE(gate.FullFrame());
}

// Over a frame shown whole, each element rectangle drawn again gives the span
// of its pixels that differ, wherever they fall against the compare's steps,
// and nothing of the frame outside it.
TEST(FrameGateTest, EachDrawnRectangleGivesThePartOfItThatDiffers) {
  struct Case {
    const char* what;
    RECT drawn;
    std::vector<std::pair<int, int>> pixels;  // frame points that change
    std::vector<RECT> rects;
  };
  // A 40 x 6 frame at (3, 2) of a 48-pixel-wide buffer.
  const std::vector<Case> cases = {
      {"its corners", {3, 0, 38, 6}, {{3, 0}, {37, 5}}, {{3, 0, 38, 6}}},
      {"one pixel in its middle", {3, 0, 38, 6}, {{20, 3}}, {{20, 3, 21, 4}}},
      {"either side of whole steps", {1, 1, 40, 3}, {{8, 1}, {9, 1}, {32, 2}}, {{8, 1, 33, 3}}},
      {"changes outside it are left", {10, 1, 20, 5}, {{9, 1}, {20, 2}, {15, 0}, {12, 3}}, {{12, 3, 13, 4}}},
      {"nothing that differs", {0, 0, 40, 6}, {}, {}},
      {"cut to the frame", {-4, -2, 60, 9}, {{0, 0}, {39, 5}}, {{0, 0, 40, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> buffer(48 * 9, 0x445566);
    FrameGate gate;
    std::vector<RECT> changed;
    ASSERT_TRUE(gate.RenderDue(1));
    ASSERT_TRUE(gate.PresentDue(false, buffer.data(), 48, 3, 2, 40, 6, &changed));
    for (auto [x, y] : c.pixels) buffer[static_cast<size_t>(2 + y) * 48 + 3 + x] = 0x778899;
    ASSERT_TRUE(gate.RenderDue(1, true));
    ASSERT_TRUE(gate.ElementsOnly());
    EXPECT_EQ(gate.PresentDrawn(false, buffer.data(), 48, 3, 2, 40, 6, {c.drawn}, &changed), !c.rects.empty());
    EXPECT_EQ(c.rects, changed);
    // What was taken counts as shown; a whole compare finds only the rest.
    gate.NoteChange();
    ASSERT_TRUE(gate.RenderDue(1));
    gate.PresentDue(false, buffer.data(), 48, 3, 2, 40, 6, &changed);
    for (const RECT& r : changed)
      for (const RECT& taken : c.rects)
        EXPECT_TRUE(r.right <= taken.left || r.left >= taken.right || r.bottom <= taken.top || r.top >= taken.bottom);
  }
}


TEST(FrameGateTest, ElementsAloneAreDrawnOverAWholeFrameAndOnlyTheirPixelsThatDifferMove) {
  FrameGate gate;
  Buffer b;
  ASSERT_TRUE(gate.RenderDue(7, true)) << "the first frame";
  EXPECT_FALSE(gate.ElementsOnly()) << "nothing shown yet to draw over";
  ASSERT_TRUE(b.Present(gate));
  EXPECT_FALSE(gate.RenderDue(7, false));

  // Only elements moved on: their rectangles are compared, nothing else.
  ASSERT_TRUE(gate.RenderDue(7, true));
  EXPECT_TRUE(gate.ElementsOnly());
  b.pixels[6 * 2 + 2] = 4;  // frame pixel (1, 1), in the drawn rectangle
  b.pixels[6 * 3 + 4] = 4;  // frame pixel (3, 2), outside it: not taken
  const std::vector<RECT> drawn{RECT{0, 0, 2, 2}};
  ASSERT_TRUE(gate.PresentDrawn(false, b.pixels.data(), 6, 1, 1, 4, 3, drawn, &b.changed));
  EXPECT_FALSE(gate.FullFrame());
  EXPECT_EQ(std::vector<RECT>({RECT{1, 1, 2, 2}}), b.changed);
  // Drawn again unchanged: nothing moves.
  ASSERT_TRUE(gate.RenderDue(7, true));
  EXPECT_FALSE(gate.PresentDrawn(false, b.pixels.data(), 6, 1, 1, 4, 3, drawn, &b.changed));
  // A whole render next still finds the pixel left out.
  gate.NoteChange();
  ASSERT_TRUE(gate.RenderDue(7, true));
  EXPECT_FALSE(gate.ElementsOnly()) << "a change besides the elements";
  ASSERT_TRUE(b.Present(gate));
  EXPECT_EQ(std::vector<RECT>({RECT{3, 2, 4, 3}}), b.changed);

  // A view change or a clock read outside the elements renders whole.
  ASSERT_TRUE(gate.RenderDue(8, true));
  EXPECT_FALSE(gate.ElementsOnly());
  b.Present(gate, true);
  ASSERT_TRUE(gate.RenderDue(8, true));
  EXPECT_FALSE(gate.ElementsOnly());
}

// The secrets a frame held stay painted over until a frame without them is
// presented, also when their window has closed meanwhile.
TEST(FrameGateTest, TheFrameShownIsCopiedWithItsSecretsCovered) {
  FrameGate gate;
  Buffer b;
  std::vector<uint32_t> copy;
  int w = 0, h = 0;
  EXPECT_FALSE(gate.CopyShown(&copy, &w, &h)) << "nothing presented yet";
  for (int i = 0; i < 30; ++i) b.pixels[static_cast<size_t>(i)] = 0x100u + static_cast<uint32_t>(i);
  ASSERT_TRUE(gate.RenderDue(1));
  ASSERT_TRUE(b.Present(gate));
  ASSERT_TRUE(gate.CopyShown(&copy, &w, &h));
  ASSERT_EQ(4, w);
  ASSERT_EQ(3, h);
  // Frame pixel (x, y) is buffer pixel (1 + x, 1 + y).
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(0xFF000000u | b.pixels[static_cast<size_t>(1 + y) * 6 + 1 + x], copy[static_cast<size_t>(y) * 4 + x]);

  const int secret = 0;
  GfxSetPrivateRegion(&secret, RECT{1, 1, 2, 1});
  b.pixels[6 * 2 + 2] = 0xABCDEFu;  // frame pixel (1, 1): the secret drawn
  gate.NoteChange();
  ASSERT_TRUE(gate.RenderDue(1));
  ASSERT_TRUE(b.Present(gate));
  // The window closes and its region goes before the next frame.
  GfxClearPrivateRegion(&secret);
  GfxRetirePrivateRegions();
  ASSERT_TRUE(gate.CopyShown(&copy, &w, &h));
  EXPECT_EQ(kGfxPrivateMaskPixel, copy[4 + 1]);
  EXPECT_EQ(kGfxPrivateMaskPixel, copy[4 + 2]);
  EXPECT_NE(kGfxPrivateMaskPixel, copy[4 + 3]);
  // A frame without the secret shows whole.
  b.pixels[6 * 2 + 2] = 0x123456u;
  gate.NoteChange();
  ASSERT_TRUE(gate.RenderDue(1));
  ASSERT_TRUE(b.Present(gate));
  ASSERT_TRUE(gate.CopyShown(&copy, &w, &h));
  EXPECT_EQ(0xFF123456u, copy[4 + 1]);
  gate.Reset();
  EXPECT_FALSE(gate.CopyShown(&copy, &w, &h));
}

// Web pictures and recordings mark a frame drawn before the tries began.
TEST(FrameGateTest, TheFrameShownSaysWhetherItCarriesTheBox) {
  FrameGate gate;
  Buffer b;
  std::vector<uint32_t> copy;
  int w = 0, h = 0;
  // Whether the frame shown now carries the box, as its copy tells.
  auto shownBox = [&] {
    bool box = false;
    return gate.CopyShown(&copy, &w, &h, &box) && box;
  };
  ASSERT_TRUE(gate.RenderDue(1));
  ASSERT_TRUE(b.Present(gate));
  EXPECT_FALSE(shownBox());
  for (const bool box : {true, false}) {
    SCOPED_TRACE(box ? "a frame with the box" : "the box gone again");
    b.pixels[6 * 2 + 2] = box ? 0xD80000u : 0x1Fu;
    gate.NoteRenderedBox(box);
    gate.NoteChange();
    ASSERT_TRUE(gate.RenderDue(1));
    EXPECT_EQ(!box, shownBox()) << "rendered, not yet presented";
    ASSERT_TRUE(b.Present(gate));
    EXPECT_EQ(box, shownBox());
  }
}

}  // namespace
