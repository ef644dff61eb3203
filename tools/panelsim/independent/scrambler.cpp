/*
 * Scrambles a buffer in place in four steps: rotate the data bytes, XOR them with the key, swap
 * the four key bytes into the data, and in mode 1 complement everything. Unscramble takes the
 * steps backwards, because the key that the first two depend on is readable only once the later
 * ones are undone.
 */
#include "scrambler.h"

#include <cstdlib>
#include <utility>

namespace independent {

namespace {

// RotationOf yields 1 to 7 bits, so neither shift here reaches 0 or 8.
uint8_t RotateLeft(uint8_t b, unsigned r) { return static_cast<uint8_t>((b << r) | (b >> (8 - r))); }
uint8_t RotateRight(uint8_t b, unsigned r) { return static_cast<uint8_t>((b >> r) | (b << (8 - r))); }

// Rotation amount and direction from the key in bytes 0 to 3.
struct Rotation {
  unsigned bits;
  bool right;  // as scrambling turns the data
};

Rotation RotationOf(const uint8_t* key, int mode) {
  const unsigned sum = (key[0] + key[1] + key[2] + key[3]) & 0xFFu;
  const bool bitSet = (sum & kScrambleDirectionBit) != 0;
  return {sum % kScrambleRotationModulus + 1u, mode == 1 ? bitSet : !bitSet};
}

void Rotate(uint8_t* buffer, size_t length, unsigned bits, bool right) {
  for (size_t i = 4; i < length; ++i) buffer[i] = right ? RotateRight(buffer[i], bits) : RotateLeft(buffer[i], bits);
}

// XOR is its own inverse: the same walk scrambles and unscrambles.
void XorWithKey(uint8_t* buffer, size_t length) {
  for (size_t i = 4; i < length; ++i) buffer[i] ^= buffer[(i - 4) % 4];
}

size_t SwapPartner(size_t length, int i) {
  // Multiplying before dividing matters: at length 8, 8 * 2 / 3 is 5. Every ratio is below 1, so
  // the partner stays inside the buffer.
  return static_cast<size_t>(static_cast<uint64_t>(length) * kScrambleSwapNumerator[i] / kScrambleSwapDenominator[i]);
}

void ComplementWithConstant(uint8_t* buffer, size_t length) {
  for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(kScrambleByteConstant - buffer[i]);
}

}  // namespace

void ScrambleWithKey(uint8_t* buffer, size_t length, int mode, const uint8_t key[4]) {
  if (length < 4) return;
  for (int i = 0; i < 4; ++i) buffer[i] = key[i];
  const Rotation rotation = RotationOf(buffer, mode);
  Rotate(buffer, length, rotation.bits, rotation.right);
  XorWithKey(buffer, length);
  for (int i = 0; i < 4; ++i) std::swap(buffer[i], buffer[SwapPartner(length, i)]);
  if (mode == 1) ComplementWithConstant(buffer, length);
}

void Scramble(uint8_t* buffer, size_t length, int mode) {
  if (length < 4) return;
  uint8_t key[4];
  for (uint8_t& k : key) k = static_cast<uint8_t>(std::rand() & 0xFF);
  ScrambleWithKey(buffer, length, mode, key);
}

void Unscramble(uint8_t* buffer, size_t length, int mode) {
  if (length < 4) return;
  if (mode == 1) ComplementWithConstant(buffer, length);
  // The swaps overlap, so the last is undone first: at length 8 byte 1 trades with byte 2, which
  // then trades with byte 5.
  for (int i = 3; i >= 0; --i) std::swap(buffer[i], buffer[SwapPartner(length, i)]);
  XorWithKey(buffer, length);
  const Rotation rotation = RotationOf(buffer, mode);
  Rotate(buffer, length, rotation.bits, !rotation.right);
}

}  // namespace independent
