/*
 * Checks the number text operations with tables of input, digit counts and expected text, then the
 * rounding of doubles. Each table row is copied into a writable buffer because the operations
 * change their argument. A separate test passes capacities far below the length the digit counts
 * ask for and expects a cut, terminated text.
 */
#include "vistell/gfx/decimal_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(GfxFormatDecimalText, Table) {
  // n is the integer digit count and m the fraction digit count; pad 0 leaves short texts short
  // but still cuts long ones.
  const struct { const char* in; uint8_t n, m, pad; const char* out; } cases[] = {
      {"123.4", 5, 3, 1, "00123.400"},
      {"123.4", 5, 3, 0, "123.4"},
      {"123456.78", 3, 1, 1, "456.7"},
      {"123456.78", 3, 1, 0, "456.7"},
      {"-7", 3, 2, 1, "-007"},
      {"12.5", 2, 0, 0, "12."},
      {"-123.45", 2, 1, 0, "-23.4"},
      {"1234", 2, 0, 0, "34"},
      {"-1234", 2, 0, 0, "-34"},
      {"12", 0, 0, 0, "12"},   // dropping every digit is refused
      {"-12", 0, 0, 0, "-"},   // ... but the sign counts toward the length
      {"12.5", 0, 1, 0, "12.5"},
      {"", 3, 0, 1, "000"},
  };
  for (auto c : cases) {
    char text[64];
    std::strcpy(text, c.in);
    GfxFormatDecimalText(text, sizeof text, c.n, c.m, c.pad);
    EXPECT_STREQ(text, c.out) << c.in << " n " << int(c.n) << " m " << int(c.m);
  }
}

TEST(GfxFormatDecimalText, ProjectDigitCountsNeverOverflowTheBuffer) {
  // 255 integer and 255 fraction digits into a 16-byte buffer: cut, terminated.
  char text[24];
  // The array is larger than the capacity of 16 passed below, so the '#' at index 16 reveals a
  // write past that limit.
  std::memset(text, '#', sizeof text);
  std::strcpy(text, "1.5");
  GfxFormatDecimalText(text, 16, 255, 255, 1);
  EXPECT_EQ(std::strlen(text), 15u);
  EXPECT_EQ(text[16], '#');
  // Padding puts 254 zeros before the 1, so the 15 characters that fit are all zeros.
  EXPECT_EQ(std::string(text), std::string(15, '0'));
  std::strcpy(text, "-5");
  GfxInsertLeadingZeros(text, 8, 200);
  EXPECT_STREQ(text, "-000000");
  std::strcpy(text, "5");
  GfxInsertDecimalPoint(text, 8, 255);
  EXPECT_STREQ(text, "0.00000");
  std::strcpy(text, "12");
  // The result is 0 although the text was cut to the capacity: the return value covers fraction
  // digits dropped for the scale, and "12" has none.
  EXPECT_EQ(GfxScaleDecimalText(text, 6, 255), 0);
  EXPECT_STREQ(text, "12000");
  std::strcpy(text, "1234567");
  GfxToggleSign(text, 8);
  EXPECT_STREQ(text, "-123456");
  // Seven characters already fill the eight bytes, so the appended digit is lost.
  GfxAppendChar(text, 8, '9');
  EXPECT_STREQ(text, "-123456");
}

TEST(GfxDecimalDigits, DropAndInsert) {
  // "-12" shows both sides of the limit: 2 is below its length of 3 and empties the body, 3 is not
  // and changes nothing.
  const struct { const char* in; uint8_t count; const char* out; } drops[] = {
      {"1234", 2, "34"}, {"-1234", 2, "-34"}, {"-12", 2, "-"}, {"1234", 4, "1234"},
      {"1234", 0, "1234"}, {"-12", 3, "-12"},
  };
  for (auto c : drops) {
    char text[16];
    std::strcpy(text, c.in);
    GfxDropLeadingDigits(text, c.count);
    EXPECT_STREQ(text, c.out) << c.in << " " << int(c.count);
  }
  char text[16] = "-5";
  GfxInsertLeadingZeros(text, sizeof text, 2);
  EXPECT_STREQ(text, "-005");
  GfxInsertLeadingZeros(text, sizeof text, 0);
  EXPECT_STREQ(text, "-005");
}

