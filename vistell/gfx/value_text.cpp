/*
 * Converts raw 32-bit register values to text, between the panel's form and binary, and back from
 * typed text. The public functions pick a path by size code first and by data kind second. BCD
 * goes through strings: the value is printed in one base, its digits are checked and perhaps
 * repaired, and the text is parsed in another base. No state is kept between calls; results leave
 * through the caller's pointers, and most converters return 1 for success and 0 for a refusal.
 */
#include "vistell/gfx/value_text.h"

#include <cstring>
#include <string>
#include <utility>

#include "vistell/gfx/number_format.h"

using gfx_number::FormatSigned;
using gfx_number::FormatUnsigned;
using gfx_number::StoreText;

namespace {

// An empty text passes. Hexadecimal letters are what fails here in practice, since the callers
// pass formatted numbers.
bool IsDigitOnly(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A BCD nibble above 9 shows as a letter: repaired to '9' when allowed.
// False when the text may not be shown.
bool CheckBcdDigits(std::string& text, uint8_t flags) {
  if (IsDigitOnly(text)) return true;
  if ((flags & kGfxValueRepairBcd) == 0) return false;
  // Repair works in place and keeps the length, so 12A4 becomes 1294.
  for (char& c : text) {
    if (c < '0' || c > '9') c = '9';
  }
  return true;
}

// Fixed width with leading zeros, highest bit first: 5 in 16 bits gives 0000000000000101. The loop
// tests the unsigned index before lowering it, so it ends after bit 0 without wrapping.
std::string Binary(uint32_t value, unsigned bits) {
  std::string out;
  for (unsigned i = bits; i-- > 0;) out.push_back(((value >> i) & 1u) ? '1' : '0');
  return out;
}

// Text of a BCD value: its hexadecimal digits, or its decimal digits when the
// element computes with binary values.
std::string BcdText(uint32_t value, uint8_t flags) {
  return FormatUnsigned(value, (flags & kGfxValueBcdAsBinary) ? 10 : 16);
}

// For a negative value the text must start with a spare character, which the minus sign
// overwrites. That happens after the check, because '-' would itself count as a bad digit.
int StoreChecked(std::string text, char* out, uint8_t flags, bool negative) {
  if (!CheckBcdDigits(text, flags)) {
    StoreText(out, kGfxValueTextSize, "?");
    return 0;
  }
  if (negative) text[0] = '-';
  StoreText(out, kGfxValueTextSize, text);
  return 1;
}

// Signed BCD: a top nibble of 0xF marks a negative value whose digits follow.
int SignedBcdToText(uint32_t value, uint32_t signMask, char* out, uint8_t flags) {
  if ((value & signMask) == signMask) {
    // The leading 0 is the spare character for the sign. 0xF123 gives "0123" and then "-123"; with
    // kGfxValueBcdAsBinary the remaining 0x123 is printed as 291, giving "-291".
    std::string text = "0";
    text += BcdText(value & ~signMask, flags);
    return StoreChecked(std::move(text), out, flags, true);
  }
  return StoreChecked(BcdText(value, flags), out, flags, false);
}

// Text of a word (the low 16 bits) or of a double word.
int RegisterToText(uint32_t value, bool word, char* text, uint8_t kind, uint8_t flags) {
  uint32_t v = word ? value & 0xFFFFu : value;
  switch (kind) {
    case kGfxKindBcd:
      return StoreChecked(BcdText(v, flags), text, flags, false);
    case kGfxKindDecimal: {
      if ((flags & kGfxValueSigned) == 0) {
        StoreText(text, kGfxValueTextSize, FormatUnsigned(v, 10));
        return 1;
      }
      // A signed word extends its sign when the whole value is above 0x7FFF,
      // so a value with bits above the word is or-ed, not masked.
      uint32_t s = (word && value > 0x7FFFu) ? value | 0xFFFF0000u : value;
      StoreText(text, kGfxValueTextSize, FormatSigned(static_cast<int32_t>(s)));
      return 1;
    }
    case kGfxKindUnsigned:
      StoreText(text, kGfxValueTextSize, FormatUnsigned(v, 10));
      return 1;
    case kGfxKindHex:
      StoreText(text, kGfxValueTextSize, FormatUnsigned(v, 16));
      return 1;
    case kGfxKindBinary:
      StoreText(text, kGfxValueTextSize, Binary(v, word ? 16 : 32));
      return 1;
    case kGfxKindFloat: {
      // A float needs all 32 bits, so a word is refused and the text stays untouched.
      if (word) return 0;
      float f;
      std::memcpy(&f, &v, sizeof f);
      StoreText(text, kGfxValueTextSize, gfx_number::FormatGeneral(static_cast<double>(f)));
      return 1;
    }
    case kGfxKindSignedBcd:
      return SignedBcdToText(v, word ? 0xF000u : 0xF0000000u, text, flags);
    default:
      return 0;
  }
}

// Index (0..15) of the lowest set bit among bits 0 to 15, -1 when none.
int LowestWordBit(uint32_t value) {
  for (int i = 0; i < 16; ++i) {
    if (value & (1u << i)) return i;
  }
  return -1;
}

// The decimal digits of v read as hexadecimal: 1234 becomes 0x1234. A value
// of more than eight digits saturates, as the panel's 32-bit strtoul did.
uint32_t DecimalDigitsAsHex(uint32_t v) {
  return gfx_number::ParseUnsigned32(FormatUnsigned(v, 10).c_str(), 16);
}

// BCD from the panel: the hexadecimal digits of the BCD value, checked, then
// read as decimal (binary result) or as hexadecimal (the BCD value again,
// repaired digits included).
int BcdFromPanel(uint32_t bcd, uint32_t raw, uint32_t* result, uint8_t flags) {
  // On a refusal the caller gets the raw value, which for a word may still carry bits above 16.
  // With repair, 0x12A4 gives 1294 as binary or 0x1294 as BCD.
  std::string text = FormatUnsigned(bcd, 16);
  if (!CheckBcdDigits(text, flags)) {
    *result = raw;
    return 0;
  }
  *result = gfx_number::ParseUnsigned32(text.c_str(),
                                        (flags & kGfxValueBcdAsBinary) ? 10 : 16);
  return 1;
}

// The digits are the value already cut to the register's size, and raw is the uncut value kept for
// a refusal. The direction to the panel can't fail, as decimal text holds nothing but digits, but
// its result may outgrow a word: 65535 becomes 0x65535.
int BcdConvert(uint32_t digits, uint32_t raw, uint32_t* result, uint8_t flags) {
  if (flags & kGfxValueToPanel) {
    *result = DecimalDigitsAsHex(digits);
    return 1;
  }
  return BcdFromPanel(digits, raw, result, flags);
}

int SignedBcdConvert(uint32_t value, uint32_t* result, uint8_t flags, uint32_t signMask,
                     uint32_t mask) {
  if (flags & kGfxValueToPanel) {
    // The sign is read from bit 31 for words too, so a negative word must arrive sign-extended:
    // 0xFFFFFFFB is -5 and becomes 0xF005. Word magnitudes up to 999 leave the top nibble free for
    // the sign mark.
    if (value & 0x80000000u) {
      // Unsigned negation: even the most negative value has a magnitude here.
      *result = DecimalDigitsAsHex(0u - value) | signMask;
      return 1;
    }
    *result = DecimalDigitsAsHex(value & mask);
    return 1;
  }
  // All four bits of the top nibble must be set to mean negative. Any other nibble, such as 0xA,
  // is treated as a digit by BcdFromPanel and checked there.
  if ((value & signMask) == signMask) {
    std::string text = FormatUnsigned(value & mask & ~signMask, 16);
    if (!CheckBcdDigits(text, flags)) {
      *result = value;
      return 0;
    }
    // The digits after the mark are read as decimal and negated in 32 bits: 0xF005 gives 5 and
    // then 0xFFFFFFFB.
    if (flags & kGfxValueBcdAsBinary) {
      *result = 0u - gfx_number::ParseUnsigned32(text.c_str(), 10);
    } else {
      *result = value;
    }
    return 1;
  }
  return BcdFromPanel(value & mask, value, result, flags);
}

int ConvertWord(uint32_t value, uint32_t* result, uint8_t kind, uint8_t flags) {
  switch (kind) {
    case kGfxKindBcd:
      return BcdConvert(value & 0xFFFFu, value, result, flags);
    // A signed 0x18000 becomes 0xFFFF8000 and an unsigned one 0x8000. The direction flag plays no
    // part for this kind.
    case kGfxKindDecimal:
      *result = ((flags & kGfxValueSigned) && value > 0x7FFFu) ? value | 0xFFFF0000u
                                                                : value & 0xFFFFu;
      return 1;
    case kGfxKindUnsigned:
    case kGfxKindHex:
    case kGfxKindBinary:
      *result = value & 0xFFFFu;
      return 1;
    case kGfxKindSignedBcd:
      return SignedBcdConvert(value, result, flags, 0xF000u, 0xFFFFu);
    // Float lands here as well, since a word can't hold one: the low word is stored, yet the
    // result is 0.
    default:
      *result = value & 0xFFFFu;
      return 0;
  }
}

int ConvertDoubleWord(uint32_t value, uint32_t* result, uint8_t kind, uint8_t flags) {
  switch (kind) {
    case kGfxKindBcd:
      return BcdConvert(value, value, result, flags);
    case kGfxKindSignedBcd:
      return SignedBcdConvert(value, result, flags, 0xF0000000u, 0xFFFFFFFFu);
    case kGfxKindDecimal:
    case kGfxKindUnsigned:
    case kGfxKindHex:
    case kGfxKindBinary:
    case kGfxKindFloat:
      *result = value;
      return 1;
    default:
      *result = value;
      return 0;
  }
}

// Copying the bytes reinterprets the bits without breaking the language's aliasing rules, which a
// pointer cast would do.
float BitsToFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

uint32_t FloatToBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

}  // namespace

int GfxValueToText(uint32_t value, char* text, uint8_t size, uint8_t kind, uint8_t flags) {
  if (text == nullptr) return 0;
  switch (size) {
    case kGfxSizeWord:
    case kGfxSizeDoubleWord:
      return RegisterToText(value, size == kGfxSizeWord, text, kind, flags);
    case kGfxSizeBitIndex: {
      // Kind and flags are ignored for this size. Bits above 15 aren't searched, so 0x10000 shows
      // "?" just as 0 does.
      int bit = LowestWordBit(value);
      if (bit < 0) {
        StoreText(text, kGfxValueTextSize, "?");
        return 0;
      }
      StoreText(text, kGfxValueTextSize, FormatUnsigned(static_cast<uint32_t>(bit), 10));
      return 1;
    }
    default:
      return 0;
  }
}

int GfxConvertBcdValue(uint32_t value, uint32_t* result, uint8_t size, uint8_t kind,
                       uint8_t flags) {
  if (result == nullptr) return 0;
  switch (size) {
    case kGfxSizeBit:
      *result = value & 1u;
      return 1;
    case kGfxSizeWord:
      return ConvertWord(value, result, kind, flags);
    case kGfxSizeDoubleWord:
      return ConvertDoubleWord(value, result, kind, flags);
    case kGfxSizeBitIndex: {
      // Zero has no set bit, so the result is left as it was and 0 is returned. With bits above 15
      // alone, as in 0x30000, the result is also left alone but 1 is returned.
      if (value == 0) return 0;
      int bit = LowestWordBit(value);
      if (bit >= 0) *result = static_cast<uint32_t>(bit);
      return 1;
    }
    // Counts bits from 1 so that 0 can stand for no bit at all: 0x8000 gives 16.
    case kGfxSizeBitNumber: {
      if (value == 0) {
        *result = 0;
        return 1;
      }
      int bit = LowestWordBit(value);
      if (bit >= 0) *result = static_cast<uint32_t>(bit + 1);
      return 1;
    }
    default:
      *result = value;
      return 0;
  }
}

void GfxTextToValue(uint8_t kind, const char* text, uint32_t* out) {
  if (text == nullptr || out == nullptr) return;
  switch (kind) {
    case kGfxKindBcd:
    case kGfxKindUnsigned:
      *out = GfxParseUnsignedText(text, 10);
      break;
    case kGfxKindDecimal:
    case kGfxKindSignedBcd:
      *out = static_cast<uint32_t>(gfx_number::ParseSigned32(text, 10));
      break;
    case kGfxKindHex:
    // Binary text is read as hexadecimal too, so "101" gives 0x101 and not 5.
    case kGfxKindBinary:
      *out = GfxParseUnsignedText(text, 16);
      break;
    case kGfxKindFloat:
      *out = GfxDoubleToFloatBits(gfx_number::ParseDouble(text));
      break;
    default:
      break;
  }
}

uint32_t GfxParseUnsignedText(const char* text, unsigned base) {
  if (text == nullptr) return 0;
  // One wrong character makes the whole text 0, where the general parser keeps the digits before
  // it. Digits beyond 32 push the oldest ones out at the top. Texts of 64 characters or more go to
  // the general parser, which saturates.
  if (base == 2 && std::strlen(text) < 64) {
    uint32_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
      if (*p != '0' && *p != '1') return 0;
      value = (value << 1) | static_cast<uint32_t>(*p - '0');
    }
    return value;
  }
  return gfx_number::ParseUnsigned32(text, base);
}

