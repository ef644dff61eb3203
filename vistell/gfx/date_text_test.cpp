/*
 * Checks the date and time formatters, the unpacking of the stamp and the width templates against
 * literal results. Buffers preset to "keep" show whether a call with an unknown code wrote
 * anything. The stamp 0x031C9143, 09:05:03 on day 7 of month 3, serves both the unpacking and the
 * mode word cases.
 */
#include "vistell/gfx/date_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

GfxDateTime Date(uint16_t year, uint16_t month, uint16_t day) {
  GfxDateTime dt{};
  dt.year = year;
  dt.month = month;
  dt.day = day;
  return dt;
}

TEST(GfxFormatDate, SevenOrders) {
  const char* expected[] = {"03/07/2024", "07/03/2024", "07.03.2024", "2024.03.07",
                            "2024/03/07", "03.07",      "03/07"};
  // The loop index is both the order code and the index of the expected text.
  for (uint8_t order = 0; order < 7; ++order) {
    char text[kGfxDateTextSize];
    GfxFormatDate(Date(2024, 3, 7), text, order);
    EXPECT_STREQ(text, expected[order]) << int(order);
  }
  char text[kGfxDateTextSize] = "keep";
  GfxFormatDate(Date(2024, 3, 7), text, 7);
  EXPECT_STREQ(text, "keep");
}

// Year 5 is padded to four digits, while larger values are not cut. Three fields of 65535 and two
// separators make 17 characters, which with the terminator fill kGfxDateTextSize exactly.
TEST(GfxFormatDate, FieldWidthsAreMinimums) {
  char text[kGfxDateTextSize];
  GfxFormatDate(Date(5, 12, 63), text, 4);
  EXPECT_STREQ(text, "0005/12/63");
  GfxFormatDate(Date(65535, 65535, 65535), text, 0);
  EXPECT_STREQ(text, "65535/65535/65535");
}

TEST(GfxFormatTime, TwoForms) {
  GfxDateTime dt{};
  dt.hour = 9;
  dt.minute = 5;
  dt.second = 3;
  char text[kGfxDateTextSize];
  GfxFormatTime(dt, text, 0);
  EXPECT_STREQ(text, "09:05:03");
  GfxFormatTime(dt, text, 1);
  EXPECT_STREQ(text, "09:05");
  std::strcpy(text, "keep");
  GfxFormatTime(dt, text, 2);
  EXPECT_STREQ(text, "keep");
}

TEST(GfxUnpackDateTime, BitFields) {
  GfxDateTime dt{};
  // Set beforehand so that the later check can tell an untouched weekday from one that was
  // cleared.
  dt.weekday = 6;
  EXPECT_EQ(GfxUnpackDateTime(&dt, 0x031C9143, 2024), &dt);
  EXPECT_EQ(dt.second, 3);
  EXPECT_EQ(dt.minute, 5);
  EXPECT_EQ(dt.hour, 9);
  EXPECT_EQ(dt.day, 7);
  EXPECT_EQ(dt.month, 3);
  EXPECT_EQ(dt.year, 2024);
  EXPECT_EQ(dt.weekday, 6);  // not filled
  // With all bits set, month shows its eight bits (255) and day its six (63).
  GfxUnpackDateTime(&dt, 0xFFFFFFFF, 0);
  EXPECT_EQ(dt.month, 255);
  EXPECT_EQ(dt.day, 63);
}

TEST(GfxFormatDateTime, ByModeWord) {
  const struct { uint32_t mode; const char* out; } cases[] = {
      {0x00000101, "09:05:03 03/07/2024"},
      {0x00010001, "09:05"},
      {0x03000100, "2024.03.07"},
      {0x06010101, "09:05 03/07"},
      {GfxDateTimeMode(true, true, 0, 2), "09:05:03 07.03.2024"},
  };
  for (auto c : cases) {
    char text[40] = "";
    GfxFormatDateTime(c.mode, 0x031C9143, 2024, text, sizeof text);
    EXPECT_STREQ(text, c.out) << std::hex << c.mode;
  }
  char text[40] = "keep";
  // Neither time nor date is shown, so the call returns before it touches the buffer.
  GfxFormatDateTime(0, 0x031C9143, 2024, text, sizeof text);
  EXPECT_STREQ(text, "keep");
  // An unknown time form skips the time: blank and date go behind the old text.
  GfxFormatDateTime(0x00050101, 0x031C9143, 2024, text, sizeof text);
  EXPECT_STREQ(text, "keep 03/07/2024");
  // ... and repeated calls stay inside the buffer.
  for (int i = 0; i < 10; ++i) GfxFormatDateTime(0x00050101, 0x031C9143, 2024, text, 24);
  // Each call adds a blank and ten date characters. The 15 characters present grow to 26 and are
  // cut to 23 on the first pass; later passes leave the length there.
  EXPECT_EQ(std::strlen(text), 23u);
}

TEST(GfxDateTimeWidthTemplates, ByModeWord) {
  using V = std::vector<std::string>;
  EXPECT_EQ(GfxDateTimeWidthTemplates(0), V{});
  EXPECT_EQ(GfxDateTimeWidthTemplates(0x00010001), V{"88:88 "});
  // Form 2 is unknown to the formatter but still gets the template with seconds.
  EXPECT_EQ(GfxDateTimeWidthTemplates(0x00020001), V{"88:88:88 "});
  EXPECT_EQ(GfxDateTimeWidthTemplates(0x00000101), (V{"88:88:88 ", "8888-88-88 "}));
  EXPECT_EQ(GfxDateTimeWidthTemplates(0x00000100), V{"8888-88-88 "});
}

}  // namespace