TEST(GfxInsertDecimalPoint, Table) {
  const struct { const char* in; uint8_t n; const char* out; } cases[] = {
      {"12345", 2, "123.45"}, {"12345", 0, "12345."}, {"5", 2, "0.05"}, {"12", 2, "0.12"},
      {"", 2, "0.00"},        {"-5", 3, "-0.005"},    {"-12345", 1, "-1234.5"},
  };
  for (auto c : cases) {
    char text[32];
    std::strcpy(text, c.in);
    GfxInsertDecimalPoint(text, sizeof text, c.n);
    EXPECT_STREQ(text, c.out) << c.in << " " << int(c.n);
  }
}

TEST(GfxScaleDecimalText, Table) {
  // cut is the largest dropped digit, not the first: "0.0719" with 2 drops 1 and 9 and reports 9.
  const struct { const char* in; uint8_t n; const char* out; int cut; } cases[] = {
      {"3.0074", 4, "30074", 0}, {"1.23456", 4, "12345", 6}, {"-0.5", 1, "-5", 0},
      {"3", 4, "30000", 0},      {"0.00", 2, "000", 0},      {"12", 2, "1200", 0},
      {"1.2", 3, "1200", 0},     {"0.0719", 2, "7", 9},      {"5.", 0, "5", 0},
  };
  for (auto c : cases) {
    char text[32];
    std::strcpy(text, c.in);
    EXPECT_EQ(GfxScaleDecimalText(text, sizeof text, c.n), c.cut) << c.in;
    EXPECT_STREQ(text, c.out) << c.in << " " << int(c.n);
  }
}

TEST(GfxRoundDecimals, HalfAwayFromZeroByOneDigit) {
  EXPECT_DOUBLE_EQ(GfxRoundDecimals(1.25, 1), 1.3);
  EXPECT_DOUBLE_EQ(GfxRoundDecimals(-1.25, 1), -1.3);
  // Only the second decimal, a 4, decides; the nines behind it do not carry into it.
  EXPECT_DOUBLE_EQ(GfxRoundDecimals(1.24999, 1), 1.2);
  EXPECT_DOUBLE_EQ(GfxRoundDecimals(2.3449, 2), 2.34);
  // The digits are those of the stored double: 1.005 is 1.00499..., while
  // 2.345 is 2.34500000000000019...
  EXPECT_DOUBLE_EQ(GfxRoundDecimals(1.005, 2), 1.0);
  EXPECT_DOUBLE_EQ(GfxRoundDecimals(2.345, 2), 2.35);
  // 0.015 is 0.01499999999999999944..., just close enough below that a
  // product in double precision would make its third decimal a 5.
  EXPECT_DOUBLE_EQ(GfxRoundDecimals(0.015, 2), 0.01);
  EXPECT_DOUBLE_EQ(GfxRoundDecimals(7.0, 0), 7.0);
  // The carry runs out of the fraction into the integer part.
  EXPECT_DOUBLE_EQ(GfxRoundDecimals(0.96, 1), 1.0);
  // Many decimals: no integer overflow, the value comes back unharmed.
  EXPECT_NEAR(GfxRoundDecimals(0.5, 30), 0.5, 1e-12);
}

TEST(GfxDecimalTextHelpers, SignPointAndAppend) {
  EXPECT_EQ(GfxIsNegativeText("-1"), 1);
  EXPECT_EQ(GfxIsNegativeText("1-"), 0);
  EXPECT_EQ(GfxIsNegativeText(""), 0);
  // With two points in the text, the first one counts for finding and for removing.
  EXPECT_EQ(GfxFindDecimalPoint("12.3.4"), 2);
  EXPECT_EQ(GfxFindDecimalPoint("123"), 0);
  char text[16] = "12.3.4";
  GfxRemoveDecimalPoint(text);
  EXPECT_STREQ(text, "123.4");
  // Toggling twice must restore the text, covering both the adding and the removing branch.
  GfxToggleSign(text, sizeof text);
  EXPECT_STREQ(text, "-123.4");
  GfxToggleSign(text, sizeof text);
  EXPECT_STREQ(text, "123.4");
  GfxAppendChar(text, sizeof text, '5');
  EXPECT_STREQ(text, "123.45");
}

}  // namespace