uint32_t GfxOffsetFromMinimum(uint8_t kind, uint32_t value, uint32_t minimum, uint32_t maximum) {
  if (kind == kGfxKindFloat) {
    float v = BitsToFloat(value), lo = BitsToFloat(minimum), hi = BitsToFloat(maximum);
    // Values under the minimum aren't clamped and give a negative distance. A value at or above
    // the maximum yields the full range, or 0 when the maximum lies below the minimum.
    if (v < hi) return FloatToBits(v - lo);
    if (hi < lo) return 0;
    return FloatToBits(hi - lo);
  }
  bool below;
  bool inverted;
  if (kind == kGfxKindDecimal || kind == kGfxKindSignedBcd) {
    // Signedness matters for the comparisons alone; the wrapped subtraction below serves both.
    // From -50, the value -10 gives 40.
    below = static_cast<int32_t>(value) < static_cast<int32_t>(maximum);
    inverted = static_cast<int32_t>(maximum) < static_cast<int32_t>(minimum);
  } else {
    below = value < maximum;
    inverted = maximum < minimum;
  }
  // Differences wrap in 32 bits, as the panel's words do.
  if (below) return value - minimum;
  if (inverted) return 0;
  return maximum - minimum;
}

// Null and empty text both count as digits.
int GfxIsDigitText(const char* text) {
  if (text == nullptr) return 1;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
  }
  return 1;
}

