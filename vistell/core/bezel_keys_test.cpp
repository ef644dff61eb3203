#include "vistell/core/bezel_keys.h"

#include <gtest/gtest.h>

#include <vector>

struct HitCase {
  uint32_t model;
  int32_t x, y;
  int key;
};

TEST(BezelKeys, HitTestPerModel) {
  const HitCase cases[] = {
      {0xAE31C100u, 800, 80, 1},   // right edge inside
      {0xAE31C100u, 801, 80, 0},   // right edge outside
      {0xAE31C160u, 749, 67, 1},   // top left corner inside
      {0xAE31C200u, 760, 496, 7},  // last row inside
      {0xAE31C200u, 760, 497, 0},  // bottom edge outside
      {0xAE31C100u, 760, 120, 0},  // between keys
      {0xAE72C160u, 800, 369, 4},  // overlapping row: the lower key number
      {0xAE72C160u, 800, 370, 5},
      {0xAE630000u, 100, 200, 7},  // left column
      {0xAE630000u, 850, 460, 5},
      {0xAE460000u, 400, 250, 4},
      {0xAE46C000u, 400, 64, 1},
      {0xBE213840u, 760, 80, 0},   // a bezel without keys
      {0x12345678u, 760, 80, 0},   // a model not in the table
  };
  for (const auto& c : cases) {
    BezelKeys keys;
    keys.Select(c.model);
    EXPECT_EQ(keys.KeyAt(c.x, c.y), c.key) << std::hex << c.model << std::dec << " " << c.x << "," << c.y;
  }
}

TEST(BezelKeys, SelectionAndPress) {
  BezelKeys keys;
  keys.Select(0xAE630000u);
  EXPECT_EQ(keys.count(), 10);
  // The B21E384 model keeps the set but takes no key.
  keys.Select(0xBE213840u);
  EXPECT_EQ(keys.set(), &kBezelKeysAE63);
  EXPECT_EQ(keys.count(), 0);
  keys.Select(0xAE72C160u);
  keys.Select(0u);
  EXPECT_EQ(keys.set(), nullptr);

  std::vector<int> pressed;
  auto press = [&](int k) { pressed.push_back(k); };
  keys.Select(0xAE31C100u);
  EXPECT_EQ(keys.PressAt(760, 140, press), 1);
  EXPECT_EQ(keys.PressAt(10, 10, press), 0);
  EXPECT_EQ(pressed, std::vector<int>{2});
}

TEST(BezelPictures, KeysAndDisplayFitInsideThePicture) {
  for (const BezelPicture& p : BezelPictures()) {
    SCOPED_TRACE(p.fileName);
    EXPECT_LE(p.displayLeft + p.displayWidth, p.width);
    EXPECT_LE(p.displayTop + p.displayHeight, p.height);
    if (p.keys == nullptr) continue;
    for (const BezelKeyRect& r : p.keys->keys) {
      EXPECT_LE(r.right, p.width);
      EXPECT_LE(r.bottom, p.height);
      // A key never covers the display.
      const bool apart = r.right <= p.displayLeft || r.left >= p.displayLeft + p.displayWidth ||
                         r.bottom <= p.displayTop || r.top >= p.displayTop + p.displayHeight;
      EXPECT_TRUE(apart) << r.left << "," << r.top;
    }
  }
}
