// The login-item list's read results at its edges, from hand-made bytes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/read_result.h"
#include "vistell/link/login_item.h"

namespace {

using platform::ReadStatus;

// 4 unread bytes, the count, one type-0 item: id 7, x -1, y 2, level 3.
const std::vector<uint8_t> kOneLevelItem = {0, 0, 0, 0, 1, 0, 7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 3};

// A list that ends before its count is kShort; one that ends inside or before a counted item is
// kPastEnd, and the whole items ahead of the cut stay in the list.
TEST(LoginItemReadResult, ShortPastTheEndAndWhole) {
  std::vector<uint8_t> countedTwo = kOneLevelItem;
  // Offset 4 is the count byte: it now promises two items where the bytes hold one, so the
  // expected result is kPastEnd with 1 taken.
  countedTwo[4] = 2;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    ReadStatus status;
    uint32_t taken;
  } cases[] = {
      {"no count", {0, 0, 0, 0}, ReadStatus::kShort, 0},
      {"one item", kOneLevelItem, ReadStatus::kValid, 1},
      {"level cut", std::vector<uint8_t>(kOneLevelItem.begin(), kOneLevelItem.end() - 1), ReadStatus::kPastEnd, 0},
      {"count past the end", countedTwo, ReadStatus::kPastEnd, 1},
      {"no items", {0, 0, 0, 0, 0}, ReadStatus::kValid, 0},
  };
  for (const auto& c : cases) {
    std::vector<LoginItem> list;
    const platform::ReadResult r = ParseRecordList(c.bytes.data(), c.bytes.size(), list, 0);
    EXPECT_EQ(c.status, r.status()) << c.name;
    EXPECT_EQ(c.taken, r.taken()) << c.name;
    // The list began empty, so a size above taken would mean a cut item left a partial entry.
    EXPECT_EQ(c.taken, list.size()) << c.name;
  }
  std::vector<LoginItem> list;
  // Fatal on failure, since list[0] below needs an item.
  ASSERT_TRUE(ParseRecordList(kOneLevelItem.data(), kOneLevelItem.size(), list, 0));
  EXPECT_EQ(7u, list[0].id);
  EXPECT_EQ(-1, list[0].x);
  // The level byte 3 arrives as decimal text, the item's only one.
  EXPECT_EQ(std::vector<std::string>{"3"}, list[0].texts);
}

}  // namespace
