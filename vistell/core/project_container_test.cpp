#include "vistell/core/project_container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/folders.h"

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

// Two gzip members written by python3, the first ending at `firstEnd` bytes
// into the file: stored without compression, a member is its content, one
// block head of 5 bytes, and the 10-byte header and 8-byte trailer.
// One pair of files <folder>/<firstEnd>.gz and <folder>/<firstEnd> (the
// content) for each argument.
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

// The file is read in pieces: where one member ends and the next begins may
// fall anywhere in them, even between the two bytes that tell a member from
// trailing bytes.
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
