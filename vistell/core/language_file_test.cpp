/*
 * Feeds the parser small texts written in the code and checks both sides of its contract: what a
 * good file yields through the lookups, and that a bad one is refused with an exact message and
 * leaves nothing behind. The limits are tested just past their edge with generated text.
 */
#include "vistell/core/language_file.h"

#include <gtest/gtest.h>

#include <string>

TEST(LanguageFileTest, ReadsEntriesOfEveryKind) {
  LanguageFile file;
  std::string error;
  // Mixes what hand-edited files may hold: a byte order mark, both line endings, a blank line,
  // missing or extra blanks, and an entry without text.
  ASSERT_TRUE(file.Parse("\xEF\xBB\xBF# comment\r\n\n"
                         "S 104 = Line one\\nLine two\r\n"
                         "M 32771=New connection\n"
                         "  P 128.0.4 =  Language  \n"
                         "D 500 = Connect\n"
                         "D 500.1933.3 = Port\n"
                         "D 501.label_refresh = \\sRefresh \\\\ ms\\s\n"
                         "S 105 =\n",
                         &error))
      << error;
  EXPECT_EQ(7u, file.Size());
  EXPECT_EQ("Line one\nLine two", *file.Find('S', "104"));
  EXPECT_EQ("New connection", *file.Find('M', "32771"));
  EXPECT_EQ("Language", *file.Find('P', "128.0.4"));
  EXPECT_EQ("Connect", *file.Find('D', "500"));
  EXPECT_EQ("Port", *file.Find('D', "500.1933.3"));
  // The blanks written as \s survive the trimming, and the doubled backslash becomes one.
  EXPECT_EQ(" Refresh \\ ms ", *file.Find('D', "501.label_refresh"));
  EXPECT_EQ("", *file.Find('S', "105"));
  EXPECT_EQ(nullptr, file.Find('S', "106"));
  std::u16string text;
  ASSERT_TRUE(file.FindString(104, text));
  EXPECT_EQ(u"Line one\nLine two", text);
}

TEST(LanguageFileTest, RefusesBadFilesWholeWithTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"S 104 = a\nS 104 = b\n", "line 2: key given twice"},
      {"S 10x = a\n", "line 1: bad kind or key"},
      {"X 1 = a\n", "line 1: bad kind or key"},
      {"M 1.2 = a\n", "line 1: bad kind or key"},
      {"P 128 = a\n", "line 1: bad kind or key"},
      {"D 500.a-b = a\n", "line 1: bad kind or key"},
      {"D 500.1933.x = a\n", "line 1: bad kind or key"},
      {"D  = a\n", "line 1: bad kind or key"},
      {"S 1 a\n", "line 1: missing '='"},
      {"S1 = a\n", "line 1: expected a kind letter and a blank"},
      {"S 1 = a\\\n", "line 1: bad escape or control character"},
      {"S 1 = a\\q\n", "line 1: bad escape or control character"},
      {"S 1 = a\x01\n", "line 1: bad escape or control character"},
      {"S 1 = \xC3\x28\n", "not UTF-8 text"},
      {"S 1 = \xED\xA0\x80\n", "not UTF-8 text"},
      {"S 1 = \xC0\xAF\n", "not UTF-8 text"},
  };
  for (const Case& c : cases) {
    LanguageFile file;
    // Gives the object an entry first, so the size of 0 below shows that a failed parse also drops
    // what was there before. It also shows that a null error pointer is accepted.
    ASSERT_TRUE(file.Parse("S 7 = kept only on success\n", nullptr));
    std::string error;
    EXPECT_FALSE(file.Parse(c.text, &error)) << c.text;
    EXPECT_EQ(c.error, error) << c.text;
    EXPECT_EQ(0u, file.Size()) << c.text;
  }
}

TEST(LanguageFileTest, BoundsSizeLinesAndEntries) {
  LanguageFile file;
  std::string error;
  // As text this would be one long comment; the size check comes before any line is looked at.
  EXPECT_FALSE(file.Parse(std::string(LanguageFile::kMaxFileBytes + 1, '#'), &error));
  EXPECT_EQ("file too large", error);
  // The prefix of 6 bytes takes the line to 4102, past the limit of 4096.
  EXPECT_FALSE(file.Parse("S 1 = " + std::string(LanguageFile::kMaxLineBytes, 'a'), &error));
  EXPECT_EQ("line 1: line too long", error);
  std::string many;
  // Runs to kMaxEntries inclusive, so the 4097th line is the first one too many.
  for (size_t i = 0; i <= LanguageFile::kMaxEntries; ++i) many += "S " + std::to_string(i) + " = x\n";
  EXPECT_FALSE(file.Parse(many, &error));
  EXPECT_EQ("line 4097: too many entries", error);
  EXPECT_FALSE(file.Load("/nonexistent/English.lng", &error));
}
