// What the simulated panel writes for a number typed on its keypad, and
// what it refuses. The register forms are those the viewer reads back: a
// BCD word holds one decimal digit a nibble (1234 is 0x1234), a negative
// signed BCD word has 0xF in its top nibble (-45 is 0xF045), a float is its
// 32 bits (1.5 is 0x3FC00000), a signed word is two's complement.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tools/panelsim/panel_sim.h"

namespace {

using panelsim::PanelElement;
using panelsim::PanelItem;
using panelsim::SimKeypad;

// The part of a test row that describes the panel's input: how the number is written, how wide the
// register is and which limits apply.
struct Input {
  // As the inputs below use it: 1 BCD, 2 signed, 3 unsigned, 4 hex, 5 binary, 6 float, 7 signed
  // BCD.
  uint8_t format;
  uint8_t memLen;  // 5 a byte, 2 a word, 3 a double word
  // When false, min and max are left at 0 and the width of the register, or the digits it can
  // hold, sets the bound.
  bool limited;
  // Limits are 32-bit patterns to be read in the input's own format: two's complement for signed,
  // the bits of a float for float.
  uint32_t min, max;
  // On a whole-number register the value is stored scaled by this many places: with 1, a typed
  // 12.5 becomes 125.
  uint8_t decimals;
};

struct Case {
  const char* what;
  Input input;
  SimKeypad kind;
  const char* typed;
  bool taken;
  // Means something only when taken is true; refused rows carry 0, which is not compared.
  uint32_t raw;
};

constexpr Input kUnsigned{3, 2, true, 0, 9999, 0};
constexpr Input kUnsignedWord{3, 2, false, 0, 0, 0};
// The minimum is the full 32-bit 0xFFFFFF9C, while the value expected in the word register is its
// low half, 0xFF9C.
constexpr Input kSigned{2, 2, true, static_cast<uint32_t>(-100), 100, 0};
constexpr Input kSignedWord{2, 2, false, 0, 0, 0};
// The limits are in stored units, so 1000 stands for a typed 100.0, and 100.1 would be 1001 and is
// refused.
constexpr Input kTenths{3, 2, true, 0, 1000, 1};  // 0.0 to 100.0
constexpr Input kBcd{1, 2, false, 0, 0, 0};
// The sign takes the top nibble of the word, which leaves three digits for a negative number: -999
// fits, -1000 does not.
constexpr Input kSignedBcd{7, 2, false, 0, 0, 0};
constexpr Input kFloat{6, 3, true, 0x3F000000u, 0x42C70000u, 2};  // 0.5 to 99.5
constexpr Input kHex{4, 2, true, 0, 0xFFFF, 0};
constexpr Input kBinary{5, 2, true, 0, 0xFF, 0};
constexpr Input kByte{3, 5, false, 0, 0, 0};
constexpr Input kHexWord{4, 2, false, 0, 0, 0};
constexpr Input kBinaryByte{5, 5, false, 0, 0, 0};

// Rows mostly come in pairs, the last value an input takes and the first it refuses, so a bound
// that is off by one shows up. Others cover malformed text and the point: zeros behind it are
// dropped, but a digit that the input has no place for is refused, not rounded.
const Case kCases[] = {
    {"at the maximum", kUnsigned, SimKeypad::kNumeric, "9999", true, 9999},
    {"above the maximum", kUnsigned, SimKeypad::kNumeric, "10000", false, 0},
    {"at the minimum", kUnsigned, SimKeypad::kNumeric, "0", true, 0},
    {"below the minimum", kUnsigned, SimKeypad::kNumeric, "-1", false, 0},
    {"nothing typed", kUnsigned, SimKeypad::kNumeric, "", false, 0},
    {"a sign alone", kUnsigned, SimKeypad::kNumeric, "-", false, 0},
    {"two points", kUnsigned, SimKeypad::kNumeric, "1.2.3", false, 0},
    {"a fraction on a whole-number input", kUnsigned, SimKeypad::kNumeric, "1.5", false, 0},
    {"a point with nothing behind it", kUnsigned, SimKeypad::kNumeric, "12.", true, 12},
    {"zeros behind the point", kUnsigned, SimKeypad::kNumeric, "12.00", true, 12},
    {"a full word without limits", kUnsignedWord, SimKeypad::kNumeric, "65535", true, 0xFFFF},
    {"more than a word holds", kUnsignedWord, SimKeypad::kNumeric, "70000", false, 0},
    {"a full byte", kByte, SimKeypad::kNumeric, "255", true, 255},
    {"more than a byte holds", kByte, SimKeypad::kNumeric, "256", false, 0},
    {"signed at the minimum", kSigned, SimKeypad::kNumeric, "-100", true, 0xFF9C},
    {"signed below the minimum", kSigned, SimKeypad::kNumeric, "-101", false, 0},
    {"the lowest signed word", kSignedWord, SimKeypad::kNumeric, "-32768", true, 0x8000},
    {"below a signed word", kSignedWord, SimKeypad::kNumeric, "-32769", false, 0},
    {"tenths at the maximum", kTenths, SimKeypad::kNumeric, "100.0", true, 1000},
    {"tenths above the maximum", kTenths, SimKeypad::kNumeric, "100.1", false, 0},
    {"tenths", kTenths, SimKeypad::kNumeric, "12.5", true, 125},
    {"hundredths on a tenths input", kTenths, SimKeypad::kNumeric, "12.55", false, 0},
    {"a zero behind the tenths", kTenths, SimKeypad::kNumeric, "12.50", true, 125},
    {"BCD", kBcd, SimKeypad::kNumeric, "1234", true, 0x1234},
    {"BCD of four nines", kBcd, SimKeypad::kNumeric, "9999", true, 0x9999},
    {"more BCD digits than a word holds", kBcd, SimKeypad::kNumeric, "10000", false, 0},
    {"signed BCD", kSignedBcd, SimKeypad::kNumeric, "-45", true, 0xF045},
    {"signed BCD of three nines", kSignedBcd, SimKeypad::kNumeric, "-999", true, 0xF999},
    {"a negative BCD of four digits", kSignedBcd, SimKeypad::kNumeric, "-1000", false, 0},
    {"float", kFloat, SimKeypad::kNumeric, "1.5", true, 0x3FC00000u},
    {"float at the maximum", kFloat, SimKeypad::kNumeric, "99.5", true, 0x42C70000u},
    {"float above the maximum", kFloat, SimKeypad::kNumeric, "100", false, 0},
    {"float below the minimum", kFloat, SimKeypad::kNumeric, "0.25", false, 0},
    {"hex at the maximum", kHex, SimKeypad::kHex, "FFFF", true, 0xFFFF},
    {"hex above the maximum", kHex, SimKeypad::kHex, "10000", false, 0},
    {"hex, nothing typed", kHex, SimKeypad::kHex, "", false, 0},
    {"binary at the maximum", kBinary, SimKeypad::kBinary, "11111111", true, 0xFF},
    {"binary above the maximum", kBinary, SimKeypad::kBinary, "100000000", false, 0},
    // Without limits the register's width is the bound.
    {"a full word in hex without limits", kHexWord, SimKeypad::kHex, "FFFF", true, 0xFFFF},
    {"more hex than a word holds", kHexWord, SimKeypad::kHex, "10000", false, 0},
    {"a full byte in binary without limits", kBinaryByte, SimKeypad::kBinary, "11111111", true, 0xFF},
    {"more bits than a byte holds", kBinaryByte, SimKeypad::kBinary, "100000000", false, 0},
};

// Runs each row through KeypadEntryValue, with the format and limits in the element and the
// register width in the item, since the verdict needs both. The EXPECT checks let later rows run
// after a failure, and the trace names the row.
TEST(KeypadEntry, ThePanelWritesWhatTheInputTakesAndRefusesTheRest) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    PanelElement input;
    input.writeFormat = c.input.format;
    input.limited = c.input.limited;
    input.minValue = c.input.min;
    input.maxValue = c.input.max;
    input.decimals = c.input.decimals;
    PanelItem item;
    item.address[0] = 3;
    item.memLen = c.input.memLen;
    item.count = 1;
    // No row expects this pattern, so an entry that is accepted without its value being written
    // fails the comparison below.
    uint32_t raw = 0xDEADBEEF;
    EXPECT_EQ(panelsim::KeypadEntryValue(c.typed, c.kind, input, item, &raw), c.taken);
    if (c.taken) {
      EXPECT_EQ(raw, c.raw);
    }
  }
}

}  // namespace
