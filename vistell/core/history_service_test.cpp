/*
 * Checks the history table from its project keys to copied and fetched samples. The fixture
 * empties the global table around each test, and its Ring helper builds a buffer through the same
 * keys a project uses. Ring words hold their own index, so a copied value tells which slot it came
 * from. The fetch test replaces the panel with a scripted driver and feeds it replies made by
 * Block.
 */
#include "vistell/core/history_service.h"

#include <gtest/gtest.h>

#include "platform/byte_io.h"
#include "vistell/core/project_cursor.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"

namespace {

class HistoryServiceTest : public ::testing::Test {
 protected:
  // The table is global, so buffers or a key cursor left by another test would shift what the keys
  // address.
  void SetUp() override { ClearHistoryBuffers(); }
  void TearDown() override { FreeHistoryBuffers(); }
  int Key(const char* key, const char* value) { return ParseHistoryKey(cursor, key, value); }
  // One buffer of n one-word samples holding 0..n-1, valid v, head h.
  HistoryBuffer& Ring(uint32_t n, uint32_t v, uint32_t h, bool save = false) {
    Key("HistoryCount", "1");
    Key("ReadMemLen", "1");
    Key("SampleNumber", std::to_string(n).c_str());
    Key("Save", save ? "1" : "0");
    // Has to be the last key, since it allocates the ring, and the stamps if saved, from the sizes
    // set above.
    Key("Hold", "1");
    HistoryBuffer& b = HistoryBuffers.buffers[0];
    for (uint32_t i = 0; i < n; ++i) b.ring[i] = static_cast<uint16_t>(i);
    b.validCount = v;
    b.head = h;
    // The reference points into the table and ends with the next "HistoryCount" or clear.
    return b;
  }
  ProjectCursor cursor;
};

TEST_F(HistoryServiceTest, KeysAddressTheBufferOfTheCursor) {
  EXPECT_EQ(1, Key("HistoryCount", "2"));
  EXPECT_EQ(1, Key("ReadMemLen", "3"));
  EXPECT_EQ(3, HistoryBuffers.buffers[0].sample.count);
  EXPECT_EQ(1, Key("ReadVar2", "x"));
  // The digit at the end is ignored, as keys match by prefix; the cursor alone picks buffer 1.
  EXPECT_EQ(1, Key("ReadMemLen2", "2"));
  EXPECT_EQ(1, Key("SampleNumber", "50"));
  EXPECT_EQ(1, Key("HoldPlace", "4"));
  EXPECT_EQ(1, Key("Hold", "1"));
  // 50 samples of 2 words each.
  EXPECT_EQ(100u, HistoryBuffers.buffers[1].ring.size());
  EXPECT_EQ(1, HistoryBuffers.holdPlaceSeen);
  EXPECT_EQ(0, Key("Column01x2", "7"));  // no "Save": columns 1 and 2 are the date and time
  EXPECT_EQ(1, Key("Column01x3", "7"));
  EXPECT_EQ(7, HistoryBuffers.buffers[0].columns[0]);
  EXPECT_EQ(0, Key("Column01x9", "7"));  // beyond the buffer's columns
  EXPECT_EQ(0, Key("Column05x3", "7"));  // beyond the buffer count
  EXPECT_EQ(1, Key("FILENAME02", "trend.csv"));
  EXPECT_EQ("trend.csv", HistoryBuffers.buffers[1].fileName);
  EXPECT_EQ(1, Key("ReadVar9", "x"));
  EXPECT_EQ(1, Key("ReadMemLen", "5"));  // cursor beyond the table: changes nothing
}

TEST_F(HistoryServiceTest, ColumnsWithSaveStartAtOne) {
  Key("HistoryCount", "1");
  Key("ReadMemLen", "2");
  Key("Save", "1");
  EXPECT_EQ(1, Key("Column01x2", "5"));
  // Column 2 is entry 1, as no number is set aside for date and time here.
  EXPECT_EQ(5, HistoryBuffers.buffers[0].columns[1]);
}

TEST_F(HistoryServiceTest, CopyFromAFullRingWrapsAroundTheHead) {
  // Full with the oldest sample at 90, so 20 samples must come as 90 to 99 and then 0 to 9.
  Ring(100, 100, 90);
  uint16_t out[40] = {};
  HistoryCopyRequest request{out, nullptr, 20, 0};
  EXPECT_EQ(1, CopyHistorySamples(0, request));
  EXPECT_EQ(20u, request.count);
  EXPECT_EQ(90, out[0]);
  EXPECT_EQ(99, out[9]);
  EXPECT_EQ(0, out[10]);
  EXPECT_EQ(9, out[19]);
}

TEST_F(HistoryServiceTest, CopyStaysInsideThePartOfTheRingThatHoldsData) {
  struct Case {
    uint32_t valid, head, start, count, copied;
    uint16_t firstValue;
  } cases[] = {
      {0, 0, 0, 10, 0, 0},     // empty ring
      {30, 0, 5, 10, 10, 5},   // inside
      {30, 0, 25, 10, 5, 25},  // cut at the valid count
      {30, 0, 40, 10, 10, 0},  // start beyond the valid count restarts at 0
      {30, 40, 0, 10, 0, 0},   // head beyond the data of a ring not full
      {500, 0, 0, 300, 100, 0},  // a valid count beyond the ring counts as full
  };
  for (const Case& c : cases) {
    ClearHistoryBuffers();
    Ring(100, c.valid, c.head);
    // One element more than asked for keeps its 0xEEEE unless the copy writes past the count.
    std::vector<uint16_t> out(c.count + 1, 0xEEEE);
    HistoryCopyRequest request{out.data(), nullptr, c.count, c.start};
    EXPECT_EQ(1, CopyHistorySamples(0, request));
    EXPECT_EQ(c.copied, request.count) << c.valid << "/" << c.head << "/" << c.start;
    if (c.copied) {
      EXPECT_EQ(c.firstValue, out[0]);
    }
    EXPECT_EQ(0xEEEE, out[c.count]);
  }
  HistoryCopyRequest request{nullptr, nullptr, 1, 0};
  // Only buffer 0 exists, so index 3 is refused, unlike the empty ring above, which succeeds with
  // a count of 0.
  EXPECT_EQ(0, CopyHistorySamples(3, request));
}

TEST_F(HistoryServiceTest, TimeStampsFollowTheSamples) {
  HistoryBuffer& b = Ring(4, 4, 3, true);
  // Each stamp byte holds its own offset. The oldest sample is in slot 3, whose stamp starts at 3
  // * 6 = 18; the next one wraps to slot 0 and offset 0.
  for (size_t i = 0; i < b.stamps.size(); ++i) b.stamps[i] = static_cast<uint8_t>(i);
  uint16_t out[2];
  uint8_t stamps[12];
  HistoryCopyRequest request{out, stamps, 2, 0};
  CopyHistorySamples(0, request);
  EXPECT_EQ(2u, request.count);
  EXPECT_EQ(18, stamps[0]);
  EXPECT_EQ(0, stamps[6]);
}

// Lays out a reply as ReadHistoryHead expects it: stamp flag at byte 6, record count at 12, valid
// total at 16. Stamps stay zero, and the samples behind them are written high byte first.
std::vector<uint8_t> Block(bool stamped, std::vector<uint16_t> values, uint32_t valid) {
  std::vector<uint8_t> out(kHistoryBlockHeadBytes + (stamped ? values.size() * 6 : 0) + values.size() * 2);
  out[6] = stamped;
  platform::StoreU32LE(&out[12], static_cast<uint32_t>(values.size()));
  platform::StoreU32LE(&out[16], valid);
  uint8_t* p = &out[kHistoryBlockHeadBytes + (stamped ? values.size() * 6 : 0)];
  for (uint16_t v : values) {
    *p++ = static_cast<uint8_t>(v >> 8);
    *p++ = static_cast<uint8_t>(v);
  }
  return out;
}

TEST_F(HistoryServiceTest, FetchStoresBigEndianSamplesAndAdvances) {
  ScriptedPanelDriver driver;
  HistoryBuffer& b = Ring(4, 0, 0);
  // The request must name record 3, counted from 1. Three records then move the index to (2 + 3) %
  // 4 = 1, and the announced total of 9 is capped at the ring's 4.
  b.fetchIndex = 2;
  driver.historyReplies.push_back(ScriptedPanelDriver::Payload(Block(true, {0x1234, 0xABCD, 7}, 9), 0));
  FetchHistory();
  ASSERT_EQ(1u, driver.requests.size());
  EXPECT_EQ(3u, driver.requests[0].first);
  EXPECT_EQ(10u, driver.requests[0].count);
  EXPECT_EQ(0x1234, b.ring[0]);
  EXPECT_EQ(0xABCD, b.ring[1]);
  EXPECT_EQ(4u, b.validCount);
  EXPECT_EQ(1u, b.fetchIndex);
  // A reply that announces more records than it carries stores nothing.
  auto cut = Block(false, {1, 2, 3}, 3);
  // Leaves 5 of the 6 sample bytes that the head announces.
  cut.pop_back();
  driver.historyReplies.push_back(ScriptedPanelDriver::Payload(cut, 0));
  FetchHistory();
  EXPECT_EQ(0x1234, b.ring[0]);
  EXPECT_EQ(1u, b.fetchIndex);
}

}  // namespace
