// The read results of the core's reply readers at their edges: a reply cut
// before its head, a count that runs past the end, and a whole one. Every
// reply here is written out byte by byte.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/read_result.h"
#include "vistell/core/alarm_service.h"
#include "vistell/core/history_service.h"
#include "vistell/core/panel_stamp.h"

namespace {

using platform::ReadStatus;

// One history reply and what reading it must give; taken counts records, not bytes.
struct Case {
  const char* name;
  std::vector<uint8_t> bytes;
  ReadStatus status;
  uint32_t taken;
};

// A history head: 6 unread bytes, the stamp flag, 5 unread bytes, then the
// record count, the panel's total and its newest record (little-endian).
std::vector<uint8_t> HistoryHead(uint8_t stamped, uint8_t count) {
  // 24 bytes in all, so a reply of 23 is cut within its head.
  return {0, 0, 0, 0, 0, 0, stamped, 0, 0, 0, 0, 0, count, 0, 0, 0, 9, 0, 0, 0, 8, 0, 0, 0};
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ReplyReadResult, HistoryBlock) {
  // A record takes 2 sample bytes, and 6 more for its stamp when the flag is set. Two unstamped
  // records need 4 bytes after the head; with 3 the read takes none, not one.
  const Case cases[] = {
      {"empty", {}, ReadStatus::kShort, 0},
      {"head one byte short", std::vector<uint8_t>(23, 0), ReadStatus::kShort, 0},
      {"two samples", Join(HistoryHead(0, 2), {0x12, 0x34, 0x56, 0x78}), ReadStatus::kValid, 2},
      {"second sample cut", Join(HistoryHead(0, 2), {0x12, 0x34, 0x56}), ReadStatus::kPastEnd, 0},
      {"stamped sample", Join(HistoryHead(1, 1), {1, 2, 3, 4, 5, 6, 0, 7}), ReadStatus::kValid, 1},
      {"stamp without its sample", Join(HistoryHead(1, 1), {1, 2, 3, 4, 5, 6}), ReadStatus::kPastEnd, 0},
      {"count past the end", Join(HistoryHead(0, 255), {0, 1}), ReadStatus::kPastEnd, 0},
      {"no records", HistoryHead(1, 0), ReadStatus::kValid, 0},
  };
  for (const Case& c : cases) {
    HistoryBlockView view;
    // No head here carries 77, so finding it afterwards shows that the view was left alone.
    view.validCount = 77;
    const platform::ReadResult r = ReadHistoryBlock(c.bytes.data(), c.bytes.size(), view);
    EXPECT_EQ(c.status, r.status()) << c.name;
    EXPECT_EQ(c.taken, r.taken()) << c.name;
    // The 9 is the panel's total from the head, not the record count, so it is expected even with
    // no records.
    EXPECT_EQ(r ? 9u : 77u, view.validCount) << c.name << ": only a whole block is handed out";
  }
  const std::vector<uint8_t> block = Join(HistoryHead(1, 1), {1, 2, 3, 4, 5, 6, 0, 7});
  HistoryBlockView view;
  ASSERT_TRUE(ReadHistoryBlock(block.data(), block.size(), view));
  // The view points into the reply itself, so the reply must outlive it. Stamps follow the 24-byte
  // head, and samples follow the stamps: 24 + 1 * 6 = 30.
  EXPECT_EQ(block.data() + 24, view.stamps);
  EXPECT_EQ(block.data() + 30, view.samples);
}

// A table of three alarms and a ring of n events.
std::unique_ptr<AlarmTable> Ring(size_t n) {
  // The tests calling this already hold the lock, so the same thread must be able to take it
  // twice.
  platform::ScopedLock hold(AlarmTableLock());
  auto t = std::make_unique<AlarmTable>();
  // An event's parts share one index across these vectors, so they are sized alike.
  t->events.resize(n);
  t->eventAlarms.resize(n);
  t->eventTimes.resize(n);
  t->records.resize(3);
  return t;
}

TEST(ReplyReadResult, AlarmEvents) {
  platform::ScopedLock hold(AlarmTableLock());
  // Total 5, then two stamps and two alarm numbers.
  const std::vector<uint8_t> two = {5, 0, 1, 0, 0, 0, 0xE8, 0x07, 2, 0, 0, 0, 0xE9, 0x07, 0x01, 0x80, 0x02, 0x00};
  // The count is the caller's, apart from the total of 5 in the reply. Three events would need 2 +
  // 3 * 8 = 26 bytes where 18 exist. All stamps precede all numbers, and a cut in the last number
  // leaves no event taken.
  struct EventCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t count;
    ReadStatus status;
    uint32_t taken;
  } cases[] = {
      {"no total", {5}, 2, ReadStatus::kShort, 0},
      {"two events", two, 2, ReadStatus::kValid, 2},
      {"last number cut", std::vector<uint8_t>(two.begin(), two.end() - 1), 2, ReadStatus::kPastEnd, 0},
      {"count past the end", two, 3, ReadStatus::kPastEnd, 0},
      {"total alone", {5, 0}, 0, ReadStatus::kValid, 0},
  };
  for (const EventCase& c : cases) {
    // A fresh table for each case, so nothing stored by one reaches the next.
    const std::unique_ptr<AlarmTable> ring = Ring(4);
    AlarmTable& t = *ring;
    const platform::ReadResult r = ReadAlarmEventReply(t, c.bytes.data(), c.bytes.size(), c.count, 0, 10, 0);
    EXPECT_EQ(c.status, r.status()) << c.name;
    EXPECT_EQ(c.taken, r.taken()) << c.name;
  }
  const std::unique_ptr<AlarmTable> ring = Ring(4);
  AlarmTable& t = *ring;
  ASSERT_TRUE(ReadAlarmEventReply(t, two.data(), two.size(), 2, 0, 10, 0));
  EXPECT_EQ(1u, t.events[0].dateTime);
  EXPECT_EQ(2024, t.events[0].year);
  EXPECT_EQ(2025, t.events[1].year);
  // The number arrives as 01 80 and keeps its top bit.
  EXPECT_EQ(0x8001, t.eventAlarms[0]);
  EXPECT_EQ(2, t.eventAlarms[1]);
}

