/*
 * Pins down the text helpers with literal inputs, checking return codes, cursor positions and what
 * is left in the output buffers as well as the text itself. Several tests walk a table of cases
 * and print the input on a mismatch; others call one helper after another on the same buffer, so
 * the order of those calls matters. One test reads back a temporary file, and one starts a child
 * process to see the result of a first call.
 */
#include "vistell/core/text_utils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

TEST(TextUtils, SplitKeyValueAndAtDash) {
  struct Case {
    const char* line;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"Width=", "Width", ""},
      {"  Screen Count  =12\r\n", "ScreenCount", "12"},
      {"Width = 320", "Width", " 320"},
      {"Tab\tKey=\r\n\r\nv  \r\n", "Tab\tKey", "v  "},
      {"no equals here", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // The buffers start as "old", so an empty result shows that the splitter clears both outputs,
    // even when the line has no equals sign.
    char key[64] = "old", value[64] = "old";
    SplitKeyValue(key, sizeof key, value, sizeof value, c.line);
    EXPECT_STREQ(key, c.key) << c.line;
    EXPECT_STREQ(value, c.value) << c.line;
  }
  char key[4], value[4];
  // The size counts the terminator: four bytes hold "Lon" and a zero, for the key and the value
  // alike.
  SplitKeyValue(key, sizeof key, value, sizeof value, "LongKey=LongValue");
  EXPECT_STREQ(key, "Lon");
  EXPECT_STREQ(value, "Lon");

  char before[16] = "b", after[16] = "a";
  // Without a dash both outputs keep what they held, unlike SplitKeyValue; the empty text below
  // does clear them.
  SplitAtDash(before, sizeof before, after, sizeof after, "1234");
  EXPECT_STREQ(before, "b");
  EXPECT_STREQ(after, "a");
  SplitAtDash(before, sizeof before, after, sizeof after, "12-34");
  EXPECT_STREQ(before, "12");
  EXPECT_STREQ(after, "34");
  SplitAtDash(before, sizeof before, after, sizeof after, "");
  EXPECT_STREQ(before, "");
  EXPECT_STREQ(after, "");
}

TEST(TextUtils, ReadBufferLine) {
  // CR LF at 779 is the last place a line is found; at 780 it is not.
  for (size_t at : {size_t{779}, size_t{780}}) {
    std::string data(at, 'x');
    data += "\r\nnext";
    BufferLineReader reader;
    reader.cursor = data.data();
    reader.end = data.data() + data.size();
    int taken = ReadBufferLine(reader);
    EXPECT_EQ(taken, at == 779 ? 1 : 0);
    if (taken) {
      EXPECT_EQ(strlen(reader.line), 779u);
      // 779 bytes of text plus CR and LF put the cursor at 781, the start of "next".
      EXPECT_EQ(reader.cursor, data.data() + 781);
    } else {
      EXPECT_EQ(reader.cursor, data.data());
    }
  }
  // Empty line; a CR at the very end of the data without its LF; no terminator needed.
  const char data[] = {'\r', '\n', 'a', 'b', '\r', '\n', 'c', '\r'};
  const char* cursor = data;
  char line[kBufferLineBytes] = "old";
  EXPECT_EQ(ReadBufferLine(&cursor, data + sizeof data, line, sizeof line), 1);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(cursor, data + 2);
  EXPECT_EQ(ReadBufferLine(&cursor, data + sizeof data, line, sizeof line), 1);
  EXPECT_STREQ(line, "ab");
  // Only "c" and a lone CR remain, so the read fails and the cursor stays at 6, where that
  // unfinished line starts.
  EXPECT_EQ(ReadBufferLine(&cursor, data + sizeof data, line, sizeof line), 0);
  EXPECT_EQ(cursor, data + 6);

  const char any[] = "one\r\ntwo\n\nthree\rfour";
  const char* c2 = any;
  // The second line end of "two\n\n" is eaten with the first.
  const std::vector<std::string> lines = {"one", "two", "three"};
  for (const auto& expected : lines) {
    ASSERT_EQ(ReadBufferLineAny(&c2, any + sizeof any - 1, line, sizeof line), 1);
    EXPECT_EQ(line, expected);
  }
  // "four" has no line end after it, so it is not handed out as a line.
  EXPECT_EQ(ReadBufferLineAny(&c2, any + sizeof any - 1, line, sizeof line), 0);
}

