/*
 * Checks the project reader by building CR LF text and raw blocks in memory, parsing them, and
 * comparing the screens, elements, screen saver, picture banks and globals that come out. The
 * parser reports partly through globals, so the fixture resets them around each test that uses it,
 * and picture banks are looked at while the content that may own them is still alive. Later tests
 * repeat the reads through a small moving window, then through LoadProjectFile on gzip files
 * written to a temporary folder, two of these tests with the help of python3. Damaged input must
 * give an error code and a reason, and a refused file must leave the model and panel size as they
 * were.
 */
#include "vistell/core/project_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/folders.h"

#include "vistell/core/element.h"
#include "vistell/core/globals.h"
#include "vistell/core/model_database.h"
#include "vistell/core/picture_bank.h"
#include "vistell/core/project_container.h"
#include "vistell/core/screen.h"
#include "vistell/core/screen_saver.h"

namespace {

// Project text from lines joined with CR LF; "\x01" stands for raw bytes that
// the test splices in itself.
std::string Text(std::initializer_list<std::string> lines) {
  // The last line gets its CR LF too, so a raw block can be appended directly behind a length key:
  // Text({"[Picture]", "Size=99"}) ends exactly where the block's first byte belongs.
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Parsing starts here at the text itself, without a container or header, so the fixture supplies
// what LoadProjectFile would take from them and from the model database: the model and the panel
// size.
class ProjectTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCoreGlobals();
    ResetProjectGlobals();
    // These must follow the resets, which would otherwise be free to overwrite them. The panel
    // size matters to the results: a screen takes its rectangle from it.
    g_ModelId = 0xAE320401;
    g_PanelWidth = 320;
    g_PanelHeight = 240;
  }
  // Also called in the middle of a test, paired with SetUp, to give a second read the same
  // starting globals as the first.
  void TearDown() override {
    ResetCoreGlobals();
    ResetProjectGlobals();
  }
  // The content belongs to the caller because picture bank globals may point into it and must stay
  // valid for the checks after the call. The default version "3.1000" counts as 0x31000; a project
  // whose firmware number is higher is refused with -4.
  int Parse(const std::string& text, CProjectContent& content, const char* version = "3.1000") {
    ProjectReadOptions options;
    options.panelVersion = version;
    return ParseProjectText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0, options, content);
  }
};

