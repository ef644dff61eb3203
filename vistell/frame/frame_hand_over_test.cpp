#include "vistell/frame/frame_hand_over.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr PictureDate kOld{true, 1000}, kNew{true, 2000}, kNewer{true, 3000};

struct Taken {
  bool any = false;
  bool whole = false;
  std::vector<RECT> rects;
};

Taken TakeFrom(FrameHandOver& handOver) {
  Taken taken;
  taken.any = handOver.Take(&taken.whole, &taken.rects);
  return taken;
}

TEST(FrameHandOverTest, RectanglesGatherUntilTakenAndAWholeFrameTakesTheirPlace) {
  FrameHandOver handOver;
  EXPECT_FALSE(TakeFrom(handOver).any) << "nothing given yet";

  const RECT a{0, 0, 10, 10}, b{20, 20, 30, 30}, c{5, 5, 6, 6};
  handOver.Give(false, {a}, false, kOld);
  handOver.Give(false, {b}, false, kNew);
  Taken taken = TakeFrom(handOver);
  ASSERT_TRUE(taken.any);
  EXPECT_FALSE(taken.whole);
  EXPECT_EQ(std::vector<RECT>({a, b}), taken.rects);
  EXPECT_FALSE(TakeFrom(handOver).any) << "taken once";

  handOver.Give(false, {a}, false, kOld);
  handOver.Give(true, {}, false, kNew);
  handOver.Give(false, {c}, false, kNewer);
  taken = TakeFrom(handOver);
  EXPECT_TRUE(taken.whole) << "a whole frame waits whatever is given after it";
  EXPECT_TRUE(taken.rects.empty());

  // Past 64 rectangles waiting, the whole frame is cheaper to take.
  handOver.Give(false, std::vector<RECT>(64, a), false, kOld);
  EXPECT_FALSE(TakeFrom(handOver).whole);
  handOver.Give(false, std::vector<RECT>(40, a), false, kOld);
  handOver.Give(false, std::vector<RECT>(25, b), false, kOld);
  taken = TakeFrom(handOver);
  EXPECT_TRUE(taken.whole);
  EXPECT_TRUE(taken.rects.empty());
}

// The mark over the window judges the frame the window shows: a newer frame
// given but not yet taken dates nothing there.
TEST(FrameHandOverTest, TheWindowIsDatedByTheFrameItTook) {
  FrameHandOver handOver;
  EXPECT_FALSE(handOver.ShownDate().known);

  handOver.Give(true, {}, true, kOld);
  EXPECT_FALSE(handOver.ShownDate().known) << "given, not yet shown";
  EXPECT_FALSE(handOver.ShownBox());
  TakeFrom(handOver);
  EXPECT_EQ(kOld, handOver.ShownDate());
  EXPECT_TRUE(handOver.ShownBox()) << "the box comes with its frame";

  // Nothing waits: the window shows what a render now gives, dated anew.
  handOver.NoteShows(kNew);
  EXPECT_EQ(kNew, handOver.ShownDate());

  // A frame waits: a look that finds nothing new dates that frame, and the
  // window only once it takes it.
  handOver.Give(false, {RECT{0, 0, 1, 1}}, false, kNew);
  handOver.NoteShows(kNewer);
  EXPECT_EQ(kNew, handOver.ShownDate());
  EXPECT_TRUE(handOver.ShownBox());
  TakeFrom(handOver);
  EXPECT_EQ(kNewer, handOver.ShownDate());
  EXPECT_FALSE(handOver.ShownBox());

  // A new session: the window shows none of its polls, and the last
  // session's frame that still waited is never taken into it.
  handOver.Give(true, {}, true, kNewer);
  handOver.Forget();
  EXPECT_FALSE(handOver.ShownDate().known);
  EXPECT_FALSE(TakeFrom(handOver).any);
  EXPECT_FALSE(handOver.ShownDate().known);
  EXPECT_FALSE(handOver.ShownBox());
}

}  // namespace