// Returns 0 when something was replaced, so the caller can tell a repaired text from one that was
// fine. The buffer must be writable.
int GfxFixDigitText(char* text) {
  if (text == nullptr) return 1;
  int clean = 1;
  for (char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') {
      *p = '9';
      clean = 0;
    }
  }
  return clean;
}

uint32_t GfxDoubleToFloatBits(double value) {
  // Both zeros give plain 0 bits, so the sign of -0.0 is dropped.
  if (value == 0.0) return 0;
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint32_t high = static_cast<uint32_t>(bits >> 32);
  uint32_t low = static_cast<uint32_t>(bits);
  uint32_t sign = high & 0x80000000u;
  // 896 is the difference of the exponent biases, 1023 - 127. For 1.5 the field goes from 1023 to
  // 127. The mask makes exponents outside the float range wrap: 1e39 has 1152, which leaves 256
  // and so 0.
  uint32_t exponent = (((high >> 20) & 0x7FFu) - 896u) & 0xFFu;
  // The 23 kept bits are the 20 from the high half followed by the top 3 of the low half.
  uint32_t mantissa = ((high & 0xFFFFFu) << 3) | (low >> 29);
  // The highest dropped bit is or-ed into the lowest kept one, not added.
  if (low & (1u << 28)) mantissa |= 1u;
  return sign | (exponent << 23) | mantissa;
}

double GfxFloatBitsToDouble(uint32_t bits) {
  // Zero needs its own path, because adding 896 to its exponent field would yield a tiny non-zero
  // number. Negative zero comes out as 0.0 as well.
  if (BitsToFloat(bits) == 0.0f) return 0.0;
  uint64_t sign = static_cast<uint64_t>(bits & 0x80000000u) << 32;
  uint64_t exponent = static_cast<uint64_t>(((bits >> 23) & 0xFFu) + 896u) & 0x7FFu;
  // The 23 fraction bits move to the top of the double's 52, hence the shift by 29.
  uint64_t mantissa = static_cast<uint64_t>(bits & 0x7FFFFFu) << 29;
  uint64_t out = sign | (exponent << 52) | mantissa;
  double d;
  std::memcpy(&d, &out, sizeof d);
  return d;
}
