// The package reader against packages written by the package tool and by an
// independent script that follows the layout's description.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/folders.h"
#include "reflasher/firmware_package.h"
#include "reflasher/updater_constants.h"

namespace {

// Gives each test a private folder, made before it and removed after it, so fixed names such as
// a.img and Firmware.bin never clash between tests.
class PackageTest : public testing::Test {
 protected:
  void SetUp() override { folder_ = platform::MakePrivateTempFolder("pkgtest"); }
  void TearDown() override { platform::RemoveTree(folder_); }

  // Runs the independent script; extra is appended to the tail text.
  std::string Script(const std::string& version, const std::string& extra, const std::string& images) {
    const std::string path = folder_ + "/Firmware.bin";
    // Holds seven decimal digits and the terminator; snprintf would cut a longer mask short.
    char mask[8];
    snprintf(mask, sizeof mask, "%u", kPackageTailMask);
    // The shell sees version and extra in single quotes, so "|" and backslashes reach the script
    // untouched. The images go in unquoted so that the shell splits them into several arguments; a
    // description containing "|" must bring its own quotes.
    const std::string command = "python3 " + std::string(VISTELL_SOURCE_DIR) + "/reflasher/testing/make_package.py " +
                                path + " " + mask + " '" + version + "' '" + extra + "' " + images;
    // An ASSERT cannot be used in a function that returns a value, so a failed script is reported
    // here and the test still goes on with the path.
    EXPECT_EQ(system(command.c_str()), 0);
    return path;
  }

  std::vector<uint8_t> Bytes(const std::string& path) {
    // Stream buffer iterators copy the raw bytes without skipping white space; a file that cannot
    // be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Truncating matters when a shorter package replaces a longer one: leftover bytes would keep
    // the old tail at the end of the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::string folder_;
};

TEST_F(PackageTest, ToolPackageParsesIntoItsRecords) {
  // The temporary stream closes at the end of the statement, so the image is on disk before the
  // tool runs. It is 11 bytes long, with no line end.
  std::ofstream(folder_ + "/a.img") << "first image";
  std::ofstream(folder_ + "/b.img") << "second";
  const std::string path = folder_ + "/Firmware.bin";
  // Only the first description holds a "|" and needs quotes. Its code starts with a small "b" to
  // show that the tool writes codes in upper case.
  const std::string command = platform::JoinPath(platform::ProgramFolder(), "fwpack") + " " + path +
                              " 'b0000001,HMI-507,2.15,R1|R2," + folder_ + "/a.img' A1000002,HMI-430,1.0900,R3," +
                              folder_ + "/b.img";
  ASSERT_EQ(system(command.c_str()), 0);
  CFirmwareTypeArray types;
  std::string message;
  ASSERT_TRUE(ParsePackageTail(path, types, &message));
  EXPECT_TRUE(message.empty());
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0]->modelCode, "B0000001");
  EXPECT_EQ(types[0]->modelName, "HMI-507");
  EXPECT_EQ(types[0]->version, "2.15");
  EXPECT_EQ(types[0]->romTypes, "R1|R2");
  EXPECT_EQ(types[0]->imageOffset, 0u);
  // The size counts the four CRC bytes the tool appends: 11 + 4 = 15, which is also where the
  // second image starts.
  EXPECT_EQ(types[0]->imageSize, 11u + 4u);
  EXPECT_EQ(types[1]->modelCode, "A1000002");
  EXPECT_EQ(types[1]->imageOffset, 15u);
  EXPECT_EQ(types[1]->imageSize, 6u + 4u);
}

