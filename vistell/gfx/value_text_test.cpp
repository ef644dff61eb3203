/*
 * Checks the register value functions mostly through tables, each row holding an input, its codes
 * and the expected outcome. Sizes and kinds are written as plain numbers that match the header's
 * enums, for instance 2 for a word and 3 for a double word. Output buffers are filled with a known
 * pattern before each call, so the tests can tell a value that was written from one left alone.
 * Both the output and the return code are compared.
 */
#include "vistell/gfx/value_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// One row: the raw value and its codes, then the text and the return code they must give.
struct TextCase {
  uint32_t value;
  uint8_t size;
  uint8_t kind;
  uint8_t flags;
  const char* text;
  int result;
};

TEST(GfxValueToText, TableOfSizesAndKinds) {
  // Flag 0x01 reads the value as signed, 0x10 repairs bad BCD digits and 0x20 prints BCD as a
  // binary number, so 0x1234 appears as 4660. The size 4 rows carry unrelated kinds to show that
  // the kind is ignored there.
  const TextCase cases[] = {
      {0x8000, 2, 2, 0x00, "32768", 1},
      {0x8000, 2, 2, 0x01, "-32768", 1},
      {0xFFFF, 2, 2, 0x01, "-1", 1},
      {0x12345, 2, 2, 0x01, "-56507", 1},  // whole value above 0x7FFF: or-ed, not masked
      {0x12345, 2, 2, 0x00, "9029", 1},
      {0x12345, 2, 3, 0x00, "9029", 1},
      {0xBEEF, 2, 4, 0x00, "BEEF", 1},
      {0x000A, 2, 4, 0x00, "A", 1},
      {5, 2, 5, 0x00, "0000000000000101", 1},
      {0x1234, 2, 1, 0x00, "1234", 1},
      {0x1234, 2, 1, 0x20, "4660", 1},
      {0x12A4, 2, 1, 0x00, "?", 0},
      {0x12A4, 2, 1, 0x10, "1294", 1},
      {0xF123, 2, 7, 0x00, "-123", 1},
      {0xF005, 2, 7, 0x00, "-5", 1},
      {0xF123, 2, 7, 0x20, "-291", 1},
      {0xF1A3, 2, 7, 0x00, "?", 0},
      {0xF1A3, 2, 7, 0x10, "-193", 1},
      {0x0123, 2, 7, 0x00, "123", 1},
      {0xF0000045, 3, 7, 0x00, "-45", 1},
      {0x12345678, 3, 1, 0x00, "12345678", 1},
      {0xFFFFFFFF, 3, 2, 0x01, "-1", 1},           // no sign extension into 64 bits
      {0xFFFFFFFF, 3, 2, 0x00, "4294967295", 1},
      {0x80000000, 3, 2, 0x01, "-2147483648", 1},
      {0xFFFFFFFF, 3, 3, 0x00, "4294967295", 1},
      {0xDEADBEEF, 3, 4, 0x00, "DEADBEEF", 1},
      {0x80000001, 3, 5, 0x00, "10000000000000000000000000000001", 1},
      {0x3FC00000, 3, 6, 0x00, "1.5", 1},
      {0x3DCCCCCD, 3, 6, 0x00, "0.1", 1},
      {0x47C35000, 3, 6, 0x00, "100000", 1},
      {0x49742400, 3, 6, 0x00, "1e+06", 1},
      {0x0008, 4, 9, 0x00, "3", 1},
      {0x8001, 4, 0, 0x00, "0", 1},
      {0x10000, 4, 1, 0x00, "?", 0},
  };
  for (const TextCase& c : cases) {
    char text[kGfxValueTextSize];
    // Text left on the stack by the previous row could otherwise pass for this row's answer.
    std::memset(text, 'x', sizeof text);
    // The codes are cast to int for the message, because a uint8_t would print as a character.
    EXPECT_EQ(GfxValueToText(c.value, text, c.size, c.kind, c.flags), c.result)
        << std::hex << c.value << " size " << int(c.size) << " kind " << int(c.kind);
    EXPECT_STREQ(text, c.text) << std::hex << c.value << " kind " << int(c.kind);
  }
}

TEST(GfxValueToText, UnshownCombinationsLeaveTheBufferAlone) {
  // A word can't be shown as a float, kinds 0 and 8 lie just outside the known range, and sizes 1,
  // 5 and 6 have no text form.
  const struct { uint8_t size, kind; } cases[] = {{2, 6}, {2, 0}, {2, 8}, {3, 0}, {1, 3}, {5, 3}, {6, 3}};
  for (auto c : cases) {
    char text[kGfxValueTextSize] = "keep";
    EXPECT_EQ(GfxValueToText(0x1234, text, c.size, c.kind, 0), 0);
    EXPECT_STREQ(text, "keep");
  }
}

