#include "vistell/core/project_container.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/watchdog.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

class ProjectContainer : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = platform::MakePrivateTempFolder("container"); }
  void TearDown() override { platform::RemoveTree(dir_); }

  // The content compressed by the gzip tool, not by our own writer.
  Bytes ToolGzip(const Bytes& content) {
    const std::string plain = dir_ + "/content";
    WriteFile(plain, content);
    EXPECT_EQ(std::system(("gzip -n -9 -f '" + plain + "'").c_str()), 0);
    return ReadFile(plain + ".gz");
  }
  // Content that does not shrink to a few bytes, so cuts land inside the
  // deflate data: the header of model AE320401 (text at 34) and some text.
  static Bytes Project() {
    Bytes b(34, 0);
    const uint8_t head[10] = {0x47, 0x5A, 30, 0, 0, 0, 0x01, 0x04, 0x32, 0xAE};
    for (size_t i = 0; i < sizeof head; ++i) b[i] = head[i];
    for (int i = 0; i < 3000; ++i) b.push_back(static_cast<uint8_t>("[Screen]\r\nID=1\r\n"[i % 16] ^ (i * 7 >> 5)));
    return b;
  }

  std::string dir_;
};

TEST_F(ProjectContainer, ReadsWhatTheGzipToolWritesAndTheToolReadsOurs) {
  const Bytes content = Project();
  std::vector<uint8_t> out;
  std::string error;
  const Bytes stored = ToolGzip(content);
  ASSERT_TRUE(GunzipProjectContent(stored.data(), stored.size(), 1 << 20, out, &error)) << error;
  EXPECT_EQ(out, content);

  ProjectHeader header;
  ASSERT_TRUE(PeekProjectHeader(stored.data(), stored.size(), header));
  EXPECT_EQ(header.model, 0xAE320401u);
  EXPECT_EQ(header.textOffset, 30);

  // Our stream, unpacked by the tool; and the header we write, byte by byte.
  const Bytes ours = GzipProjectContent(content, 9);
  WriteFile(dir_ + "/ours.gz", ours);
  ASSERT_EQ(std::system(("gzip -d -f '" + dir_ + "/ours.gz'").c_str()), 0);
  EXPECT_EQ(ReadFile(dir_ + "/ours"), content);
  EXPECT_EQ(WriteProjectHeader(30, 0xAE320401), Bytes(content.begin(), content.begin() + 34));
}

TEST_F(ProjectContainer, AStreamCutShortOrDamagedIsRefused) {
  const Bytes stored = ToolGzip(Project());
  ASSERT_GT(stored.size(), 100u);
  std::vector<uint8_t> out;
  std::string error;
  // Cut inside the deflate data, just before the 8-byte trailer, and inside it.
  for (size_t keep : {stored.size() / 2, stored.size() - 9, stored.size() - 1}) {
    const Bytes cut(stored.begin(), stored.begin() + static_cast<long>(keep));
    EXPECT_FALSE(GunzipProjectContent(cut.data(), cut.size(), 1 << 20, out, &error)) << keep;
    EXPECT_TRUE(out.empty());
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
    WriteFile(dir_ + "/cut.cin", cut);
    EXPECT_FALSE(ReadProjectContainer(dir_ + "/cut.cin", 1 << 20, out, &error)) << keep;
  }
  Bytes damaged = stored;
  damaged[stored.size() - 3] ^= 0xFF;  // the length in the trailer
  EXPECT_FALSE(GunzipProjectContent(damaged.data(), damaged.size(), 1 << 20, out, &error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  // More content than the limit.
  EXPECT_FALSE(GunzipProjectContent(stored.data(), stored.size(), 100, out, &error));
  EXPECT_TRUE(out.empty());
}

TEST_F(ProjectContainer, MembersFollowOneAnotherAndAPlainFileIsReadAsItStands) {
  const Bytes a = {'a', 'b', 'c'}, b = {'d', 'e'};
  Bytes stored = ToolGzip(a);
  const Bytes second = ToolGzip(b);
  stored.insert(stored.end(), second.begin(), second.end());
  std::vector<uint8_t> out;
  ASSERT_TRUE(GunzipProjectContent(stored.data(), stored.size(), 100, out, nullptr));
  EXPECT_EQ(out, (Bytes{'a', 'b', 'c', 'd', 'e'}));

  std::string error;
  WriteFile(dir_ + "/plain.cin", a);
  ASSERT_TRUE(ReadProjectContainer(dir_ + "/plain.cin", 100, out, &error)) << error;
  EXPECT_EQ(out, a);
  WriteFile(dir_ + "/empty.cin", {});
  EXPECT_FALSE(ReadProjectContainer(dir_ + "/empty.cin", 100, out, &error));
  EXPECT_FALSE(ReadProjectContainer(dir_ + "/missing.cin", 100, out, &error));
  EXPECT_FALSE(GunzipProjectContent(a.data(), a.size(), 100, out, &error)) << "not gzip";
}

}  // namespace

namespace {

// Two gzip members written by python3, stored without compression, the
// first ending at `firstEnd` bytes into <folder>/<firstEnd>.gz, the content
// beside it in <folder>/<firstEnd>.
constexpr char kMembersScript[] = R"(
import gzip, random, sys
folder = sys.argv[1]
for first_end in map(int, sys.argv[2:]):
    rng = random.Random(first_end)
    a = rng.randbytes(first_end - 23)
    first = gzip.compress(a, compresslevel=0, mtime=0)
    if len(first) != first_end:
        sys.exit(1)
    b = rng.randbytes(40000)
    open("%s/%d.gz" % (folder, first_end), "wb").write(first + gzip.compress(b, compresslevel=9, mtime=0))
    open("%s/%d" % (folder, first_end), "wb").write(a + b)
)";

}  // namespace

