#include "vistell/core/project_container.h"

#include <gtest/gtest.h>

#include <cstdio>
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
