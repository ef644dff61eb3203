/*
 * Computes SHA-1 over bytes fed in pieces of whatever size. AddBytes collects them in a 64-byte
 * block, and ProcessBlock folds each full block into the five digest words. The first GetDigest
 * pads and closes the message through Finish; later calls return the same words. Feeding more
 * bytes after that marks the object corrupted until Reset.
 */
#include "vistell/link/sha1.h"

#include <cstdio>
#include <cstring>

namespace {

// bits must be 1 to 31, since a shift by 32 is undefined.
uint32_t Rotl(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

}  // namespace

SHA1::SHA1() { Reset(); }

void SHA1::Reset() {
  digest_[0] = 0x67452301;
  digest_[1] = 0xEFCDAB89;
  digest_[2] = 0x98BADCFE;
  digest_[3] = 0x10325476;
  digest_[4] = 0xC3D2E1F0;
  lengthLow_ = 0;
  lengthHigh_ = 0;
  std::memset(block_, 0, sizeof block_);
  blockUsed_ = 0;
  computed_ = false;
  corrupted_ = false;
}

void SHA1::AddBytes(const void* bytes, size_t count) {
  if (count == 0) return;
  if (computed_ || corrupted_) {
    corrupted_ = true;
    return;
  }
  const auto* in = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count && !corrupted_; ++i) {
    block_[blockUsed_++] = in[i];
    // The length counts bits in steps of 8, so the low word wraps to exactly 0 after 2^29 bytes
    // and carries into the high word.
    lengthLow_ += 8;
    if (lengthLow_ == 0) {
      ++lengthHigh_;
      if (lengthHigh_ == 0) corrupted_ = true;  // more than 2^64 bits
    }
    if (blockUsed_ == sizeof block_) ProcessBlock();
  }
}

SHA1& SHA1::AddText(const char* text) {
  AddBytes(text, std::strlen(text));
  return *this;
}

SHA1& SHA1::AddText(const unsigned char* text) { return AddText(reinterpret_cast<const char*>(text)); }
SHA1& SHA1::AddText(const signed char* text) { return AddText(reinterpret_cast<const char*>(text)); }

// Feeds exactly one byte, so a NUL counts here, while the text overloads stop at it.
SHA1& SHA1::AddText(char byte) {
  AddBytes(byte);
  return *this;
}

SHA1& SHA1::AddText(unsigned char byte) {
  AddBytes(byte);
  return *this;
}

void SHA1::ProcessBlock() {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    // Words are read big-endian whatever the machine: the bytes 61 62 63 80 (hex) become
    // 0x61626380.
    w[t] = static_cast<uint32_t>(block_[4 * t]) << 24 | static_cast<uint32_t>(block_[4 * t + 1]) << 16 |
           static_cast<uint32_t>(block_[4 * t + 2]) << 8 | block_[4 * t + 3];
  }
  for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

  uint32_t a = digest_[0], b = digest_[1], c = digest_[2], d = digest_[3], e = digest_[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    // The sum wraps modulo 2^32, as the algorithm requires.
    uint32_t temp = Rotl(a, 5) + f + e + w[t] + k;
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = temp;
  }
  digest_[0] += a;
  digest_[1] += b;
  digest_[2] += c;
  digest_[3] += d;
  digest_[4] += e;
  blockUsed_ = 0;
}

void SHA1::Finish() {
  // Padding: a 1 bit, zeros, then the 64-bit big-endian bit length, which
  // must fit in the last 8 bytes of a block.
  block_[blockUsed_++] = 0x80;
  // With 55 bytes waiting, the 0x80 makes 56 and the length still fits. With 56 it makes 57, so
  // this block is zero-filled and processed, and the length goes into a second one.
  if (blockUsed_ > 56) {
    while (blockUsed_ < 64) block_[blockUsed_++] = 0;
    ProcessBlock();
  }
  while (blockUsed_ < 56) block_[blockUsed_++] = 0;
  const uint32_t words[2] = {lengthHigh_, lengthLow_};
  for (int i = 0; i < 2; ++i) {
    block_[56 + 4 * i] = static_cast<uint8_t>(words[i] >> 24);
    block_[57 + 4 * i] = static_cast<uint8_t>(words[i] >> 16);
    block_[58 + 4 * i] = static_cast<uint8_t>(words[i] >> 8);
    block_[59 + 4 * i] = static_cast<uint8_t>(words[i]);
  }
  blockUsed_ = 64;
  ProcessBlock();
  computed_ = true;
}

bool SHA1::GetDigest(uint32_t words[5]) {
  if (corrupted_) return false;
  // Padding must run only once, because a second run would change the digest words.
  if (!computed_) Finish();
  for (int i = 0; i < 5; ++i) words[i] = digest_[i];
  return true;
}

bool SHA1::GetDigestText(char* output) {
  uint32_t w[5];
  if (!GetDigest(w)) return false;
  std::snprintf(output, kSha1DigestTextSize, "%04x%04x%04x%04x%04x", w[0], w[1], w[2], w[3], w[4]);
  return true;
}
