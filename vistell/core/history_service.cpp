/*
 * Builds the table of history buffers from project keys, fills their rings from the panel's
 * replies and copies samples out in ring order. ParseHistoryKey sizes the table, moves a key
 * cursor and sets up the buffer under it; the ring itself appears with the "Hold" key, so sizes
 * and "Save" must come before that. FetchHistory then asks for records buffer by buffer,
 * ReadHistoryBlock checks a reply and StoreHistoryBlock writes it. All of them share the global
 * HistoryBuffers, and replacing its table ends every reference into it.
 */
#include "vistell/core/history_service.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/byte_io.h"
#include "vistell/core/debug.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/project_cursor.h"
#include "vistell/core/reply_buffer.h"

HistoryBuffersHead HistoryBuffers;

namespace {

bool StartsWith(const char* key, const char* prefix) { return std::strncmp(key, prefix, std::strlen(prefix)) == 0; }

// Two digits of a buffer number from 1, as "Column" and "FILENAME" keys carry it.
int BufferOfKey(const char* digits) {
  // The first digit is tested first, so an empty string is never read past its end. "02" gives
  // index 1; "00" gives -1, the same answer as for no digits.
  if (!std::isdigit(static_cast<unsigned char>(digits[0])) || !std::isdigit(static_cast<unsigned char>(digits[1])))
    return -1;
  return (digits[0] - '0') * 10 + (digits[1] - '0') - 1;
}

// Uses the sizes as they stand at this moment; changing them later does not resize the ring.
// Stamps get room only when "Save" was set before.
void AllocRing(HistoryBuffer& b) {
  if (b.ringLength == 0) return;
  const uint64_t words = static_cast<uint64_t>(b.ringLength) * b.sample.count;
  // A ring the project sizes beyond reason is left out instead of taking the
  // whole memory; the buffer then reads as empty.
  constexpr uint64_t kMaxRingWords = 64ull * 1024 * 1024;
  if (words > kMaxRingWords) return;
  b.ring.assign(static_cast<size_t>(words), 0);
  if (b.saveStamps) b.stamps.assign(static_cast<size_t>(b.ringLength) * kHistoryStampBytes, 0);
}

int ParseColumn(const char* rest, const char* value) {
  const int index = BufferOfKey(rest);
  // Without a character after the two digits, rest + 3 would lie behind the terminator.
  if (index < 0 || index >= static_cast<int>(HistoryBuffers.buffers.size()) || rest[2] == '\0') return 0;
  HistoryBuffer& b = HistoryBuffers.buffers[static_cast<size_t>(index)];
  const long c = std::strtol(rest + 3, nullptr, 10);
  // Without stamps, column numbers 1 and 2 have no entry: "Column01x3" sets entry 0 and
  // "Column01x2" is refused. With stamps the count starts at 1, so "Column01x2" sets entry 1.
  const long entry = b.saveStamps == 1 ? c - 1 : c - 3;
  if (b.sample.count == 0 || entry < 0) return 0;
  const size_t columns = b.sample.count + (b.saveStamps == 1 ? 2u : 0u);
  // The first column key fixes the size; a later change of sample size or "Save" leaves it alone.
  if (b.columns.empty()) b.columns.assign(columns, 0);
  if (static_cast<size_t>(entry) >= b.columns.size()) return 0;
  b.columns[static_cast<size_t>(entry)] = ProjectNumber(value);
  return 1;
}

}  // namespace

void ClearHistoryBuffers() { HistoryBuffers = HistoryBuffersHead{}; }
void FreeHistoryBuffers() { HistoryBuffers = HistoryBuffersHead{}; }

