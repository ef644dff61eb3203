/*
 * Checks that scrambling and unscrambling in the same mode restore the data, that different modes
 * do not, and that buffers below four bytes stay unchanged. Fixed seeds make the random keys
 * repeatable.
 */
#include "vistell/link/scramble.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> Data(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 37 + 11);
  return v;
}

TEST(Scramble, RoundTripGivesTheDataBackWithTheKeyInFront) {
  for (int mode : {0, 1}) {
    // Length 4 holds the key alone and 5 a single data byte, where the swap partners fall among
    // the key bytes.
    for (size_t n : {4u, 5u, 7u, 8u, 13u, 76u, 1028u}) {
      for (unsigned seed = 1; seed <= 40; ++seed) {
        std::srand(seed);
        std::vector<uint8_t> buffer = Data(n);
        ScrambleBuffer(buffer.data(), n, mode);
        std::vector<uint8_t> scrambled = buffer;
        UnscrambleBuffer(buffer.data(), n, mode);
        std::vector<uint8_t> expected = Data(n);
        // The first four bytes are left out because the key has overwritten them.
        ASSERT_TRUE(std::equal(buffer.begin() + 4, buffer.end(), expected.begin() + 4))
            << "mode " << mode << " n " << n << " seed " << seed;
        // Very short buffers could scramble to themselves by chance.
        if (n > 8) {
          EXPECT_NE(scrambled, buffer);
        }
      }
    }
  }
}

TEST(Scramble, ModesDoNotDecodeEachOther) {
  std::srand(7);
  std::vector<uint8_t> buffer = Data(64);
  ScrambleBuffer(buffer.data(), buffer.size(), 1);
  UnscrambleBuffer(buffer.data(), buffer.size(), 0);
  std::vector<uint8_t> expected = Data(64);
  EXPECT_FALSE(std::equal(buffer.begin() + 4, buffer.end(), expected.begin() + 4));
}

TEST(Scramble, ShortBuffersAreLeftAlone) {
  uint8_t three[3] = {1, 2, 3};
  ScrambleBuffer(three, 3, 1);
  UnscrambleBuffer(three, 3, 1);
  EXPECT_EQ(three[0], 1);
  EXPECT_EQ(three[2], 3);
}

}  // namespace
