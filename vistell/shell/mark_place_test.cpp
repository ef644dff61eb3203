/*
 * Checks both placement functions with fixed rectangles, including fractions cut off and a mark
 * that must move or shrink.
 */
#include "vistell/shell/mark_place.h"

#include <gtest/gtest.h>

namespace {

TEST(MarkPlace, TheMarkIsZoomedWithThePanelFromItsTopLeft) {
  const QRect mark(170, 190, 300, 100);
  EXPECT_EQ(QRect(88 + 255, 68 + 285, 450, 150), MarkRect(QRect(88, 68, 960, 720), 1.5f, 1.5f, mark));
  // Below zoom 1 each figure is cut to whole pixels.
  EXPECT_EQ(QRect(127, 142, 225, 75), MarkRect(QRect(0, 0, 480, 360), 0.75f, 0.75f, mark));
}

// In the 150 by 90 window the width sets the scale: 300 by 100 becomes 150 by 50, and the 40 rows
// left over put its top at 20.
TEST(MarkPlace, OutOfSightTheMarkShowsInTheMiddleOfWhatShows) {
  const QRect place(100, 100, 300, 100);
  struct Case {
    const char* what;
    QRect shown, seen;
  } cases[] = {
      {"all of it in sight", QRect(0, 0, 800, 600), place},
      {"nothing of the panel in sight", QRect(), place},
      {"scrolled past its left: its own size, in the middle", QRect(250, 0, 400, 300), QRect(300, 100, 300, 100)},
      {"a window smaller than the mark: shrunk to fit", QRect(0, 0, 150, 90), QRect(0, 20, 150, 50)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.seen, MarkPlaceInSight(place, c.shown)) << c.what;
}

}  // namespace