TEST_F(ProjectTextTest, ScreensElementsStatesAndApplicationSettings) {
  // Two screens in one text. The first gets three [Element] sections, but the third stands behind
  // [AuxKey] and so lands in the aux-key list, which leaves two ordinary elements.
  const std::string text = Text({"[Application]", "Firmware=3.007A", "TwinkleTime=500", "DefaultScreen=2",
                                 "StartLevel=3", "LevelPrompt=1", "PanelRotate=90", "InitialMacroLen=0",
                                 "[Multi-Language]", "DefaultLanguage=1", "TotalLanguage=2", "[Screen]", "ID = 5",
                                 "BgColor=7", "[Element]", "Type=2", "SubType=1", "X=10", "Y=20", "Width=30",
                                 "Height=40", "[State]", "Value=0", "FgColor=9", "[State]", "Value=1", "BgColor=8",
                                 "[Element]", "Type=3", "SubType=3", "X=1", "[State]", "Value=0", "[AuxKey]",
                                 "[Element]", "Type=1", "SubType=1", "[Screen]", "ID=6", "[Element]", "Type=2",
                                 "SubType=1"});
  CProjectContent content;
  ASSERT_EQ(Parse(text, content), 0) << content.error;
  EXPECT_STREQ(g_ProjectFirmwareText, "3.007A");
  // 3.007A becomes 0x3007A, which is below the fixture's 0x31000, so the firmware check lets the
  // project through.
  EXPECT_EQ(g_ProjectFirmware, 0x3007Au);
  EXPECT_EQ(g_TwinkleTime, 500);
  EXPECT_EQ(g_CurrentScreenId, 2);
  EXPECT_EQ(g_StartLevel, 3);
  // The value 1 does not arrive as bit 0: it sets bit 1 of the flags, hence 0x2.
  EXPECT_EQ(g_LevelPromptFlags, 0x2u);
  EXPECT_EQ(g_PanelRotate, 90);
  EXPECT_EQ(g_DefaultLanguage, 1);
  EXPECT_EQ(g_TotalLanguage, 2);
  ASSERT_EQ(content.screens.size(), 2u);
  CScreen* first = content.screens[0];
  EXPECT_EQ(first->GetId(), 5);
  // Right and bottom edges are inclusive, so a panel of 320 x 240 gives 319 and 239.
  EXPECT_EQ(first->GetRect(), (RECT{0, 0, 319, 239}));
  EXPECT_EQ(first->GetBackColour(), 7u);
  ASSERT_EQ(first->GetElements().size(), 2u);
  const CElement* lamp = first->GetElements()[0];
  // The code holds SubType in the upper 16 bits and Type in the lower: SubType=1 with Type=2 gives
  // 0x10002.
  EXPECT_EQ(lamp->GetTypeCode(), 0x10002u);
  // The inclusive edges come from position plus size less one: 10 + 30 - 1 = 39 across and 20 + 40
  // - 1 = 59 down.
  EXPECT_EQ(lamp->GetRect(), (RECT{10, 20, 39, 59}));
  EXPECT_EQ(lamp->GetScreen(), first);
  ASSERT_EQ(lamp->GetStateCount(), 2);
  EXPECT_EQ(lamp->GetStates()[0]->foreColour, 9u);
  EXPECT_EQ(lamp->GetStates()[1]->backColour, 8u);
  // Unknown code: a dummy that took no key but still holds its state.
  EXPECT_EQ(first->GetElements()[1]->GetTypeCode(), 0u);
  EXPECT_EQ(first->GetElements()[1]->GetRect(), (RECT{0, 0, 0, 0}));
  ASSERT_EQ(first->GetAuxKeys().size(), 1u);
  EXPECT_EQ(first->GetAuxKeys()[0]->GetId(), 0x10000u);
  // [Screen] closed the aux-key group.
  EXPECT_EQ(content.screens[1]->GetAuxKeys().size(), 0u);
  EXPECT_EQ(content.screens[1]->GetElements().size(), 1u);
}

TEST_F(ProjectTextTest, HeadersMustMatchExactlyAndElementsBeforeAScreenAreKeptAside) {
  // "[Screen ]" has a blank before the bracket and "[Unknown]" is no known section, so neither
  // opens a screen and the IDs 3 and 4 reach none. The stray key ahead of the first header is
  // passed over without an error.
  const std::string text = Text({"stray=1", "[Element]", "Type=2", "SubType=1", "X=4", "[Screen ]", "ID=3",
                                 "[Unknown]", "ID=4", "[Screen]", "ID=9", "[Element]", "X=99", "[State]", "Value=0",
                                 "FgColor=5"});
  CProjectContent content;
  ASSERT_EQ(Parse(text, content), 0);
  ASSERT_EQ(content.screens.size(), 1u);
  EXPECT_EQ(content.screens[0]->GetId(), 9);
  EXPECT_TRUE(content.screens[0]->GetElements().empty());
  // Opening screen 9 later does not adopt the earlier element: it stays in the list of unplaced
  // ones, even though it goes on taking keys.
  ASSERT_EQ(content.unplaced.size(), 1u);
  // The [Element] without SubType leaves the keys to the element made before.
  EXPECT_EQ(content.unplaced[0]->GetRect().left, 99);
  EXPECT_EQ(content.unplaced[0]->GetStates()[0]->foreColour, 5u);
}

