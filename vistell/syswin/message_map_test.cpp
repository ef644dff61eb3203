/*
 * Checks text lookup, the built-in tables of two model codes, project language blocks, refused
 * input and picture placement. Table builds small tables in memory whose pictures differ in width,
 * so a width tells which picture was found. The code under test keeps global state, so the fixture
 * resets it around each test, and a test calls BuildMessageMap before it looks up a text. Some
 * tests rely on the built-in files beside the program, while one writes its own into a temporary
 * folder.
 */
#include "vistell/syswin/message_map.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/folders.h"
#include "platform/testing/watchdog.h"
#include "vistell/core/globals.h"
#include "vistell/core/project_cursor.h"
#include "vistell/gfx/gfx_picture_format.h"

namespace {

constexpr uint32_t kModelCE = 0xCE214000u;
constexpr uint32_t kModelB = 0xB0000000u;

// A one-language table of n 1-bit pictures, picture i being (i + 1) x 2.
std::vector<uint8_t> Table(uint32_t n) {
  // Table(3) is 58 bytes: 4 for the count, 12 for the offsets and three pictures of 12 + 2 bytes,
  // at offsets 16, 30 and 44. The size of out before a picture is appended is that picture's
  // offset.
  std::vector<uint8_t> out(4 + 4 * n);
  platform::StoreU32LE(out.data(), n);
  for (uint32_t i = 0; i < n; ++i) {
    platform::StoreU32LE(&out[4 + 4 * i], static_cast<uint32_t>(out.size()));
    const uint16_t w = static_cast<uint16_t>(i + 1);
    std::vector<uint8_t> pic(12, 0);
    // The width is stored high byte first, unlike the little-endian count and offsets.
    pic[0] = static_cast<uint8_t>(w >> 8);
    pic[1] = static_cast<uint8_t>(w);
    pic[3] = 2;
    pic[4] = 1;
    pic.resize(12 + 2 * ((w + 7) / 8), 0xFF);
    out.insert(out.end(), pic.begin(), pic.end());
  }
  return out;
}

class MessageMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCoreGlobals();
    // Also drops the cached built-in tables, so a folder set by an earlier test has no effect
    // here.
    SetBuiltInMessageFolder(platform::ProgramFolder());
    ClearMessageMap();
  }
  void TearDown() override { ClearMessageMap(); }
};

TEST_F(MessageMapTest, TextsMapToTheirFirstIds) {
  BuildMessageMap(kModelB);
  struct Case {
    const char* text;
    uint32_t id;
  } cases[] = {{"Enter", 169},
               {"ENTER", 169},
               {"enter", kUnknownMessageId},
               {"*", 143},
               {"Check the Wiring, Communication Parameter setting", 485},
               {"Check the Wire and Communication Parameter setting", 485},
               {"Can't Receive Data Size !!!", 33},
               {"Network", 191},
               {"HMI:\\", 304},
               {"Unknown Message", 0},
               {"", kUnknownMessageId}};
  for (const Case& c : cases) EXPECT_EQ(c.id, MessageIdFromText(c.text)) << c.text;
  EXPECT_EQ(kUnknownMessageId, MessageIdFromText(nullptr));
}

TEST_F(MessageMapTest, BuiltInTablesOfEachSeries) {
  BuildMessageMap(kModelB);
  // 548 ("ACCOUNT") lies beyond the 521 pictures of the other series.
  ASSERT_NE(nullptr, GetMessagePicture(0));
  EXPECT_EQ(GetMessagePicture(0), GetMessagePicture(548));
  EXPECT_EQ(147, GetMessageWidth(0));
  EXPECT_EQ(16, GetMessageHeight(0));
  EXPECT_EQ(0x02, GetMessagePicture(173)[5] & 0x02) << "rows of reversed words";
  EXPECT_EQ(0, GetMessageWidth(kUnknownMessageId));
  EXPECT_EQ(nullptr, GetMessagePictureByText("no such text"));
  SelectBuiltInMessageTable(kModelCE);
  EXPECT_NE(GetMessagePicture(0), GetMessagePicture(548));
  EXPECT_GT(GetMessageWidthByText("ACCOUNT"), 0);
  EXPECT_EQ(0, GetMessagePicture(173)[5]);
}

TEST_F(MessageMapTest, ProjectLanguagesAndTheirBlocks) {
  g_ModelId = kModelB;
  BuildMessageMap(kModelB);
  const std::vector<uint8_t> block = Table(3);
  std::vector<uint8_t> text(block);
  text.push_back('\r');
  text.push_back('\n');
  // The Z stands where the next entry would start: 58 block bytes and the two of the line end put
  // the cursor at 60.
  text.push_back('Z');
  ProjectCursor cursor(text.data(), text.size());
  const std::string length = std::to_string(block.size());
  EXPECT_EQ(1, ParseLanguageEntry(cursor, "TotalLang", "2"));
  EXPECT_EQ(1, ParseLanguageEntry(cursor, "LangName0", "Deutsch"));
  EXPECT_EQ(1, ParseLanguageEntry(cursor, "Deutsch", length.c_str()));
  EXPECT_EQ(block.size() + 2, cursor.pos);
  EXPECT_EQ(1, ParseLanguageEntry(cursor, "Deutsch", length.c_str())) << "no name pending: ignored";
  EXPECT_EQ(block.size() + 2, cursor.pos);

  EXPECT_EQ(0, SelectMessageLanguage(0));
  EXPECT_EQ(2, GetMessageWidth(1));
  EXPECT_EQ(1, GetMessageWidth(173)) << "an id beyond the table draws picture 0";
  // Index 5 is outside the two languages, so the first one stays current, as the unchanged width
  // below shows.
  EXPECT_EQ(-1, SelectMessageLanguage(5));
  EXPECT_EQ(2, GetMessageWidth(1));
  EXPECT_EQ(0, SelectMessageLanguage(1)) << "a missing block falls back to the built-in table";
  EXPECT_EQ(147, GetMessageWidth(0));
}

