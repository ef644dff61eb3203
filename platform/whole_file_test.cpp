/*
 * Runs the platform file reader against real files, devices, pipes and links and checks the
 * contents, refusal text and fault code it gives back. The fixture makes a temporary folder and
 * fills files with a known letter pattern. Two tests list Case rows and pass them to Check, which
 * reads a path into a string and again into a byte vector. The others call the reader, the opener
 * and the size formatter directly.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/watchdog.h"

namespace {

using platform::WholeFileFault;

class WholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::MakePrivateTempFolder("whole");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { platform::RemoveTree(folder_); }
  std::string File(const std::string& name, size_t size) {
    const std::string path = platform::JoinPath(folder_, name);
    std::string bytes(size, '\0');
    // The 26-letter cycle does not divide a 64 KiB chunk: 65536 % 26 is 16, so the second chunk
    // starts with 'q', and a chunk dropped or repeated shows as a wrong byte.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string folder_;
};

struct Case {
  const char* name;
  std::string path;
  size_t bound;
  size_t expectSize;  // of a file read whole
  const char* why;    // nullptr: read whole
  WholeFileFault fault;
};

void Check(const Case& c) {
  SCOPED_TRACE(c.name);
  // Whatever the input, the answer comes at once: a read that waits or
  // runs on to the bound is the fault looked for.
  platform::ScopedWatchdog watchdog(std::chrono::seconds(20), std::string("reading ") + c.name);
  // The outputs start stale: a refusal must empty the text, and a successful read must overwrite
  // the fault, since no row expects kReadFailed.
  std::string text = "old", why;
  WholeFileFault fault = WholeFileFault::kReadFailed;
  const bool read = platform::ReadWholeFile(c.path, c.bound, text, &why, &fault);
  EXPECT_EQ(fault, c.fault);
  if (c.why == nullptr) {
    EXPECT_TRUE(read) << why;
    EXPECT_EQ(text.size(), c.expectSize);
    for (size_t i = 0; i < text.size() && i < c.expectSize; ++i)
      if (text[i] != static_cast<char>('a' + i % 26)) {
        ADD_FAILURE() << "byte " << i << " differs";
        break;
      }
  } else {
    EXPECT_FALSE(read);
    EXPECT_EQ(why, c.why);
    EXPECT_TRUE(text.empty());
  }
  // The byte form reads alike.
  std::vector<uint8_t> bytes{1};
  // A null reason pointer must be accepted, and the vector's starting element must be gone after a
  // refusal or an empty read.
  EXPECT_EQ(platform::ReadWholeFile(c.path, c.bound, bytes, nullptr), read);
  EXPECT_EQ(bytes.size(), read ? c.expectSize : 0u);
}

TEST_F(WholeFileTest, AFileIsReadWholeUpToItsBoundAndNotAByteMore) {
  constexpr size_t kSmall = 100;
  // The largest file below has 3 * 65536 + 5 = 196613 bytes, three full chunks and a short last
  // one. Its bound is SIZE_MAX, where computing bound + 1 would wrap to 0.
  constexpr size_t kChunk = 64 << 10;  // one read's worth: the edges of the loop
  const Case cases[] = {
      {"bound - 1", File("a", kSmall - 1), kSmall, kSmall - 1, nullptr, WholeFileFault::kNone},
      {"bound", File("b", kSmall), kSmall, kSmall, nullptr, WholeFileFault::kNone},
      {"bound + 1", File("c", kSmall + 1), kSmall, 0, "is larger than 100 bytes", WholeFileFault::kTooLarge},
      {"a chunk's bound - 1", File("d", kChunk - 1), kChunk, kChunk - 1, nullptr, WholeFileFault::kNone},
      {"a chunk's bound", File("e", kChunk), kChunk, kChunk, nullptr, WholeFileFault::kNone},
      {"a chunk's bound + 1", File("f", kChunk + 1), kChunk, 0, "is larger than 64 KiB", WholeFileFault::kTooLarge},
      {"three chunks under no bound", File("g", 3 * kChunk + 5), SIZE_MAX, 3 * kChunk + 5, nullptr,
       WholeFileFault::kNone},
      {"a small file under no bound", File("h", 3), SIZE_MAX, 3, nullptr, WholeFileFault::kNone},
      {"an empty file under no bound", File("i", 0), SIZE_MAX, 0, nullptr, WholeFileFault::kNone},
      {"an empty file under a bound of 0", File("j", 0), 0, 0, nullptr, WholeFileFault::kNone},
      {"a byte under a bound of 0", File("k", 1), 0, 0, "is larger than 0 bytes", WholeFileFault::kTooLarge},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(WholeFileTest, WhatIsNoRegularFileIsRefusedBeforeAByteIsRead) {
  const std::string fifo = platform::JoinPath(folder_, "fifo");
  // A blocking open of a FIFO for reading waits for a writer, and none exists during the first
  // loop, so such an open would hang until the watchdog acts.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = platform::JoinPath(folder_, "link");
  ASSERT_EQ(::symlink(File("target", 5).c_str(), link.c_str()), 0);
  const Case cases[] = {
      {"a folder", folder_, 1 << 20, 0, "is a folder", WholeFileFault::kCannotOpen},
      {"an endless device", "/dev/zero", SIZE_MAX, 0, "is not a regular file", WholeFileFault::kCannotOpen},
      {"an empty device", "/dev/null", 1 << 20, 0, "is not a regular file", WholeFileFault::kCannotOpen},
      {"a pipe nobody writes to", fifo, 1 << 20, 0, "is not a regular file", WholeFileFault::kCannotOpen},
      {"a missing file", platform::JoinPath(folder_, "missing"), 1 << 20, 0, "No such file or directory",
       WholeFileFault::kCannotOpen},
      {"a link to a file", link, 1 << 20, 5, nullptr, WholeFileFault::kNone},
  };
  for (const Case& c : cases) Check(c);

  // A pipe with a writer is no file either, though its bytes are there.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "abc", 3), 3);
  Check({"a pipe with bytes in it", fifo, 1 << 20, 0, "is not a regular file", WholeFileFault::kCannotOpen});
  ::close(writer);
}

// A file whose size says 0 and that holds more (as /proc's do, and as a file
// that grows after its size was taken) is still cut off at the bound.
TEST_F(WholeFileTest, AFileLargerThanItsSizeSaidIsStillBounded) {
  std::string text, why;
  WholeFileFault fault = WholeFileFault::kNone;
  EXPECT_FALSE(platform::ReadWholeFile("/proc/self/maps", 16, text, &why, &fault));
  EXPECT_EQ(why, "is larger than 16 bytes");
  EXPECT_EQ(fault, WholeFileFault::kTooLarge);
  EXPECT_TRUE(platform::ReadWholeFile("/proc/self/maps", 16 << 20, text, &why));
  EXPECT_GT(text.size(), 16u);
}

TEST_F(WholeFileTest, TheOpenAloneRefusesAsTheReadDoesAndGivesABlockingDescriptor) {
  std::string why;
  WholeFileFault fault = WholeFileFault::kNone;
  EXPECT_EQ(platform::OpenRegularFile("/dev/zero", 10, &why, &fault), -1);
  EXPECT_EQ(fault, WholeFileFault::kCannotOpen);
  EXPECT_EQ(platform::OpenRegularFile(File("big", 11), 10, &why, &fault), -1);
  EXPECT_EQ(why, "is larger than 10 bytes");
  EXPECT_EQ(fault, WholeFileFault::kTooLarge);
  // Ten bytes are exactly at the bound, and the kTooLarge left by the call above must be reset to
  // kNone.
  const int fd = platform::OpenRegularFile(File("fits", 10), 10, &why, &fault);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fault, WholeFileFault::kNone);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  char bytes[16];
  // The buffer has room beyond the file, so a result of 10 shows that the offset is still at the
  // start.
  EXPECT_EQ(::read(fd, bytes, sizeof bytes), 10);
  ::close(fd);
}

TEST(ByteCountText, SaysTheBoundInItsLargestWholeUnit) {
  EXPECT_EQ(platform::ByteCountText(16u << 20), "16 MiB");
  EXPECT_EQ(platform::ByteCountText(512u << 10), "512 KiB");
  // 1048577 is not a multiple of 1024, so it is given in bytes instead of being rounded to 1 MiB.
  EXPECT_EQ(platform::ByteCountText((1u << 20) + 1), "1048577 bytes");
  EXPECT_EQ(platform::ByteCountText(1), "1 byte");
}

}  // namespace