TEST_F(ProjectTextTest, BlocksAreSteppedOverByTheirLengths) {
  // Each length counts differently. ClockMacroLen=5 covers "AB", CR LF and "C", so the block holds
  // a line end of its own. SaveScrCount=2 counts 16-bit numbers, low byte first, so four bytes
  // give 3 and 7. English=4 is followed by 4 + 2 bytes: "[Y]", a line feed and the CR LF.
  std::string text = Text({"[Application]", "ClockMacroLen=5"}) + "AB\r\nC" + "\r\n" +
                     Text({"[Screen]", "ID=1", "OpenMacroLen=3"}) + "[X]" + "\r\n" +
                     Text({"[SaveScreen]", "SaveScrDelayTime=10", "SaveScrCount=2"}) + std::string("\x03\x00\x07\x00", 4) +
                     "\r\n" + Text({"[SystemMessage]", "LangName0=English", "English=4"}) + "[Y]" + "\n\r\n" +
                     Text({"[Background]", "Size=16"});
  // One picture record of 16 bytes, which fills Size=16 exactly. It is the first in its block and
  // so gets key 0.
  std::string picture(16, '\0');
  picture[1] = 2;
  picture[3] = 2;
  picture[4] = 8;
  text += picture + "\r\n" + Text({"[Screen]", "ID=2"});
  CProjectContent content;
  ASSERT_EQ(Parse(text, content), 0) << content.error;
  // The second screen stands behind all the blocks, so a single length taken wrongly would lose it
  // or add another.
  ASSERT_EQ(content.screens.size(), 2u);
  ASSERT_NE(content.screenSaver, nullptr);
  EXPECT_EQ(content.screenSaver->GetScreenNumbers(), (std::vector<uint16_t>{3, 7}));
  // The delay in the text is multiplied by 1000: 10 becomes 10000.
  EXPECT_EQ(content.screenSaver->GetDelay(), 10000u);
  ASSERT_NE(g_PictureBank[2], nullptr);
  EXPECT_EQ(g_PictureBank[2]->Keys(), (std::vector<int32_t>{0}));
}