TEST(GfxValueToText, FloatTextIgnoresTheLocale) {
  // A locale with a decimal comma must not change the panel's text.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because the string behind the returned pointer may change with the next
  // setlocale call.
  std::string saved = old ? old : "C";
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
      << "no locale with a decimal comma: scripts/install-deps makes de_DE.UTF-8";
  char text[kGfxValueTextSize];
  GfxValueToText(0x3FC00000, text, 3, 6, 0);
  uint32_t bits = 0;
  GfxTextToValue(6, "2.5", &bits);
  // The locale belongs to the whole process, so it is put back before the results are compared and
  // before other tests run.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_STREQ(text, "1.5");
  // 2.5 is 1.25 * 2, so the exponent field is 128 and the fraction a quarter. A parser that obeyed
  // the comma locale would stop at the point and give 2.
  EXPECT_EQ(bits, 0x40200000u);
}

struct ConvertCase {
  uint32_t value;
  uint8_t size;
  uint8_t kind;
  uint8_t flags;
  // What the result holds before the call, which lets a row demand that it stays unwritten.
  uint32_t before;
  uint32_t after;
  int result;
};

TEST(GfxConvertBcdValue, TableOfSizesAndKinds) {
  // A pattern that none of the conversions here should produce. Rows that expect it back assert
  // that nothing was stored, even where the return code is 1, as for 0x30000 with sizes 4 and 6.
  const uint32_t kUnset = 0xA5A5A5A5;
  // Flag 0x40 converts towards the panel, and 0x30 joins repair with a binary result: 0xF0A5 has
  // the digits A5, repaired to 95 and negated to 0xFFFFFFA1. The row with flags 0x41 expects the
  // same as 0x01, since the direction matters just for the BCD kinds.
  const ConvertCase cases[] = {
      {0x7, 1, 9, 0x00, kUnset, 1, 1},
      {1234, 2, 1, 0x40, kUnset, 0x1234, 1},
      {65535, 2, 1, 0x40, kUnset, 0x65535, 1},
      {0x1234, 2, 1, 0x20, kUnset, 1234, 1},
      {0x1234, 2, 1, 0x00, kUnset, 0x1234, 1},
      {0x12A4, 2, 1, 0x00, kUnset, 0x12A4, 0},
      {0x12A4, 2, 1, 0x10, kUnset, 0x1294, 1},
      {0x12A4, 2, 1, 0x30, kUnset, 1294, 1},
      {0x18000, 2, 2, 0x01, kUnset, 0xFFFF8000, 1},
      {0x18000, 2, 2, 0x00, kUnset, 0x8000, 1},
      {0x18000, 2, 2, 0x41, kUnset, 0xFFFF8000, 1},
      {0x12345, 2, 4, 0x00, kUnset, 0x2345, 1},
      {0x12345, 2, 6, 0x00, kUnset, 0x2345, 0},
      {0x12345, 2, 9, 0x00, kUnset, 0x2345, 0},
      {0xFFFFFFFB, 2, 7, 0x40, kUnset, 0xF005, 1},
      {0xFFFFFB2E, 2, 7, 0x40, kUnset, 0xF234, 1},  // -1234: not limited to the word
      {0xF005, 2, 7, 0x20, kUnset, 0xFFFFFFFB, 1},
      {0xF005, 2, 7, 0x00, kUnset, 0xF005, 1},
      {0xF0A5, 2, 7, 0x20, kUnset, 0xF0A5, 0},
      {0xF0A5, 2, 7, 0x30, kUnset, 0xFFFFFFA1, 1},  // repaired to -95
      {0x0123, 2, 7, 0x20, kUnset, 123, 1},
      {12345678, 3, 1, 0x40, kUnset, 0x12345678, 1},
      {4294967295u, 3, 1, 0x40, kUnset, 0xFFFFFFFF, 1},  // ten digits saturate in 32 bits
      {0x12345678, 3, 1, 0x20, kUnset, 12345678, 1},
      {0x9999999A, 3, 1, 0x00, kUnset, 0x9999999A, 0},
      {0x80000000, 3, 7, 0x40, kUnset, 0xFFFFFFFF, 1},  // most negative: no overflow trap
      {0xFFFFFFD3, 3, 7, 0x40, kUnset, 0xF0000045, 1},
      {0xF0000045, 3, 7, 0x20, kUnset, 0xFFFFFFD3, 1},
      {0xF0000045, 3, 7, 0x00, kUnset, 0xF0000045, 1},
      {0xDEAD, 3, 6, 0x00, kUnset, 0xDEAD, 1},
      {0xDEAD, 3, 0, 0x00, kUnset, 0xDEAD, 0},
      {0, 4, 1, 0x00, kUnset, kUnset, 0},
      {0x30000, 4, 1, 0x00, kUnset, kUnset, 1},
      {0x0028, 4, 1, 0x40, kUnset, 3, 1},
      {0x0028, 5, 1, 0x00, kUnset, 0x28, 0},
      {0, 6, 1, 0x00, kUnset, 0, 1},
      {0x8000, 6, 1, 0x00, kUnset, 16, 1},
      {0x30000, 6, 1, 0x00, kUnset, kUnset, 1},
      {0x0028, 9, 1, 0x00, kUnset, 0x28, 0},
  };
  for (const ConvertCase& c : cases) {
    uint32_t out = c.before;
    EXPECT_EQ(GfxConvertBcdValue(c.value, &out, c.size, c.kind, c.flags), c.result)
        << std::hex << c.value << " size " << int(c.size) << " kind " << int(c.kind);
    EXPECT_EQ(out, c.after) << std::hex << c.value << " size " << int(c.size) << " kind "
                            << int(c.kind) << " flags " << int(c.flags);
  }
}

