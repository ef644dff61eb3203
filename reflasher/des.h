// Standard DES (FIPS 46) on one 64-bit block, with the fixed key of
// updater_constants.h held as its sixteen round keys. Byte 0 of a block is
// its most significant byte, each byte's bits taken most significant first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CDesBlockCipher {
 public:
  explicit CDesBlockCipher(const uint8_t key[8]);
  void Encrypt(const uint8_t in[8], uint8_t out[8]) const;
  void Decrypt(const uint8_t in[8], uint8_t out[8]) const;

 private:
  void Run(const uint8_t in[8], uint8_t out[8], bool decrypt) const;
  std::array<uint64_t, 16> roundKeys_{};  // 48 bits each
};

// Enciphers with the shared password key.
void DesEncrypt(const uint8_t in[8], uint8_t out[8]);
void DesDecrypt(const uint8_t in[8], uint8_t out[8]);
