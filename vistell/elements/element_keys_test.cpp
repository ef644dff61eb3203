// Keys read from a project text land in the element they name: each row is
// one "key=value" line of an element kind, and the check reads the member
// back through the element's getters. The expected values are the text's own
// numbers (a width of 30 from X=12 ends at 41).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vistell/core/element.h"
#include "vistell/core/globals.h"
#include "vistell/core/project_file.h"
#include "vistell/core/screen.h"
#include "vistell/elements/bar_part_box.h"
#include "vistell/elements/curve_part_box.h"
#include "vistell/elements/display_norm_msg.h"
#include "vistell/elements/display_number_box.h"
#include "vistell/elements/display_slogan.h"
#include "vistell/elements/graph_shapes.h"
#include "vistell/elements/hmi_button.h"
#include "vistell/elements/keypad_button.h"
#include "vistell/elements/lamp_part_box.h"
#include "vistell/elements/register_elements.h"

namespace {

// The frame a button draws for its style 2.
constexpr uint16_t kButtonRoundStyle = 9;

// One key and its check. The line may hold several lines joined by CR LF where a key needs another
// before it, as MaxValue needs WriteMemFmt to settle how its number is read.
struct KeyCase {
  const char* line;
  std::function<bool(const CElement&)> holds;
};

// An element kind as the project text names it: type and subType choose the class, and the two
// lists hold cases for the element's own section and for its state section.
struct Kind {
  const char* name;
  const char* section;  // "[Element]" or "[AuxKey]" before the element
  int type, subType;
  std::vector<KeyCase> keys;
  std::vector<KeyCase> stateKeys;
};

// Casts by reference, so a type and subType that produce another class throw std::bad_cast and
// fail the test instead of handing on a null pointer.
template <typename T>
const T& As(const CElement& e) {
  return dynamic_cast<const T&>(e);
}

// Compares as many leading bytes as the caller lists; the rest of the address is not looked at.
bool AddressIs(const ItemDescriptor& item, std::vector<uint8_t> bytes) {
  return std::memcmp(item.address, bytes.data(), bytes.size()) == 0;
}

// Builds a small project that holds one element: a screen, the element with its type, and one
// state. The tested line goes in just before the state section or just after the state's value, as
// inState says, because a key belongs to the section it stands in.
std::string ProjectText(const Kind& kind, const std::string& line, bool inState) {
  std::string text = "[Screen]\r\nID=1\r\n";
  if (std::strcmp(kind.section, "[AuxKey]") == 0) text += "[AuxKey]\r\n";
  text += "[Element]\r\nType=" + std::to_string(kind.type) + "\r\nSubType=" + std::to_string(kind.subType) + "\r\n";
  // The position comes first, so that a size can be checked against it.
  text += "X=12\r\nY=7\r\n";
  if (!inState) text += line + "\r\n";
  // Written for element keys too, since the key test also checks that the element has a state.
  text += "[State]\r\nValue=0\r\n";
  if (inState) text += line + "\r\n";
  return text;
}

// The keys that elements share. Edges are inclusive: Y=7 with a height of 20 ends at 26. X_Org
// moves the design rectangle and must leave the placed one at 12. Kinds that treat one of these
// keys differently bring their own case for it.
const std::vector<KeyCase> kElementKeys = {
    {"Width=30", [](const CElement& e) { return e.GetRect().right == 41 && e.GetDrawingWidth() == 30; }},
    {"Height=20", [](const CElement& e) { return e.GetRect().bottom == 26 && e.GetDrawingHeight() == 20; }},
    {"X_Org=3", [](const CElement& e) { return e.GetDesignRect().left == 3 && e.GetRect().left == 12; }},
    {"Style=2", [](const CElement& e) { return e.GetFrameStyle() == kFrameStyleOf2; }},
    {"BorderColor=12345", [](const CElement& e) { return e.GetBorderColour() == 12345u; }},
    {"ReadMemLen=2", [](const CElement& e) { return e.GetReadItem().memLen == 2 && e.GetReadItem().count == 1; }},
    {"ReadMemFmt=4", [](const CElement& e) { return e.GetReadFormat() == 4; }},
    {"ReadVar=0100A0",
     [](const CElement& e) {
       return AddressIs(e.GetReadItem(), {0x01, 0x00, 0xA0});
     }},
    {"WriteMemLen=3", [](const CElement& e) { return e.GetWriteItem().memLen == 3; }},
    {"WriteMemFmt=1", [](const CElement& e) { return e.GetWriteFormat() == 1; }},
    {"WriteVar=0200B1",
     [](const CElement& e) {
       return AddressIs(e.GetWriteItem(), {0x02, 0x00, 0xB1});
     }},
    {"Level=5", [](const CElement& e) { return e.GetLevel() == 5; }},
    {"FastRefresh=1", [](const CElement& e) { return e.IsFastRefresh(); }},
    {"Variation=1", [](const CElement& e) { return e.IsVariation(); }},
};

// Each key has a number of its own, so a value that lands in a neighbouring member is noticed.
const std::vector<KeyCase> kStateKeys = {
    {"FgColor=63488", [](const CElement& e) { return e.GetState()->foreColour == 63488u; }},
    {"BgColor=31", [](const CElement& e) { return e.GetState()->backColour == 31u; }},
    {"PictureOffset=17", [](const CElement& e) { return e.GetState()->pictureOffset == 17; }},
    {"PictureCoordX=4", [](const CElement& e) { return e.GetState()->pictureX == 4; }},
    {"PictureCoordY=6", [](const CElement& e) { return e.GetState()->pictureY == 6; }},
    {"TransColor1=2016", [](const CElement& e) { return e.GetState()->transColour == 2016u; }},
    {"FontColor=1984", [](const CElement& e) { return e.GetState()->fontColour == 1984u; }},
    {"Twinkle=1", [](const CElement& e) { return e.GetState()->twinkle == 1u; }},
    {"TextOffset=9", [](const CElement& e) { return e.GetState()->textOffset == 9; }},
};

std::vector<Kind> Kinds() {
  // The button must stay third, as the line splitting test takes it by index. Some members hold a
  // derived number: nState 5 gives the highest state 4, RoundRadius 10 the radius 5 and GridNumber
  // 4 three grid lines. A case with a key from the shared list replaces the shared case, which is
  // how the trend curve can expect its read address to stay zero.
  std::vector<Kind> kinds = {
      {"number display",
       "[Element]",
       5,
       1,
       {{"WriteMemFmt=3\r\nMaxValue=250",
         [](const CElement& e) { return As<CDisplayNumberBox>(e).GetMaxValue() == 250u; }},
        {"WriteMemFmt=3\r\nMinValue=3", [](const CElement& e) { return As<CDisplayNumberBox>(e).GetMinValue() == 3u; }},
        {"FontOffset=2", [](const CElement& e) { return As<CDisplayNumberBox>(e).GetFontOffset() == 2; }}},
       {}},
      {"moving slogan",
       "[Element]",
       5,
       7,
       {{"MoveCount=4", [](const CElement& e) { return As<CDisplaySlogan>(e).GetMoveCount() == 4; }},
        {"MoveTime=300", [](const CElement& e) { return As<CDisplaySlogan>(e).GetMoveTime() == 300; }},
        {"Direction=1", [](const CElement& e) { return As<CDisplaySlogan>(e).GetDirection() == 1; }}},
       {}},
      {"button",
       "[Element]",
       1,
       1,
       {{"GoToScreen=42", [](const CElement& e) { return As<CHMIButton>(e).GetGoToScreen() == 42; }},
        {"WriteMemFmt=3\r\nMaxValue=99", [](const CElement& e) { return As<CHMIButton>(e).GetMaxValue() == 99u; }},
        {"WriteMemFmt=3\r\nMinValue=1", [](const CElement& e) { return As<CHMIButton>(e).GetMinValue() == 1u; }},
        {"DotNum=2", [](const CElement& e) { return As<CHMIButton>(e).GetDotNum() == 2; }},
        // A button's style 2 is the round frame, not the sunken one.
        {"Style=2", [](const CElement& e) { return e.GetFrameStyle() == kButtonRoundStyle; }}},
       {}},
      {"aux key",
       "[AuxKey]",
       1,
       1,
       {{"KeyID=13", [](const CElement& e) { return As<CHMiAuxkey>(e).GetKeyId() == 13u; }},
        {"GoToScreen=8", [](const CElement& e) { return As<CHMIButton>(e).GetGoToScreen() == 8; }},
        {"Style=2", [](const CElement& e) { return e.GetFrameStyle() == kButtonRoundStyle; }}},
       {}},
      {"bar",
       "[Element]",
       3,
       1,
       {{"ShowRange=1", [](const CElement& e) { return As<CBarPart1Box>(e).ShowsRange(); }},
        {"ShowTarget=1", [](const CElement& e) { return As<CBarPart1Box>(e).ShowsTarget(); }},
        {"TargetColor=2016", [](const CElement& e) { return As<CBarPart1Box>(e).TargetColour() == 2016u; }},
        {"LRegionColor=31", [](const CElement& e) { return As<CBarPart1Box>(e).LowRegionColour() == 31u; }},
        {"HRegionColor=63488", [](const CElement& e) { return As<CBarPart1Box>(e).HighRegionColour() == 63488u; }},
        // The deviation colour is the upper region's under its other name.
        {"DeviationColor=1984", [](const CElement& e) { return As<CBarPart1Box>(e).HighRegionColour() == 1984u; }},
        {"BarStyle=2", [](const CElement& e) { return As<CBarPart1Box>(e).GetBarStyle() == 2; }},
        {"MinMaxVariation=1", [](const CElement& e) { return As<CBarPart1Box>(e).HasMinMaxVariation(); }}},
       {}},
      // A deviation bar has no varying bounds: the key is left to the base.
      {"deviation bar",
       "[Element]",
       3,
       2,
       {{"MinMaxVariation=1", [](const CElement& e) { return !As<CBarPart2Box>(e).HasMinMaxVariation(); }}},
       {}},
      {"lamp",
       "[Element]",
       2,
       1,
       {{"nState=5", [](const CElement& e) { return As<CLampPart1Box>(e).GetHighestState() == 4; }},
        {"Style=2", [](const CElement& e) { return e.GetFrameStyle() == kButtonRoundStyle; }}},
       {}},
      {"message display",
       "[Element]",
       5,
       6,
       {{"nState=3", [](const CElement& e) { return As<CDisplayNormMsg>(e).GetLastState() == 2; }}},
       {}},
      {"rectangle",
       "[Element]",
       10,
       2,
       {{"RoundRadius=10", [](const CElement& e) { return As<CGraphPart2Box>(e).GetCornerRadius() == 5; }},
        // Shapes keep the style number as written.
        {"Style=2", [](const CElement& e) { return e.GetFrameStyle() == 2; }}},
       {}},
      {"line",
       "[Element]",
       10,
       1,
       {{"LineStyle=1", [](const CElement& e) { return As<CGraphPart1Box>(e).GetLineStyle() == 1; }},
        {"Style=2", [](const CElement& e) { return e.GetFrameStyle() == 2; }}},
       {}},
      {"trend curve",
       "[Element]",
       8,
       1,
       {{"GridNumber=4", [](const CElement& e) { return As<CCurvePart1Box>(e).GetGridLines() == 3; }},
        {"GridColor=2016", [](const CElement& e) { return As<CCurvePart1Box>(e).GetGridColour() == 2016u; }},
        {"nField=3", [](const CElement& e) { return As<CCurvePart1Box>(e).GetFieldCount() == 3; }},
        // The panel sends the curve as pixels: the address is not kept.
        {"ReadVar=0100A0",
         [](const CElement& e) {
           return AddressIs(e.GetReadItem(), {0x00, 0x00, 0x00});
         }}},
       {}},
      {"keypad key",
       "[Element]",
       15,
       1,
       {{"ASCIIValue=65", [](const CElement& e) { return As<CKeypadButton>(e).GetAsciiValue() == 65; }}},
       {}},
  };
  // Every kind takes the keys all elements share (unless it reads one its own
  // way), and the shared state keys.
  for (Kind& kind : kinds) {
    // Tells whether the kind has a case of its own for the line's key. A case counts under its
    // first key, so the number display's WriteMemFmt=3 with MaxValue takes the place of the shared
    // WriteMemFmt=1.
    const auto own = [&kind](const std::string& line) {
      const std::string name = line.substr(0, line.find('='));
      for (const KeyCase& k : kind.keys) {
        // Matches at the start of the line and with the equals sign, so that a key which merely
        // begins with the same letters does not count.
        if (std::string(k.line).rfind(name + "=", 0) == 0) return true;
      }
      return false;
    };
    for (const KeyCase& shared : kElementKeys) {
      if (!own(shared.line)) kind.keys.push_back(shared);
    }
    kind.stateKeys = kStateKeys;
  }
  return kinds;
}

class ElementKeysTest : public ::testing::Test {
 protected:
  // Globals are reset before and after each test so that none sees what another left; the model
  // and panel size follow the resets so that they still stand when a text is parsed.
  void SetUp() override {
    RegisterElementClasses();
    ResetCoreGlobals();
    ResetProjectGlobals();
    g_ModelId = 0xAE640801;
    g_PanelWidth = 640;
    g_PanelHeight = 480;
  }
  void TearDown() override {
    ResetCoreGlobals();
    ResetProjectGlobals();
  }

