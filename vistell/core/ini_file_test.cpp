/*
 * Checks INI reading and writing against real files in a temporary folder. A test puts exact bytes
 * on disk, loads them into an IniFile, then compares lookups with the expected values or, after a
 * write, the file's bytes with the expected text. Value wraps the string lookup and also checks
 * that the buffer stays untouched exactly when the returned length is 0.
 */
#include "vistell/core/ini_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/folders.h"
#include "platform/testing/watchdog.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::MakePrivateTempFolder("ini");
    ASSERT_FALSE(folder_.empty());
    path_ = platform::JoinPath(folder_, "test.ini");
  }
  void TearDown() override { platform::RemoveTree(folder_); }
  // Binary mode keeps each line break as given, and the temporary stream closes at the end of the
  // statement, so the bytes are in the file before a Load that follows.
  void Put(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Content() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Value(const IniFile& ini, const char* section, const char* key, size_t* length = nullptr) {
    char buffer[4096];
    strcpy(buffer, "<untouched>");
    size_t n = ini.GetString(section, key, buffer, sizeof buffer, -1);
    if (length) *length = n;
    EXPECT_EQ(n == 0, strcmp(buffer, "<untouched>") == 0) << section << "/" << key;
    return buffer;
  }

  std::string folder_;
  std::string path_;
};

