// Number texts worked out by hand from the value rule: the digits of the
// value by its kind, cut or padded to IntNum + DotNum, the point DotNum
// digits from the right; gain and offset with rounding before the offset.
#include "vistell/elements/display_number_box.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstring>
#include <string>

#include "vistell/elements/testing/element_test_util.h"

namespace {

// Packs a row's settings. The size codes are 1 for a bit, 2 for a word and 3 for a double word;
// the kinds are 1 BCD, 2 signed, 3 unsigned, 4 hexadecimal, 5 binary, 6 float and 7 signed BCD.
NumberFormat Format(uint8_t memLen, uint8_t kind, uint8_t intNum, uint8_t dotNum, bool zeros, double gain = 1.0,
                    double offset = 0.0, bool round = false) {
  NumberFormat f;
  f.memLen = memLen;
  f.kind = kind;
  f.intNum = intNum;
  f.dotNum = dotNum;
  f.leadingZero = zeros;
  f.gain = gain;
  f.offset = offset;
  f.roundoff = round;
  return f;
}

// The text shown for a raw register value, or "(kept)" when the value is
// not shown and the old text stays.
std::string Shown(uint32_t raw, const NumberFormat& f) {
  // Takes the two steps a display's refresh takes, scaling and then formatting, without an
  // element.
  uint32_t value = 0;
  if (!ScaleNumberValue(raw, f, &value)) return "(kept)";
  char text[kNumberTextSize];
  FormatNumberValue(value, f, text, sizeof(text));
  return text;
}

// Gives the register bits of a float, since raw values are plain 32-bit words.
uint32_t Float(float f) { return std::bit_cast<uint32_t>(f); }

struct Case {
  const char* what;
  uint32_t raw;
  NumberFormat format;
  const char* text;
};

TEST(NumberDisplayText, ValuesByKindAndDigits) {
  // The same register reads differently by kind: 0xFFFB is -5 as a signed word and 65531 as an
  // unsigned one. The kept rows are those ScaleNumberValue refuses; the ? row passes scaling, as 5
  // x -1 has no plain BCD form, and is marked by the formatting.
  const Case cases[] = {
      {"signed, zeros", 5, Format(3, 2, 3, 2, true), "000.05"},
      {"negative, zeros behind the sign", static_cast<uint32_t>(-5), Format(3, 2, 3, 2, true), "-000.05"},
      {"too many digits lose the leading ones", 1234567, Format(3, 2, 3, 2, true), "345.67"},
      {"no zeros: 0. in front", 5, Format(3, 2, 3, 2, false), "0.05"},
      {"no zeros", 123, Format(3, 2, 3, 2, false), "1.23"},
      {"word sign-extended", 0xFFFB, Format(2, 2, 3, 0, false), "-5"},
      {"unsigned word", 0xFFFB, Format(2, 3, 5, 0, false), "65531"},
      {"hexadecimal padded", 0x1A, Format(3, 4, 4, 0, true), "001A"},
      {"hexadecimal never gets a point", 0x1A, Format(3, 4, 4, 2, true), "00001A"},
      {"binary word: all sixteen digits", 5, Format(2, 5, 16, 0, false), "0000000000000101"},
      {"BCD word", 0x1234, Format(2, 1, 4, 0, false), "1234"},
      {"BCD with a point", 0x1234, Format(2, 1, 2, 2, false), "12.34"},
      {"signed BCD: the minus is no digit", 0xF123, Format(2, 7, 3, 0, false), "-123"},
      {"BCD with a digit above 9 is not shown", 0x12A4, Format(2, 1, 4, 0, false), "(kept)"},
      {"float cut to its fraction", Float(12.34f), Format(3, 6, 3, 1, false), "12.3"},
      {"float loses leading digits", Float(1234.5f), Format(3, 6, 3, 1, false), "234.5"},
      {"float padded", Float(5.5f), Format(3, 6, 3, 1, true), "005.5"},
      {"float on a word is not shown", 0x4000, Format(2, 6, 3, 1, false), "(kept)"},
      {"kind 0 is not shown", 5, Format(3, 0, 3, 0, false), "(kept)"},
      {"a bit item is not shown", 1, Format(1, 2, 3, 0, false), "(kept)"},
      {"gain truncates", 7, Format(3, 2, 1, 0, false, 0.5), "3"},
      {"gain rounds", 7, Format(3, 2, 1, 0, false, 0.5, 0, true), "4"},
      {"rounding comes before the offset", 7, Format(3, 2, 1, 0, false, 0.5, 0.5, true), "4"},
      {"offset alone", 7, Format(3, 2, 2, 0, false, 1.0, 10.0), "17"},
      {"BCD scaled in decimal and shown in BCD", 0x0012, Format(2, 1, 4, 0, false, 2.0), "24"},
      {"signed BCD scaled below zero", 0x0012, Format(2, 7, 4, 0, false, -1.0), "-12"},
      {"negative BCD on a double word shows ?", 5, Format(3, 1, 4, 0, false, -1.0), "?"},
      {"float scaled and rounded", Float(2.0f), Format(3, 6, 3, 2, false, 1.5, 0.004, true), "3.00"},
  };
  // Goes on after a mismatch, so one run names each failing row by its label.
  for (const Case& c : cases) EXPECT_EQ(Shown(c.raw, c.format), c.text) << c.what;
}

// Digit counts are bytes, so a project can ask for up to 255 each; the text must then fill the
// buffer and still leave room for the terminator.
TEST(NumberDisplayText, HostileDigitCountsStayInsideTheText) {
  // IntNum 200 and DotNum 100 ask for far more than 32 characters.
  EXPECT_EQ(Shown(7, Format(3, 2, 200, 100, true)).size(), kNumberTextSize - 1);
  // Floats take their own way through FormatNumberValue, so the limit is checked there as well.
  EXPECT_EQ(Shown(Float(1.5f), Format(3, 6, 255, 255, true)).size(), kNumberTextSize - 1);
  // A gain that leaves every integer range saturates instead of overflowing.
  EXPECT_EQ(Shown(7, Format(3, 3, 10, 0, false, 1e300)), "4294967295");
}

TEST(NumberDisplayText, FloatTextIgnoresTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because the string setlocale returns may be overwritten by the next call.
  const std::string saved = old ? old : "C";
  // The second locale is tried when the first cannot be set; a failed call leaves the locale as it
  // was, so stopping here needs no restoring.
  ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
      << "no locale with a decimal comma: scripts/install-deps makes de_DE.UTF-8";
  const std::string text = Shown(Float(2.5f), Format(3, 6, 3, 2, false));
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(text, "2.50");
}

TEST(NumberDisplayElement, InitialTextFollowsTheKeysAsTheyCome) {
  struct {
    KeyList keys;
    // Null where the text would be too long to spell out; its length alone is checked then.
    const char* text;
  } cases[] = {
      {{{"LeadingZreo", "1"}, {"IntNum", "3"}, {"DotNum", "2"}}, "000.00"},
      {{{"IntNum", "3"}, {"DotNum", "2"}}, "0.00"},
      {{{"IntNum", "3"}, {"LeadingZreo", "1"}}, "0"},
      {{{"ReadMemFmt", "5"}, {"IntNum", "4"}}, "0000"},
      {{{"LeadingZreo", "1"}, {"IntNum", "200"}, {"DotNum", "90"}}, nullptr},
  };
  // No refresh runs here: the text comes from parsing alone. In the third row LeadingZreo arrives
  // after IntNum has built the text, so it stays 0.
  for (const auto& c : cases) {
    auto e = MakeElement<CDisplayNumberBox>(0x10005, c.keys);
    ASSERT_TRUE(e);
    if (c.text) {
      EXPECT_STREQ(e->GetValueText(), c.text);
    } else {
      EXPECT_EQ(std::strlen(e->GetValueText()), kNumberTextSize - 1);
    }
  }
}

TEST(NumberDisplayElement, KeysAsStoredAndDefaultsWithoutThem) {
  auto e = MakeElement<CDisplayNumberBox>(
      0x10005, {{"WriteMemFmt", "2"}, {"MaxValue", "-20"}, {"MinValue", "30"}, {"GainValue", "2.5"},
                {"OffsetValue", "-1.25"}, {"Roundoff", "1"}, {"FontOffset", "4"}, {"ReadMemLen", "2"},
                {"ReadMemFmt", "2"}});
  ASSERT_TRUE(e);
  // WriteMemFmt stands ahead of the bounds, so -20 is read as signed and kept as its 32-bit
  // pattern.
  EXPECT_EQ(e->GetMaxValue(), static_cast<uint32_t>(-20));
  EXPECT_EQ(e->GetMinValue(), 30u);
  EXPECT_EQ(e->GetFormat().gain, 2.5);
  EXPECT_EQ(e->GetFormat().offset, -1.25);
  EXPECT_TRUE(e->GetFormat().roundoff);
  EXPECT_EQ(e->GetFontOffset(), 4);
  EXPECT_EQ(e->GetFormat().memLen, 2);

  // Without keys the display must not scale: a gain of 0 would turn each value into the offset.
  auto bare = MakeElement<CDisplayNumberBox>(0x10005, {});
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->GetFormat().gain, 1.0);
  EXPECT_EQ(bare->GetFormat().offset, 0.0);
  EXPECT_EQ(bare->GetFontOffset(), -1);
}

}  // namespace
