// The table of the panel's history buffers, configured from the project's
// "[History]" section: per buffer its sample size and ring length, an optional
// ring of samples with time stamps, and the settings the project carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/read_result.h"
#include "vistell/core/item_descriptor.h"

struct ProjectCursor;

constexpr size_t kHistoryStampBytes = 6;
constexpr size_t kHistoryBlockHeadBytes = 24;

struct HistoryBuffer {
  uint8_t csvExport = 0;
  uint8_t csvFormat = 0;
  // count = 16-bit words in one sample.
  ItemDescriptor sample;
  uint32_t ringLength = 0;
  // ringLength x words a sample words; empty until "Hold".
  std::vector<uint16_t> ring;
  uint32_t sampleCycle = 0;
  uint8_t trigger = 0;
  uint32_t validCount = 0;
  // Ring index of the oldest sample.
  uint32_t head = 0;
  uint32_t fetchIndex = 0;
  // The panel's record total as the history elements read it from every
  // request-33 reply; not the ring's head.
  uint32_t headCounter = 0;
  uint8_t hold = 0;
  uint8_t autoStop = 0;
  uint8_t saveStamps = 0;
  std::vector<uint8_t> stamps;
  uint8_t holdPlace = 0;
  std::vector<int32_t> columns;
  std::string fileName;
};

struct HistoryBuffersHead {
  uint16_t count = 0;
  std::vector<HistoryBuffer> buffers;
  uint16_t keyCursor = 0;
  uint8_t holdPlaceSeen = 0;
};
extern HistoryBuffersHead HistoryBuffers;

void ClearHistoryBuffers();
void FreeHistoryBuffers();
int ParseHistoryKey(ProjectCursor& cursor, const char* key, const char* value);

struct HistoryCopyRequest {
  uint16_t* samples = nullptr;  // count x words a sample
  uint8_t* stamps = nullptr;    // count x 6 bytes, may be null
  uint32_t count = 0;           // in: samples wanted; out: samples copied
  uint32_t start = 0;           // first sample, counted from the oldest
};
int CopyHistorySamples(uint16_t buffer, HistoryCopyRequest& request);

// The head of every history reply: whether stamps follow, the records it
// carries, the panel's record total and its newest record.
struct HistoryReplyHead {
  bool stamped = false;
  uint32_t count = 0;
  uint32_t total = 0;
  uint32_t newest = 0;
};
// Reads the head and leaves `in` just behind it; short (and `in` failed)
// when the reply is shorter than a head.
platform::ReadResult ReadHistoryHead(platform::ByteReader& in, HistoryReplyHead* out);

struct HistoryBlockView {
  bool stamped = false;
  uint32_t recordCount = 0;
  uint32_t validCount = 0;
  uint32_t newest = 0;
  const uint8_t* stamps = nullptr;
  const uint8_t* samples = nullptr;
};
// A request-33 reply: short when shorter than its head, past the end when
// shorter than the stamps and samples it announces; taken() counts records.
platform::ReadResult ReadHistoryBlock(const uint8_t* payload, size_t length, HistoryBlockView& out);
// Stores a reply's samples in buffer i's ring as FetchHistory does.
void StoreHistoryBlock(HistoryBuffer& buffer, const HistoryBlockView& block);
void FetchHistory();
