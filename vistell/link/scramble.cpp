/*
 * Hides a payload in place under a random key. ScrambleBuffer rotates the data, XORs it with the
 * key, swaps the key bytes into the data and in mode 1 complements everything. UnscrambleBuffer
 * runs the steps backwards, because the key must be back in front before the XOR and rotation read
 * it.
 */
#include "vistell/link/scramble.h"

#include <cstdlib>
#include <utility>

#include "vistell/link/scramble_constants.h"

namespace {

uint8_t RotateLeft(uint8_t v, unsigned r) { return static_cast<uint8_t>((v << r) | (v >> (8 - r))); }
uint8_t RotateRight(uint8_t v, unsigned r) { return static_cast<uint8_t>((v >> r) | (v << (8 - r))); }

size_t SwapPartner(int i, size_t n) {
  return static_cast<size_t>(static_cast<uint64_t>(n) * scramble::kSwapNumerator[i] / scramble::kSwapDenominator[i]);
}

// Rotates the data bytes; right selects the direction.
void RotateData(uint8_t* buffer, size_t length, bool right) {
  unsigned sum = (buffer[0] + buffer[1] + buffer[2] + buffer[3]) & 0xFF;
  // Key bytes 1, 2, 3, 4 sum to 10, so r is 10 % 7 + 1 = 4.
  unsigned r = sum % scramble::kRotationModulus + 1;
  for (size_t i = 4; i < length; ++i) buffer[i] = right ? RotateRight(buffer[i], r) : RotateLeft(buffer[i], r);
}

bool ScrambleRotatesRight(const uint8_t* key, int mode) {
  unsigned sum = (key[0] + key[1] + key[2] + key[3]) & 0xFF;
  bool bit = (sum & scramble::kDirectionBit) != 0;
  return mode == 1 ? bit : !bit;
}

void XorWithKey(uint8_t* buffer, size_t length) {
  for (size_t i = 4; i < length; ++i) buffer[i] ^= buffer[(i - 4) % 4];
}

void Complement(uint8_t* buffer, size_t length) {
  // Its own inverse: 0xFF becomes 0xA6, and 0xA6 becomes 0xFF again.
  for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(scramble::kByteConstant - buffer[i]);
}

}  // namespace

void ScrambleBuffer(uint8_t* buffer, size_t length, int mode) {
  if (!buffer || length < 4) return;
  for (int i = 0; i < 4; ++i) buffer[i] = static_cast<uint8_t>(std::rand() & 0xFF);
  RotateData(buffer, length, ScrambleRotatesRight(buffer, mode));
  XorWithKey(buffer, length);
  for (int i = 0; i < 4; ++i) std::swap(buffer[i], buffer[SwapPartner(i, length)]);
  if (mode == 1) Complement(buffer, length);
}

void UnscrambleBuffer(uint8_t* buffer, size_t length, int mode) {
  if (!buffer || length < 4) return;
  if (mode == 1) Complement(buffer, length);
  // Reverse order matters because swaps can overlap: for length 8 the partners are 4, 2, 5 and 6,
  // so byte 2 moves twice.
  for (int i = 3; i >= 0; --i) std::swap(buffer[i], buffer[SwapPartner(i, length)]);
  XorWithKey(buffer, length);
  RotateData(buffer, length, !ScrambleRotatesRight(buffer, mode));
}
