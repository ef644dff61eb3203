// SHA-1 (FIPS 180-1) with the digest text form the web log-in compares.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for the longest digest text (five words of eight digits) and its NUL.
constexpr size_t kSha1DigestTextSize = 41;

class SHA1 {
 public:
  SHA1();
  virtual ~SHA1() = default;

  void Reset();

  void AddBytes(const void* bytes, size_t count);
  void AddBytes(char byte) { AddBytes(&byte, 1); }
  void AddBytes(unsigned char byte) { AddBytes(&byte, 1); }

  // Feeds a NUL-terminated text without its NUL; returns *this for chaining.
  SHA1& AddText(const char* text);
  SHA1& AddText(const unsigned char* text);
  SHA1& AddText(const signed char* text);
  SHA1& AddText(char byte);
  SHA1& AddText(unsigned char byte);

  // Finishes the digest on the first call; false when the object is corrupted.
  bool GetDigest(uint32_t words[5]);
  // The five words as "%04x" each: 20 to 40 lower-case digits. The browser's
  // log-in builds the same short form, so it must not become the usual
  // 40-digit text. `output` holds at least kSha1DigestTextSize bytes; it is
  // left untouched when the object is corrupted.
  bool GetDigestText(char* output);

 private:
  void ProcessBlock();
  void Finish();

  uint32_t digest_[5];
  uint32_t lengthLow_;
  uint32_t lengthHigh_;
  uint8_t block_[64];
  size_t blockUsed_;
  bool computed_;
  bool corrupted_;
};