TEST(TextUtils, InPlaceFiltersTakeAnyLength) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "a\tb\r\n\x7f\xe4\xb8\xad ";
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  // Each 10-byte group loses tab, CR, LF and 0x7F and keeps 6 bytes: the letters, the three high
  // bytes and the space.
  EXPECT_EQ(StripControlChars(buffer.data()), 1);
  std::string expected;
  for (int i = 0; i < 2000; ++i) expected += "ab\xe4\xb8\xad ";
  EXPECT_EQ(std::string(buffer.data()), expected);

  // The return value is the length before the removal, 12000; the text left behind is 10000 bytes
  // long.
  EXPECT_EQ(RemoveSpaces(buffer.data()), static_cast<int>(expected.size()));
  EXPECT_EQ(strlen(buffer.data()), expected.size() - 2000);
  RemoveChar(buffer.data(), 'a');
  EXPECT_EQ(strlen(buffer.data()), expected.size() - 4000);
}

TEST(TextUtils, SearchesCopiesAndDigitTests) {
  EXPECT_EQ(FindText("abcabc", "bc", 0), 1);
  EXPECT_EQ(FindText("abcabc", "bc", 2), 4);
  // An empty needle is not found at all, and a start equal to the text's length finds nothing
  // either.
  EXPECT_EQ(FindText("abc", "", 0), -1);
  EXPECT_EQ(FindText("abc", "c", 3), -1);
  EXPECT_EQ(FindTextW(u"畫面畫面", u"面", 2), 3);
  // The byte search goes by the given length, so it passes the embedded zero; with 3 bytes of
  // "abcd", "cd" no longer fits.
  EXPECT_EQ(FindTextInBytes("ab\0cd", "cd", 0, 5), 3);
  EXPECT_EQ(FindTextInBytes("abcd", "cd", 0, 3), -1);
  EXPECT_EQ(FindTextInBytes("abcd", "a", 0, 0), -1);
  EXPECT_EQ(FindChar("a-b-c", '-', 2), 3);
  EXPECT_EQ(FindChar("abc", 'a', 4), -1);
  EXPECT_EQ(FindCharW(u"a-b", u'-', 0), 1);

  char out[8];
  CopySubtext("abcdef", 2, 3, out, sizeof out);
  EXPECT_STREQ(out, "cde");
  // A count past the end is cut to what the source still has, here two characters.
  CopySubtext("abcdef", 4, 30, out, sizeof out);
  EXPECT_STREQ(out, "ef");
  CopyTextBounded(out, "0123456789", sizeof out);
  EXPECT_STREQ(out, "0123456");
  char16_t wout[8];
  CopySubtextW(u"abcdef", 1, 2, wout, 8);
  EXPECT_EQ(std::u16string(wout), u"bc");

  // The five result columns stand in the order of the five calls in the loop below. Each call
  // tests only count characters from start, so "x12" from 1 passes as "12".
  struct DigitCase {
    const char* text;
    int start, count;
    int hex, dec, decSigned, point, pointSigned;
  };
  const DigitCase cases[] = {
      {"1aF", 0, 3, 1, 0, 0, 0, 0},     {"123", 0, 3, 1, 1, 1, 1, 1},   {"-12", 0, 3, 0, 0, 1, 0, 1},
      {"1.5", 0, 3, 0, 0, 0, 1, 1},     {"1.", 0, 2, 0, 0, 0, 0, 0},    {"-1.2.3", 0, 6, 0, 0, 0, 0, 1},
      {"", 0, 0, 0, 0, 0, 0, 0},        {"12", 1, 5, 0, 0, 0, 0, 0},    {"x12", 1, 2, 1, 1, 1, 1, 1},
  };
  // A range that runs past the text fails every test: "12" from 1 for 5 characters gives 0
  // throughout.
  for (const auto& c : cases) {
    EXPECT_EQ(IsHexDigits(c.text, c.start, c.count), c.hex) << c.text;
    EXPECT_EQ(IsDecimalDigits(c.text, c.start, c.count), c.dec) << c.text;
    EXPECT_EQ(IsDecimalNumber(c.text, c.start, c.count, 1), c.decSigned) << c.text;
    EXPECT_EQ(IsDigitsWithPoint(c.text, c.start, c.count), c.point) << c.text;
    EXPECT_EQ(IsDecimalWithPoint(c.text, c.start, c.count, 1), c.pointSigned) << c.text;
  }

  // Each type is tried at its limit and, for the upper limits, one above it, where a wrapped
  // conversion would still look like a number.
  EXPECT_EQ(IsInt32Text("2147483647"), 1);
  EXPECT_EQ(IsInt32Text("2147483648"), 0);
  EXPECT_EQ(IsUInt32Text("4294967295"), 1);
  EXPECT_EQ(IsUInt32Text("-1"), 0);
  EXPECT_EQ(IsInt16Text("-32768"), 1);
  EXPECT_EQ(IsInt16Text("32768"), 0);
  EXPECT_EQ(IsUInt16Text("65535"), 1);
  EXPECT_EQ(IsUInt16Text("65536"), 0);
}

