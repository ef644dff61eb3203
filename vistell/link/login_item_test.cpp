/*
 * Checks the record list parser and the account table inflater against payloads built by hand with
 * a byte writer. The parser tests share one sample list and read it plainly, with options set, and
 * cut at each shorter length. The inflater tests compress a table with zlib, then vary the stated
 * size and the buffer, using filler bytes to show where writing stopped.
 */
#include "vistell/link/login_item.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include "platform/byte_io.h"

namespace {

// The 13 bytes each record starts with: type, id and two positions. Negative positions travel as
// two's complement, which the parser casts back.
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

// The count says four records but only three become items, because the type 9 record in the middle
// is skipped. Its place before two known records proves that reading resumes at the right byte.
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
  ASSERT_EQ(ParseRecordList(bytes.data(), bytes.size(), list, 0).taken(), 3u);
  EXPECT_EQ(list[0].type, 1);
  EXPECT_EQ(list[0].x, -5);
  EXPECT_EQ(list[0].texts, (std::vector<std::string>{"3", "1", "admin", "pw"}));
  EXPECT_EQ(list[1].texts, (std::vector<std::string>{"12"}));
  EXPECT_EQ(list[2].texts, (std::vector<std::string>{"1st", "typed"}));
}

TEST(ParseRecordList, OptionsOfTheLoginWindows) {
  std::vector<uint8_t> bytes = ThreeItems();
  std::vector<LoginItem> list;
  ASSERT_EQ(ParseRecordList(bytes.data(), bytes.size(), list, kRecordListLevelEight | kRecordListInputTitle).taken(), 3u);
  EXPECT_EQ(list[0].texts[0], "8");
  // The third item's title is "1st", which starts with a digit and so is replaced.
  EXPECT_EQ(list[2].texts[0], "INPUT");
}

TEST(ParseRecordList, StopsAtARecordThatDoesNotFit) {
  std::vector<uint8_t> bytes = ThreeItems();
  // The whole sample is 91 bytes, so the cuts run from 0 to 90 and end inside each field in turn.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::vector<LoginItem> list;
    size_t n = ParseRecordList(bytes.data(), cut, list, 0).taken();
    EXPECT_LE(n, 3u);
  }
  // A text length far beyond the payload.
  platform::ByteWriter w;
  w.Zeros(4);
  w.U8(1);
  Head(w, 2, 1, 0, 0);
  // The title claims almost 4 GB with no bytes behind it, so the record must be dropped.
  w.U32LE(0xFFFFFFF0u);
  std::vector<uint8_t> bad = w.Release();
  std::vector<LoginItem> list;
  EXPECT_EQ(ParseRecordList(bad.data(), bad.size(), list, 0).taken(), 0u);
}

}  // namespace

namespace {

// A request-83 reply: one byte, the stated size, the zlib data of `plain`.
std::vector<uint8_t> AccountReply(const std::vector<uint8_t>& plain, uint32_t statedSize) {
  // compress needs the worst-case size up front and then writes back the real one, to which the
  // vector is shrunk.
  uLongf packedSize = compressBound(static_cast<uLong>(plain.size()));
  std::vector<uint8_t> packed(packedSize);
  EXPECT_EQ(Z_OK, compress(packed.data(), &packedSize, plain.data(), static_cast<uLong>(plain.size())));
  packed.resize(packedSize);
  platform::ByteWriter w;
  w.U8(0);
  w.U32LE(statedSize);
  w.Bytes(packed.data(), packed.size());
  return w.Release();
}

TEST(InflateAccountTable, TakesOnlyWhatItsStatedSizeAndTheBufferHold) {
  std::vector<uint8_t> plain(25864);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
  struct Case {
    const char* what;
    std::vector<uint8_t> reply;
    size_t capacity;
    int expect;
  } cases[] = {
      {"the whole table", AccountReply(plain, 25864), 25864, 25864},
      {"a size beyond the buffer", AccountReply(plain, 25865), 25864, 0},
      {"more data than the stated size", AccountReply(plain, 100), 25864, 0},
      {"a shorter table than the buffer", AccountReply({1, 2, 3}, 3), 25864, 3},
      {"a cut reply", {0, 3, 0, 0}, 25864, 0},
      {"no zlib data", {0, 3, 0, 0, 0, 1, 2, 3}, 25864, 0},
  };
  for (const Case& c : cases) {
    // Sixteen filler bytes behind the stated capacity reveal a write past it.
    std::vector<uint8_t> buffer(c.capacity + 16, 0xAB);
    EXPECT_EQ(c.expect, InflateAccountTable(c.reply.data(), c.reply.size(), buffer.data(), c.capacity)) << c.what;
    for (size_t i = c.capacity; i < buffer.size(); ++i) {
      ASSERT_EQ(0xAB, buffer[i]) << c.what << " wrote past the buffer";
    }
    if (c.expect == 25864) {
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), buffer.begin()));
    }
  }
  // "more data than the stated size" may fill the first 100 bytes, never more.
  std::vector<uint8_t> buffer(25864, 0xAB);
  const auto reply = AccountReply(plain, 100);
  InflateAccountTable(reply.data(), reply.size(), buffer.data(), buffer.size());
  // Index 100 is the first byte after the stated size, so it must still hold the filler.
  EXPECT_EQ(0xAB, buffer[100]);
}

}  // namespace
