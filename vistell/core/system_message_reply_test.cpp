/*
 * Checks the reader by status over whole and cut replies, then delivery into buffers that are
 * large enough, too small for the text, or too small for the number. The delivery test reads real
 * bytes first, so it covers the path from payload to caller's buffer.
 */
#include "vistell/core/system_message_reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::ReadStatus;

struct Case {
  const char* name;
  std::vector<uint8_t> bytes;
  uint32_t textLength, titleLength;
  ReadStatus status;
};

// Box type 3 (little-endian), then the parts as the header's lengths say.
const std::vector<uint8_t> kTextAndTitle = {3, 0, 0, 0, 'H', 'i', '!', 'O', 'K'};
// Box type 1, then 0x12345678 and 9, each with its low byte first.
const std::vector<uint8_t> kTwoNumbers = {1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 9, 0, 0, 0};

TEST(SystemMessageReply, ReadsOnlyAWholeLayout) {
  const Case cases[] = {
      {"empty", {}, 0, 0, ReadStatus::kShort},
      {"cut box type", {3, 0, 0}, 2, 2, ReadStatus::kShort},
      {"text and title", kTextAndTitle, 3, 2, ReadStatus::kValid},
      {"title one past the end", kTextAndTitle, 3, 3, ReadStatus::kPastEnd},
      {"text length past the end", kTextAndTitle, 0xFFFFFFFF, 2, ReadStatus::kPastEnd},
      {"two numbers", kTwoNumbers, 0, 0, ReadStatus::kValid},
      {"second number cut", {1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 9, 0}, 0, 0, ReadStatus::kPastEnd},
      {"text then number", {2, 0, 0, 0, 'A', 5, 0, 0, 0}, 1, 0, ReadStatus::kValid},
  };
  for (const Case& c : cases) {
    SystemMessageReply out;
    // A value that no row carries as its box type, so an output written too early shows up.
    out.boxType = 77;
    const platform::ReadResult r =
        ReadSystemMessageReply(c.bytes.data(), c.bytes.size(), c.textLength, c.titleLength, &out);
    EXPECT_EQ(c.status, r.status()) << c.name;
    if (!r) {
      EXPECT_EQ(77u, out.boxType) << c.name << ": a refused reply leaves the output alone";
    }
  }
  // The length of 8 must not be believed when the payload is null; otherwise the box type would be
  // read through it.
  EXPECT_EQ(ReadStatus::kShort, ReadSystemMessageReply(nullptr, 8, 0, 0, nullptr).status());
}

TEST(SystemMessageReply, DeliversTextsAndNumbersIntoTheCallersBuffers) {
  SystemMessageReply reply;
  ASSERT_TRUE(ReadSystemMessageReply(kTextAndTitle.data(), kTextAndTitle.size(), 3, 2, &reply));
  char text[16], title[16];
  uint32_t type = 0;
  DeliverSystemMessage(reply, text, sizeof text, title, sizeof title, &type);
  EXPECT_EQ(3u, type);
  EXPECT_STREQ("Hi!", text);
  EXPECT_STREQ("OK", title);
  // Capacities count the terminator: a text is cut to fit.
  DeliverSystemMessage(reply, text, 2, title, 1, nullptr);
  // Capacity 2 leaves room for one letter and the terminator; the title's capacity of 1 holds the
  // terminator alone.
  EXPECT_STREQ("H", text);
  EXPECT_STREQ("", title);

  // Fills the same reply again: the earlier texts must be gone, or delivery would choose them over
  // the numbers.
  ASSERT_TRUE(ReadSystemMessageReply(kTwoNumbers.data(), kTwoNumbers.size(), 0, 0, &reply));
  // A fill other than zero tells bytes that were zeroed from bytes never written.
  std::memset(text, 0x55, sizeof text);
  std::memset(title, 0x55, sizeof title);
  // A capacity of 6 lies between the 4 bytes of the empty text and the 8 that a number needs.
  DeliverSystemMessage(reply, text, sizeof text, title, 6, &type);
  EXPECT_EQ(1u, type);
  const uint8_t behind[8] = {0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(0, std::memcmp(text, behind, 8));
  // Too small for the number: only the empty text's four zeros.
  const uint8_t noRoom[6] = {0, 0, 0, 0, 0x55, 0x55};
  EXPECT_EQ(0, std::memcmp(title, noRoom, 6));
}

}  // namespace