// An output name of any length the folder takes, up to its 255 bytes.
TEST_F(PackageTest, ToolWritesAnOutputNameOfEveryLengthTheFolderTakes) {
  std::ofstream(folder_ + "/a.img") << "image";
  // The ".bin" ending is part of the count, so 255 means 251 letters and the ending. At that
  // length a temporary name made by adding even one character to the output name would no longer
  // fit.
  for (const size_t bytes : {244, 245, 250, 254, 255}) {
    const std::string path = folder_ + "/" + std::string(bytes - 4, 'F') + ".bin";
    const std::string command = platform::JoinPath(platform::ProgramFolder(), "fwpack") + " " + path +
                                " B0000001,HMI-507,2.15,R1," + folder_ + "/a.img";
    EXPECT_EQ(system(command.c_str()), 0) << bytes << " bytes";
    CFirmwareTypeArray types;
    EXPECT_TRUE(ParsePackageTail(path, types, nullptr)) << bytes << " bytes";
    EXPECT_EQ(types.size(), 1u) << bytes << " bytes";
    unlink(path.c_str());
  }
}

// The tail ends a name or a version at "|": the tool refuses such a value
// rather than write a package the updater reads differently.
TEST_F(PackageTest, ToolRefusesABarInANameOrVersion) {
  std::ofstream(folder_ + "/a.img") << "image";
  const std::string path = folder_ + "/Firmware.bin";
  // Each description has one bar, first in the name and then in the version, so each of the two
  // checks is reached on its own.
  for (const char* image : {"B0000001,HMI|507,2.15,R1", "B0000001,HMI-507,2.1|5,R1"}) {
    const std::string command = platform::JoinPath(platform::ProgramFolder(), "fwpack") + " " + path + " '" +
                                image + "," + folder_ + "/a.img' 2>/dev/null";
    const int status = system(command.c_str());
    // system() returns a wait status, not the exit code, so it must be known to be a normal exit
    // before the code is taken out of it.
    ASSERT_TRUE(WIFEXITED(status)) << image;
    // The tool uses 2 for bad arguments and 1 for files it cannot read or write, so 2 shows that
    // the description itself was refused.
    EXPECT_EQ(WEXITSTATUS(status), 2) << image;
    EXPECT_NE(access(path.c_str(), F_OK), 0) << image;
  }
}

TEST_F(PackageTest, ScriptPackageParsesInFileOrder) {
  const std::string path = Script("1.4", "-", "B0000001,M1,1.2,X,00112233 'C0000002,M2,3.4,Y|Z,44'");
  CFirmwareTypeArray types;
  ASSERT_TRUE(ParsePackageTail(path, types, nullptr));
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0]->modelName, "M1");
  EXPECT_EQ(types[1]->modelName, "M2");
  EXPECT_EQ(types[1]->romTypes, "Y|Z");
  // The first image takes eight bytes in the package: four given as hexadecimal digits and a
  // four-byte CRC.
  EXPECT_EQ(types[1]->imageOffset, 8u);
}

TEST_F(PackageTest, OtherFormatVersionsAreRefusedWithTheirMessage) {
  struct Case {
    const char* version;
    const char* message;
  } cases[] = {{"1.3", kPackageTooOldText}, {"1.5", kProgramTooOldText}};
  // Types and message are new for each case, so a text left by one version cannot satisfy the
  // check for the next.
  for (const auto& c : cases) {
    CFirmwareTypeArray types;
    std::string message;
    EXPECT_FALSE(ParsePackageTail(Script(c.version, "-", "B0000001,M1,1.2,X,00"), types, &message));
    EXPECT_EQ(message, c.message) << c.version;
  }
}