TEST_F(MessageMapTest, BadBlocksAreNeitherReadPastNorUsed) {
  g_ModelId = kModelB;
  BuildMessageMap(kModelB);
  std::vector<uint8_t> block = Table(2);
  // The count stays valid, so the table is still accepted; just this offset is refused and picture
  // 1 keeps working.
  platform::StoreU32LE(&block[4], 0x7FFFFFF0u);  // picture 0 outside the block
  ProjectCursor cursor(block.data(), block.size());
  ParseLanguageEntry(cursor, "TotalLang", "1");
  ParseLanguageEntry(cursor, "LangName0", "X");
  ParseLanguageEntry(cursor, "X", std::to_string(block.size()).c_str());
  EXPECT_EQ(0, SelectMessageLanguage(0));
  EXPECT_EQ(nullptr, GetMessagePicture(0));
  EXPECT_EQ(2, GetMessageWidth(1));

  // A block longer than the text is skipped to the end, not stored.
  ProjectCursor shortText(block.data(), 10);
  // TotalLang starts the languages afresh, so the block stored above is gone. Ten bytes cannot
  // hold the 500 announced, so slot 0 stays empty and the built-in table answers.
  ParseLanguageEntry(shortText, "TotalLang", "1");
  ParseLanguageEntry(shortText, "LangName0", "Y");
  ParseLanguageEntry(shortText, "Y", "500");
  EXPECT_TRUE(shortText.truncated);
  EXPECT_EQ(0, SelectMessageLanguage(0));
  EXPECT_EQ(147, GetMessageWidth(0));
}

// The built-in table is read from its file only when that is a regular
// file: a device, a pipe or a folder in its place gives no pictures, at once.
TEST_F(MessageMapTest, ABuiltInTableIsReadOnlyFromARegularFile) {
  platform::ScopedWatchdog watchdog(std::chrono::seconds(20), "reading message tables that are no files");
  const std::string folder = platform::MakePrivateTempFolder("sysmsg");
  const std::string file = platform::JoinPath(folder, kBuiltInMessageFile);
  const std::vector<uint8_t> table = Table(3);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(table.data()),
                                              static_cast<std::streamsize>(table.size()));
  SetBuiltInMessageFolder(folder);
  BuildMessageMap(kModelB);
  EXPECT_EQ(GetMessageWidth(2), 3) << "the table read from its file";
  ClearMessageMap();

  // SetBuiltInMessageFolder must be called again although the folder is the same: ClearMessageMap
  // keeps the cached table, and the earlier pictures would still be found. A failed ASSERT_EQ
  // leaves just this lambda, not the whole test.
  const auto replace = [&](const std::function<int()>& make) {
    std::filesystem::remove_all(file);
    ASSERT_EQ(make(), 0);
    SetBuiltInMessageFolder(folder);
    BuildMessageMap(kModelB);
    EXPECT_EQ(GetMessagePicture(0), nullptr);
    ClearMessageMap();
  };
  // Reading /dev/zero never reaches an end, and opening a FIFO that has no writer blocks, so a
  // reader that did not check the file type could hang here.
  replace([&] { return ::symlink("/dev/zero", file.c_str()); });
  replace([&] { return ::mkfifo(file.c_str(), 0600); });
  replace([&] { return ::mkdir(file.c_str(), 0700); });
  platform::RemoveTree(folder);
}

TEST_F(MessageMapTest, AlignmentInAnInclusiveRectangle) {
  // With both edges counted the rectangle is 100 x 40. For 0x22, y is (20 + 59 - 10 + 1) >> 1 =
  // 35; for 0x44 it is 59 - 10 + 1 = 50.
  const RECT r{10, 20, 109, 59};
  struct Case {
    uint32_t alignment;
    POINT at;
  } cases[] = {{0x11, {10, 20}}, {0x22, {50, 35}}, {0x44, {90, 50}}, {0x21, {10, 35}}, {0x12, {50, 20}}};
  for (const Case& c : cases) EXPECT_EQ(c.at, MessagePicturePosition(r, 20, 10, c.alignment)) << std::hex << c.alignment;
  // A picture wider than the rectangle is still centred: (0 + 3 - 10 + 1) >> 1 = -3, so it sticks
  // out by 3 on both sides.
  EXPECT_EQ((POINT{-3, 0}), MessagePicturePosition(RECT{0, 0, 3, 0}, 10, 1, 0x22)) << "halves round down";
}

}  // namespace
