#include "vistell/core/project_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vistell/core/text_utils.h"

namespace {

// The line's shape found byte by byte, as the loader defines it.
ProjectLineShape Plain(const std::string& data, size_t available) {
  ProjectLineShape shape;
  size_t end = kNoProjectLineEnd;
  for (size_t i = 0; i < kBufferLineBytes && i + 1 < available; ++i) {
    if (data[i] == '\r' && data[i + 1] == '\n') {
      end = i;
      break;
    }
  }
  if (end == kNoProjectLineEnd) return shape;
  shape.length = end;
  shape.text = end;
  for (size_t i = 0; i < end; ++i) {
    if (data[i] == '\0') {
      shape.text = i;
      break;
    }
  }
  for (size_t i = 0; i < shape.text; ++i) {
    if (data[i] == '=') {
      shape.equals = i;
      break;
    }
  }
  if (shape.equals != kNoProjectLineEnd) {
    shape.plainKey = true;
    for (size_t i = 0; i < shape.equals; ++i) {
      if (data[i] == ' ' || data[i] == '\r' || data[i] == '\n') shape.plainKey = false;
    }
  }
  return shape;
}

// The data is copied to a block of exactly `available` bytes, so a read past
// them shows under the address checker.
void ExpectSame(const std::string& data, size_t available) {
  const std::vector<char> exact(data.begin(), data.begin() + static_cast<long>(available));
  const ProjectLineShape got = ScanProjectLine(exact.data(), available);
  const ProjectLineShape want = Plain(data, available);
  const std::string shown = "line of " + std::to_string(data.size()) + " bytes, " + std::to_string(available) +
                            " available";
  ASSERT_EQ(got.length, want.length) << shown;
  ASSERT_EQ(got.text, want.text) << shown;
  ASSERT_EQ(got.equals, want.equals) << shown;
  if (want.equals != kNoProjectLineEnd) {
    ASSERT_EQ(got.plainKey, want.plainKey) << shown;
  }
}

TEST(ProjectLine, SplitsLikeTheByteByByteReading) {
  const std::string cases[] = {
      "Type=1\r\nSubType=2\r\n",
      "[Element]\r\n",
      "\r\n",
      "=\r\n",
      "Key = value\r\n",       // blanks in the key
      "Ke\ry=v\r\n",           // a lone CR in the key
      "Key\n=v\r\n",           // a lone LF in the key
      "Key=v\rw\r\n",          // a lone CR in the value
      "Key=a=b\r\n",           // only the first equals sign counts
      std::string("Ke\0y=v\r\n", 8),  // the text ends before the equals sign
      std::string("Key=v\0w\r\n", 9),
      std::string("\0\r\n", 3),
      "Key=value\r",           // no LF after the CR
      "Key=value\r\r\n",
      "no line end at all",
  };
  for (const std::string& line : cases) {
    for (size_t available = 0; available <= line.size(); ++available) ExpectSame(line, available);
  }
}

// Every place of the CR LF, the equals sign and a blank across the 16-byte
// steps of a line, up to where the loader stops looking (780 bytes).
TEST(ProjectLine, FindsTheEndEqualsAndBlanksAnywhere) {
  for (size_t length : {0, 1, 14, 15, 16, 17, 31, 32, 33, 511, 512, 778, 779, 780, 781}) {
    for (size_t equals : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, length / 2, kNoProjectLineEnd}) {
      std::string line(length, 'k');
      if (equals < length) line[equals] = '=';
      if (length > 3) line[length - 2] = ' ';
      line += "\r\n";
      line += "Next=1\r\n";
      ExpectSame(line, line.size());
      ExpectSame(line, length + 2);  // the data ends with the line's LF
      ExpectSame(line, length + 1);  // and before it
    }
  }
}

// Lines of the few bytes that matter, mixed at random.
TEST(ProjectLine, AgreesOnMixedBytes) {
  const char alphabet[] = {'a', '=', ' ', '\r', '\n', '\0', 'b'};
  uint32_t seed = 1;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string data(1 + next(round % 10 == 0 ? 900 : 60), 'x');
    // Mostly plain bytes, some of the special ones.
    for (char& c : data) c = next(4) == 0 ? alphabet[next(sizeof alphabet)] : 'a';
    ExpectSame(data, data.size());
    ExpectSame(data, next(static_cast<uint32_t>(data.size()) + 1));
  }
}

}  // namespace
