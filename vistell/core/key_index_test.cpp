#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "vistell/core/element_keys.h"

namespace {

// Keys come from project lines, never literals the optimiser sees through: it
// would warn of word compares the length rules out.
[[gnu::noinline]] int FindKey(const KeyIndex& index, const std::string& key) { return index.Find(key.c_str()); }

// Names alike but for one byte at the start, middle or end, or for their
// length: the few bytes the table hashes must still tell them apart.
TEST(KeyIndex, FindsEveryNameAndNothingElse) {
  const std::vector<std::string_view> names = {
      "X",       "Y",         "X_Org",       "Y_Org",         "Width",       "Height",      "Width_Org",
      "ShowDate", "ShowTime", "DateFmt",     "TimeFmt",       "FgColor",     "BgColor",     "PictureCoordX",
      "PictureCoordY", "TextOffset", "TextOffset0", "ReadVar", "WriteVar", "NumKeyFgColor", "AscKeyFgColor",
      "ENTERKeyFgColor", "ENTERKeyBgColor", "A_rather_long_key_name_of_thirty_b",
  };
  const KeyIndex index(names);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(index.Find(std::string(names[i]).c_str()), static_cast<int>(i)) << names[i];
  }
  for (const char* other : {"", "x", "Z", "X_Or", "X_Orgg", "Widht", "ShowData", "TextOffset1",
                            "A_rather_long_key_name_of_thirty_c", "A_rather_long_key_name_of_thirty_bytes"}) {
    EXPECT_EQ(index.Find(other), -1) << other;
  }
}

// Many names, most sharing their length and their first, middle and last
// bytes: looked up through the probes, each still found.
TEST(KeyIndex, NamesThatHashAlikeAreAllFound) {
  std::vector<std::string> texts;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'c'; ++b) texts.push_back(std::string("K") + a + b + "yKe" + "y");
  }
  const std::vector<std::string_view> names(texts.begin(), texts.end());
  const KeyIndex index(names);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(index.Find(texts[i].c_str()), static_cast<int>(i));
  EXPECT_EQ(FindKey(index, "KzdyKey"), -1);
}

TEST(KeyIndex, ANameListedTwiceKeepsItsFirstEntry) {
  const KeyIndex index({"Style", "Level", "Style"});
  EXPECT_EQ(FindKey(index, "Style"), 0);
  EXPECT_EQ(FindKey(index, "Level"), 1);
}

}  // namespace
