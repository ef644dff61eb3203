// The payload scrambler's constants. They are this system's own choice: a
// panel (or anything answering in its place) must use exactly these values,
// or logins, project pieces and password tables will not decode.
#pragma once

#include <cstdint>

namespace scramble {

// Mode 1 replaces every byte b by kByteConstant - b (mod 256).
constexpr uint8_t kByteConstant = 0xA5;
// Rotation amount: (sum of the key bytes) % kRotationModulus + 1, so 1 to 7.
constexpr uint8_t kRotationModulus = 7;
// Bit of the key sum that picks the rotation direction (mode 1: set = right).
constexpr uint8_t kDirectionBit = 0x04;
// Swap partners: byte i trades places with byte n * num[i] / den[i] (rounded
// down), each below n for any n of 4 or more.
constexpr uint32_t kSwapNumerator[4] = {1, 1, 2, 3};
constexpr uint32_t kSwapDenominator[4] = {2, 3, 3, 4};

}  // namespace scramble
