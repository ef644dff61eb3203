// The one CRC-32 of the updater: the reflected CRC of IEEE 802.3 and zlib
// (polynomial 0xEDB88320, start 0xFFFFFFFF, final complement). It covers the
// package tail, the request and information packets, the transfer blocks and
// the firmware image with its header.
#pragma once

#include <cstddef>
#include <cstdint>

class CCrc32 {
 public:
  CCrc32();
  virtual ~CCrc32() = default;

  void Compute(const void* buffer, size_t length, uint32_t* out) const;
  uint32_t Compute(const void* buffer, size_t length) const;

 private:
  uint32_t table_[256];
};