int ParseHistoryKey(ProjectCursor&, const char* key, const char* value) {
  if (!key || !value) return 0;
  const int32_t v = ProjectNumber(value);
  if (std::strcmp(key, "HistoryCount") == 0) {
    HistoryBuffers.count = static_cast<uint16_t>(v);
    // Starts the table anew: whatever earlier keys set in its buffers is lost, while the key
    // cursor stays where it was.
    HistoryBuffers.buffers.assign(HistoryBuffers.count, HistoryBuffer{});
    return 1;
  }
  if (StartsWith(key, "ReadVar")) {
    // The number comes from the key, not the value: "ReadVar2" moves the cursor to 1. With no
    // number or 0 it becomes 65535, which is beyond any table.
    HistoryBuffers.keyCursor = static_cast<uint16_t>(std::strtol(key + 7, nullptr, 10) - 1);
    return 1;
  }
  if (StartsWith(key, "Column")) return ParseColumn(key + 6, value);
  if (StartsWith(key, "FILENAME")) {
    const int index = BufferOfKey(key + 8);
    if (index < 0 || index >= static_cast<int>(HistoryBuffers.buffers.size())) return 0;
    HistoryBuffers.buffers[static_cast<size_t>(index)].fileName = value;
    return 1;
  }
  // The other keys address the buffer of the key cursor; one beyond the
  // table is taken and changes nothing.
  HistoryBuffer scratch;
  HistoryBuffer& b =
      HistoryBuffers.keyCursor < HistoryBuffers.buffers.size() ? HistoryBuffers.buffers[HistoryBuffers.keyCursor] : scratch;
  if (StartsWith(key, "ReadMemLen")) {
    b.sample.count = static_cast<uint16_t>(v);
  } else if (StartsWith(key, "SampleCycle")) {
    b.sampleCycle = static_cast<uint32_t>(v);
  } else if (StartsWith(key, "SampleNumber")) {
    b.ringLength = static_cast<uint32_t>(v);
    // These are positions within the ring, so they mean nothing once its length changes.
    b.validCount = b.head = b.fetchIndex = 0;
  } else if (StartsWith(key, "Trigger")) {
    b.trigger = v != 0;
  } else if (StartsWith(key, "Save")) {
    b.saveStamps = v != 0;
  } else if (StartsWith(key, "AutoStop")) {
    b.autoStop = v != 0;
  } else if (StartsWith(key, "HoldPlace")) {
    // Tested ahead of "Hold", which is a prefix of this key and would otherwise take it and
    // allocate the ring.
    b.holdPlace = static_cast<uint8_t>(v);
    HistoryBuffers.holdPlaceSeen = 1;
  } else if (StartsWith(key, "Hold")) {
    b.hold = v != 0;
    // Allocates for a value of 0 too; a repeated key clears the samples already there.
    AllocRing(b);
  } else if (StartsWith(key, "ExportCSV")) {
    b.csvExport = v != 0;
  } else if (StartsWith(key, "CSVMemFmt")) {
    b.csvFormat = static_cast<uint8_t>(v);
  } else {
    return 0;
  }
  return 1;
}

int CopyHistorySamples(uint16_t index, HistoryCopyRequest& request) {
  if (HistoryBuffers.buffers.empty() || index >= HistoryBuffers.buffers.size()) return 0;
  const HistoryBuffer& b = HistoryBuffers.buffers[index];
  const uint64_t N = b.ringLength;
  const uint64_t e = b.sample.count;
  // Only a ring that was really allocated is read.
  if (N == 0 || b.ring.size() < N * e) {
    // A known buffer without a usable ring is a success with no samples; 0 is returned only for an
    // index beyond the table.
    request.count = 0;
    return 1;
  }
  const uint64_t V = std::min<uint64_t>(b.validCount, N);
  const uint64_t h = b.head % N;
  uint64_t start = request.start > V ? 0 : request.start;
  const uint64_t c = (h + start) % N;
  uint64_t count = std::min<uint64_t>(request.count, V);
  // Stamps are copied only when the buffer keeps them, the caller gave room and the ring of stamps
  // is full-sized.
  const bool stamps = b.saveStamps && request.stamps && b.stamps.size() >= N * kHistoryStampBytes;
  auto copy = [&](uint64_t from, uint64_t n, uint64_t to) {
    if (n == 0) return;
    if (request.samples) std::memcpy(request.samples + to * e, b.ring.data() + from * e, n * e * 2);
    if (stamps)
      std::memcpy(request.stamps + to * kHistoryStampBytes, b.stamps.data() + from * kHistoryStampBytes,
                  n * kHistoryStampBytes);
  };
  // One straight piece is enough here. With 30 valid samples of 100, head 0 and start 25, a wish
  // for 10 is cut to 5; a position at or beyond 30 yields none.
  if (c + count <= V || V < N) {
    // A ring that is not full holds its samples from 0 to V - 1.
    if (c + count > V) count = c < V ? V - c : 0;
    copy(c, count, 0);
  } else {
    // The piece up to the ring's end, then the one from index 0, which stops before the head. With
    // 100 samples, head 90 and 20 wanted from the start, that is 10 from 90 to 99 and 10 from 0 to
    // 9.
    const uint64_t first = N - c;
    const uint64_t second = std::min<uint64_t>(count - std::min(count, first), h);
    count = static_cast<uint16_t>(first + second);
    copy(c, std::min(first, count), 0);
    if (count > first) copy(0, count - first, first);
  }
  request.count = static_cast<uint32_t>(count);
  return 1;
}