TEST(GfxTextToValue, ByKindWith32BitLongs) {
  // Unsigned kinds accept a minus sign and wrap, so "-1" gives 0xFFFFFFFF. Signed kinds saturate
  // at the 32-bit limits instead. Leading blanks are skipped, parsing stops at the first foreign
  // character, and text without a number gives 0.
  const struct { uint8_t kind; const char* text; uint32_t out; } cases[] = {
      {1, "1234", 1234},
      {3, "  42xyz", 42},
      {3, "-1", 0xFFFFFFFF},
      {3, "99999999999", 0xFFFFFFFF},    // saturates like a 32-bit strtoul
      {2, "-32768", 0xFFFF8000},
      {2, "4000000000", 0x7FFFFFFF},     // atol of a 32-bit long saturates
      {2, "-3000000000", 0x80000000},
      {7, "-123", 0xFFFFFF85},
      {4, "1A", 0x1A},
      {4, "0x1f", 0x1F},
      {5, "101", 0x101},                 // binary texts are read as hexadecimal
      {6, "1.5", 0x3FC00000},
      {6, " -2", 0xC0000000},
      {6, "abc", 0},
  };
  for (auto c : cases) {
    uint32_t out = 0xA5A5A5A5;
    GfxTextToValue(c.kind, c.text, &out);
    EXPECT_EQ(out, c.out) << int(c.kind) << " " << c.text;
  }
  // Kinds 0 and 8 are the neighbours of the valid range 1 to 7, and neither may write.
  uint32_t untouched = 77;
  GfxTextToValue(0, "5", &untouched);
  GfxTextToValue(8, "5", &untouched);
  EXPECT_EQ(untouched, 77u);
}

TEST(GfxParseUnsignedText, BinaryByHandAndOtherBases) {
  EXPECT_EQ(GfxParseUnsignedText("101", 2), 5u);
  EXPECT_EQ(GfxParseUnsignedText("", 2), 0u);
  // A digit other than 0 or 1 voids the whole text, and so does the leading blank in the next
  // line, which the other bases would skip.
  EXPECT_EQ(GfxParseUnsignedText("1021", 2), 0u);
  EXPECT_EQ(GfxParseUnsignedText(" 101", 2), 0u);
  // 40 binary digits keep the low 32 bits when shifted in by hand.
  EXPECT_EQ(GfxParseUnsignedText("1111111100000000000000000000000000000001", 2), 1u);
  // One digit more than the hand-written loop accepts, so the general parser takes over and
  // saturates. The loop would have kept the low 32 bits instead.
  std::string sixtyFour(64, '1');
  EXPECT_EQ(GfxParseUnsignedText(sixtyFour.c_str(), 2), 0xFFFFFFFFu);
  EXPECT_EQ(GfxParseUnsignedText("ff", 16), 0xFFu);
  // Nine hexadecimal digits need 36 bits, so the result is the 32-bit maximum.
  EXPECT_EQ(GfxParseUnsignedText("123456789", 16), 0xFFFFFFFFu);
  EXPECT_EQ(GfxParseUnsignedText("4294967296", 10), 0xFFFFFFFFu);
}