// Buttons (Type 1), function keys (Type 12) and aux keys carry their macro
// code right after the length key. Each block here holds a section header and
// a key: read as lines, they would open a second screen and move the element
// behind the block there.
TEST_F(ProjectTextTest, ButtonMacroBlocksAreSkippedWhicheverClassStandsIn) {
  // The block is 16 bytes long: 8 for the header, 4 for "ID=7" and two CR LF pairs. The length key
  // is built from its size, so the two cannot drift apart.
  const std::string block = "[Screen]\r\nID=7\r\n";
  const struct {
    const char* owner;  // the lines that make the element owning the block
    const char* key;
  } cases[] = {
      {"[Element]\r\nType=1\r\nSubType=1\r\n", "ButtonOnMacroLen"},
      {"[Element]\r\nType=1\r\nSubType=6\r\n", "ButtonOffMacroLen"},
      {"[Element]\r\nType=12\r\nSubType=3\r\n", "ButtonOnMacroLen"},
      {"[Element]\r\nType=12\r\nSubType=16\r\n", "BeforeExecMacroLen"},
      {"[AuxKey]\r\n[Element]\r\nType=1\r\nSubType=6\r\n", "ButtonOffMacroLen"},
      {"[AuxKey]\r\n[Element]\r\nType=12\r\nSubType=2\r\n", "AfterExecMacroLen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.owner) + c.key);
    const std::string text = Text({"[Screen]", "ID=1"}) + c.owner + c.key + "=" + std::to_string(block.size()) +
                             "\r\n" + block + "\r\n" +
                             Text({"[Screen]", "ID=2", "[Element]", "Type=5", "SubType=1", "X=4"});
    CProjectContent content;
    ASSERT_EQ(Parse(text, content), 0) << content.error;
    ASSERT_EQ(content.screens.size(), 2u);
    // Had the block been read as lines, ID=7 would have opened a screen between these two.
    EXPECT_EQ(content.screens[0]->GetId(), 1);
    EXPECT_EQ(content.screens[1]->GetId(), 2);
    // The owner goes to the element list or, behind [AuxKey], to the aux-key list; the sum holds
    // for both kinds of case.
    EXPECT_EQ(content.screens[0]->GetElements().size() + content.screens[0]->GetAuxKeys().size(), 1u);
    ASSERT_EQ(content.screens[1]->GetElements().size(), 1u);
    EXPECT_EQ(content.screens[1]->GetElements()[0]->GetRect().left, 4);
  }
}

// A key of that name on another element is no block: its value stays a value.
TEST_F(ProjectTextTest, OnlyTheButtonFamilyOwnsButtonMacroBlocks) {
  // If the 8 were taken as a block length, the reader would swallow "[Element" and leave only the
  // bracket. The second element would then never be made, and X=4 would go to the first.
  const std::string text = Text({"[Screen]", "ID=1", "[Element]", "Type=5", "SubType=1", "ButtonOnMacroLen=8",
                                 "[Element]", "Type=5", "SubType=1", "X=4"});
  CProjectContent content;
  ASSERT_EQ(Parse(text, content), 0) << content.error;
  ASSERT_EQ(content.screens.size(), 1u);
  ASSERT_EQ(content.screens[0]->GetElements().size(), 2u);
  EXPECT_EQ(content.screens[0]->GetElements()[1]->GetRect().left, 4);
}

TEST_F(ProjectTextTest, DamageEndsTheReadWithAnErrorNeverBeyondTheData) {
  // The lengths ask for more than is left (1000 bytes against 5, 99 against 20, 100000 numbers
  // against none) or are negative. A last line without CR LF is an error, while trailing zero
  // bytes are accepted. Firmware 3.10001 is cut to 0x31000, equal to the supported version and so
  // allowed; 3.1001 gives 0x31001, one above it, and is refused.
  const struct {
    std::string text;
    int result;
  } cases[] = {
      {Text({"[File]", "FileSize=1000"}) + "short", -1},
      {Text({"[Application]", "InitialMacroLen=-4"}), -1},
      {Text({"[Picture]", "Size=99"}) + std::string(20, 'x'), -1},
      {Text({"[SaveScreen]", "SaveScrCount=100000"}), -1},
      {Text({"[Screen]", "ID=1"}) + "no line end here", -1},
      {Text({"[Screen]", "ID=1"}) + std::string(5, '\0'), 0},
      {Text({"[Application]", "Firmware=3.10001"}), 0},  // digits past the fourth are cut
      {Text({"[Application]", "Firmware=3.1001"}), -4},
  };
  for (const auto& c : cases) {
    CProjectContent content;
    EXPECT_EQ(Parse(c.text, content), c.result) << c.text;
    // The reason and the result must agree in both directions: a failure needs a text, and a
    // success must leave it empty.
    EXPECT_EQ(c.result != 0, !content.error.empty()) << content.error;
  }
}

TEST_F(ProjectTextTest, OverlongLinesAreDroppedWhole) {
  // The BgColor line has 608 characters, beyond the 511 bytes a project line holds. It must be
  // dropped rather than shortened: the colour stays 0, and the PictureOffset line behind it is
  // still read.
  const std::string text = Text({"[Screen]", "ID=1", "BgColor=" + std::string(600, '7'), "PictureOffset=3"});
  CProjectContent content;
  ASSERT_EQ(Parse(text, content), 0);
  EXPECT_EQ(content.screens[0]->GetBackColour(), 0u);
  EXPECT_EQ(content.screens[0]->GetPictureOffset(), 3);
  // 780 bytes without a CR LF: no line can be read there.
  const std::string huge = Text({"[Screen]", "ID=1", std::string(900, 'k')});
  CProjectContent other;
  EXPECT_EQ(Parse(huge, other), -1);
}

TEST_F(ProjectTextTest, CancelStopsBeforeTheNextLine) {
  const std::string text = Text({"[Screen]", "ID=1", "[Screen]", "ID=2"});
  std::atomic<bool> cancel{false};
  ProjectReadOptions options;
  size_t lines = 0;
  options.cancel = &cancel;
  options.progress = [&](size_t, size_t) {
    // Progress is told before a line is read, and the flag is looked at after that call. The third
    // call comes ahead of the second [Screen], so that line is no longer taken and one screen
    // remains. What was made before the stop stays in the content.
    if (++lines == 3) cancel = true;
  };
  CProjectContent content;
  EXPECT_EQ(ParseProjectText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0, options, content), -3);
  EXPECT_EQ(content.screens.size(), 1u);
}

