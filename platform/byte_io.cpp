/*
 * Reads and writes fixed-width integers and raw bytes in a stated byte order. Reads go through
 * Need, which checks the remaining length and advances; after one failure the later ones fail too.
 * The writer appends, and PatchU32LE alone changes bytes already written.
 */
#include "platform/byte_io.h"

namespace platform {

// Comparing with size_ - pos_ cannot wrap, as pos_ never passes size_. At position 8 of 10,
// Need(4) fails and pos_ stays 8.
const uint8_t* ByteReader::Need(size_t n) {
  if (!ok_ || n > size_ - pos_) {
    ok_ = false;
    return nullptr;
  }
  const uint8_t* p = data_ + pos_;
  pos_ += n;
  return p;
}

uint8_t ByteReader::U8() {
  const uint8_t* p = Need(1);
  return p ? p[0] : 0;
}

uint16_t ByteReader::U16LE() {
  const uint8_t* p = Need(2);
  return p ? LoadU16LE(p) : 0;
}

uint16_t ByteReader::U16BE() {
  const uint8_t* p = Need(2);
  return p ? LoadU16BE(p) : 0;
}

uint32_t ByteReader::U32LE() {
  const uint8_t* p = Need(4);
  return p ? LoadU32LE(p) : 0;
}

uint32_t ByteReader::U32BE() {
  const uint8_t* p = Need(4);
  return p ? LoadU32BE(p) : 0;
}

bool ByteReader::Read(void* out, size_t n) {
  const uint8_t* p = Need(n);
  if (!p) return false;
  if (n) std::memcpy(out, p, n);
  return true;
}

std::string_view ByteReader::Take(size_t n) {
  const uint8_t* p = Need(n);
  if (!p) return {};
  return std::string_view(reinterpret_cast<const char*>(p), n);
}

// Need(0) on a reader without data returns null though nothing failed, hence the second test.
bool ByteReader::Skip(size_t n) { return Need(n) != nullptr || (n == 0 && ok_); }

bool ByteReader::Seek(size_t pos) {
  if (!ok_ || pos > size_) {
    ok_ = false;
    return false;
  }
  pos_ = pos;
  return true;
}

void ByteWriter::U16LE(uint16_t v) {
  U8(static_cast<uint8_t>(v));
  U8(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::U16BE(uint16_t v) {
  U8(static_cast<uint8_t>(v >> 8));
  U8(static_cast<uint8_t>(v));
}

void ByteWriter::U32LE(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteWriter::Bytes(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + n);
}

// Does nothing unless all four bytes exist: of 8 bytes, pos 4 is patched, 5 ignored.
void ByteWriter::PatchU32LE(size_t pos, uint32_t v) {
  if (pos + 4 <= bytes_.size()) StoreU32LE(bytes_.data() + pos, v);
}

}  // namespace platform