// Where one member ends and the next begins may fall anywhere in the pieces the
// file is read in, even between the two bytes that tell a member from trailing
// bytes. An endless device, a pipe or a folder is refused at once, and a file
// larger than any stored form of content within the limit by its size.
TEST_F(ProjectContainer, WhatIsNoProjectFileIsRefusedBeforeItIsRead) {
  platform::ScopedWatchdog watchdog(std::chrono::seconds(20), "opening projects that are no files");
  const std::string fifo = dir_ + "/fifo.cin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = dir_ + "/large.cin";
  WriteFile(large, Bytes(2000, 'x'));
  const struct {
    std::string path;
    const char* error;
  } cases[] = {{"/dev/zero", "is not a regular file"},
               {fifo, "is not a regular file"},
               {dir_, "is a folder"},
               {dir_ + "/missing.cin", "No such file or directory"},
               {large, "the content is too large"}};
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(ReadProjectContainer(c.path, 100, out, &error)) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
}

TEST_F(ProjectContainer, MembersAreFoundWhereverTheFilesPiecesEnd) {
  const int firstEnds[] = {16382, 16383, 16384, 16385, 32767, 32768};
  std::ofstream(dir_ + "/members.py") << kMembersScript;
  std::string command = "python3 '" + dir_ + "/members.py' '" + dir_ + "'";
  for (int firstEnd : firstEnds) command.append(" ").append(std::to_string(firstEnd));
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (int firstEnd : firstEnds) {
    SCOPED_TRACE(firstEnd);
    const std::string base = dir_ + "/" + std::to_string(firstEnd);
    std::vector<uint8_t> out;
    std::string error;
    StoredProjectFile stored;
    ASSERT_TRUE(ReadProjectContainer(base + ".gz", 1 << 20, out, &error, &stored)) << error;
    EXPECT_EQ(out, ReadFile(base));
    EXPECT_EQ(stored.size, ReadFile(base + ".gz").size());
  }
}

// Read as the reader takes it, through a window far smaller than the
// content: the same bytes come, the faults are the same, and a cut or
// damaged stream shows once the reader gets to it.
TEST_F(ProjectContainer, AStreamGivesTheContentPieceByPieceAndItsFaultsAtTheEnd) {
  const Bytes content = Project();
  const Bytes stored = ToolGzip(content);
  const Bytes cut(stored.begin(), stored.begin() + static_cast<long>(stored.size() / 2));
  Bytes damaged = stored;
  damaged[stored.size() - 6] ^= 0x01;  // the CRC in the trailer
  const struct {
    const Bytes* bytes;
    size_t limit;
    const char* fault;  // null: sound
  } cases[] = {
      {&stored, 1 << 20, nullptr},
      {&cut, 1 << 20, "cut short"},
      {&damaged, 1 << 20, "damaged"},
      {&stored, 1000, "too large"},
  };
  for (const auto& c : cases) {
    for (size_t window : {1, 7, 100}) {
      SCOPED_TRACE(std::to_string(window) + (c.fault ? c.fault : " sound"));
      ProjectContentStream stream(window);
      ASSERT_TRUE(stream.OpenBytes(c.bytes->data(), c.bytes->size(), c.limit));
      ProjectCursor cursor;
      stream.Attach(cursor);
      Bytes got;
      // Taken in uneven steps, as lines and blocks take it.
      for (size_t step = 1; cursor.Has(1); step = step % 13 + 1) {
        const size_t n = cursor.Has(step) ? step : cursor.Remaining();
        got.insert(got.end(), cursor.Current(), cursor.Current() + n);
        ASSERT_TRUE(cursor.Skip(n));
      }
      EXPECT_EQ(stream.Finish(cursor), c.fault == nullptr);
      if (c.fault) {
        EXPECT_NE(stream.Error().find(c.fault), std::string::npos) << stream.Error();
        EXPECT_LE(got.size(), content.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin()));
      } else {
        EXPECT_EQ(got, content);
        EXPECT_EQ(cursor.pos, content.size());
      }
    }
  }
}