// Bombs: small gzip files whose text makes screens, elements and states by
// the hundred thousand. Written by python3 from the container's layout (the
// "GZ" magic, text offset 30, the model at byte 6, then CR LF lines): one
// file <folder>/<n>.cin for each "screens,elements,states" argument.
constexpr char kBombScript[] = R"(
import gzip, struct, sys
header = b"GZ" + struct.pack("<HHI", 30, 0, 0xAE320401) + bytes(24)
for n, counts in enumerate(sys.argv[2:]):
    screens, elements, states = map(int, counts.split(","))
    element = b"[Element]\r\nType=2\r\nSubType=1\r\n" + b"[State]\r\n" + b"Value=2000000000\r\n" * states
    with gzip.open("%s/%d.cin" % (sys.argv[1], n), "wb", compresslevel=1) as out:
        out.write(header)
        for i in range(screens):
            out.write(b"[Screen]\r\nID=%d\r\n" % (i % 1000) + element * elements)
)";

TEST_F(ProjectTextTest, BombProjectsAreRefusedWithTheReason) {
  // The first case sits exactly on the per-screen limit and must load. The others each pass one
  // limit while keeping to the rest: 131072 / 16384 + 1 = 9 full screens hold 147456 elements, and
  // 262144 / 65535 + 1 = 5 full elements hold 327675 states.
  struct Case {
    size_t screens, elements, states;
    const char* error;  // null: the project loads
  } cases[] = {
      {1, kMaxScreenElements, 0, nullptr},
      {1, kMaxScreenElements + 1, 0, "a screen has too many elements"},
      {kMaxProjectElements / kMaxScreenElements + 1, kMaxScreenElements, 0, "the project has too many elements"},
      {kMaxProjectScreens + 1, 0, 0, "the project has too many screens"},
      {1, 1, kMaxElementStates + 1, "an element has too many states"},
      {1, kMaxProjectStates / kMaxElementStates + 1, kMaxElementStates, "the project has too many states"},
  };
  const std::string folder = platform::MakePrivateTempFolder("bomb");
  ASSERT_FALSE(folder.empty());
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the script before python3 opens it.
  std::ofstream(folder + "/bomb.py") << kBombScript;
  std::string command = "python3 '" + folder + "/bomb.py' '" + folder + "'";
  // Appended piece by piece: GCC 12 at -O3 warns falsely of an overlapping
  // copy in a chain of string additions that starts with a literal.
  for (const Case& c : cases) {
    // One "screens,elements,states" argument per case, in table order: the script names its files
    // by argument position, so case n is read back from n.cin.
    command += ' ';
    command += std::to_string(c.screens);
    command += ',';
    command += std::to_string(c.elements);
    command += ',';
    command += std::to_string(c.states);
  }
  // Without python3, or if the script fails, the test ends here instead of reporting missing files
  // as load errors.
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(std::to_string(c.screens) + " screens of " + std::to_string(c.elements) + " elements of " +
                 std::to_string(c.states) + " states");
    // Each load starts from reset globals, so nothing left by the case before can affect it.
    ResetProjectGlobals();
    CProjectContent content;
    const int result = LoadProjectFile(folder + "/" + std::to_string(n) + ".cin", {}, content);
    if (!c.error) {
      ASSERT_EQ(result, kProjectLoaded) << content.error;
      ASSERT_EQ(content.screens.size(), c.screens);
      EXPECT_EQ(content.screens[0]->GetElements().size(), c.elements);
      continue;
    }
    EXPECT_EQ(result, kProjectUnreadable);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The message may go on after the reason.
    EXPECT_EQ(content.error.rfind(c.error, 0), 0u) << content.error;
  }
  platform::RemoveTree(folder);
}

