// The read results of the elements' reply readers at their edges, from
// replies written out byte by byte.
#include <gtest/gtest.h>

#include <vector>

#include "platform/read_result.h"
#include "vistell/elements/curve_part_box.h"
#include "vistell/elements/history_tables.h"
#include "vistell/elements/move_picture_box.h"

namespace {

using platform::ReadStatus;

// The first vector comes by value, so a temporary such as HistoryHead's result is moved in, and a
// caller's own vector would stay unchanged.
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// 24-byte history head: the stamp flag at 6, the record count at 12.
std::vector<uint8_t> HistoryHead(uint8_t stamped, uint8_t count) {
  // The 40 at byte 16 is the total the test expects back as panelTotal.
  return {0, 0, 0, 0, 0, 0, stamped, 0, 0, 0, 0, 0, count, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0};
}

// Words come high byte first: 0, 1, 0, 2 reads as 1 and 2. A stamped record carries six more bytes
// in front, so it is 10 bytes long and not 4.
TEST(ElementReplyReadResult, HistoryRecordsOfTwoWords) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    // The most records the caller takes. With 255 the count of 200 stays under this limit and
    // fails on the missing bytes instead; two records against 1 row are refused although all their
    // bytes are there.
    uint32_t rows;
    ReadStatus status;
    uint32_t taken;
  } cases[] = {
      {"no whole head", std::vector<uint8_t>(20, 0), 10, ReadStatus::kShort, 0},
      {"one record", Join(HistoryHead(0, 1), {0, 1, 0, 2}), 10, ReadStatus::kValid, 1},
      {"record a byte short", Join(HistoryHead(0, 1), {0, 1, 0}), 10, ReadStatus::kPastEnd, 0},
      {"count past the end", Join(HistoryHead(1, 200), {0, 1, 0, 2}), 255, ReadStatus::kPastEnd, 0},
      {"more records than rows", Join(HistoryHead(0, 2), {0, 1, 0, 2, 0, 3, 0, 4}), 1, ReadStatus::kRefused, 0},
      {"stamped record", Join(HistoryHead(1, 1), {1, 0, 0, 0, 0xE8, 0x07, 0, 1, 0, 2}), 1, ReadStatus::kValid, 1},
  };
  for (const auto& c : cases) {
    HistoryRecords out;
    const platform::ReadResult r = ReadHistoryRecords(c.bytes.data(), c.bytes.size(), 2, c.rows, out);
    EXPECT_EQ(c.status, r.status()) << c.name;
    EXPECT_EQ(c.taken, r.taken()) << c.name;
    if (r) {
      EXPECT_EQ(40u, out.panelTotal) << c.name;
      // The valid cases carry the same two words, so the stamp's bytes must not turn up among
      // them.
      EXPECT_EQ((std::vector<uint16_t>{1, 2}), out.words) << c.name;
    }
  }
}

TEST(ElementReplyReadResult, CurveRecordsAndPictures) {
  // An unused byte, a count of 1, then x and two curves' y (shared x).
  const std::vector<uint8_t> record = {0, 1, 0, 10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0};
  const struct {
    const char* name;
    // How many of the record's 15 bytes the parser gets: 2 end inside the count, 14 cut the last
    // byte of the second curve's y.
    size_t keep;
    ReadStatus status;
  } cases[] = {
      {"no count", 2, ReadStatus::kShort},
      {"whole", record.size(), ReadStatus::kValid},
      {"last curve cut", record.size() - 1, ReadStatus::kPastEnd},
  };
  for (const auto& c : cases) {
    CurveSamples out;
    EXPECT_EQ(c.status, ParseCurveRecord(record.data(), c.keep, CurveLayout::kSharedX, 2, &out).status()) << c.name;
  }
  CurveSamples out;
  ASSERT_TRUE(ParseCurveRecord(record.data(), record.size(), CurveLayout::kSharedX, 2, &out));
  // Values are signed, four bytes each, low byte first, so four 0xFF bytes read as -1.
  EXPECT_EQ((std::vector<std::vector<int32_t>>{{-1}, {3}}), out.ys);
  // A count of 2 where one sample of each array follows.
  std::vector<uint8_t> counted = record;
  // Two samples in three arrays would take 3 + 2 * 3 * 4 = 27 bytes; the record has 15.
  counted[1] = 2;
  EXPECT_EQ(ReadStatus::kPastEnd,
            ParseCurveRecord(counted.data(), counted.size(), CurveLayout::kSharedX, 2, &out).status());

  std::vector<uint8_t> picture;
  const uint8_t cut[11] = {};
  EXPECT_EQ(ReadStatus::kShort, DecodePanelPicture(cut, sizeof cut, false, &picture).status());
  const uint8_t bmpCut[20] = {'B', 'M'};
  EXPECT_EQ(ReadStatus::kShort, DecodePanelPicture(bmpCut, sizeof bmpCut, true, &picture).status());
  // Checked once after both calls, so neither may leave bytes behind.
  EXPECT_TRUE(picture.empty());
}

}  // namespace
