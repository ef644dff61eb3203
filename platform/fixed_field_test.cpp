#include "platform/fixed_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

constexpr size_t kField = 8;

// What each kind of caller leaves in a field of 8 bytes that held "########".
// What is stored or sent goes whole, its terminator inside the field, or leaves
// the field as it was, to the last byte: one byte fewer names another file,
// host or secret. A caption or a record the panel defines is cut by bytes, zero
// bytes carried as they came, and nothing past the cut is touched.
TEST(FixedField, EachKindOfTextIsTakenWholeRefusedOrCut) {
  const struct {
    const char* kind;
    bool cut;
    std::string_view text;
    std::string_view after;
  } cases[] = {
      {"an empty setting", false, ""sv, "\0#######"sv},
      {"a path that fits", false, "/a/b/cd"sv, "/a/b/cd\0"sv},
      {"a path one byte too long", false, "/a/b/cde"sv, "########"sv},
      {"a path two bytes too long", false, "/a/b/cdef"sv, "########"sv},
      {"a setting with a zero byte", false, "a\0b"sv, "########"sv},
      {"a password of double-byte characters that fits", false, "a\xA4\xA4\xA4\xA4\xA4\xA4"sv,
       "a\xA4\xA4\xA4\xA4\xA4\xA4\0"sv},
      {"a password one double-byte character too long", false, "\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4"sv, "########"sv},
      {"a caption too long", true, "Start it now"sv, "Start i\0"sv},
      {"a search record that fits", true, "HMI"sv, "HMI\0####"sv},
      {"a record cut inside a double-byte character", true, "abcdef\xA4\xA4"sv, "abcdef\xA4\0"sv},
      {"a message reply holding zero bytes", true, "\0\0\0\0\x78\x56\x34\x12"sv, "\0\0\0\0\x78\x56\x34\0"sv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    char field[kField + 1];
    std::memset(field, '#', kField);
    field[kField] = 'g';  // past the field
    if (c.cut) {
      platform::CopyToField(field, kField, c.text, platform::kCutToFit);
    } else {
      const bool taken = c.after != "########"sv;
      EXPECT_EQ(taken, platform::FitsField(c.text, kField));
      EXPECT_EQ(taken, platform::CopyToField(field, kField, c.text));
    }
    EXPECT_EQ(std::string(c.after), std::string(field, kField));
    EXPECT_EQ('g', field[kField]) << "written past the field";
  }
}

TEST(FixedField, ACutWithoutRoomWritesNothing) {
  char field[2] = {'#', 'g'};
  platform::CopyToField(field, 0, "abc", platform::kCutToFit);
  EXPECT_EQ('#', field[0]);
  platform::CopyToField(nullptr, 4, "abc", platform::kCutToFit);
}

}  // namespace