TEST_F(PackageTest, DamagedTailsAreRefusedWhole) {
  const std::string path = Script("1.4", "-", "B0000001,M1,1.2,X,00112233");
  // Each damaged package is made from this untouched copy, so a case carries only its own damage.
  const std::vector<uint8_t> good = Bytes(path);
  // One changed byte of a type record: the CRC fails, without a message.
  std::vector<uint8_t> changed = good;
  // The image fills the first eight bytes, so this flips one bit in byte 40 of the tail.
  changed[8 + 40] ^= 0x01;
  Write(path, changed);
  CFirmwareTypeArray types;
  std::string message;
  EXPECT_FALSE(ParsePackageTail(path, types, &message));
  EXPECT_TRUE(message.empty());

  // Size records that are zero, negative, or larger than the file.
  for (const char* size : {"0", "-5", "99999"}) {
    std::vector<uint8_t> bad = good;
    std::string record = std::string("[TailSize]=") + size + "\r\n";
    // Zero bytes pad the record to its fixed 20 bytes: "[TailSize]=0" with its line end is 14
    // characters and gets six of them.
    record.resize(20, '\0');
    for (size_t i = 0; i < 20; ++i) {
      // The size record starts 24 bytes before the end of the file, and the four bytes after it
      // stay as they were. Text is scrambled with the mask, while padding is stored as plain
      // zeros.
      bad[bad.size() - 24 + i] = record[i] ? static_cast<uint8_t>(record[i] ^ kPackageTailMask) : 0;
    }
    Write(path, bad);
    types.clear();
    EXPECT_FALSE(ParsePackageTail(path, types, &message)) << size;
  }
  // Ten bytes leave the image and two bytes of the tail, too few to hold the 24 bytes at the end
  // where the size record is.
  Write(path, std::vector<uint8_t>(good.begin(), good.begin() + 10));
  EXPECT_FALSE(ParsePackageTail(path, types, &message));
  EXPECT_FALSE(ParsePackageTail(folder_ + "/missing.bin", types, &message));
}

TEST_F(PackageTest, TypeKeyCaseAndNumberPrefixes) {
  // "[TYPE]" is found, "[type]" is not; a size of "0x10" reads as 0.
  const std::string extra = "[TYPE]Code=D0000003|Name=CAPS|Version=1.0|Size=0x10|Offset=7|Rom=Q\\r\\n"
                            "[type]Code=E0000004|Name=small|Version=1.0|Size=1|Offset=1|Rom=Q\\r\\n";
  CFirmwareTypeArray types;
  ASSERT_TRUE(ParsePackageTail(Script("1.4", extra, "B0000001,M1,1.2,X,00"), types, nullptr));
  // One record is the script's own and one is "[TYPE]"; a third would mean that "[type]" had been
  // taken too.
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[1]->modelName, "CAPS");
  EXPECT_EQ(types[1]->imageSize, 0u);
  // The offset after the odd size is still read, so "0x10" does not upset the fields that follow
  // it.
  EXPECT_EQ(types[1]->imageOffset, 7u);
}

TEST_F(PackageTest, RecordsWithoutTheirSeparatorsOrWithLongValuesFail) {
  // The first record stops after its name and the second has three of the five bars. The third has
  // all five, but its name is 33 characters long. The script's own record is well formed each
  // time, so one bad record fails the whole package.
  for (const char* extra : {"[Type]Code=D0000003|Name=CUT", "[Type]Code=D0000003|Name=N|V=1.0|Size=1\\r\\n",
                            "[Type]Code=D0000003|Name=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456|V=1|S=1|O=1|R=1\\r\\n"}) {
    CFirmwareTypeArray types;
    EXPECT_FALSE(ParsePackageTail(Script("1.4", extra, "B0000001,M1,1.2,X,00"), types, nullptr)) << extra;
  }
}

TEST(FindTextNoCase, MatchesUpperCaseFormsWithinLimits) {
  // A lower-case key letter matches either case, an upper-case one only itself.
  const char text[] = "ab[type]cd[TYPE]";
  // The text is 16 characters, with "[type]" at 2 and "[TYPE]" at 10. The "T" of the key rejects
  // the small "t" at 2, while its small letters accept "YPE".
  EXPECT_EQ(FindTextNoCase(text, 16, "[Type]", 0, 16), 10);
  EXPECT_EQ(FindTextNoCase(text, 16, "[type]", 0, 16), 2);
  EXPECT_EQ(FindTextNoCase(text, 16, "[type]", 3, 16), 10);
  // Starting at 3 passes over the first match, and the limit of 10 shuts out the second, which
  // begins exactly there.
  EXPECT_EQ(FindTextNoCase(text, 16, "[type]", 3, 10), -1);
  EXPECT_EQ(FindTextNoCase(text, 16, "[type]", 0, 0), -1);
  EXPECT_EQ(FindTextNoCase(text, 12, "[type]", 3, 16), -1);  // must lie within the text
}

}  // namespace
