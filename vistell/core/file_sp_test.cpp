/*
 * Checks the file object against real files in a temporary folder made for each test and removed
 * after it. Put and Get go through standard streams, so what CFileSP reads or writes is compared
 * with bytes it did not handle itself. Flags, line reading, tail copies, byte-exact names and the
 * derived class that ignores Close have a test each. The last test fills a tiny mounted file
 * system to see that ReplaceFile keeps the old file when space runs out.
 */
#include "vistell/core/file_sp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <fstream>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/testing/private_mount.h"

namespace {

class FileSPTest : public ::testing::Test {
 protected:
  // The assertion stops a test whose folder could not be made, before PathOf builds paths from an
  // empty folder name.
  void SetUp() override { folder_ = platform::MakePrivateTempFolder("filesp"); ASSERT_FALSE(folder_.empty()); }
  void TearDown() override { platform::RemoveTree(folder_); }

  std::string PathOf(const std::string& name) const { return platform::JoinPath(folder_, name); }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& name) const { return std::ifstream(PathOf(name)).good(); }

  std::string folder_;
};

TEST_F(FileSPTest, OpenFlags) {
  CFileSP f;
  EXPECT_EQ(f.Open(PathOf("missing"), 0), 0);
  EXPECT_EQ(f.GetSize(), 0u);
  // Opening to read without the create bit must not leave a new file behind.
  EXPECT_FALSE(Exists("missing"));
  EXPECT_EQ(f.Open(nullptr, 0), 0);

  struct Case {
    uint32_t flags;
    bool emptied;
  };
  // Sharing bits change nothing here; 0x2000 matters only with 0x1000.
  const Case cases[] = {{0x1001, true}, {0x3001, false}, {0x1071, true}, {0x3052, false}, {0x2001, false},
                        {0x0011, false}, {0x1003, true}};
  // The file is written anew for each case, as an earlier one may have emptied it. 0x3052 is
  // create and keep (0x3000), sharing bits 0x50 and access 2, so the 5 bytes stay. 0x1003 asks for
  // no access, yet its create bit still empties the file.
  for (const auto& c : cases) {
    Put("data", "hello");
    ASSERT_EQ(f.Open(PathOf("data"), c.flags), 1) << std::hex << c.flags;
    EXPECT_EQ(f.GetSize(), c.emptied ? 0u : 5u) << std::hex << c.flags;
    f.Close();
    EXPECT_EQ(f.GetName(), "");
  }

  // Create makes missing files, also with keep; neither-access can only query.
  ASSERT_EQ(f.Open(PathOf("new1"), 0x3001), 1);
  f.Close();
  EXPECT_TRUE(Exists("new1"));
  Put("query", "abc");
  ASSERT_EQ(f.Open(PathOf("query"), 3), 1);
  char buffer[8];
  EXPECT_EQ(f.GetSize(), 3u);
  // The descriptor only names the file: its size can be asked, but read and write fail, so Read
  // gives 0 and the content stays "abc".
  EXPECT_EQ(f.Read(buffer, sizeof buffer), 0u);
  f.Write("x", 1, 0);
  f.Close();
  EXPECT_EQ(Get("query"), "abc");
}

TEST_F(FileSPTest, WriteAndWriteLine) {
  CFileSP f;
  ASSERT_EQ(f.Open(PathOf("out.ini"), 0x1001), 1);
  // No bytes and a line end: only CR LF is written, the first two bytes expected below.
  f.Write(nullptr, 0, 1);
  f.WriteLine("Connect=%d", 1);
  // The path is 613 characters long, to show that WriteLine does not cut long text.
  std::string longPath = "/" + std::string(600, 'p') + "/project.vpr";
  f.WriteLine("Path=%s", longPath.c_str());
  f.Write("[Setup]", 7, 0);
  f.Close();
  EXPECT_EQ(Get("out.ini"), "\r\nConnect=1\r\nPath=" + longPath + "\r\n[Setup]");

  // Closed objects do nothing.
  f.Write("x", 1, 1);
  f.WriteLine("x");
  EXPECT_EQ(f.Seek(0, 0), kFileSeekFailed);
}

TEST_F(FileSPTest, ReadLine) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // The last empty string in a list is the call made at the end of the file. In "\r\n\r\nx\r" the
  // first two calls each use up one CR LF, the third stops at the lone CR after 'x', and the
  // fourth finds nothing.
  const Case cases[] = {
      {"ab\rcd\r\nef", {"ab", "cd", "ef", ""}},
      {"a\nb\r\n", {"a\nb", ""}},
      {"\r\n\r\nx\r", {"", "", "x", ""}},
      {"", {""}},
  };
  for (const auto& c : cases) {
    Put("lines", c.bytes);
    CFileSP f;
    ASSERT_EQ(f.Open(PathOf("lines"), 0), 1);
    char buffer[32];
    for (const auto& expected : c.lines) {
      size_t n = f.ReadLine(buffer, sizeof buffer);
      EXPECT_EQ(std::string(buffer, n), expected);
      // Comparing strlen with the count also proves that the closing zero sits right after the
      // stored characters.
      EXPECT_EQ(strlen(buffer), n);
    }
  }

  // A line longer than the buffer goes on in the next call.
  Put("long", "abcdefgh\r\n");
  CFileSP f;
  ASSERT_EQ(f.Open(PathOf("long"), 0), 1);
  char small[4];
  // Four bytes hold three characters and the zero, so the eight letters come as 3, 3 and 2; the
  // last call also takes the CR LF.
  EXPECT_EQ(f.ReadLine(small, sizeof small), 3u);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(f.ReadLine(small, sizeof small), 3u);
  EXPECT_STREQ(small, "def");
  EXPECT_EQ(f.ReadLine(small, sizeof small), 2u);
  EXPECT_STREQ(small, "gh");
}

