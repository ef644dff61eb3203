/*
 * Exercises elements and screens by feeding them project keys as text and reading the result back
 * through getters. The fixture resets the globals and installs a recorder in place of the real
 * item registrar, so tests can see which items an element announces. Key order matters in many
 * tests, because a key acts at once on what earlier keys left behind. The cases cover geometry,
 * shared keys, states, pen input, texts, macro blocks and screens.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui_services.h"
#include "vistell/core/dummy_element.h"
#include "vistell/core/element.h"
#include "vistell/core/element_factory.h"
#include "vistell/core/globals.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/screen.h"

namespace {

// What one registrar call passed on, reduced to plain values so that nothing refers to the
// descriptor afterwards.
struct Registration {
  uint16_t screen;
  uint32_t element;
  uint8_t firstByte;
  uint16_t count;
};
// Global because the registrar is a plain function and has no object to store its calls in.
std::vector<Registration> g_registered;
void Record(uint16_t screen, uint32_t element, const ItemDescriptor& item) {
  g_registered.push_back({screen, element, item.address[0], item.count});
}

class ElementTest : public ::testing::Test {
 protected:
  // Globals are reset first, so a test starts from the defaults whatever the one before it left,
  // and the recorder goes in last with an empty list.
  void SetUp() override {
    ResetCoreGlobals();
    ResetProjectGlobals();
    g_registered.clear();
    SetElementItemRegistrar(&Record);
  }
  void TearDown() override {
    // Removes the recorder so that elements made outside this fixture do not add to the list.
    SetElementItemRegistrar(nullptr);
    ResetProjectGlobals();
  }
  // Passes on the element's answer: 1 for a key it takes, 0 for one it leaves.
  int Key(CElement& e, const char* key, const char* value) { return e.ParseProperty(cursor_, key, value); }
  int StateKey(CElement& e, const char* key, const char* value) { return e.ParseStateProperty(cursor_, key, value); }
  ProjectCursor cursor_;
};

TEST_F(ElementTest, RectangleFollowsKeyOrder) {
  CElement e;
  e.Init();
  Key(e, "X", "10");
  Key(e, "Y", "20");
  Key(e, "Width", "100");
  Key(e, "Height", " 50");
  // The edges are inclusive: right is 10 + 100 - 1 = 109 and bottom 20 + 50 - 1 = 69. The blank
  // before 50 does no harm to a number.
  EXPECT_EQ(e.GetRect(), (RECT{10, 20, 109, 69}));
  Key(e, "Width_Org", "80");  // drawing size only
  EXPECT_EQ(e.GetRect(), (RECT{10, 20, 109, 69}));
  EXPECT_EQ(e.GetDrawingWidth(), 80);
  // The design rectangle uses the drawing width: 10 + 80 - 1 = 89.
  EXPECT_EQ(e.GetDesignRect().right, 89);
  CElement late;
  late.Init();
  // Width sets right to 0 + 30 - 1 = 29, and X then moves the left edge alone, leaving a rectangle
  // 25 wide.
  Key(late, "Width", "30");  // before X: right from the old left
  Key(late, "X", "5");
  EXPECT_EQ(late.GetRect(), (RECT{5, 0, 29, 0}));
}

// Positions beyond the panel's 16 bits and sizes beyond four panels are
// brought to their nearest end, so that the rectangle's sums stay exact (no
// overflow, no wrap to another place) and drawing stays within memory.
TEST_F(ElementTest, HostileGeometryIsHeldToThePanelRange) {
  // Positions are held to -32768..32767 and sizes to 0..4096. In the second case the width becomes
  // 4096, so right is -32768 + 4095, and the height -7 becomes 0, so bottom is 5 - 1 = 4.
  struct Case {
    const char* x;
    const char* y;
    const char* width;
    const char* height;
    RECT rect;
  } cases[] = {
      {"0", "11111111111", "100", "50", {0, 32767, 99, 32767 + 49}},
      {"-11111111111", "5", "2147483647", "-7", {-32768, 5, -32768 + 4095, 4}},
      {"40000", "-40000", "65535", "4097", {32767, -32768, 32767 + 4095, -32768 + 4095}},
      {"-32768", "32767", "4096", "0", {-32768, 32767, -32768 + 4095, 32766}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.x) + "," + c.y + " " + c.width + "x" + c.height);
    CElement e;
    e.Init();
    Key(e, "X", c.x);
    Key(e, "Y", c.y);
    Key(e, "Width", c.width);
    Key(e, "Height", c.height);
    EXPECT_EQ(e.GetRect(), c.rect);
    EXPECT_EQ(e.GetDesignRect(), c.rect);
    EXPECT_EQ(e.GetDrawingWidth(), c.rect.right - c.rect.left + 1);
    // A height of 0 puts bottom one above top, and the sum still comes to 0: 4 - 5 + 1.
    EXPECT_EQ(e.GetDrawingHeight(), c.rect.bottom - c.rect.top + 1);
    // The drawing keys must be held to the same limits, or the design rectangle would part from
    // the other one here.
    Key(e, "X_Org", c.x);
    Key(e, "Width_Org", c.width);
    EXPECT_EQ(e.GetDesignRect().right, c.rect.right);
    // The lowest 32-bit number, which has no positive counterpart. Nothing is expected of the
    // angle; the call just has to get through.
    Key(e, "nAngle", "-2147483648");
  }
}

TEST_F(ElementTest, SharedKeysAndTheOnesLeftToTheClass) {
  CElement e;
  e.Init();
  struct Case {
    const char* key;
    const char* value;
    int taken;
  } cases[] = {{"Style", "2", 1}, {"BorderColor", "31", 1}, {"Level", "7", 1}, {"ReadMemFmt", "3", 1},
               {"FastRefresh", "9", 1}, {"Variation", "0", 1}, {"ReadMemType", "x", 1}, {"nAngle", "90", 1},
               {"LeadingZreo", "1", 0}, {"FontSize", "12", 0}};
  for (const Case& c : cases) EXPECT_EQ(Key(e, c.key, c.value), c.taken) << c.key;
  // The style is a translated value, not the number in the key: "2" becomes 10.
  EXPECT_EQ(e.GetFrameStyle(), 10);
  EXPECT_EQ(e.GetBorderColour(), 31u);
  EXPECT_EQ(e.GetLevel(), 7);
  EXPECT_EQ(e.GetReadFormat(), 3);
  EXPECT_TRUE(e.IsFastRefresh());
  EXPECT_EQ(e.GetAngle(), 90);
  // Style is matched as text, unlike Height above: " 1" with a blank is not "1" and gives 0, as
  // does the unknown "4".
  for (auto [text, style] : {std::pair{"1", 5}, {"3", 16}, {" 1", 0}, {"4", 0}}) {
    Key(e, "Style", text);
    EXPECT_EQ(e.GetFrameStyle(), style) << text;
  }
}

TEST_F(ElementTest, ItemsRegisterUnderScreenAndIdExceptTheUnpolledCodes) {
  CScreen screen(RECT{0, 0, 319, 239});
  screen.SetId(4);
  for (uint32_t code : {0x10001u, 0x70001u, 0x60001u}) {
    auto* e = new CElement();
    e->SetTypeCode(code);
    e->Init();
    // The element joins its screen before its item keys arrive, because a registration carries the
    // screen's id and the element's own.
    e->SetScreen(&screen);
    screen.AddElement(e);
    Key(*e, "ReadMemLen", "3");
    Key(*e, "ReadVar", "A1B2");
    Key(*e, "WriteMemLen", "2");
    Key(*e, "WriteVar", "C3");
  }
  // One comes from 0x10001, whose write item is not announced, and two from 0x60001.
  ASSERT_EQ(g_registered.size(), 3u);  // none for 0x70001
  EXPECT_EQ(g_registered[0].screen, 4);
  EXPECT_EQ(g_registered[0].element, 1u);
  EXPECT_EQ(g_registered[0].firstByte, 0xA1);
  EXPECT_EQ(g_registered[1].element, 3u);
  // 0x60001 reads what it writes: its write item is registered as its read item.
  EXPECT_EQ(g_registered[2].element, 3u);
  EXPECT_EQ(g_registered[2].firstByte, 0xC3);
  EXPECT_EQ(g_registered[2].count, 1);
  // The length follows the write item too: 2 from WriteMemLen has replaced the 3 from ReadMemLen.
  EXPECT_EQ(screen.GetElements()[2]->GetReadItem().memLen, 2);
}

TEST_F(ElementTest, StatesAreNumberedByOrderNotByValue) {
  CElement e;
  e.Init();
  EXPECT_EQ(StateKey(e, "FgColor", "1"), 0);  // no state yet
  e.AddState(0);
  StateKey(e, "FgColor", "11");
  e.AddState(5);
  StateKey(e, "BgColor", "22");
  // The value 5 above became index 1, so 1 now names a state that exists and the count stays at 2.
  e.AddState(1);  // repeats: the keys go to the current state
  StateKey(e, "PictureOffset", "212");
  StateKey(e, "TransColor2", "9");
  EXPECT_EQ(e.GetStateCount(), 2);
  EXPECT_EQ(e.GetStateIndex(), 1);
  EXPECT_EQ(e.GetStates()[0]->foreColour, 11u);
  EXPECT_EQ(e.GetStates()[1]->backColour, 22u);
  EXPECT_EQ(e.GetStates()[1]->pictureOffset, 212);
  EXPECT_EQ(e.GetStates()[1]->transColour, 9u);
  // An offset no key has set stays at -1.
  EXPECT_EQ(e.GetStates()[0]->pictureOffset, -1);
}

TEST_F(ElementTest, RemovingAStateKeepsTheCurrentOneValid) {
  CElement e;
  e.Init();
  e.RemoveState(0);  // fewer than two: nothing
  for (int32_t v = 0; v < 3; ++v) e.AddState(v);
  e.RemoveState(2);  // the last one: the one before becomes current
  EXPECT_EQ(e.GetStateCount(), 2);
  EXPECT_EQ(e.GetStateIndex(), 1);
  EXPECT_EQ(e.GetState(), e.GetStates()[1]);
  e.SelectState(0);
  // Removing the first state moves the other one down to index 0, and GetState must follow it
  // there instead of keeping the removed one.
  e.RemoveState(0);
  EXPECT_EQ(e.GetStateCount(), 1);
  EXPECT_EQ(e.GetState(), e.GetStates()[0]);
  e.RemoveState(0);  // a single state stays
  e.SelectState(5);  // out of range: nothing changes
  EXPECT_EQ(e.GetStateIndex(), 0);
}

TEST_F(ElementTest, BasePenDownBeepsOnTheElementAndTakesNothing) {
  platform::RecordingUiServices ui;
  platform::SetUiServices(&ui);
  CElement e;
  e.Init();
  ProjectCursor cursor;
  for (auto [k, v] : {std::pair{"X", "10"}, {"Y", "10"}, {"Width", "5"}, {"Height", "5"}}) e.ParseProperty(cursor, k, v);
  // X 10 with width 5 covers 10 to 14, so 14 is the last column inside and 15 the first outside.
  // Both calls return 0; the single beep is what tells them apart.
  EXPECT_EQ(e.PenDown(14, 14), 0);
  EXPECT_EQ(e.PenDown(15, 14), 0);
  // Taken out before ui goes out of scope, so the platform is not left with a pointer to it.
  platform::SetUiServices(nullptr);
  EXPECT_EQ(ui.Beeps(), (std::vector<unsigned>{0xFFFFFFFFu}));
}

TEST_F(ElementTest, TextOffsetsPerLanguage) {
  // Three languages leave offsets 0 to 2. The number in the key is the index, so TextOffset2 fills
  // the last one and TextOffset3 has no place.
  g_TotalLanguage = 3;
  CPrivateAVISBitmap* fakeBank = reinterpret_cast<CPrivateAVISBitmap*>(&g_TotalLanguage);  // only tested for null
  CElement e;
  e.Init();
  e.AddState(0);
  EXPECT_EQ(StateKey(e, "TextOffset2", "40"), 1);
  EXPECT_EQ(StateKey(e, "TextOffset3", "50"), 1);  // taken and ignored
  EXPECT_EQ(e.GetState()->textOffsets, (std::vector<int32_t>{-1, -1, 40}));
  EXPECT_EQ(e.GetStateTextOffset(), -1);  // no text bank
  g_PictureBank[3] = fakeBank;
  g_CurrentLanguage = 2;
  // With a bank in slot 3, the current language picks the offset at index 2.
  EXPECT_EQ(e.GetStateTextOffset(), 40);
  // The pointer is no real bitmap, so it must be gone before other code could use it as one.
  g_PictureBank[3] = nullptr;
}

TEST_F(ElementTest, MacroBlocksAreSkippedWithinTheData) {
  const uint8_t bytes[10] = {};
  ProjectCursor cursor(bytes, sizeof(bytes));
  CElement e;
  e.Init();
  // The value is the length of a block that follows the key, so the cursor moves on by 4.
  e.ParseProperty(cursor, "AfterExecMacroLen", "4");
  EXPECT_EQ(cursor.pos, 4u);
  // Only 6 bytes are left of the 40 asked for: the cursor stops at the end, 10, and the flag
  // records the shortfall.
  e.ParseProperty(cursor, "BeforeExecMacroLen", "40");
  EXPECT_EQ(cursor.pos, 10u);
  EXPECT_TRUE(cursor.truncated);
}

TEST_F(ElementTest, DeletedElementGivesBackTheCapture) {
  auto* e = new CElement();
  SetCapturedElement(e);
  // Without the destructor's release the capture would go on pointing at freed memory.
  delete e;
  EXPECT_EQ(GetCapturedElement(), nullptr);
}

TEST_F(ElementTest, DummyTakesNoKeyAndClearsItsCode) {
  // Type 3 has rows for subtypes 1 and 2 alone, so 3:3 becomes a dummy.
  CElement* e = CreateElement((3 << 16) | 3, 0);  // not in the table
  ASSERT_NE(e, nullptr);
  EXPECT_NE(dynamic_cast<CDummyElement*>(e), nullptr);
  EXPECT_EQ(e->GetTypeCode(), 0u);
  EXPECT_EQ(Key(*e, "X", "5"), 0);
  e->AddState(0);
  // A dummy refuses state keys even after AddState, where the base class would take FgColor.
  EXPECT_EQ(StateKey(*e, "FgColor", "5"), 0);
  delete e;
}

TEST_F(ElementTest, ScreenIdsAndSubScreenGeometry) {
  CScreen screen(RECT{0, 0, 319, 239});
  for (int i = 0; i < 3; ++i) screen.AddElement(new CElement());
  screen.AddAuxKey(new CElement());
  screen.AddAuxKey(new CElement());
  // Elements are numbered from 1 in the order they are added, while aux key numbers sit in the
  // upper 16 bits, the second being 0x20000.
  EXPECT_EQ(screen.GetElements()[2]->GetId(), 3u);
  EXPECT_EQ(screen.GetAuxKeys()[1]->GetId(), 0x20000u);
  ProjectCursor cursor;
  // The key counts as taken although it does nothing until IsSubScreen is set.
  EXPECT_EQ(screen.ParseProperty(cursor, "SubScreenX", "100"), 1);  // main screen: no change
  EXPECT_EQ(screen.GetRect(), (RECT{0, 0, 319, 239}));
  CScreen sub(RECT{0, 0, 319, 239});
  for (auto [k, v] : {std::pair{"IsSubScreen", "1"}, {"SubScreenX", "100"}, {"SubScreenY", "50"}, {"Width", "200"},
                      {"Height", "100"}}) {
    sub.ParseProperty(cursor, k, v);
  }
  // A screen's right edge is left plus width, 100 + 200 = 300, without the 1 that elements
  // subtract.
  EXPECT_EQ(sub.GetRect(), (RECT{100, 50, 300, 150}));
  // Beyond the panel's range: held to it, the size kept while it moves.
  CScreen far(RECT{0, 0, 319, 239});
  for (auto [k, v] : {std::pair{"IsSubScreen", "1"}, {"Width", "99999999999"}, {"SubScreenX", "2147483647"},
                      {"SubScreenY", "-11111111111"}, {"Height", "-5"}}) {
    far.ParseProperty(cursor, k, v);
  }
  // The width was held to 4096 before X arrived, and the move kept it. The height -5 became 0, so
  // bottom equals top.
  EXPECT_EQ(far.GetRect(), (RECT{32767, -32768, 32767 + 4096, -32768}));
  g_TotalLanguage = 3;
  sub.ParseProperty(cursor, "IsUseTitleBar", "1");
  // Index 3 lies past the three languages and is dropped, while TitleTextOffset1 fills index 1.
  sub.ParseProperty(cursor, "TitleTextOffset3", "7");
  sub.ParseProperty(cursor, "TitleTextOffset1", "8");
  EXPECT_EQ(sub.GetTitleOffsets(), (std::vector<int32_t>{-1, 8, -1}));
  EXPECT_EQ(sub.ParseProperty(cursor, "Unknown", "1"), 0);
}

}  // namespace