TEST(ReplyReadResult, AlarmStatesKeepWhatCameBeforeACut) {
  platform::ScopedLock hold(AlarmTableLock());
  // Two 10-byte records: stamp word, year, status, occurrences.
  const std::vector<uint8_t> two = {1, 0, 0, 0, 0xE8, 0x07, 1, 0, 4, 0, 2, 0, 0, 0, 0xE9, 0x07, 0, 0, 5, 0};
  // Each record is complete in itself, so those before a cut count: 19 bytes give one, and 20
  // bytes asked for three give two. There is no head to fall short of, so even an empty reply
  // reads as past the end.
  struct StateCase {
    const char* name;
    size_t keep;
    uint32_t count;
    ReadStatus status;
    uint32_t taken;
  } cases[] = {
      {"two records", two.size(), 2, ReadStatus::kValid, 2},
      {"second record cut", two.size() - 1, 2, ReadStatus::kPastEnd, 1},
      {"count past the end", two.size(), 3, ReadStatus::kPastEnd, 2},
      {"nothing", 0, 2, ReadStatus::kPastEnd, 0},
  };
  for (const StateCase& c : cases) {
    const std::unique_ptr<AlarmTable> ring = Ring(1);
    AlarmTable& t = *ring;
    const platform::ReadResult r = ReadAlarmStateReply(t, two.data(), c.keep, c.count, true);
    EXPECT_EQ(c.status, r.status()) << c.name;
    EXPECT_EQ(c.taken, r.taken()) << c.name;
  }
  const std::unique_ptr<AlarmTable> ring = Ring(1);
  AlarmTable& t = *ring;
  // The cut read must also have stored its first record, not merely counted it.
  ASSERT_EQ(1u, ReadAlarmStateReply(t, two.data(), two.size() - 1, 2, true).taken());
  EXPECT_EQ(2024, t.records[0].year);
  EXPECT_EQ(4, t.records[0].occurrences);
}

TEST(ReplyReadResult, StampsOutsideTheirBlockReadAsZeros) {
  // Two whole 6-byte stamps and 2 bytes over: index 2 would start at 12 and end at 18, past the 14
  // there are.
  const std::vector<uint8_t> stamps = {0x78, 0x56, 0x34, 0x12, 0xE8, 0x07, 1, 0, 0, 0, 0xE9, 0x07, 9, 9};
  const struct {
    size_t index;
    uint32_t dateTime;
    // For the last index, index * 6 still fits in size_t, but adding 6 for the stamp's end wraps
    // round to 2, which would pass a plain comparison with the size.
    uint16_t year;
  } cases[] = {{0, 0x12345678, 2024}, {1, 1, 2025}, {2, 0, 0}, {size_t(-1) / 6, 0, 0}};
  for (const auto& c : cases) {
    const PanelStamp s = StampAt(stamps, c.index);
    EXPECT_EQ(c.dateTime, s.dateTime) << c.index;
    EXPECT_EQ(c.year, s.year) << c.index;
  }
}

}  // namespace