platform::ReadResult ReadHistoryHead(platform::ByteReader& in, HistoryReplyHead* out) {
  const size_t start = in.position();
  // Checked before any field is read, so a short reply leaves `out` untouched.
  if (!in.Has(kHistoryBlockHeadBytes)) {
    in.Fail();
    return platform::ReadResult::Short();
  }
  in.Skip(6);
  out->stamped = in.U8() != 0;
  in.Skip(5);
  out->count = in.U32LE();
  out->total = in.U32LE();
  out->newest = in.U32LE();
  in.Seek(start + kHistoryBlockHeadBytes);
  return platform::ReadResult::Of(in);
}

platform::ReadResult ReadHistoryBlock(const uint8_t* payload, size_t length, HistoryBlockView& out) {
  platform::ByteReader in(payload, payload ? length : 0);
  HistoryReplyHead head;
  if (const platform::ReadResult r = ReadHistoryHead(in, &head); !r) return r;
  // Counted in 64 bits, so a huge record count cannot wrap around and pass the length check. Ten
  // stamped records need 60 + 20 bytes behind the head.
  const uint64_t stampBytes = head.stamped ? static_cast<uint64_t>(head.count) * kHistoryStampBytes : 0;
  if (stampBytes + static_cast<uint64_t>(head.count) * 2 > in.remaining()) return platform::ReadResult::PastEnd();
  HistoryBlockView view;
  view.stamped = head.stamped;
  view.recordCount = head.count;
  view.validCount = head.total;
  view.newest = head.newest;
  view.stamps = head.stamped ? in.current() : nullptr;
  in.Skip(static_cast<size_t>(stampBytes));
  view.samples = in.current();
  // Set only once everything fits. The view points into the payload and must not outlive it.
  out = view;
  return platform::ReadResult::Valid(head.count);
}

void StoreHistoryBlock(HistoryBuffer& b, const HistoryBlockView& block) {
  const uint64_t N = b.ringLength;
  if (N == 0 || b.ring.empty()) return;
  platform::ByteReader samples(block.samples, static_cast<size_t>(block.recordCount) * 2);
  for (uint64_t k = 0; k < block.recordCount; ++k) {
    const uint64_t at = (b.head + k) % N;
    // One word a record: a ring of wider samples takes the word at its sample's start.
    const uint64_t word = at * std::max<uint64_t>(1, b.sample.count);
    const uint16_t sample = samples.U16BE();
    // The ring may be shorter than the present sizes suggest, if they changed after it was
    // allocated.
    if (word < b.ring.size()) b.ring[word] = sample;
  }
  b.validCount = static_cast<uint32_t>(std::min<uint64_t>(block.validCount, N));
  b.head = static_cast<uint32_t>(b.head % N);
  // Moves on by the records received and wraps: in a ring of 4, index 2 and three records give 1.
  b.fetchIndex = static_cast<uint32_t>((b.fetchIndex + block.recordCount) % N);
}

void FetchHistory() {
  for (size_t i = 0; i < HistoryBuffers.buffers.size(); ++i) {
    HistoryBuffer& b = HistoryBuffers.buffers[i];
    ReplyBuffer reply;
    // Buffers and records are numbered from 1 in the request, hence both + 1. A positive result is
    // the reply's length in bytes; on a failed or cut reply this buffer stays as it is and the
    // loop goes on.
    const int result =
        FetchHistoryRecords(static_cast<uint16_t>(i + 1), b.fetchIndex + 1, 10, b.saveStamps, reply.Out());
    HistoryBlockView block;
    if (result > 0 && reply && ReadHistoryBlock(reply.get(), static_cast<size_t>(result), block)) {
      StoreHistoryBlock(b, block);
      DebugPrint("Head = %d, Fetch = %d\n", static_cast<int>(b.head), static_cast<int>(b.fetchIndex));
    }
  }
}