TEST_F(IniFileTest, WindowsReadingRules) {
  std::string longValue(3000, 'v');
  Put("; settings\r\n"
      "Loose=before any section\r\n"
      "[Setup]\r\n"
      "  Language  =  English  \r\n"
      "Quoted=\"  spaced  \"\r\n"
      "Single='x'\r\n"
      "Inner=a\"b\"\r\n"
      "Half=\"open\r\n"
      "Empty=\r\n"
      "Bare\r\n"
      ";Hidden=1\r\n"
      "Twice=first\r\n"
      "twice=second\r\n"
      "Long=" + longValue + "\n"
      "[setup]\n"
      "Later=found\n"
      "Twice=third\n"
      "[Other]\n"
      "Language=other\n");
  IniFile ini;
  ASSERT_EQ(ini.Load(path_.c_str()), 1);

  struct Case {
    const char* section;
    const char* key;
    std::string value;  // "<untouched>" when nothing is found
  };
  // "Later" stands under the second [setup] header, so it is found only if sections of one name
  // are searched on. "Bare" has no '=' and counts as empty, hence missing; "Half" has one quote
  // and no pair, so it keeps it.
  const Case cases[] = {
      {"Setup", "Language", "English"},   {"SETUP", "language", "English"},  {"Setup", "Quoted", "  spaced  "},
      {"Setup", "Single", "x"},           {"Setup", "Inner", "a\"b\""},      {"Setup", "Half", "\"open"},
      {"Setup", "Empty", "<untouched>"},  {"Setup", "Bare", "<untouched>"},  {"Setup", "Missing", "<untouched>"},
      {"Nowhere", "Language", "<untouched>"}, {"Setup", ";Hidden", "<untouched>"}, {"Setup", "Twice", "first"},
      {"Setup", "Later", "found"},        {"Other", "Language", "other"},     {"", "Loose", "before any section"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(ini, c.section, c.key), c.value) << c.section << "/" << c.key;

  size_t length = 0;
  EXPECT_EQ(Value(ini, "Setup", "Long", &length), longValue.substr(0, 2046));
  EXPECT_EQ(length, 2046u);

  // The capacity bounds the copy.
  char small[6];
  // Six bytes take five characters and the terminator.
  EXPECT_EQ(ini.GetString("Setup", "Language", small, sizeof small, -1), 5u);
  EXPECT_STREQ(small, "Engli");
}

TEST_F(IniFileTest, Numbers) {
  Put("[N]\nMixed=12abc\nWord=abc\nBig=70000\nNeg= -42\nHuge=99999999999999999999\nPadded=" +
      std::string(40, ' ') + "123" + std::string(30, '4') + "\nEmpty=\n");
  IniFile ini(path_.c_str());
  ASSERT_TRUE(ini.IsLoaded());
  struct Case {
    const char* key;
    int32_t asInt;
    uint16_t asUShort;
  };
  // The second number is the low 16 bits of the first: 70000 - 65536 = 4464, -42 + 65536 = 65494,
  // and INT32_MAX, 0x7FFFFFFF, leaves 0xFFFF.
  const Case cases[] = {{"Mixed", 12, 12},
                        {"Word", 0, 0},
                        {"Big", 70000, 4464},
                        {"Neg", -42, 65494},
                        {"Huge", INT32_MAX, 0xFFFF},
                        {"Padded", INT32_MAX, 0xFFFF}};
  for (const auto& c : cases) {
    // Neither start value is among the expected results, so a call that stored nothing would show.
    int32_t i = -1;
    uint16_t u = 1;
    EXPECT_EQ(ini.GetInt("N", c.key, &i), 1) << c.key;
    EXPECT_EQ(ini.GetUShort("N", c.key, &u), 1) << c.key;
    EXPECT_EQ(i, c.asInt) << c.key;
    EXPECT_EQ(u, c.asUShort) << c.key;
  }
  int32_t i = 77;
  uint16_t u = 77;
  EXPECT_EQ(ini.GetInt("N", "Empty", &i), 0);
  EXPECT_EQ(ini.GetUShort("N", "Missing", &u), 0);
  EXPECT_EQ(i, 77);
  EXPECT_EQ(u, 77);
}

TEST_F(IniFileTest, ItemsAndUnloadedFile) {
  Put("[L]\nList=a, b ,c\n");
  IniFile ini(path_.c_str());
  char buffer[16] = "old";
  EXPECT_EQ(ini.GetString("L", "List", buffer, sizeof buffer, 1), 1u);
  EXPECT_STREQ(buffer, "b");
  EXPECT_EQ(ini.GetString("L", "List", buffer, sizeof buffer, 2), 1u);
  EXPECT_STREQ(buffer, "c");
  // The list has two commas, so the search for a third fails and the buffer keeps the "c" of the
  // call before.
  EXPECT_EQ(ini.GetString("L", "List", buffer, sizeof buffer, 3), 0u);
  EXPECT_STREQ(buffer, "c");

  // A failed Load drops the image and the path of the earlier one, so the lookups find nothing and
  // the write has no file to go to.
  EXPECT_EQ(ini.Load((path_ + ".missing").c_str()), 0);
  EXPECT_EQ(ini.GetString("L", "List", buffer, sizeof buffer, -1), 0u);
  int32_t n = 5;
  EXPECT_EQ(ini.GetInt("L", "List", &n), 0);
  EXPECT_EQ(ini.WriteString("L", "List", "x"), 0);
}

// A value written as StoredText gives it reads back byte for byte by the
// rules above, quoted only where they would change it; a line break, which
// would end the key's line, and a value the reader cuts cannot be stored.
TEST_F(IniFileTest, AStoredValueReadsBackAsItWas) {
  struct Case {
    std::string value;
    std::string written;  // what follows "Key="
  };
  // With one blank added this is exactly 2046 characters, the most that is accepted. Its quotes
  // bring the written text to 2048, and it still reads back whole because the reader unquotes
  // before it cuts.
  const std::string longest(IniFile::kMaxValueChars - 1, 'v');
  const Case cases[] = {
      {"plain", "plain"},
      {" pw ", "\" pw \""},
      {"/srv/rec ", "\"/srv/rec \""},
      {"\tx", "\"\tx\""},
      {"x\x1A", "\"x\x1A\""},
      {"\"q\"", "\"\"q\"\""},
      {"'q'", "\"'q'\""},
      {"\"", "\""},
      {"\"q", "\"q"},
      {"\"q'", "\"q'"},
      {"a=b;c#[d]", "a=b;c#[d]"},
      {"\xB3\x5D \xB3\x5C", "\xB3\x5D \xB3\x5C"},
      {longest + " ", "\"" + longest + " \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<std::string> written = IniFile::StoredText(c.value);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(c.written, *written);
    // The key after it shows that the value did not run on into the next line.
    Put("[A]\r\nKey=" + *written + "\r\nNext=1\r\n");
    IniFile ini(path_.c_str());
    EXPECT_EQ(c.value, Value(ini, "A", "Key"));
    EXPECT_EQ("1", Value(ini, "A", "Next"));
  }
  for (const std::string& refused :
       {std::string("a\nNext=2"), std::string("a\r"), std::string("\n"), std::string(IniFile::kMaxValueChars + 1, 'v')})
    EXPECT_FALSE(IniFile::StoredText(refused).has_value()) << refused.size();
}

TEST_F(IniFileTest, WriteString) {
  Put("[A]\r\nKey=1\r\n\r\n[B]\r\nOther=2\r\n");
  IniFile ini(path_.c_str());
  // The names match in any case, and the rewritten line takes the caller's spelling, so Key=1
  // becomes key=10.
  EXPECT_NE(ini.WriteString("a", "key", "10"), 0);
  EXPECT_NE(ini.WriteString("A", "New", "n"), 0);
  EXPECT_NE(ini.WriteString("C", "K", "c"), 0);
  EXPECT_NE(ini.WriteString("B", "Other", nullptr), 0);
  EXPECT_EQ(Content(), "[A]\r\nkey=10\r\nNew=n\r\n\r\n[B]\r\n[C]\r\nK=c\r\n");
  EXPECT_EQ(Value(ini, "A", "Key"), "10");
  // The blank line after [A] goes with the section.
  EXPECT_NE(ini.WriteString("A", nullptr, nullptr), 0);
  EXPECT_EQ(Content(), "[B]\r\n[C]\r\nK=c\r\n");
}

// The path Load kept is the file WriteString writes: a path of 260 bytes or
// more, cut to 259, names another file in the same folder (the same name
// less its last characters), and the key would land there.
TEST_F(IniFileTest, WriteStringWritesTheFileLoadedHoweverLongItsPath) {
  for (const size_t length : {size_t{259}, size_t{260}, size_t{400}}) {
    SCOPED_TRACE(length);
    std::string folder = platform::JoinPath(folder_, std::to_string(length));
    while (folder.size() + 1 + 100 + 10 < length) folder += "/" + std::string(100, 'd');
    ASSERT_TRUE(platform::MakeFolders(folder));
    // The loop adds folders of 101 bytes while more than 111 are left, so from a short temporary
    // folder the name takes 6 to 106 letters, within the usual limit of 255 bytes for one name.
    const std::string path = folder + "/" + std::string(length - folder.size() - 1 - 4, 'n') + ".ini";
    ASSERT_EQ(length, path.size());
    std::ofstream(path, std::ios::binary) << "[A]\r\nKey=1\r\n";
    IniFile ini(path.c_str());
    ASSERT_TRUE(ini.IsLoaded());
    EXPECT_NE(ini.WriteString("A", "Key", "2"), 0);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ("[A]\r\nKey=2\r\n", text.str());
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()))
        << "a file of a cut name beside it";
  }
}

