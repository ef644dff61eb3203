// Locale-free number text for the panel's 16- and 32-bit words. The panel's
// own library formatted with a C library whose long is 32 bits; these helpers
// keep that width on every platform (no sign extension into 64 bits, overflow
// saturating at the 32-bit limits) and never look at the process locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gfx_number {

// Digits of a value in base 2, 10 or 16 (capital letters), no sign, at least
// minDigits digits (zero padded).
std::string FormatUnsigned(uint32_t value, unsigned base, unsigned minDigits = 1);
// "%ld" of a 32-bit long.
std::string FormatSigned(int32_t value);
// "%g" of a double, with '.' as the decimal point whatever the locale.
std::string FormatGeneral(double value);

// strtoul with a 32-bit unsigned long: leading blanks, an optional sign (a
// minus negates the result), an optional 0x for base 16, digits up to the
// first foreign character; a magnitude above 0xFFFFFFFF gives 0xFFFFFFFF.
uint32_t ParseUnsigned32(const char* text, unsigned base);
// strtol/atol with a 32-bit long: saturates at INT32_MAX and INT32_MIN.
int32_t ParseSigned32(const char* text, unsigned base);
// atof with '.' as the decimal point whatever the locale; 0 when no number.
double ParseDouble(const char* text);

// Copies text into a caller's buffer of the given capacity, cut so that the
// terminating zero always fits. Nothing is written when capacity is 0.
void StoreText(char* buffer, size_t capacity, const std::string& text);

}  // namespace gfx_number
