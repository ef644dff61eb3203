/*
 * Checks the archive writer and the reader against each other and against archives that
 * HandArchive assembles byte by byte, so a mistake made the same way in both halves still shows.
 * The fixture tests work on real files in a temporary folder: sources go into src_, outputs beside
 * it, extracted files into out_. The plain tests feed bytes in memory to the reader and expect a
 * particular result code for each kind of damage. Progress events reach the tests through the
 * global g_events, which has to be cleared before a recorded run.
 */
#include "vistell/core/standalone_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/byte_io.h"
#include "platform/folders.h"

namespace {

// Gives an empty string for a file that cannot be opened as well as for an empty one, so a test
// that must tell them apart also checks that the file exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The stream is a temporary, closed at the end of the statement,
// so a read that follows sees all the bytes. The folder must already exist.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// compressBound gives the worst-case size for the buffer; compress2 then sets size to the bytes
// really used and the string is cut to that. Empty data still gives a stream of a few bytes. The
// level has to stay the writer's, as one test compares whole files.
std::string Compress(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
  out.resize(size);
  return out;
}

// An archive assembled field by field, independently of the writer, so a
// test can damage any one field.
struct HandEntry {
  std::u16string name;
  std::string data;
  // The deltas are added to the true values only when the directory record is written; the stream
  // itself stays intact. With all three at 0 the record is correct.
  int64_t offsetDelta = 0;
  int64_t unpackedDelta = 0;
  int64_t packedDelta = 0;
};

// Builds stub, streams, directory, count, parameters and trailer in that order. countDelta changes
// only the stored count, not the number of records written.
std::string HandArchive(const std::string& stub, const std::vector<HandEntry>& entries, const std::u16string& params,
                        int64_t countDelta = 0) {
  platform::ByteWriter w;
  w.Bytes(stub);
  std::vector<uint32_t> offsets, packed;
  for (const auto& e : entries) {
    const std::string z = Compress(e.data);
    // Taken before the stream is appended and with the stub already in the writer, so it counts
    // from the start of the whole file: after a 4-byte stub the first entry is at 4.
    offsets.push_back(static_cast<uint32_t>(w.size()));
    packed.push_back(static_cast<uint32_t>(z.size()));
    w.Bytes(z);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    // The sum is made in 64 bits and then cut to the 32 bits of the field, so negative deltas work
    // too.
    w.U32LE(static_cast<uint32_t>(offsets[i] + e.offsetDelta));
    w.U32LE(static_cast<uint32_t>(e.data.size() + e.unpackedDelta));
    w.U32LE(static_cast<uint32_t>(packed[i] + e.packedDelta));
    for (char16_t c : e.name) w.U16LE(c);
    w.U16LE(0);
    // Counts bytes, not characters, and includes the NUL: the name "a" stores 4.
    w.U32LE(static_cast<uint32_t>(e.name.size() * 2 + 2));
  }
  w.U32LE(static_cast<uint32_t>(entries.size() + countDelta));
  if (params.empty()) {
    w.U32LE(0);
  } else {
    for (char16_t c : params) {
      // Low byte first, each masked separately: 'a' (0x61, 0x00) is stored as 0x3B, 0x5A.
      w.U8(static_cast<uint8_t>(c) ^ kArchiveParameterMask);
      w.U8(static_cast<uint8_t>(c >> 8) ^ kArchiveParameterMask);
    }
    // The closing NUL is masked as well, and a zero byte XOR'd with the mask is the mask itself.
    w.U8(kArchiveParameterMask);
    w.U8(kArchiveParameterMask);
    w.U32LE(static_cast<uint32_t>(params.size() * 2 + 2));
  }
  w.Bytes("1.00!TULP_KZD!");
  const auto& b = w.bytes();
  return std::string(b.begin(), b.end());
}

// The source only points into bytes, which the caller keeps alive for the call; the source itself
// is a temporary that ends with it.
int32_t ReadFromBytes(CExtractor& x, const std::string& bytes) {
  return x.ReadDirectory(MemoryArchiveSource(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Gives each test its own temporary folder and removes the whole tree afterwards, so tests cannot
// see each other's files.
class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::MakePrivateTempFolder("archtest");
    // A fatal failure here leaves SetUp and skips the test body; otherwise the paths below would
    // be built on an empty name and point at "/src" and "/out".
    ASSERT_FALSE(dir_.empty());
    src_ = dir_ + "/src";
    out_ = dir_ + "/out";
    platform::MakeFolders(src_);
    platform::MakeFolders(out_);
  }
  void TearDown() override { platform::RemoveTree(dir_); }

  // Returns the full path so that a call can stand directly as the argument of AddFile or
  // SetStubFile.
  std::string Source(const std::string& name, const std::string& bytes) {
    WriteFile(src_ + "/" + name, bytes);
    return src_ + "/" + name;
  }

  std::string dir_, src_, out_;
};

struct Event {
  int32_t code;
  std::string name;
};
std::vector<Event> g_events;
void Record(int32_t event, const void* data, uint32_t value) {
  EXPECT_EQ(value, 77u);
  // Must come before the cast below: for a progress event data points to a uint32_t percentage,
  // not to an ArchiveEntry.
  if (event == kArchiveEventProgress) return;
  g_events.push_back({event, static_cast<const ArchiveEntry*>(data)->path});
}

TEST_F(ArchiveTest, WritesTheLayoutAndReadsItBack) {
  std::string big;
  // Varied bytes over the whole char range, so the entry is a real load for the packer. The
  // largest product, 49999 * 7919, still fits an int.
  for (int i = 0; i < 50000; ++i) big += static_cast<char>((i * 7919) >> 3);
  // 4 + 1 + 300 = 305 bytes, which is why the first entry's offset is expected to be 305 further
  // down.
  const std::string stub = Source("Boot.bin", "STUB\x7f" + std::string(300, 's'));
  CExtractor maker(dir_ + "/app.run");
  maker.SetStubFile(stub);
  maker.AddFile(Source("vistell", "#!/bin/sh\necho hi\n"));
  maker.AddFile(stub);
  maker.AddFile(Source("empty.dat", ""));
  maker.AddFile(Source("big.bin", big));
  maker.AddFile(Source("English.lng", "[Strings]\n"));
  EXPECT_EQ(maker.SetMainFile(src_ + "/VISTELL", "x"), 0);  // case matters
  EXPECT_EQ(maker.parameters(), "");
  // Added first, the program now moves to the end. Written order becomes Boot.bin, empty.dat,
  // big.bin, English.lng, vistell; the reader lists it reversed, so big.bin is at index 2 and
  // empty.dat at 3.
  ASSERT_EQ(maker.SetMainFile(src_ + "/vistell", "127.0.0.1 12348 pass -lkey -FullScr"), 1);
  g_events.clear();
  ASSERT_EQ(maker.CreateArchive(Record, 77), kArchiveDone);

  const std::string file = ReadFile(dir_ + "/app.run");
  EXPECT_EQ(file.compare(0, 305, ReadFile(stub)), 0);
  EXPECT_EQ(file.substr(file.size() - 14), "1.00!TULP_KZD!");
  struct stat st{};
  ASSERT_EQ(stat((dir_ + "/app.run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "its maker's alone: its line holds the passwords";
  // The events come in written order, the program last.
  ASSERT_EQ(g_events.size(), 10u);
  // Five entries with a begin and an end each make the ten events; index 9 is the end of the
  // program.
  EXPECT_EQ(g_events[0].code, kArchiveEventBegin);
  EXPECT_EQ(g_events[1].code, kArchiveEventEnd);
  EXPECT_EQ(g_events[9].name, src_ + "/vistell");

  CExtractor reader;
  ASSERT_EQ(reader.ReadDirectory(dir_ + "/app.run"), kArchiveDone);
  EXPECT_EQ(reader.parameters(), "127.0.0.1 12348 pass -lkey -FullScr");
  ASSERT_EQ(reader.entries().size(), 5u);
  EXPECT_EQ(reader.entries()[0].path, "vistell");
  EXPECT_EQ(reader.entries()[4].path, "Boot.bin");
  EXPECT_EQ(reader.entries()[4].offset, 305u);
  EXPECT_EQ(reader.entries()[2].unpackedSize, 50000u);
  EXPECT_EQ(reader.entries()[3].unpackedSize, 0u);

  ASSERT_EQ(reader.ExtractAll(dir_ + "/app.run", out_, nullptr, 0), kArchiveDone);
  EXPECT_EQ(ReadFile(out_ + "/big.bin"), big);
  EXPECT_EQ(ReadFile(out_ + "/Boot.bin"), ReadFile(stub));
  EXPECT_EQ(ReadFile(out_ + "/empty.dat"), "");
  EXPECT_TRUE(std::filesystem::exists(out_ + "/empty.dat"));
  // The language file lands where the program looks for it.
  EXPECT_EQ(ReadFile(out_ + "/Language/English.lng"), "[Strings]\n");
  EXPECT_FALSE(std::filesystem::exists(out_ + "/English.lng"));
}

TEST_F(ArchiveTest, EmptyParametersAreJustALengthOfZero) {
  CExtractor maker(dir_ + "/a.run");
  maker.SetStubFile(Source("stub", "S"));
  maker.AddFile(Source("p", "P"));
  ASSERT_EQ(maker.CreateArchive(nullptr, 0), kArchiveDone);
  const std::string file = ReadFile(dir_ + "/a.run");
  // The last 18 bytes are the 4-byte parameter length, 4 of version and 10 of magic.
  EXPECT_EQ(file.substr(file.size() - 18, 4), std::string(4, '\0'));
  EXPECT_EQ(file, HandArchive("S", {{u"p", "P"}}, u""));
}

TEST_F(ArchiveTest, WriterLimitsAndFailures) {
  CExtractor maker(dir_ + "/a.run");
  EXPECT_EQ(maker.CreateArchive(nullptr, 0), kArchiveNoEntries);
  // The same path may be added repeatedly, and it need not exist yet: AddFile checks only the room
  // in the list.
  for (uint32_t i = 0; i < kArchiveMaxEntries; ++i) ASSERT_EQ(maker.AddFile("f"), 1);
  EXPECT_EQ(maker.AddFile("f"), 0);
  EXPECT_EQ(maker.entries().size(), kArchiveMaxEntries);

  // A good output stays when a later making fails on a missing source or stub.
  WriteFile(dir_ + "/a.run", "earlier good output");
  CExtractor missingSource(dir_ + "/a.run");
  missingSource.SetStubFile(Source("stub", "S"));
  // A readable file comes first, so the making fails only after one entry could be packed.
  missingSource.AddFile(Source("p", "P"));
  missingSource.AddFile(src_ + "/missing");
  EXPECT_EQ(missingSource.CreateArchive(nullptr, 0), kArchiveFileError);
  CExtractor missingStub(dir_ + "/a.run");
  missingStub.SetStubFile(src_ + "/nostub");
  missingStub.AddFile(src_ + "/p");
  EXPECT_EQ(missingStub.CreateArchive(nullptr, 0), kArchiveFileError);
  EXPECT_EQ(ReadFile(dir_ + "/a.run"), "earlier good output");
  size_t files = 0;
  // Folders such as src and out are not counted, which leaves a.run as the one expected file.
  for (const auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary left behind
}

TEST(ArchiveReader, RefusesDamagedArchives) {
  // The undamaged archive is also the first case below: it shows that the hand-made layout is
  // accepted, so the other refusals come from the damage.
  const std::string good = HandArchive("STUB", {{u"Boot.bin", "stub"}, {u"vistell", "program"}}, u"a b");
  struct Case {
    const char* what;
    std::string bytes;
    int32_t want;
  };
  auto bad = [](std::vector<HandEntry> e, int64_t countDelta = 0) { return HandArchive("STUB", e, u"a b", countDelta); };
  std::string badVersion = good;
  // The magic takes the last 10 bytes, so this is the final digit of the version: "1.00" becomes
  // "1.01".
  badVersion[badVersion.size() - 11] = '1';
  std::string badMagic = good;
  badMagic.back() = '?';
  const Case cases[] = {
      {"good", good, kArchiveDone},
      {"bad magic", badMagic, kArchiveBadTrailer},
      {"bad version", badVersion, kArchiveBadTrailer},
      {"only the magic", "!TULP_KZD!", kArchiveBadTrailer},
      {"trailer without count", "1.00!TULP_KZD!", kArchiveBadTrailer},
      {"cut in the directory", good.substr(good.size() - 40), kArchiveBadTrailer},
      {"no entries", bad({}), kArchiveNoEntries},
      {"more entries than stored", bad({{u"a", "x"}}, 1), kArchiveBadTrailer},
      {"too many entries", bad({{u"a", "x"}}, 300), kArchiveBadTrailer},
      {"parent name", bad({{u"..", "x"}}), kArchiveBadTrailer},
      {"name with dots", bad({{u"a..b", "x"}}), kArchiveBadTrailer},
      {"name with a folder", bad({{u"dir/a", "x"}}), kArchiveBadTrailer},
      {"name with a backslash", bad({{u"dir\\a", "x"}}), kArchiveBadTrailer},
      {"empty name", bad({{u"", "x"}}), kArchiveBadTrailer},
      {"lone surrogate", bad({{u"a\xD800", "x"}}), kArchiveBadTrailer},
      {"data past the directory", bad({{u"a", "x", 0, 0, 1}}), kArchiveBadTrailer},
      {"offset past the end", bad({{u"a", "x", 0x7FFFFFFF}}), kArchiveBadTrailer},
  };
  for (const auto& c : cases) {
    CExtractor x;
    EXPECT_EQ(ReadFromBytes(x, c.bytes), c.want) << c.what;
    if (c.want != kArchiveDone) {
      // A refused archive must leave no entries, not even those read before the damage was met.
      EXPECT_TRUE(x.entries().empty()) << c.what;
    }
  }
  // Every cut of a good archive is refused without reading outside it.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    CExtractor x;
    EXPECT_NE(ReadFromBytes(x, good.substr(0, cut)), kArchiveDone) << cut;
  }
}

TEST(ArchiveReader, EntriesInflateToExactlyTheirSizeFromTheirBytes) {
  struct Case {
    const char* what;
    HandEntry entry;
    bool ok;
  };
  const std::string data(10000, 'q');
  const Case cases[] = {
      {"good", {u"a", data}, true},
      {"claims more bytes", {u"a", data, 0, 1}, false},
      {"claims fewer bytes", {u"a", data, 0, -1}, false},
      {"stream cut short", {u"a", data, 0, 0, -3}, false},
      {"starts one byte late", {u"a", data, 1, 0, -1}, false},
  };
  for (const auto& c : cases) {
    // The tested entry is written last, so the reader has it at index 0. The altered sizes and
    // offsets still lie within the file's data; that is why ReadDirectory succeeds in all cases
    // and only inflating can tell them apart.
    const std::string bytes = HandArchive("", {{u"s", "stub"}, c.entry}, u"");
    const MemoryArchiveSource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    CExtractor x;
    ASSERT_EQ(x.ReadDirectory(source), kArchiveDone) << c.what;
    std::string out;
    const int32_t rc = x.InflateEntry(source, 0, [&](const uint8_t* p, size_t n) {
      out.append(reinterpret_cast<const char*>(p), n);
      return true;
    });
    EXPECT_EQ(rc == kArchiveDone, c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(out, data);
    }
  }
}

TEST_F(ArchiveTest, ADamagedEntryLeavesNoFileAndFailsTheExtraction) {
  // Two entries, so the test shows that extraction goes on after a failed one: "two" is still
  // written whole while the result reports the failure.
  std::string bytes = HandArchive("STUB", {{u"one", "first file"}, {u"two", std::string(5000, 'z')}}, u"");
  bytes[4 + 3] ^= 0x55;  // inside the first stream
  WriteFile(dir_ + "/bad.run", bytes);
  CExtractor x;
  EXPECT_EQ(x.ExtractAll(dir_ + "/bad.run", out_, nullptr, 0), kArchiveFileError);
  EXPECT_FALSE(std::filesystem::exists(out_ + "/one"));
  EXPECT_EQ(ReadFile(out_ + "/two"), std::string(5000, 'z'));
  // A name stored twice is not written over.
  WriteFile(dir_ + "/twice.run", HandArchive("", {{u"n", "first"}, {u"n", "second"}}, u""));
  platform::RemoveTree(out_);
  platform::MakeFolders(out_);
  EXPECT_EQ(x.ExtractAll(dir_ + "/twice.run", out_, nullptr, 0), kArchiveFileError);
  // Extraction follows written order, so the earlier entry creates the file and the second finds
  // the name taken.
  EXPECT_EQ(ReadFile(out_ + "/n"), "first");
  EXPECT_EQ(x.ExtractAll(dir_ + "/none.run", out_, nullptr, 0), kArchiveCannotOpen);
}

TEST(ArchiveCommandLine, SplitsOnBlanksAndKeepsQuotedGroups) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitArchiveCommandLine("127.0.0.1 12348 pw -lkey -FullScr"),
            (V{"127.0.0.1", "12348", "pw", "-lkey", "-FullScr"}));
  // Leading blanks give no argument and a tab separates like a space, but an empty pair of quotes
  // does count as an argument.
  EXPECT_EQ(SplitArchiveCommandLine("  a\t\"b c\" \"\" d"), (V{"a", "b c", "", "d"}));
  EXPECT_EQ(SplitArchiveCommandLine(""), V{});
}

TEST_F(ArchiveTest, MakesTheStandaloneExecutableOfAProgramFolder) {
  const std::string prog = dir_ + "/prog";
  platform::MakeFolders(prog + "/Language");
  WriteFile(dir_ + "/made.run", "earlier");
  // No stub: nothing is written.
  EXPECT_EQ(MakeStandaloneExecutable(prog, prog + "/vistell", dir_ + "/made.run", "a", ""), -1);
  EXPECT_EQ(ReadFile(dir_ + "/made.run"), "earlier");
  // Each file holds its own name after "file ", so the stub's content can be recognised at the
  // start of the output: "file Boot.bin" is 13 bytes.
  for (const std::string& name : StandaloneProgramFiles()) WriteFile(prog + "/" + name, "file " + name);
  WriteFile(prog + "/vistell", "program");
  WriteFile(prog + "/Language/English.lng", "english");
  // Without a settings file the making fails and the earlier output stays.
  EXPECT_EQ(MakeStandaloneExecutable(prog, prog + "/vistell", dir_ + "/made.run", "a", "English"), -1);
  EXPECT_EQ(ReadFile(dir_ + "/made.run"), "earlier");
  WriteFile(prog + "/Vistell.env", "[Environment]\r\n");

  ASSERT_EQ(MakeStandaloneExecutable(prog, prog + "/vistell", dir_ + "/made.run", "1.2.3.4 5 p -FullScr", "English"), 0);
  CExtractor x;
  ASSERT_EQ(x.ReadDirectory(dir_ + "/made.run"), kArchiveDone);
  std::vector<std::string> names;
  for (const auto& e : x.entries()) names.push_back(e.path);
  std::vector<std::string> want = StandaloneProgramFiles();
  want.push_back("Vistell.env");
  want.push_back("English.lng");
  want.push_back("vistell");
  // The wanted list is in packing order, and the reader returns the last written first, so it is
  // compared backwards.
  EXPECT_EQ(names, std::vector<std::string>(want.rbegin(), want.rend()));
  EXPECT_EQ(x.parameters(), "1.2.3.4 5 p -FullScr");
  EXPECT_EQ(ReadFile(dir_ + "/made.run").substr(0, 13), "file Boot.bin");

  // The built-in language carries no file.
  ASSERT_EQ(MakeStandaloneExecutable(prog, prog + "/vistell", dir_ + "/made.run", "", "TradChinese"), 0);
  ASSERT_EQ(x.ReadDirectory(dir_ + "/made.run"), kArchiveDone);
  // The two extra entries are the settings file and the program.
  EXPECT_EQ(x.entries().size(), StandaloneProgramFiles().size() + 2);
  // The same reader held parameters from the previous archive, so this also shows that a new read
  // replaces them.
  EXPECT_EQ(x.parameters(), "");
  // A named language without its file fails.
  EXPECT_EQ(MakeStandaloneExecutable(prog, prog + "/vistell", dir_ + "/made.run", "", "Klingon"), -1);
}

}  // namespace
