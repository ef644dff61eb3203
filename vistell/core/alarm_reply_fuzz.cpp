// The readers of the panel's alarm-state, alarm-event and history replies.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vistell/core/alarm_service.h"
#include "vistell/core/history_service.h"

// Runs one input through the three readers: four leading bytes choose the counts, cursor and
// sizes, and the rest is the payload.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::ScopedLock hold(AlarmTableLock());
  if (size < 4) return 0;
  const uint32_t count = data[0] | (data[1] << 8);
  const uint32_t cursor = data[2] % 40;
  const uint8_t* payload = data + 4;
  const size_t length = size - 4;

  AlarmTable table;
  // One byte sizes everything: 45 gives 5 records, an event ring of 13 and a history ring length
  // of 13.
  table.records.resize(data[3] % 20);
  const size_t ring = data[3] % 32;
  table.events.resize(ring);
  table.eventAlarms.resize(ring);
  table.eventTimes.resize(ring);
  // Never more entries than the table holds; a refused event reply copies none.
  if (ReadAlarmStateReply(table, payload, length, count, (data[2] & 0x80) != 0).taken() > table.records.size())
    __builtin_trap();
  // The cursor reaches 39 while the ring has at most 31 entries, so a cursor past the end is tried
  // too.
  const platform::ReadResult events = ReadAlarmEventReply(table, payload, length, count, cursor, 125, 0);
  if (events.taken() > ring || (!events && events.taken() != 0)) __builtin_trap();

  HistoryBlockView block;
  if (ReadHistoryBlock(payload, length, block)) {
    HistoryBuffer buffer;
    buffer.ringLength = data[3] % 16;
    buffer.sample.count = 1 + data[2] % 3;
    buffer.ring.resize(static_cast<size_t>(buffer.ringLength) * buffer.sample.count);
    buffer.head = count;
    StoreHistoryBlock(buffer, block);
  }
  return 0;
}
