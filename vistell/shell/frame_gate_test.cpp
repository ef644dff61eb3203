#include "vistell/shell/frame_gate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A 4 x 3 frame at (1, 1) of a 6-pixel-wide buffer.
struct Buffer {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(6 * 5, 0);
  bool Present(FrameGate& gate, bool clockRead = false) { return gate.PresentDue(clockRead, pixels.data(), 6, 1, 1, 4, 3); }
};

TEST(FrameGateTest, RendersOnlyAfterAChangeAndPresentsOnlyNewPixels) {
  FrameGate gate;
  Buffer b;
  ASSERT_TRUE(gate.RenderDue(7)) << "the first frame";
  EXPECT_TRUE(b.Present(gate));
  EXPECT_FALSE(gate.RenderDue(7)) << "nothing changed";

  gate.NoteChange();
  ASSERT_TRUE(gate.RenderDue(7));
  EXPECT_FALSE(b.Present(gate)) << "same pixels: the last frame stays";
  b.pixels[0] = 5;  // outside the frame
  gate.NoteChange();
  ASSERT_TRUE(gate.RenderDue(7));
  EXPECT_FALSE(b.Present(gate));
  b.pixels[6 * 3 + 4] = 9;  // inside it
  gate.NoteChange();
  ASSERT_TRUE(gate.RenderDue(7));
  EXPECT_TRUE(b.Present(gate));
  EXPECT_FALSE(gate.RenderDue(7));
}

TEST(FrameGateTest, InputsClockAndViewLossEachBringAFrame) {
  FrameGate gate;
  Buffer b;
  ASSERT_TRUE(gate.RenderDue(1));
  b.Present(gate);

  // Other state (an overlay flag, the zoom): rendered and presented even
  // when the panel's pixels are the same, since the window's view changed.
  ASSERT_TRUE(gate.RenderDue(2));
  EXPECT_TRUE(b.Present(gate));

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

  gate.Reset();
  ASSERT_TRUE(gate.RenderDue(2));
  EXPECT_TRUE(b.Present(gate)) << "a new session";
}

}  // namespace