namespace {

// gzip files made by python3 byte by byte, each in <folder>/<name>.gz with
// its content in <folder>/<name>: members whose header carries a CRC of its
// own (which the gzip module never writes), and members whose trailers are
// damaged where they straddle the pieces the file is read in.
constexpr char kCheckedMembersScript[] = R"(
import random, struct, sys, zlib
folder = sys.argv[1]
rng = random.Random(7)
def member(data, header_crc=False, bad_header_crc=False, bad_crc=False, pad=0):
    head = b"\x1f\x8b\x08" + (b"\x02" if header_crc else b"\x00") + b"\x00\x00\x00\x00\x00\x03"
    if header_crc:
        crc16 = zlib.crc32(head) & 0xFFFF
        head += struct.pack("<H", crc16 ^ (1 if bad_header_crc else 0))
    body = zlib.compress(data, 0 if pad else 9, wbits=-15)
    crc = zlib.crc32(data) ^ (0x10000 if bad_crc else 0)
    return head + body + struct.pack("<II", crc, len(data) & 0xFFFFFFFF)
def write(name, members, content):
    open("%s/%s.gz" % (folder, name), "wb").write(b"".join(members))
    open("%s/%s" % (folder, name), "wb").write(content)
a = bytes(rng.randrange(256) for _ in range(100000))
b = b"[Screen]\r\nID=1\r\n" * 5000
write("headercrc", [member(a, header_crc=True), member(b)], a + b)
write("badheadercrc", [member(a, header_crc=True, bad_header_crc=True)], a)
write("headercrc_badcrc", [member(a, header_crc=True, bad_crc=True)], a)
# Stored without compression, the first member's trailer ends 16388 bytes in:
# its CRC lies in the file's first piece of 16384 bytes, its length in the next.
s = a[:16388 - 10 - 5 - 8]
if len(member(s, pad=1)) != 16388:
    sys.exit(1)
write("straddling", [member(s, pad=1), member(b)], s + b)
write("straddling_badcrc", [member(s, pad=1, bad_crc=True), member(b)], s + b)
write("second_badcrc", [member(b), member(a, bad_crc=True)], b + a)
)";

}  // namespace

// Every member's trailer is checked, whoever checks it: zlib for a member
// whose header has its own CRC, the reader for the others.
TEST_F(ProjectContainer, EveryMembersCrcIsCheckedHoweverItsHeaderIsMade) {
  std::ofstream(dir_ + "/members.py") << kCheckedMembersScript;
  ASSERT_EQ(std::system(("python3 '" + dir_ + "/members.py' '" + dir_ + "'").c_str()), 0);
  const struct {
    const char* name;
    bool sound;
  } cases[] = {
      {"headercrc", true},         {"badheadercrc", false},  {"headercrc_badcrc", false},
      {"straddling", true},        {"straddling_badcrc", false}, {"second_badcrc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = dir_ + "/" + c.name;
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_EQ(ReadProjectContainer(base + ".gz", 1 << 20, out, &error), c.sound) << error;
    if (c.sound) {
      EXPECT_EQ(out, ReadFile(base));
    } else {
      EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    }
    // The gzip tool agrees.
    const int tool = std::system(("gzip -t '" + base + ".gz' 2>/dev/null").c_str());
    EXPECT_EQ(tool == 0, c.sound);
  }
}

// The CRC of the stored file and of every unpacked member is zlib's, for any
// length, alignment and split into pieces.
TEST(ProjectCrc, EqualsZlibsCrc32) {
  std::vector<uint8_t> bytes(1 << 20);
  uint32_t seed = 12345;
  for (uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  const auto zlibCrc = [](uint32_t crc, const uint8_t* p, size_t n) {
    return static_cast<uint32_t>(crc32_z(crc, p, n));
  };
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t size = 0; size <= 300; ++size) {
      ASSERT_EQ(ProjectCrc32(0, bytes.data() + offset, size), zlibCrc(0, bytes.data() + offset, size))
          << offset << " " << size;
    }
  }
  EXPECT_EQ(ProjectCrc32(0, bytes.data(), bytes.size()), zlibCrc(0, bytes.data(), bytes.size()));
  // Continued piece by piece, as the stream checks what it unpacks.
  uint32_t crc = 0;
  for (size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 % 40009 + 1) {
    crc = ProjectCrc32(crc, bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  EXPECT_EQ(crc, zlibCrc(0, bytes.data(), bytes.size()));
  // Known values: "123456789" and a megabyte of zeros.
  EXPECT_EQ(ProjectCrc32(0, reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
  const std::vector<uint8_t> zeros(1 << 20, 0);
  EXPECT_EQ(ProjectCrc32(0, zeros.data(), zeros.size()), zlibCrc(0, zeros.data(), zeros.size()));
}
