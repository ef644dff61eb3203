/*
 * Computes a CRC-32 one byte at a time from a 256-entry table that the constructor fills and
 * Compute reads.
 */
#include "reflasher/crc32.h"

CCrc32::CCrc32() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    table_[i] = value;
  }
}

void CCrc32::Compute(const void* buffer, size_t length, uint32_t* out) const {
  *out = Compute(buffer, length);
}

uint32_t CCrc32::Compute(const void* buffer, size_t length) const {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // With length 0 the loop is skipped and ~0xFFFFFFFF gives 0.
  uint32_t value = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) value = (value >> 8) ^ table_[(value ^ bytes[i]) & 0xFF];
  return ~value;
}