TEST(TextUtils, SmallTransforms) {
  char text[32] = "a\\tb\\tc";
  // Only the first escape is turned into a tab; the second stays as backslash and t.
  ExpandTabEscape(text);
  EXPECT_STREQ(text, "a\tb\\tc");

  char buffer[16];
  memset(buffer, '.', sizeof buffer);
  // The result is the offset just past the whole text, 2 + 3 = 5, and it stays 5 when the buffer
  // has room for only 4 bytes.
  EXPECT_EQ(PutText(buffer, sizeof buffer, 2, "xyz"), 5);
  EXPECT_EQ(std::string(buffer, 6), "..xyz.");
  EXPECT_EQ(PutText(buffer, 4, 2, "xyz"), 5);  // only what fits is written

  const uint8_t bytes[] = {0x12, 0xAB, 0x00, 0x00};
  HexDump(bytes, 4, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "12ab0000");
  HexDumpTrimmed(bytes, 4, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "12ab");
  const uint8_t small[] = {0x10, 0x00};
  // Zeros are trimmed by digit, not by byte: "1000" shrinks to "1", and the pair is then filled up
  // again.
  HexDumpTrimmed(small, 2, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "10");  // "1" then "0" appended

  EXPECT_EQ(ParseDottedNumber("1.2.3", buffer, sizeof buffer, 10), 123u);
  EXPECT_STREQ(buffer, "123");
  char key[16], value[16];
  SplitKeyValueRaw(key, sizeof key, value, sizeof value, "A B=value\n");
  EXPECT_STREQ(key, "AB");
  EXPECT_STREQ(value, "value");
  char brackets[] = "[Alarm]tail";
  StripBrackets(brackets);
  EXPECT_STREQ(brackets, "Alarm");

  SetTextCodePageOverride(950);
  // 0xA4 0x40 is one double-byte character: its trail byte is not a match.
  char dbcs[] = "\xa4@@x";
  ReplaceCharPair(dbcs, "@x", "##");
  EXPECT_STREQ(dbcs, "\xa4@##");
  // Back to 0, so that code page 950 does not stay in force for the calls that follow.
  SetTextCodePageOverride(0);
  char16_t wide[] = u"aXbXb";
  ReplaceCharPairW(wide, u"Xb", u"--");
  EXPECT_EQ(std::u16string(wide), u"a----");
}

TEST(TextUtils, SectionReaders) {
  const char text[] =
      "[Head]\r\nX=1\r\n"
      "[Alarm]\r\n"
      ";comment\r\n"
      "Count=3\r\n"
      "Colors=1,2,3,\r\n"
      "Name=a\\tb,c\r\n"
      "[END]\r\n"
      "After=1\r\n";
  char out[64];
  // The comment line is skipped and the section stops at the next bracketed line, so After is not
  // listed. Every key is followed by a bar, the last one too.
  EXPECT_EQ(ListSectionKeys(text, "[Alarm]", out, sizeof out), 3);
  EXPECT_STREQ(out, "Count|Colors|Name|");
  EXPECT_EQ(ListSectionKeys(text, "[None]", out, sizeof out), 0);

  // This compares pointers, not text: the result must point into the caller's own buffer.
  EXPECT_EQ(FindKeyLine(text, "[Alarm]", "Colors"), strstr(text, "Colors="));
  EXPECT_EQ(FindKeyLine(text, "[Alarm]", "After"), nullptr);
  // The comma at the end of "1,2,3," does not open a fourth item.
  EXPECT_EQ(CountKeyItems(text, "[Alarm]", "Colors"), 3);
  EXPECT_EQ(CountKeyItems(text, "[Alarm]", "Count"), 1);
  EXPECT_EQ(CountKeyItems(text, "[Alarm]", "Missing"), 0);

  EXPECT_EQ(GetKeyItem(text, "[Alarm]", "Colors", 1, out, sizeof out), 1);
  EXPECT_STREQ(out, "2");
  // Items count from 0, and an index past the last one yields the last: 9 gives "c".
  EXPECT_EQ(GetKeyItem(text, "[Alarm]", "Name", 9, out, sizeof out), 1);
  EXPECT_STREQ(out, "c");
  int n = 0;
  EXPECT_EQ(GetKeyItemInt(text, "[Alarm]", "Colors", 2, &n), 1);
  EXPECT_EQ(n, 3);
  // The final argument 1 expands the tab escape in the item; with 0, as in GetLineItemEx below, it
  // stays as written.
  EXPECT_EQ(GetKeyItemEx(text, "[Alarm]", "Name", 0, out, sizeof out, 1), 1);
  EXPECT_STREQ(out, "a\tb");

  const char* line = strstr(text, "Name=");
  EXPECT_EQ(GetLineItemEx(line, "Name", 0, out, sizeof out, 0), 1);
  EXPECT_STREQ(out, "a\\tb");
  EXPECT_EQ(GetLineItem(line, "Count", 0, out, sizeof out), 0);
  EXPECT_EQ(GetLineItem(strstr(text, "[END]"), "[END]", 0, out, sizeof out), 0);
}

