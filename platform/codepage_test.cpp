#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/fixed_field.h"

namespace {

// Panel text and a file's path are different kinds: neither becomes the
// other unless the code says so, so a path never reaches the code page and
// the code page's bytes never name a file.
static_assert(!std::is_convertible_v<PanelText, std::string>);
static_assert(!std::is_convertible_v<std::string, PanelText>);
static_assert(!std::is_convertible_v<const char*, PanelText>);
static_assert(!std::is_convertible_v<PanelText, std::string_view>);
static_assert(!std::is_constructible_v<std::string_view, PanelText>);
static_assert(!std::is_constructible_v<std::filesystem::path, PanelText>);
static_assert(!std::is_convertible_v<std::filesystem::path, PanelText>);

template <typename Text>
concept GoesThroughCodePage = requires(const Text& text) { AnsiToWide(text); };
template <typename Text>
concept FillsAField = requires(char (&field)[8], const Text& text) { platform::CopyToField(field, text); };
template <typename Text>
concept FitsAField = requires(const Text& text) { platform::FitsField(text, 8); };

static_assert(GoesThroughCodePage<PanelText>);
static_assert(!GoesThroughCodePage<std::string>);
static_assert(!GoesThroughCodePage<std::filesystem::path>);
static_assert(FillsAField<std::string>);
static_assert(!FillsAField<PanelText>);
static_assert(FitsAField<std::string>);
static_assert(!FitsAField<PanelText>);
static_assert(!std::is_convertible_v<decltype(WideToAnsi(std::u16string())), std::string>);

class CodePageTest : public ::testing::Test {
 protected:
  void TearDown() override { SetTextCodePageOverride(0); }
};

TEST_F(CodePageTest, TraditionalChineseRoundTripsThroughCp950) {
  SetTextCodePageOverride(950);
  const std::u16string text = u"網路連線失敗，請檢查";
  const std::string ansi = WideToAnsi(text).bytes;
  // Every character is one double-byte Big5 code.
  ASSERT_EQ(ansi.size(), text.size() * 2);
  EXPECT_EQ(static_cast<uint8_t>(ansi[0]), 0xBA);  // 網 = BA F4 in Big5
  EXPECT_EQ(static_cast<uint8_t>(ansi[1]), 0xF4);
  EXPECT_EQ(AnsiToWide(PanelText(ansi)), text);
}

TEST_F(CodePageTest, InvalidBytesBecomeQuestionMarksNotFailures) {
  SetTextCodePageOverride(950);
  // 0xFF is no character in CP950; 0xA4 followed by 0x01 is a lead byte
  // without a valid trail byte; a lone lead byte at the end is cut.
  std::u16string wide = AnsiToWide(PanelText(std::string("A\xFF" "B\xA4\x01" "C\xA4", 7)));
  EXPECT_EQ(wide, u"A?B?\x01" u"C?");
  // A character outside the code page cannot be represented.
  EXPECT_EQ(WideToAnsi(u"x\u0E01y").bytes, "x?y");
}

TEST_F(CodePageTest, BufferFormsFollowTheWindowsContract) {
  SetTextCodePageOverride(1252);
  char16_t wide[8];
  EXPECT_EQ(AnsiToWide(wide, "", 8, CP_THREAD_ACP), wide);
  EXPECT_EQ(wide[0], 0);
  EXPECT_EQ(AnsiToWide(wide, "abc\xE9", 8, CP_THREAD_ACP), wide);
  EXPECT_EQ(std::u16string(wide), u"abc\u00E9");
  // The terminator must fit as well.
  EXPECT_EQ(AnsiToWide(wide, "abcdefgh", 8, CP_THREAD_ACP), nullptr);
  EXPECT_EQ(wide[0], 0);
  EXPECT_EQ(AnsiToWide(nullptr, "a", 8, CP_THREAD_ACP), nullptr);
  EXPECT_EQ(AnsiToWide(wide, nullptr, 8, CP_THREAD_ACP), nullptr);

  char narrow[4];
  EXPECT_EQ(WideToAnsi(narrow, u"\u00E9t\u00E9", 4, CP_THREAD_ACP), narrow);
  EXPECT_STREQ(narrow, "\xE9t\xE9");
  EXPECT_EQ(WideToAnsi(narrow, u"abcd", 4, CP_THREAD_ACP), nullptr);
  // Twice the characters plus two: a double-byte code page always fits.
  char big[2 * 3 + 2];
  EXPECT_NE(WideToAnsi(big, u"中文字", sizeof big, 950), nullptr);
  EXPECT_EQ(std::string(big).size(), 6u);
}

TEST_F(CodePageTest, OverrideAndUnknownCodePage) {
  SetTextCodePageOverride(936);
  EXPECT_EQ(GetTextCodePage(), 936u);
  EXPECT_EQ(WideToAnsi(u"中").bytes, "\xD6\xD0");
  char16_t wide[4];
  EXPECT_EQ(AnsiToWide(wide, "a", 4, 99999), nullptr);
}

}  // namespace

