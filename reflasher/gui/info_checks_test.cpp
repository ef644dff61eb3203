// The checks of a panel's information text, with texts written by hand.
#include "reflasher/gui/info_checks.h"

#include <gtest/gtest.h>

namespace {

// A package list with a single record; name goes without the "QMX-" that CheckRomType puts in
// front.
CFirmwareTypeArray Types(const std::string& name, const std::string& roms) {
  CFirmwareTypeArray types;
  auto record = std::make_unique<FirmwareTypeRecord>();
  record->modelName = name;
  record->romTypes = roms;
  types.push_back(std::move(record));
  return types;
}

TEST(InfoChecks, SplitTextCutsAtEachDelimiterWithoutAnEmptyLastPiece) {
  const struct {
    std::string text, delim;
    std::vector<std::string> pieces;
  } cases[] = {
      {"X1|X2", "|", {"X1", "X2"}},
      {"X1|", "|", {"X1"}},
      {"|X1", "|", {"", "X1"}},
      {"X1||X2", "|", {"X1", "", "X2"}},
      {"X1", "|", {"X1"}},
      {"", "|", {}},
      {"X1|X2", "", {}},
  };
  for (const auto& c : cases) {
    // The stale entry shows that SplitText empties the vector even where it returns early, for an
    // empty text or delimiter.
    std::vector<std::string> pieces{"stale"};
    EXPECT_EQ(SplitText(c.text, c.delim, pieces), static_cast<int>(c.pieces.size())) << c.text;
    EXPECT_EQ(pieces, c.pieces) << c.text;
  }
}

// The flag needs both a version of at least 0x10900 and one of the two models, so the rows break
// one condition at a time.
TEST(InfoChecks, FirmwareVersionDecidesTheImageHeader) {
  const struct {
    std::string text;
    int flag;
  } cases[] = {
      {"Firmware Version: 1.090\r\nModel Type: QMX-A31PKRN2\r\n", 1},  // 1.0900 = 0x10900
      {"Firmware Version: 1.090\r\nModel Type: QMX-AE31PKRN2\r\n", 1},
      {"Firmware Version: 1.09\r\nModel Type: QMX-A31PKRN2\r\n", 0},  // 0x109
      {"Firmware Version: 1.0900\r\nModel Type: QMX-A70\r\n", 0},
      {"Firmware Version: 1.1000\r\nModel Type: QMX-A31PKRN2\r\n", 1},
      {"Firmware Version: 10900\r\nModel Type: QMX-A31PKRN2\r\n", 0},  // no dot
      {"Model Type: QMX-A31PKRN2\r\n", 0},
      {"Firmware Version: 1.090\r\n", 0},
      {"Firmware Version: 1.090", 0},  // no model at all
      {"Firmware Version: FFFFFFFFF.0\r\nModel Type: QMX-A31PKRN2\r\n", 0},  // too large: negative
  };
  for (const auto& c : cases) EXPECT_EQ(CheckFirmwareVersion(c.text), c.flag) << c.text;
}

TEST(InfoChecks, RomTypeMustBeAmongThoseOfThePanelsModel) {
  // The first FlashRom line has no parentheses and the second lacks the closing one, so both are
  // passed over and X2 from the third is the panel's type.
  const std::string text = "Model Type: QMX-B070\r\nFlashRom A\r\nFlashRom (X9\r\nFlashRom 16MB (X2)\r\n";
  EXPECT_EQ(CheckRomType(text, Types("B070", "X1|X2")), 1);
  EXPECT_EQ(CheckRomType(text, Types("b070", "X1|X2")), 1);  // the model name ignores case
  // The model's record is found, but its list holds X1 alone and the panel reports X2.
  EXPECT_EQ(CheckRomType(text, Types("B070", "X1")), 0);
  EXPECT_EQ(CheckRomType(text, Types("B071", "X1|X2")), 0);  // no record for the model
  // Only whole lines count: a FlashRom line without its "\r\n" is not read.
  EXPECT_EQ(CheckRomType("Model Type: QMX-B070\r\nFlashRom (X2)", Types("B070", "X2")), 0);
  // The last parentheses of the line.
  EXPECT_EQ(CheckRomType("Model Type: QMX-B070\r\nFlashRom (a) (X2)\r\n", Types("B070", "X2")), 1);
}

TEST(InfoChecks, PasswordMarkIsTheNumberInTheKeyLinesParentheses) {
  EXPECT_FALSE(IsPasswordFlagSet("File Version: 2.1 (0)\r\n", 1));
  EXPECT_TRUE(IsPasswordFlagSet("File Version: 2.1 (3)\r\n", 1));
  // The key has parentheses of its own; since the last pair of the line is taken, the mark is 1
  // and not "%".
  EXPECT_TRUE(IsPasswordFlagSet("Battery(%): 80 (1)\r\n", 2));
  // Kind 2 looks for lines that start with "Battery(%)", so the 3 on a "File Version" line does
  // not count.
  EXPECT_FALSE(IsPasswordFlagSet("File Version: 2.1 (3)\r\n", 2));
  // A key line without parentheses is passed over; the first with them decides.
  EXPECT_TRUE(IsPasswordFlagSet("File Version: x\r\nFile Version: (5)\r\nFile Version: (0)\r\n", 1));
  // Without a closing "\r\n" the text holds no line at all, so the 5 is not read.
  EXPECT_FALSE(IsPasswordFlagSet("File Version: (5)", 1));
  EXPECT_TRUE(IsPasswordFlagSet("Anything (7)\r\n", 0));  // kind 0: every line has the key
}

TEST(InfoChecks, DecisionAfterTheInformationSession) {
  const CFirmwareTypeArray types = Types("B070", "X1|X2");
  // An empty text returns the defaults before the ROM check, so even kind 2 goes on instead of
  // stopping.
  InfoDecision d = DecideAfterInfo("", 2, types);
  EXPECT_EQ(d.result, 1);
  EXPECT_FALSE(d.imageHeaderChecked);

  // X3 is not in "X1|X2", which stops the update and asks for the mismatch message.
  d = DecideAfterInfo("Model Type: QMX-B070\r\nFlashRom (X3)\r\n", 2, types);
  EXPECT_EQ(d.result, 0);
  EXPECT_TRUE(d.romMismatch);

  // X1 is accepted, and the 2 behind the battery value then asks for the password step. That
  // result of 2 means "mark set", not the number in the parentheses: any other nonzero number
  // gives it too.
  d = DecideAfterInfo("Model Type: QMX-B070\r\nFlashRom (X1)\r\nBattery(%): 9 (2)\r\n", 2, types);
  EXPECT_EQ(d.result, 2);
  EXPECT_FALSE(d.romMismatch);

  // For kind 1 the two answers are independent: 1.090 reads as 0x10900 and sets the header flag,
  // while the mark 0 leaves the result at 1.
  d = DecideAfterInfo("Firmware Version: 1.090\r\nModel Type: QMX-A31PKRN2\r\nFile Version: (0)\r\n", 1, types);
  EXPECT_EQ(d.result, 1);
  EXPECT_TRUE(d.imageHeaderChecked);
  EXPECT_EQ(d.imageHeaderFlag, 1);
}

}  // namespace