TEST(ProjectFile, HeaderAndFirmwareNumbers) {
  // Exactly one header of 34 bytes; the entries not listed are zero. The model is stored low byte
  // first, so 01 04 32 AE reads as 0xAE320401.
  uint8_t bytes[34] = {0x47, 0x5A, 30, 0, 0, 0, 0x01, 0x04, 0x32, 0xAE};
  ProjectHeader header;
  ASSERT_TRUE(ParseProjectHeader(bytes, sizeof(bytes), header));
  EXPECT_EQ(header.model, 0xAE320401u);
  EXPECT_EQ(header.textOffset, 30);
  // One byte short of a full header is refused, even though the fields checked above all lie
  // within the first ten bytes.
  EXPECT_FALSE(ParseProjectHeader(bytes, 33, header));
  bytes[0] = 0;
  EXPECT_FALSE(ParseProjectHeader(bytes, sizeof(bytes), header));
  EXPECT_EQ(FirmwareVersionNumber("3.007A"), 0x3007Au);
  // Missing digits are filled with zeros on the right, so "3.1" equals "3.1000"; a ninth after
  // "007A" is cut, and "2" without a point gets four zeros.
  EXPECT_EQ(FirmwareVersionNumber("3.1"), 0x31000u);
  EXPECT_EQ(FirmwareVersionNumber("3.007A9"), 0x3007Au);
  EXPECT_EQ(FirmwareVersionNumber("2"), 0x20000u);
}

}  // namespace

namespace {

// What a read made, as one text: the result, the error, each screen with its
// elements (left edge and the colours of their states), the screen saver's
// numbers and the keys of picture bank 2.
std::string Summary(int result, const CProjectContent& content) {
  // Two reads count as equal when these texts are equal, error message included. Bank 2 is read
  // through its global, so the content must still be alive and no other read may have come
  // between.
  std::string s = std::to_string(result) + " " + content.error + "\n";
  for (const CScreen* screen : content.screens) {
    s += "screen " + std::to_string(screen->GetId()) + " aux " + std::to_string(screen->GetAuxKeys().size()) + ":";
    for (const CElement* element : screen->GetElements()) {
      s.append(" ").append(std::to_string(element->GetRect().left));
      for (const ElementState* state : element->GetStates()) s.append("/").append(std::to_string(state->foreColour));
    }
    s += "\n";
  }
  if (content.screenSaver) {
    for (uint16_t n : content.screenSaver->GetScreenNumbers()) s += "saver " + std::to_string(n) + "\n";
  }
  if (g_PictureBank[2]) {
    for (int32_t key : g_PictureBank[2]->Keys()) s += "picture " + std::to_string(key) + "\n";
  }
  return s;
}

}  // namespace

// A project file is unpacked as it is read, through a window that moves
// along the text. Whatever the window's size, lines, blocks, overlong lines
// and damage read as they do from the whole text.
TEST_F(ProjectTextTest, AStreamedReadMakesTheSameProjectThroughAnyWindow) {
  std::string picture(16, '\0');
  picture[1] = 2;
  picture[3] = 2;
  picture[4] = 8;
  // In order: blocks of several kinds with three pictures in 48 bytes; a macro block and an
  // overlong line; 900 bytes without a line end; zero bytes followed by blanks; and a block that
  // promises 4000 bytes but has 16. The damaged ones matter as much as the good ones, since their
  // messages must match too.
  const std::string texts[] = {
      Text({"[Application]", "ClockMacroLen=5"}) + "AB\r\nC" + "\r\n" + Text({"[Screen]", "ID=1", "OpenMacroLen=3"}) +
          "[X]\r\n" + Text({"[SaveScreen]", "SaveScrDelayTime=10", "SaveScrCount=2"}) +
          std::string("\x03\x00\x07\x00", 4) + "\r\n" + Text({"[SystemMessage]", "LangName0=English", "English=4"}) +
          "[Y]\n\r\n" + Text({"[Background]", "Size=48"}) + picture + picture + picture + "\r\n" +
          Text({"[Screen]", "ID=2", "[Element]", "Type=2", "SubType=1", "X=4", "[State]", "Value=0", "FgColor=9"}),
      Text({"[Screen]", "ID=1", "[Element]", "Type=1", "SubType=1", "ButtonOnMacroLen=16"}) + "[Screen]\r\nID=7\r\n" +
          "\r\n" + Text({"[Element]", "Type=2", "SubType=1", "X=6", "BgColor=" + std::string(600, '7'), "Y=1"}),
      Text({"[Screen]", "ID=1", "[Element]", "Type=2", "SubType=1", "X=3"}) + std::string(900, 'k'),
      Text({"[Screen]", "ID=1"}) + std::string(40, '\0') + "  \r\n",
      Text({"[Screen]", "ID=1", "[Background]", "Size=4000"}) + picture,
  };
  for (const std::string& text : texts) {
    std::string expected;
    {
      // The inner scope ends this content before the streamed reads begin. Its destructor clears
      // the bank slots that point into it, so a streamed read cannot pick up the pictures of the
      // whole one.
      CProjectContent whole;
      // Summary takes the content by reference, so it sees the finished read whichever argument is
      // evaluated first.
      expected = Summary(Parse(text, whole), whole);
    }
    // A window of 1 is smaller than a CR LF pair, and 7 and 64 split lines and blocks at shifting
    // places; 1000 takes in the shorter texts completely.
    for (size_t window : {1, 7, 64, 1000}) {
      SCOPED_TRACE(expected + " through a window of " + std::to_string(window));
      // Every window starts from the same globals; otherwise a value left by the read before could
      // hide a difference.
      TearDown();
      SetUp();
      ProjectContentStream stream(window);
      ASSERT_TRUE(stream.OpenBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), SIZE_MAX));
      ProjectReadOptions options;
      options.panelVersion = "3.1000";
      CProjectContent streamed;
      EXPECT_EQ(Summary(ParseProjectText(stream, 0, options, streamed), streamed), expected);
    }
  }
}