// What is no INI file (a folder, an endless device, a pipe nobody writes to,
// a file far past any settings file) loads nothing, at once; and a file that
// is there but cannot be read whole is not written over with the one key.
TEST_F(IniFileTest, WhatIsNoIniFileLoadsNothingAndIsNotWrittenOver) {
  // Opening a FIFO to read normally blocks until a writer comes, and /dev/zero never ends, so a
  // Load that simply read on would hang here.
  platform::ScopedWatchdog watchdog(std::chrono::seconds(20), "loading files that are no INI files");
  const std::string fifo = platform::JoinPath(folder_, "fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {folder_, std::string("/dev/zero"), fifo}) {
    IniFile ini;
    EXPECT_EQ(ini.Load(path.c_str()), 0) << path;
  }

  Put("[A]\r\nKey=1\r\n");
  IniFile ini(path_.c_str());
  ASSERT_TRUE(ini.IsLoaded());
  // The file grows past the limit only after the Load, so the object holds a path and WriteString
  // gets as far as reading the file again. All of it is valid INI text, 12 bytes over the limit,
  // so size alone is the reason to refuse.
  const std::string large = "[A]\r\nKey=1\r\n" + std::string(IniFile::kMaxFileBytes, ';');
  Put(large);
  EXPECT_EQ(ini.WriteString("A", "Key", "2"), 0);
  EXPECT_EQ(Content(), large);
  EXPECT_EQ(IniFile(path_.c_str()).IsLoaded(), false);
}

}  // namespace