namespace {

// The exact forms give the code-page tables' bytes (written here by hand:
// pé in 1252 is 70 e9, 密碼 in 950 is b1 4b bd 58) or nothing, never '?'.
TEST_F(CodePageTest, ExactFormsGiveTheTablesBytesOrNothing) {
  EXPECT_EQ(WideToAnsiExact(u"p\u00E9", 1252), PanelText("\x70\xE9"));
  EXPECT_EQ(WideToAnsiExact(u"\u5BC6\u78BC", 950), PanelText("\xB1\x4B\xBD\x58"));
  EXPECT_EQ(WideToAnsiExact(u"", 950), PanelText());
  EXPECT_FALSE(WideToAnsiExact(u"\u5BC6\u78BC", 1252));
  EXPECT_FALSE(WideToAnsiExact(u"p\u00E9", 950));
  EXPECT_FALSE(WideToAnsiExact(u"a\xD800z", 1252));  // half a surrogate pair
  SetTextCodePageOverride(950);
  EXPECT_EQ(WideToAnsiExact(u"\u5BC6\u78BC"), PanelText("\xB1\x4B\xBD\x58"));
}

// A character the code page holds only as another one's bytes has no exact
// form: under 932 the table's 81 91 is U+FFE0 (full-width cent), and the
// conversion's best fit of U+00A2 (cent) to those bytes would send the
// panel the other character. Each pair: the one refused, and the table's
// own character of those bytes, taken.
TEST_F(CodePageTest, ABestFitToAnotherCharactersBytesIsNoExactForm) {
  const struct {
    char16_t refused, tables;
    const char* bytes;
  } cases[] = {
      {u'\u00A2', u'\uFFE0', "\x81\x91"}, {u'\u00A3', u'\uFFE1', "\x81\x92"}, {u'\u00AC', u'\uFFE2', "\x81\xCA"},
      {u'\u2016', u'\u2225', "\x81\x61"}, {u'\u2212', u'\uFF0D', "\x81\x7C"}, {u'\u301C', u'\uFF5E', "\x81\x60"},
      {u'\u00A5', u'\\', "\x5C"},          {u'\u203E', u'~', "\x7E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.refused));
    EXPECT_FALSE(WideToAnsiExact(std::u16string(1, c.refused), 932));
    EXPECT_EQ(WideToAnsiExact(std::u16string(1, c.tables), 932), PanelText(c.bytes));
  }
}

// The locale's encoding, as the environment names the locale; a name the
// system has not installed still says its encoding.
TEST_F(CodePageTest, ArgumentsAreReadInTheLocalesEncoding) {
  const char* before = std::getenv("LC_ALL");
  const std::string kept = before ? before : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(LocaleEncoding(), "UTF-8");
  EXPECT_EQ(LocaleToWide("p\xC3\xA9"), std::u16string(u"p\u00E9"));
  EXPECT_FALSE(LocaleToWide("p\xE9"));
  EXPECT_EQ(WideToLocale(u"\u5BC6\u78BC"), std::string("\xE5\xAF\x86\xE7\xA2\xBC"));
  // A name the system lacks, with and without a modifier after its encoding.
  for (const char* name : {"zz_ZZ.UTF-8", "zz_ZZ.UTF-8@euro", "de_DE.UTF-8@euro"}) {
    setenv("LC_ALL", name, 1);
    EXPECT_EQ(LocaleEncoding(), "UTF-8") << name;
    EXPECT_EQ(LocaleToWide("p\xC3\xA9"), std::u16string(u"p\u00E9")) << name;
  }
  setenv("LC_ALL", "C", 1);
  EXPECT_FALSE(LocaleToWide("p\xC3\xA9"));
  EXPECT_FALSE(WideToLocale(u"p\u00E9"));
  EXPECT_EQ(WideToLocale(u"pw"), std::string("pw"));
  if (before)
    setenv("LC_ALL", kept.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
