/*
 * Converts 32-bit integers and doubles to text and back. Both integer parsers take sign and
 * magnitude separately from ParseMagnitude and then apply their own limits, while signed
 * formatting goes through the unsigned formatter. Parsing reports no errors: text without a number
 * gives 0 and an integer out of range gives a limit value. No state is kept between calls.
 */
#include "vistell/gfx/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace gfx_number {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Above any accepted base, so the terminating zero ends the digit loop too.
  return 99;
}

// Common front of the C conversions: blanks, sign, digits in the base. The
// magnitude is accumulated in 64 bits and reported as overflowing as soon as
// it leaves 32 bits, so any length of digits is safe.
struct ParsedMagnitude {
  bool negative = false;
  bool overflow = false;
  uint64_t magnitude = 0;
};

ParsedMagnitude ParseMagnitude(const char* text, unsigned base) {
  ParsedMagnitude out;
  // Base 0 is not detected from a prefix; it reads as 0.
  if (text == nullptr || base < 2 || base > 36) return out;
  const char* p = text;
  while (IsBlank(*p)) ++p;
  if (*p == '+' || *p == '-') {
    out.negative = *p == '-';
    ++p;
  }
  // The prefix is skipped only before a hex digit: "0xg" reads as the 0 alone.
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      DigitValue(p[2]) < 16) {
    p += 2;
  }
  for (; DigitValue(*p) < static_cast<int>(base); ++p) {
    if (!out.overflow) {
      // At most 0xFFFFFFFF * 36 + 35 here, which fits 64 bits; after an overflow, digits are only
      // skipped.
      out.magnitude = out.magnitude * base + static_cast<unsigned>(DigitValue(*p));
      if (out.magnitude > 0xFFFFFFFFull) out.overflow = true;
    }
  }
  return out;
}

}  // namespace

std::string FormatUnsigned(uint32_t value, unsigned base, unsigned minDigits) {
  static const char kDigits[] = "0123456789ABCDEF";
  if (base != 2 && base != 10 && base != 16) base = 10;
  // Base 2 needs up to 32 digits, stored lowest first.
  char reversed[33];
  unsigned n = 0;
  do {
    reversed[n++] = kDigits[value % base];
    value /= base;
  } while (value != 0);
  std::string out;
  if (minDigits > n) out.assign(minDigits - n, '0');
  while (n > 0) out.push_back(reversed[--n]);
  return out;
}

std::string FormatSigned(int32_t value) {
  if (value >= 0) return FormatUnsigned(static_cast<uint32_t>(value), 10);
  std::string text = "-";
  // Unsigned negation also handles INT32_MIN, giving 2147483648.
  text += FormatUnsigned(0u - static_cast<uint32_t>(value), 10);
  return text;
}

std::string FormatGeneral(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                              std::chars_format::general, 6);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

uint32_t ParseUnsigned32(const char* text, unsigned base) {
  ParsedMagnitude m = ParseMagnitude(text, base);
  // Overflow wins over the sign: "-1" gives 0xFFFFFFFF by wrapping, "-99999999999" by saturating.
  if (m.overflow) return 0xFFFFFFFFu;
  uint32_t v = static_cast<uint32_t>(m.magnitude);
  return m.negative ? 0u - v : v;
}

int32_t ParseSigned32(const char* text, unsigned base) {
  ParsedMagnitude m = ParseMagnitude(text, base);
  if (m.negative) {
    if (m.overflow || m.magnitude > 0x80000000ull) return INT32_MIN;
    // Negated in 64 bits because 0x80000000 has no positive int32_t.
    return static_cast<int32_t>(-static_cast<int64_t>(m.magnitude));
  }
  if (m.overflow || m.magnitude > 0x7FFFFFFFull) return INT32_MAX;
  return static_cast<int32_t>(m.magnitude);
}

double ParseDouble(const char* text) {
  if (text == nullptr) return 0.0;
  const char* p = text;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // from_chars takes no sign of its own: a second sign is not a number.
  if (*p == '+' || *p == '-') return 0.0;
  double value = 0.0;
  auto result = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) return 0.0;
  // Out of range: from_chars leaves the value alone; atof gives HUGE_VAL or 0.
  if (result.ec == std::errc::result_out_of_range) {
    const char* e = p;
    while (*e != '\0' && *e != 'e' && *e != 'E') ++e;
    // The exponent's sign decides: "1e400" becomes HUGE_VAL, "1e-400" becomes 0.
    value = (*e != '\0' && e[1] == '-') ? 0.0 : HUGE_VAL;
  }
  return negative ? -value : value;
}

void StoreText(char* buffer, size_t capacity, const std::string& text) {
  if (buffer == nullptr || capacity == 0) return;
  // Capacity 4 stores "12345" as "123".
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace gfx_number