// A project written by python3 from the container's layout (as the bomb
// projects below): 300 screens, and a picture block far larger than the
// reader's window between them; then the same file cut short, and with its
// CRC damaged.
constexpr char kLargeScript[] = R"(
import gzip, struct, sys
folder = sys.argv[1]
header = b"GZ" + struct.pack("<HHI", 30, 0, 0xAE320401) + bytes(24)
record = bytes([0, 2, 0, 2, 8]) + bytes(11)
text = b"".join(b"[Screen]\r\nID=%d\r\n[Element]\r\nType=2\r\nSubType=1\r\nX=%d\r\n" % (i, i) for i in range(150))
text += b"[Background]\r\nSize=%d\r\n" % (len(record) * 6400) + record * 6400 + b"\r\n"
text += b"".join(b"[Screen]\r\nID=%d\r\n[Element]\r\nType=2\r\nSubType=1\r\nX=%d\r\n" % (i, i) for i in range(150, 300))
stored = gzip.compress(header + text, compresslevel=1, mtime=0)
open(folder + "/large.cin", "wb").write(stored)
open(folder + "/cut.cin", "wb").write(stored[: len(stored) * 3 // 4])
damaged = bytearray(stored)
damaged[-6] ^= 1
open(folder + "/damaged.cin", "wb").write(bytes(damaged))
)";

TEST_F(ProjectTextTest, AFileIsReadAsItUnpacksAndAFaultyStreamChangesNothing) {
  const std::string folder = platform::MakePrivateTempFolder("large");
  ASSERT_FALSE(folder.empty());
  std::ofstream(folder + "/large.py") << kLargeScript;
  // The script writes three files: the good one, its first three quarters, and a copy with one bit
  // flipped in the sixth byte from the end. A gzip stream ends with four bytes of CRC and four of
  // length, so that byte belongs to the CRC.
  ASSERT_EQ(std::system(("python3 '" + folder + "/large.py' '" + folder + "'").c_str()), 0);
  {
    ResetProjectGlobals();
    CProjectContent content;
    ASSERT_EQ(LoadProjectFile(folder + "/large.cin", {}, content), kProjectLoaded) << content.error;
    ASSERT_EQ(content.screens.size(), 300u);
    // This screen lies behind the picture block of 16 * 6400 = 102400 bytes, so its ID and X show
    // that the reader resumed at the right place.
    EXPECT_EQ(content.screens[299]->GetId(), 299);
    ASSERT_EQ(content.screens[299]->GetElements().size(), 1u);
    EXPECT_EQ(content.screens[299]->GetElements()[0]->GetRect().left, 299);
    ASSERT_NE(g_PictureBank[2], nullptr);
    const std::vector<int32_t> keys = g_PictureBank[2]->Keys();
    ASSERT_EQ(keys.size(), 6400u);
    // Keys are byte offsets into the block: the last of 6400 records of 16 bytes starts at 16 *
    // 6399 = 102384.
    EXPECT_EQ(keys.back(), 16 * 6399);
    EXPECT_EQ(g_ModelId, 0xAE320401u);
  }
  // The damaged file unpacks to its full text, and only the check at the end of the stream can
  // reveal the fault. Such a late failure must still count as unreadable and leave the earlier
  // model and panel width in place.
  for (const char* faulty : {"cut", "damaged"}) {
    SCOPED_TRACE(faulty);
    ResetProjectGlobals();
    // Values that the file and the model database would not give, so any change made by the failed
    // load shows up below.
    g_ModelId = 0x12345678;
    g_PanelWidth = 7;
    CProjectContent content;
    EXPECT_EQ(LoadProjectFile(folder + "/" + faulty + ".cin", {}, content), kProjectUnreadable);
    EXPECT_NE(content.error.find(std::string(faulty) == "cut" ? "cut short" : "damaged"), std::string::npos)
        << content.error;
    EXPECT_EQ(g_ModelId, 0x12345678u);
    EXPECT_EQ(g_PanelWidth, 7);
  }
  platform::RemoveTree(folder);
}

// The reader sizes the panel from the model database: a screen larger than
// the program shows makes the model one it does not support, and nothing of
// the project is taken; the largest screen it shows opens at its size.
TEST_F(ProjectTextTest, AModelWhoseScreenCannotBeShownIsNotSupported) {
  const std::string folder = platform::MakePrivateTempFolder("sizes");
  ASSERT_FALSE(folder.empty());
  // The header takes 34 bytes with a text offset of 30, and the text follows directly behind it,
  // as in the files the scripts write.
  std::vector<uint8_t> content = WriteProjectHeader(30, 0xAE320401);
  const std::string text = Text({"[Screen]", "ID=1"});
  content.insert(content.end(), text.begin(), text.end());
  const std::vector<uint8_t> stored = GzipProjectContent(content, 6);
  ASSERT_FALSE(stored.empty());
  std::ofstream(folder + "/p.cin", std::ios::binary)
      .write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
  SetPanelDatPath(folder + "/Panel.dat");
  // 1024 x 768 is the largest size that loads. Width and height are each exceeded by one on their
  // own, so both limits are tested separately; a width of zero is refused as well.
  const struct {
    int width, height, result;
  } cases[] = {{1024, 768, kProjectLoaded},           {1025, 768, kProjectModelUnsupported},
               {1024, 769, kProjectModelUnsupported}, {2000, 1500, kProjectModelUnsupported},
               {0, 480, kProjectModelUnsupported}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // The file is rewritten for each case and closed at the end of the statement, before the load
    // reads it. The section name is the header's model number in hexadecimal.
    std::ofstream(folder + "/Panel.dat") << "[AE320401]\r\nWidth=" << c.width << "\r\nHeight=" << c.height
                                         << "\r\nSupport=1\r\nVersion=9.9999\r\n";
    ResetProjectGlobals();
    g_ModelId = 0x12345678;
    g_PanelWidth = 7;
    g_PanelHeight = 5;
    CProjectContent read;
    EXPECT_EQ(LoadProjectFile(folder + "/p.cin", {}, read), c.result) << read.error;
    if (c.result == kProjectLoaded) {
      EXPECT_EQ(g_ModelId, 0xAE320401u);
      EXPECT_EQ(g_PanelWidth, c.width);
      EXPECT_EQ(g_PanelHeight, c.height);
      EXPECT_EQ(read.screens.size(), 1u);
    } else {
      EXPECT_EQ(g_ModelId, 0x12345678u);
      EXPECT_EQ(g_PanelWidth, 7);
      EXPECT_EQ(g_PanelHeight, 5);
      // The size is judged before any of the text is taken, so a refusal leaves no screens behind.
      EXPECT_TRUE(read.screens.empty());
    }
  }
  // The path is taken back before its folder is removed, so later tests do not look for the
  // database there.
  SetPanelDatPath("");
  platform::RemoveTree(folder);
}