TEST_F(FileSPTest, CopyTailSeekAndName) {
  Put("src.bin", "0123456789");
  CFileSP f;
  ASSERT_EQ(f.Open(PathOf("src.bin"), 0), 1);
  EXPECT_EQ(f.GetFileName(), "src.bin");
  EXPECT_EQ(f.Seek(-3, 2), 7u);
  // The position is 7 here, but CopyTail seeks to its own offset: bytes 4 to 9 are copied, six in
  // all.
  f.CopyTail(PathOf("tail").c_str(), 4);
  EXPECT_EQ(Get("tail"), "456789");
  // Moving by 0 from the current position just reports it: CopyTail leaves the source at its end,
  // 10.
  EXPECT_EQ(f.Seek(0, 1), 10u);

  Put("past", "old content");
  // The offset is far past the 10 bytes, so the copy ends once the target has been emptied.
  f.CopyTail(PathOf("past").c_str(), 0xFFFFFFF0u);
  EXPECT_TRUE(Exists("past"));
  EXPECT_EQ(Get("past"), "");
  f.CopyTail(PathOf("no/such/folder").c_str(), 0);

  CFileSP closed;
  // A closed source returns before the target is opened, so no file appears.
  closed.CopyTail(PathOf("never").c_str(), 0);
  EXPECT_FALSE(Exists("never"));
}

// A name is the system's bytes, whatever the locale: UTF-8 and Latin-1 alike
// (a Latin-1 "\xE9" is no UTF-8 text at all).
TEST_F(FileSPTest, PathsReachTheFileSystemAsTheirBytes) {
  // A hex escape runs on as long as hex digits follow; 'j' and '.' are none, so each one here is a
  // single byte.
  for (const std::string name : {"畫面.vpr", "d\xE9j\xE0.vin"}) {
    CFileSP f;
    ASSERT_EQ(f.Open(PathOf(name), 0x1001), 1) << name;
    EXPECT_EQ(f.GetFileName(), name);
    f.Close();
    EXPECT_TRUE(Exists(name)) << name;
  }
}

TEST_F(FileSPTest, CinFileStaysOpenUntilDestroyed) {
  Put("cin", "abc");
  CCINFile f;
  ASSERT_EQ(f.Open(PathOf("cin"), 0), 1);
  CFileSP& base = f;
  // The call through the base reaches the derived Close, which does nothing. The descriptor is
  // closed when f is destroyed, before TearDown removes the folder.
  base.Close();
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(f.GetSize(), 3u);
  EXPECT_EQ(f.Control(1, 2), 1);
}

// The file is written whole or not at all: a write that fails on a full disk
// (a small file system of the test's own, filled to the last byte) keeps the
// old file as it was and leaves no temporary file, though the flush after it
// succeeds.
TEST_F(FileSPTest, ReplaceFileKeepsTheOldFileWhenAWriteFails) {
  EXPECT_TRUE(ReplaceFile(PathOf("a.vin"), [](CFileSP& file) { file.WriteLine("[Panel]"); }));
  EXPECT_EQ(Get("a.vin"), "[Panel]\r\n");
  // An empty path is refused before the callback runs.
  EXPECT_FALSE(ReplaceFile("", [](CFileSP& file) { file.WriteLine("x"); }));

  const std::string tiny = PathOf("tiny");
  ASSERT_TRUE(platform::MakeFolders(tiny));
  const std::string path = platform::JoinPath(tiny, "a.vin");
  // The callback gathers its findings in one string, compared once after the run, so a mismatch
  // shows how far it got.
  const platform::PrivateMountRun run = platform::RunInPrivateMounts([&] {
    if (!platform::MountTinyFileSystem(tiny, 64 * 1024)) return std::string("no tmpfs");
    const auto text = [](const char* line) {
      // The inner lambda keeps only the pointer, which is enough because the texts passed are
      // string literals and outlive it.
      return [line](CFileSP& file) {
        // 400 lines of "old" with CR LF make 2000 bytes, well within the 64 KiB.
        for (int i = 0; i < 400; ++i) file.WriteLine("%s", line);
      };
    };
    std::string out = ReplaceFile(path, text("old")) ? "saved" : "not saved";
    const int filler = ::open((tiny + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    char block[4096] = {};
    while (::write(filler, block, sizeof block) > 0) {
    }
    // Once a whole block no longer fits, single bytes use up what is left.
    while (::write(filler, block, 1) > 0) {
    }
    ::close(filler);
    out += ReplaceFile(path, text("new")) ? ", full: saved" : ", full: not saved";
    std::ifstream in(path, std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    std::string expected;
    for (int i = 0; i < 400; ++i) expected += "old\r\n";
    out += kept.str() == expected ? ", old file whole" : ", old file changed";
    // The iterator skips "." and "..", so the saved file and the filler make 2; a temporary file
    // left behind would make it 3.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(tiny)) ++entries;
    return out + ", entries " + std::to_string(entries);
  });
  // Where private mounts are not to be had, the test is skipped, not failed.
  if (!run.skipped.empty()) GTEST_SKIP() << "no mount namespace here: " << run.skipped;
  EXPECT_EQ(run.report, "saved, full: not saved, old file whole, entries 2") << "the file and the filler";
}

}  // namespace