  // The only element of the text's screen, or null.
  static const CElement* Read(const std::string& text, CProjectContent& content) {
    // The returned element lives in the caller's content, which must outlast the pointer. Null
    // stands for a text that did not load or that gave other than one screen with one element.
    const int result =
        ParseProjectText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0, ProjectReadOptions{}, content);
    if (result != kProjectLoaded || content.screens.size() != 1) return nullptr;
    const CScreen& screen = *content.screens[0];
    // Aux keys are kept in a list apart from the other elements; when that list has entries, it is
    // the one looked at.
    const auto& elements = screen.GetAuxKeys().empty() ? screen.GetElements() : screen.GetAuxKeys();
    return elements.size() == 1 ? elements[0] : nullptr;
  }
};

TEST_F(ElementKeysTest, EachKeyOfTheTextSetsItsMember) {
  for (const Kind& kind : Kinds()) {
    for (const auto* list : {&kind.keys, &kind.stateKeys}) {
      const bool inState = list == &kind.stateKeys;
      for (const KeyCase& key : *list) {
        // Fresh for each key, so no case sees what an earlier line set.
        CProjectContent content;
        const CElement* element = Read(ProjectText(kind, key.line, inState), content);
        // A missing element or state stops the test, because the check below would follow a null
        // pointer; a wrong member just fails its own case, and the rest still run.
        ASSERT_NE(element, nullptr) << kind.name << ": " << key.line << " " << content.error;
        ASSERT_NE(element->GetState(), nullptr) << kind.name;
        EXPECT_TRUE(key.holds(*element)) << kind.name << ": " << key.line;
      }
    }
  }
}

