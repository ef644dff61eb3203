// Which element of a screen a pen reaches: the rectangle that holds the
// point counts its last column and its last row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vistell/core/element.h"
#include "vistell/core/globals.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/screen.h"

namespace {

// Takes every pen it is offered and keeps the points.
class TakingElement : public CElement {
 public:
  TakingElement(int x, int y, int w, int h) {
    ProjectCursor cursor;
    const std::string values[] = {std::to_string(x), std::to_string(y), std::to_string(w), std::to_string(h)};
    const char* keys[] = {"X", "Y", "Width", "Height"};
    for (int i = 0; i < 4; ++i) ParseProperty(cursor, keys[i], values[i].c_str());
  }
  int PenDown(int x, int y) override {
    downs.push_back({x, y});
    return 1;
  }
  int PenMove(int x, int y) override {
    moves.push_back({x, y});
    return 2;
  }
  std::vector<POINT> downs, moves;
};

class ScreenPenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCoreGlobals();
    SetCapturedElement(nullptr);
  }
  void TearDown() override { SetCapturedElement(nullptr); }
};

// X 10, Y 20, Width 5, Height 4: columns 10 to 14, rows 20 to 23.
TEST_F(ScreenPenTest, EveryEdgeOfTheRectangleTakesThePenAndTheNextPointOutDoesNot) {
  const struct {
    const char* where;
    int x, y;
    bool taken;
  } cases[] = {
      {"first column", 10, 21, true},  {"last column", 14, 21, true},   {"first row", 12, 20, true},
      {"last row", 12, 23, true},      {"top left corner", 10, 20, true}, {"bottom right corner", 14, 23, true},
      {"left of it", 9, 21, false},    {"right of it", 15, 21, false},  {"above it", 12, 19, false},
      {"below it", 12, 24, false},     {"past the corner", 15, 24, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    CScreen screen(RECT{0, 0, 319, 239});
    auto* element = new TakingElement(10, 20, 5, 4);
    screen.AddElement(element);
    EXPECT_EQ(screen.PenDown(c.x, c.y), c.taken ? 1 : 0);
    EXPECT_EQ(screen.PenMove(c.x, c.y), c.taken ? 2 : 0);
    EXPECT_EQ(element->downs.size(), c.taken ? 1u : 0u);
    EXPECT_EQ(element->moves.size(), c.taken ? 1u : 0u);
    if (c.taken && !element->downs.empty()) {
      EXPECT_EQ(element->downs[0], (POINT{c.x, c.y}));
    }
  }
}

// A point on the shared edge of two elements goes to the first in the list;
// a hidden element is passed over, so the one under it gets the pen.
TEST_F(ScreenPenTest, TheFirstShownElementOnTheEdgeTakesIt) {
  CScreen screen(RECT{0, 0, 319, 239});
  auto* left = new TakingElement(0, 0, 10, 10);    // columns 0 to 9
  auto* right = new TakingElement(9, 0, 10, 10);   // columns 9 to 18
  screen.AddElement(left);
  screen.AddElement(right);
  EXPECT_EQ(screen.PenDown(9, 9), 1);
  EXPECT_EQ(left->downs.size(), 1u);
  EXPECT_TRUE(right->downs.empty());
  const uint8_t hidden[] = {1, 0};
  screen.SetHiddenFlags(hidden, 2);
  EXPECT_EQ(screen.PenDown(9, 9), 1);
  EXPECT_EQ(left->downs.size(), 1u);
  EXPECT_EQ(right->downs.size(), 1u);
}

}  // namespace
