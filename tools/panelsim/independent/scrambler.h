// The payload scrambler as the panel runs it: the login it unscrambles, the
// project pieces and password tables it scrambles. In place; the first four
// bytes of a buffer are the key, the rest the data. A buffer shorter than
// four bytes is left as it is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace independent {

// The protocol's constants, this system's own, not the panel maker's: both ends
// must agree, so they are restated here, not taken from the viewer.
constexpr uint8_t kScrambleByteConstant = 0xA5;   // mode 1: b becomes constant - b
constexpr uint8_t kScrambleRotationModulus = 7;   // rotation: key sum % 7 + 1 bits
constexpr uint8_t kScrambleDirectionBit = 0x04;   // of the key sum; mode 1 rotates right when set
// Byte i trades places with byte n * numerator / denominator, rounded down.
constexpr uint32_t kScrambleSwapNumerator[4] = {1, 1, 2, 3};
constexpr uint32_t kScrambleSwapDenominator[4] = {2, 3, 3, 4};

// Mode 1 for the login and password tables, mode 0 for project and
// picture-bank pieces; any other mode behaves as mode 0.
// The key: the low byte of four calls of the C library's rand.
void Scramble(uint8_t* buffer, size_t length, int mode);
// The same with a key of the caller's, for answers worked out beforehand.
void ScrambleWithKey(uint8_t* buffer, size_t length, int mode, const uint8_t key[4]);
void Unscramble(uint8_t* buffer, size_t length, int mode);

}  // namespace independent
