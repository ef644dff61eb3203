// Panel register values: their text, their conversion between the panel's
// stored form (binary, BCD, signed BCD, float bits) and binary, and the
// distance of a value from a minimum for bars and meters.
#pragma once

#include <cstdint>

// Size code of a register.
enum GfxRegisterSize : uint8_t {
  kGfxSizeBit = 1,
  kGfxSizeWord = 2,
  kGfxSizeDoubleWord = 3,
  kGfxSizeBitIndex = 4,
  kGfxSizeRaw = 5,
  kGfxSizeBitNumber = 6,
};

// Data kind of a register.
enum GfxDataKind : uint8_t {
  kGfxKindBcd = 1,
  kGfxKindDecimal = 2,
  kGfxKindUnsigned = 3,
  kGfxKindHex = 4,
  kGfxKindBinary = 5,
  kGfxKindFloat = 6,
  kGfxKindSignedBcd = 7,
};

// Conversion flags.
inline constexpr uint8_t kGfxValueSigned = 0x01;
inline constexpr uint8_t kGfxValueRepairBcd = 0x10;
inline constexpr uint8_t kGfxValueBcdAsBinary = 0x20;
inline constexpr uint8_t kGfxValueToPanel = 0x40;

// The longest value text: 32 binary digits and the terminator.
inline constexpr unsigned kGfxValueTextSize = 33;

// Writes the text of a raw value into text (at least kGfxValueTextSize
// bytes). 1 when the text shows the value; 0 for "?" or when the combination
// is not shown (text then untouched).
int GfxValueToText(uint32_t value, char* text, uint8_t size, uint8_t kind, uint8_t flags);
// Converts to (flag 0x40) or from the panel's form; 1 when converted.
int GfxConvertBcdValue(uint32_t value, uint32_t* result, uint8_t size, uint8_t kind,
                       uint8_t flags);
// Typed text to a raw value; writes out only for kinds 1 to 7.
void GfxTextToValue(uint8_t kind, const char* text, uint32_t* out);
// Base 2 by hand (up to 63 digits), otherwise strtoul with a 32-bit result.
uint32_t GfxParseUnsignedText(const char* text, unsigned base);
uint32_t GfxOffsetFromMinimum(uint8_t kind, uint32_t value, uint32_t minimum, uint32_t maximum);
int GfxIsDigitText(const char* text);
int GfxFixDigitText(char* text);
uint32_t GfxDoubleToFloatBits(double value);
double GfxFloatBitsToDouble(uint32_t bits);