TEST(GfxOffsetFromMinimum, SignedFloatAndUnsignedComparisons) {
  // 150 is past the maximum, so the answer is the full range, 120 - 100. In the next line the
  // maximum 90 lies below the minimum, which gives 0.
  EXPECT_EQ(GfxOffsetFromMinimum(3, 150, 100, 120), 20u);
  EXPECT_EQ(GfxOffsetFromMinimum(3, 150, 100, 90), 0u);
  EXPECT_EQ(GfxOffsetFromMinimum(3, 110, 100, 120), 10u);
  EXPECT_EQ(GfxOffsetFromMinimum(3, 50, 100, 120), 0xFFFFFFCEu);  // no lower clamp: wraps
  // Signed kinds: -10 is below 100.
  EXPECT_EQ(GfxOffsetFromMinimum(2, static_cast<uint32_t>(-10), static_cast<uint32_t>(-50), 100), 40u);
  // Signed BCD compares like signed decimal: -10 - (-50) = 40.
  EXPECT_EQ(GfxOffsetFromMinimum(7, static_cast<uint32_t>(-10), static_cast<uint32_t>(-50), 100), 40u);
  // Unsigned, -10 is huge: capped to maximum - minimum.
  EXPECT_EQ(GfxOffsetFromMinimum(3, static_cast<uint32_t>(-10), 0, 100), 100u);
  EXPECT_EQ(GfxOffsetFromMinimum(6, 0x40000000 /*2*/, 0x3F800000 /*1*/, 0x40400000 /*3*/),
            0x3F800000u);
  // 4 is above the maximum 3, so the distance is 3 - 1 = 2, returned as float bits. The last case
  // swaps minimum and maximum and gives 0.
  EXPECT_EQ(GfxOffsetFromMinimum(6, 0x40800000 /*4*/, 0x3F800000, 0x40400000), 0x40000000u);
  EXPECT_EQ(GfxOffsetFromMinimum(6, 0x40800000, 0x40400000, 0x3F800000), 0u);
}

TEST(GfxDigitText, CheckAndRepair) {
  EXPECT_EQ(GfxIsDigitText(""), 1);
  EXPECT_EQ(GfxIsDigitText("0189"), 1);
  EXPECT_EQ(GfxIsDigitText("12A4"), 0);
  // An array and not a pointer to a literal, because the function writes into the text.
  char a[] = "12A4-";
  // The result 0 reports that characters were replaced. Both the letter and the minus sign become
  // 9.
  EXPECT_EQ(GfxFixDigitText(a), 0);
  EXPECT_STREQ(a, "12949");
  char b[] = "1234";
  EXPECT_EQ(GfxFixDigitText(b), 1);
  EXPECT_STREQ(b, "1234");
}

TEST(GfxFloatBits, BitFieldConversions) {
  // The highest dropped bit is set and the lowest kept bit is clear, so or-ing gives the same bits
  // as rounding. In the next line the lowest kept bit is already 1, so nothing changes, where
  // rounding would give 0x40490FD0.
  EXPECT_EQ(GfxDoubleToFloatBits(0.1), 0x3DCCCCCDu);
  EXPECT_EQ(GfxDoubleToFloatBits(3.14159), 0x40490FCFu);  // or-ed, not rounded
  EXPECT_EQ(GfxDoubleToFloatBits(1.5), 0x3FC00000u);
  EXPECT_EQ(GfxDoubleToFloatBits(-2.0), 0xC0000000u);
  EXPECT_EQ(GfxDoubleToFloatBits(-0.0), 0u);
  EXPECT_EQ(GfxDoubleToFloatBits(1e39), 0x003C143Fu);  // exponent wraps, no range check
  EXPECT_EQ(GfxFloatBitsToDouble(0x3FC00000), 1.5);
  EXPECT_EQ(GfxFloatBitsToDouble(0xC0000000), -2.0);
  EXPECT_EQ(GfxFloatBitsToDouble(0x80000000), 0.0);
  // 0.0 and -0.0 compare equal, so the line above can't see the sign and it is tested separately.
  EXPECT_FALSE(std::signbit(GfxFloatBitsToDouble(0x80000000)));
  // Widening is exact: the outcome is the float nearest to 0.1, not the double 0.1.
  EXPECT_EQ(GfxFloatBitsToDouble(0x3DCCCCCD), static_cast<double>(0.1f));
}

}  // namespace