TEST(TextUtils, ReadFileLine) {
  char path[] = "/tmp/textutilsXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const char bytes[] = "ab\r\ncd\nx\ry\r\n";
  ASSERT_EQ(write(fd, bytes, sizeof bytes - 1), static_cast<ssize_t>(sizeof bytes - 1));
  // The write left the file offset at the end, so it must go back before reading.
  lseek(fd, 0, SEEK_SET);
  char line[16];
  // A lone CR stays inside the line here, whereas ReadBufferLineAny ends a line at it.
  const std::vector<std::string> lines = {"ab", "cd", "x\ry"};
  for (const auto& expected : lines) {
    EXPECT_EQ(ReadFileLine(fd, line, sizeof line), 1);
    EXPECT_EQ(line, expected);
  }
  EXPECT_EQ(ReadFileLine(fd, line, sizeof line), 0);
  close(fd);
  unlink(path);
}

TEST(TextUtils, OperandEncoders) {
  // Result 1 means encoded, 2 a malformed operand, and 0, seen only with addresses, a text that is
  // no address. The bytes are compared only for 1.
  struct Case {
    const char* text;
    int width;
    int result;
    std::vector<uint8_t> bytes;
  };
  // Width 1 gives two value bytes after the lead byte and width 2 gives four, low byte first. So
  // 65537, 0x10001, keeps only 01 00 at width 1, and 1.5 becomes the float 0x3FC00000.
  const Case constCases[] = {
      {"1AH", 2, 1, {0xF0, 0x1A, 0, 0, 0}},
      {"-5", 1, 1, {0xE0, 0xFB, 0xFF}},
      {"1.5", 2, 1, {0xF0, 0x00, 0x00, 0xC0, 0x3F}},
      {"-0.5", 2, 1, {0xF0, 0x00, 0x00, 0x00, 0xBF}},
      {"65537", 1, 1, {0xE0, 0x01, 0x00}},
      {"1.", 2, 2, {}},
      {"1aH", 2, 2, {}},
      {"-", 1, 2, {}},
      {"12x", 1, 2, {}},
      {"", 1, 2, {}},
  };
  for (const auto& c : constCases) {
    uint8_t out[5] = {};
    int length = 0;
    EXPECT_EQ(EncodeConstOperand(c.text, out, &length, c.width), c.result) << c.text;
    if (c.result == 1) {
      EXPECT_EQ(length, static_cast<int>(c.bytes.size())) << c.text;
      EXPECT_EQ(std::vector<uint8_t>(out, out + length), c.bytes) << c.text;
    }
  }

  // Numbers are stored low byte first: 300 is 0x012C, hence 2C 01. With width 0, "$10.3" adds the
  // 3 as a fourth byte; the same text is refused at width 1, and "$10" at width 0.
  const Case addressCases[] = {
      {"$m100", 1, 1, {0x84, 100, 0}},
      {"$10.3", 0, 1, {0xC0, 10, 0, 3}},
      {"RCPNO", 1, 1, {0x82, 0, 0}},
      {"RCPNO5", 1, 2, {}},
      {"*$300", 1, 1, {0x85, 0x2C, 0x01}},
      {"RCP7.1", 0, 1, {0xC3, 7, 0, 1}},
      {"ctrl2", 1, 1, {0x81, 2, 0}},
      {"RCPG", 0, 1, {0xC6, 0, 0, 0}},
      {"$10.3", 1, 2, {}},
      {"$10", 0, 2, {}},
      {"$", 1, 2, {}},
      {"X10", 1, 0, {}},
  };
  for (const auto& c : addressCases) {
    // The encoder takes a writable pointer, so each literal is copied first.
    std::string text = c.text;
    uint8_t out[5] = {};
    int length = 0;
    EXPECT_EQ(EncodeAddressOperand(text.data(), out, &length, c.width), c.result) << c.text;
    if (c.result == 1) {
      EXPECT_EQ(std::vector<uint8_t>(out, out + length), c.bytes) << c.text;
    }
  }
}

TEST(TextUtils, CpuLoadStartsAtZero) {
  // Zero on a process's first call, so asked in a fresh one: its exit code.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(CpuLoadPercent()), ::testing::ExitedWithCode(0), "");
  // Uses up this process's first call; the next result can be any load, so only its range is
  // checked.
  CpuLoadPercent();
  const int load = CpuLoadPercent();
  EXPECT_GE(load, 0);
  EXPECT_LE(load, 100);
}

}  // namespace
