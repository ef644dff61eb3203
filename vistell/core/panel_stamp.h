// The six-byte time stamps the panel puts on alarm events and history
// records: a packed date-and-time word, then the year, both little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/byte_io.h"

constexpr size_t kPanelStampBytes = 6;

struct PanelStamp {
  uint32_t dateTime = 0;
  uint16_t year = 0;
};

// The index-th stamp of a block of stamps; zeros when the block ends before it.
inline PanelStamp StampAt(const std::vector<uint8_t>& stamps, size_t index) {
  platform::ByteReader in(stamps);
  if (index > stamps.size() / kPanelStampBytes || !in.Skip(index * kPanelStampBytes)) return {};
  PanelStamp s;
  s.dateTime = in.U32LE();
  s.year = in.U16LE();
  return in.ok() ? s : PanelStamp{};
}
