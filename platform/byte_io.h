// The one way outside bytes are read and our own records are written:
// explicit widths and byte orders, every read checked against what is there.
// A failed read leaves the reader failed (ok() false) and yields zeros, so a
// parser can read a whole record and test once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  explicit ByteReader(const std::vector<uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}
  explicit ByteReader(std::string_view bytes) : ByteReader(bytes.data(), bytes.size()) {}

  bool ok() const { return ok_; }
  size_t position() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return ok_ ? size_ - pos_ : 0; }
  bool AtEnd() const { return pos_ >= size_; }
  const uint8_t* data() const { return data_; }
  // The bytes not yet read (null when none).
  const uint8_t* current() const { return data_ ? data_ + pos_ : nullptr; }

  // True (and nothing read) when n more bytes are there.
  bool Has(size_t n) const { return ok_ && n <= size_ - pos_; }

  uint8_t U8();
  uint16_t U16LE();
  uint16_t U16BE();
  uint32_t U32LE();
  uint32_t U32BE();
  int16_t I16LE() { return static_cast<int16_t>(U16LE()); }
  int32_t I32LE() { return static_cast<int32_t>(U32LE()); }

  // Copies n bytes out; fails (and writes nothing) when fewer remain.
  bool Read(void* out, size_t n);
  // A view of the next n bytes, advancing past them; empty and failed when fewer remain.
  std::string_view Take(size_t n);
  bool Skip(size_t n);
  // Moves to an absolute position within the data.
  bool Seek(size_t pos);
  void Fail() { ok_ = false; }

 private:
  const uint8_t* Need(size_t n);

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

class ByteWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16LE(uint16_t v);
  void U16BE(uint16_t v);
  void U32LE(uint32_t v);
  void Bytes(const void* data, size_t n);
  void Bytes(std::string_view s) { Bytes(s.data(), s.size()); }
  void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  // Overwrites a little-endian 32-bit word already written (for lengths known later).
  void PatchU32LE(size_t pos, uint32_t v);

  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Release() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Loose helpers for fixed buffers of our own.
inline uint16_t LoadU16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32LE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t LoadU16BE(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t LoadU32BE(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) |
         static_cast<uint32_t>(p[3]);
}
inline void StoreU16LE(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32LE(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreU16BE(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void StoreU32BE(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace platform