// How a line splits: blanks, CR and LF leave the key, CR and LF are trimmed
// from both ends of the value, a NUL byte ends the line's text, and a line
// beyond 511 bytes is dropped whole while the next one still counts (a
// button goes to screen 1 until told otherwise).
TEST_F(ElementKeysTest, LinesSplitIntoKeyAndValueAsWritten) {
  // Copies the entry, as the list itself is gone at the end of the statement. A button has both a
  // level and a screen to go to, so a lost or leaking line shows in one of two numbers.
  const Kind button = Kinds()[2];
  // 612 bytes, past the limit because of its blanks. Were it cut and not dropped, the screen would
  // come out as 4 instead of 1.
  const std::string overlong = "GoToScreen=4" + std::string(600, ' ');
  const struct {
    // A std::string because one row has a NUL in the middle: built with its length of 20, it
    // carries GoToScreen=9 behind the NUL, which must have no effect.
    std::string lines;
    // A line without an equals sign sets nothing, so the level stays 0. The first equals sign
    // splits the line: in Level=5=6 the value is 5=6, and its number ends at the second one.
    int level, goTo;
  } cases[] = {
      {"Level = 5", 5, 1},
      {" Le vel=5", 5, 1},
      {"Level=5\r", 5, 1},
      {"Level=\n5\n", 5, 1},
      {std::string("Level=5\0GoToScreen=9", 20), 5, 1},
      {"Level", 0, 1},
      {"Level=5=6", 5, 1},
      {overlong + "\r\nLevel=5", 5, 1},
      {"GoToScreen=3\r\nLevel=2", 2, 3},
  };
  for (const auto& c : cases) {
    CProjectContent content;
    const CElement* element = Read(ProjectText(button, c.lines, false), content);
    ASSERT_NE(element, nullptr) << c.lines << " " << content.error;
    EXPECT_EQ(element->GetLevel(), c.level) << c.lines;
    EXPECT_EQ(As<CHMIButton>(*element).GetGoToScreen(), c.goTo) << c.lines;
  }
}

}  // namespace
