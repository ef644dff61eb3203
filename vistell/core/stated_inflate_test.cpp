// Replies of a stated size and zlib data: each way one can be cut, damaged
// or oversized, by status, and the caller's bytes beyond the stated size and
// its out buffer left alone when the read fails. Replies are packed here with
// zlib's own compress().
#include "vistell/core/stated_inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

namespace {

using platform::ReadStatus;

// The compressBound size is a worst case; compress() puts the real one back into size. Trimming to
// it matters, since the cut cases must lose bytes of the stream and not padding.
std::vector<uint8_t> Packed(const std::vector<uint8_t>& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::vector<uint8_t> out(size);
  EXPECT_EQ(Z_OK, compress(out.data(), &size, plain.data(), static_cast<uLong>(plain.size())));
  out.resize(size);
  return out;
}

// `lead` bytes, the stated size (little-endian), then the data.
std::vector<uint8_t> Reply(size_t lead, uint32_t stated, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> r(lead, 0x5A);
  // Low byte first: 300 is 0x12C and goes out as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(stated >> (8 * i)));
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

// Neighbouring bytes differ (1, 14, 27, ...) and the pattern wraps at 256, so bytes shifted by one
// place fail the comparison.
std::vector<uint8_t> Plain(size_t n) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(i * 13 + 1);
  return p;
}

// One row serves both tests: capacity is the caller's room in the first and the limit for a new
// buffer in the second.
struct Case {
  const char* what;
  std::vector<uint8_t> reply;
  size_t skip;
  size_t capacity;
  ReadStatus status;
  size_t produced;
};

std::vector<Case> Cases() {
  const std::vector<uint8_t> plain = Plain(300), packed = Packed(plain);
  std::vector<uint8_t> cut = Reply(1, 300, packed), trailerCut = Reply(1, 300, packed);
  // The stated size survives the halving, so the failure comes from zlib running out of input and
  // not from the header.
  cut.resize(cut.size() / 2);
  // All 300 bytes fit the stated size exactly, so zlib reports a full buffer with no input left
  // over. That has to come out as refused, where the same zlib code with input left over means
  // past the end.
  trailerCut.resize(trailerCut.size() - 3);  // every byte made, the check sum cut
  std::vector<uint8_t> damaged = Reply(1, 300, packed);
  // One lead byte and four size bytes put it at index 5. Flipping turns 0x78 into 0x87, whose low
  // four bits no longer name the deflate method.
  damaged[5] ^= 0xFF;  // the zlib header's first byte
  return {
      {"whole", Reply(1, 300, packed), 1, 300, ReadStatus::kValid, 300},
      {"no lead byte to skip", Reply(0, 300, packed), 0, 300, ReadStatus::kValid, 300},
      {"stated above what it holds: fewer made", Reply(1, 400, packed), 1, 400, ReadStatus::kValid, 300},
      {"nothing at all", {}, 1, 300, ReadStatus::kShort, 0},
      {"the lead byte alone", {7}, 1, 300, ReadStatus::kShort, 0},
      {"size cut after three bytes", {7, 0x2C, 0x01, 0x00}, 1, 300, ReadStatus::kShort, 0},
      {"a size and no data", Reply(1, 300, {}), 1, 300, ReadStatus::kRefused, 0},
      {"a stated size of 0", Reply(1, 0, packed), 1, 300, ReadStatus::kRefused, 0},
      {"more than the room", Reply(1, 301, packed), 1, 300, ReadStatus::kRefused, 0},
      {"inflates past its stated size", Reply(1, 100, packed), 1, 300, ReadStatus::kPastEnd, 0},
      {"data cut short", cut, 1, 300, ReadStatus::kRefused, 0},
      {"only its check sum cut", trailerCut, 1, 300, ReadStatus::kRefused, 0},
      {"not zlib data", damaged, 1, 300, ReadStatus::kRefused, 0},
  };
}

TEST(StatedInflate, IntoTheCallersBufferByStatus) {
  const std::vector<uint8_t> plain = Plain(300);
  for (const Case& c : Cases()) {
    // Eight bytes behind the room keep the 0xAB fill unless something writes too far.
    std::vector<uint8_t> buffer(c.capacity + 8, 0xAB);
    // Neither 0 nor 300, so a call that leaves the count unset fails in every row.
    size_t produced = 99;
    const platform::ReadResult r =
        InflateStated(c.reply.data(), c.reply.size(), c.skip, buffer.data(), c.capacity, &produced);
    EXPECT_EQ(c.status, r.status()) << c.what;
    EXPECT_EQ(c.produced, produced) << c.what;
    for (size_t i = c.capacity; i < buffer.size(); ++i) {
      ASSERT_EQ(0xAB, buffer[i]) << c.what << ": wrote past the room";
    }
    if (r.ok()) {
      // Every valid row makes the full 300 bytes, also the one that states 400.
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), buffer.begin())) << c.what;
    }
  }
  // A size beyond the room is refused before a byte is written.
  std::vector<uint8_t> room(300, 0xAB);
  // Starts at 1 so that the closing check for 0 shows the refusals reset it.
  size_t produced = 1;
  const auto over = Reply(1, 301, Packed(Plain(301)));
  EXPECT_EQ(ReadStatus::kRefused, InflateStated(over.data(), over.size(), 1, room.data(), 300, &produced).status());
  EXPECT_EQ(std::vector<uint8_t>(300, 0xAB), room);
  const auto whole = Reply(1, 300, Packed(plain));
  // The reply itself is whole here; the null buffer alone gets it refused.
  EXPECT_EQ(ReadStatus::kRefused, InflateStated(whole.data(), whole.size(), 1, nullptr, 300, &produced).status());
  EXPECT_EQ(0u, produced);
}

TEST(StatedInflate, IntoANewBufferOnlyWhenWhole) {
  const std::vector<uint8_t> plain = Plain(300);
  for (const Case& c : Cases()) {
    // The caller already holds a buffer, so the test can tell a kept one from a replaced one by
    // its address.
    ReplyBuffer out(AllocRpcBuffer(1));
    uint8_t* before = out.get();
    size_t produced = 99;
    const platform::ReadResult r =
        InflateStatedToNew(c.reply.data(), c.reply.size(), c.skip, static_cast<uint32_t>(c.capacity), &out, &produced);
    EXPECT_EQ(c.status, r.status()) << c.what;
    EXPECT_EQ(c.produced, produced) << c.what;
    if (!r.ok()) {
      EXPECT_EQ(before, out.get()) << c.what << ": the caller's buffer is kept";
      continue;
    }
    // The old buffer is still held while the new one is allocated, so equal addresses cannot come
    // from reused memory.
    ASSERT_NE(before, out.get()) << c.what;
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.get())) << c.what;
  }
}

}  // namespace
