#include "vistell/link/login_item.h"

#include <gtest/gtest.h>

#include "platform/byte_io.h"

namespace {

void Head(platform::ByteWriter& w, uint8_t type, uint32_t id, int32_t x, int32_t y) {
  w.U8(type);
  w.U32LE(id);
  w.U32LE(static_cast<uint32_t>(x));
  w.U32LE(static_cast<uint32_t>(y));
}

void Text(platform::ByteWriter& w, const std::string& s) {
  w.U32LE(static_cast<uint32_t>(s.size()));
  w.Bytes(s);
}

std::vector<uint8_t> ThreeItems() {
  platform::ByteWriter w;
  w.Zeros(4);
  w.U8(4);
  Head(w, 1, 7, -5, 20);
  w.U8(3);
  w.U8(1);
  Text(w, "admin");
  Text(w, "pw");
  Head(w, 9, 1, 0, 0);  // unknown type: no body, no item
  Head(w, 0, 8, 1, 2);
  w.U8(12);
  Head(w, 2, 9, 3, 4);
  Text(w, "1st");
  Text(w, "typed");
  return w.Release();
}

TEST(ParseRecordList, ReadsEveryKnownTypeWithSignedPositions) {
  std::vector<uint8_t> bytes = ThreeItems();
  std::vector<LoginItem> list;
  ASSERT_EQ(ParseRecordList(bytes.data(), bytes.size(), list, 0), 3u);
  EXPECT_EQ(list[0].type, 1);
  EXPECT_EQ(list[0].x, -5);
  EXPECT_EQ(list[0].texts, (std::vector<std::string>{"3", "1", "admin", "pw"}));
  EXPECT_EQ(list[1].texts, (std::vector<std::string>{"12"}));
  EXPECT_EQ(list[2].texts, (std::vector<std::string>{"1st", "typed"}));
}

TEST(ParseRecordList, OptionsOfTheLoginWindows) {
  std::vector<uint8_t> bytes = ThreeItems();
  std::vector<LoginItem> list;
  ParseRecordList(bytes.data(), bytes.size(), list, kRecordListLevelEight | kRecordListInputTitle);
  EXPECT_EQ(list[0].texts[0], "8");
  EXPECT_EQ(list[2].texts[0], "INPUT");
}

TEST(ParseRecordList, StopsAtARecordThatDoesNotFit) {
  std::vector<uint8_t> bytes = ThreeItems();
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::vector<LoginItem> list;
    size_t n = ParseRecordList(bytes.data(), cut, list, 0);
    EXPECT_LE(n, 3u);
  }
  // A text length far beyond the payload.
  platform::ByteWriter w;
  w.Zeros(4);
  w.U8(1);
  Head(w, 2, 1, 0, 0);
  w.U32LE(0xFFFFFFF0u);
  std::vector<uint8_t> bad = w.Release();
  std::vector<LoginItem> list;
  EXPECT_EQ(ParseRecordList(bad.data(), bad.size(), list, 0), 0u);
}

}  // namespace
