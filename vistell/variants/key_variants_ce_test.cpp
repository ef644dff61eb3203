// The CE buttons, function keys and keypad keys: glossy faces and their
// pressed look, the round key, the invalid look, the padlock, the blink and
// the factory. Expected pixels are worked out by hand from the look's rules
// (rows, radii and boxes in the comments); colours of the shades come from
// the drawing library's own shade of a colour.
#include "vistell/variants/key_variants_ce.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "vistell/core/element_factory.h"
#include "vistell/core/globals.h"
#include "vistell/gfx/fills.h"
#include "vistell/gfx/globals.h"
#include "vistell/variants/testing/ce_face_test_util.h"
#include "vistell/variants/lamp_variants_ce.h"
#include "vistell/variants/testing/variant_test_util.h"

namespace {

constexpr uint32_t kToggle = 0x10001, kSet = 0x20001, kFunction = 0x1000C, kKeypad = 0x1000F;
constexpr int kFace = 0x0841;  // dark, so its shades stand well apart from it
constexpr int kPicture = 0x001F;
// The two-pixel bevel's outer greys.
constexpr int kBevelLight = 0xCE79, kBevelDark = 0x10A2;

KeyList Key(int w, int h, const char* style, KeyList more = {}) {
  KeyList keys{{"X", "0"},         {"Y", "0"},          {"Width", std::to_string(w)},
               {"Height", std::to_string(h)}, {"Style", style}, {"ReadMemLen", "2"},
               {"ReadMemFmt", "3"}, {"ReadVar", "0100A0"}};
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

std::vector<KeyList> States(int n, KeyList more = {}) {
  KeyList state{{"FgColor", std::to_string(kFace)}, {"FontColor", "0"}};
  state.insert(state.end(), more.begin(), more.end());
  return std::vector<KeyList>(static_cast<size_t>(n), state);
}

class KeyLooksCE : public ProcessTest {
 protected:
  void TearDown() override {
    g_LevelPromptFlags = 0;
    g_StartLevel = 0;
    ProcessTest::TearDown();
  }
  std::unique_ptr<CHMIButtonCE> Button(int w, int h, const char* style, KeyList more = {},
                                       KeyList stateKeys = {}, uint32_t code = kSet) {
    return MakeVariant<CHMIButtonCE>(kModelCE, code, Key(w, h, style, more), States(2, stateKeys));
  }
};

TEST_F(KeyLooksCE, AReleasedKeyIsGlossyAndAPressedOneAGradientOverSixTenths) {
  // 80 x 60, Style 0: the glossy face (grey edge, white line inside it, the
  // colour at the bottom); pressed, a gradient from the shade 60 per cent
  // lighter at the top reaches the colour in row 36 = 60 x 0.6, the colour
  // below, and a sunken frame on the edge (shadow all round, black third ring
  // top left).
  auto key = Button(80, 60, "0");
  ASSERT_TRUE(key);
  const int light60 = GfxLightenRgb565(kFace, 60);
  {
    Painted p(*key);
    EXPECT_NE(p.At(40, 0), kFace);
    EXPECT_EQ(p.At(40, 1), g_GfxWhiteColour);
    EXPECT_EQ(p.At(40, 57), kFace);
    EXPECT_NE(p.At(40, 10), kFace);
    EXPECT_FALSE(p.Any(0, 0, 79, 59, g_GfxBlackColour));
  }
  key->PenDown(40, 30);
  ASSERT_TRUE(key->IsPressed());
  {
    Painted p(*key);
    EXPECT_EQ(p.At(40, 0), g_GfxShadowColour);
    EXPECT_EQ(p.At(40, 2), g_GfxBlackColour);
    EXPECT_EQ(p.At(0, 30), g_GfxShadowColour);
    EXPECT_FALSE(p.Any(3, 3, 76, 56, g_GfxWhiteColour));
    EXPECT_NE(p.At(40, 3), kFace);
    EXPECT_NE(p.At(40, 34), kFace);  // still inside the gradient
    for (int y = 36; y <= 56; ++y) EXPECT_EQ(p.At(40, y), kFace) << y;
    // Lighter toward the top, never lighter than its top shade.
    EXPECT_GT(p.At(40, 3) & 0x7E0, p.At(40, 20) & 0x7E0);
    EXPECT_LE(p.At(40, 3) & 0x7E0, light60 & 0x7E0);
  }
  key->PenUp(40, 30);
  EXPECT_FALSE(key->IsPressed());
}

TEST_F(KeyLooksCE, StyleFiveTurnsItsRaisedBevelIntoASunkenFrameWhenPressed) {
  // 80 x 60: the bevel sits 4 in; pressed, the outer 4 pixels keep the
  // gradient's rows, the sunken frame starts 4 in (black third ring at 6).
  auto key = Button(80, 60, "1");
  ASSERT_TRUE(key);
  {
    Painted p(*key);
    EXPECT_EQ(p.At(4, 30), kBevelLight);
    EXPECT_EQ(p.At(40, 4), kBevelLight);
    EXPECT_EQ(p.At(75, 30), kBevelDark);
    EXPECT_EQ(p.At(40, 55), kBevelDark);
    EXPECT_EQ(p.At(5, 30), g_GfxWhiteColour);
    EXPECT_EQ(p.At(40, 1), g_GfxWhiteColour);  // the glossy face's white line
  }
  key->PenDown(40, 30);
  Painted p(*key);
  const int top = p.At(40, 0) & 0x7E0;
  EXPECT_GT(top, p.At(40, 20) & 0x7E0);
  EXPECT_LE(top, GfxLightenRgb565(kFace, 60) & 0x7E0);
  EXPECT_EQ(p.At(0, 0), p.At(40, 0));
  EXPECT_EQ(p.At(0, 30), p.At(3, 30));  // no frame in the outer 4 pixels
  EXPECT_EQ(p.At(4, 30), g_GfxShadowColour);
  EXPECT_EQ(p.At(6, 30), g_GfxBlackColour);
  EXPECT_EQ(p.At(40, 6), g_GfxBlackColour);
  EXPECT_NE(p.At(75, 30), kBevelDark);
  EXPECT_EQ(p.At(40, 50), kFace);
}

TEST_F(KeyLooksCE, ARoundKeyFitsItsBoxAndShowsAnInnerRingWhenPressed) {
  struct Case {
    int size, radius;
  };
  // Even 20: radius 9, centre 9, the white ring at 9 - 4 = 5. Odd 21: radius
  // 10, centre 10, the ring at 6.
  for (const Case c : {Case{20, 9}, Case{21, 10}}) {
    SCOPED_TRACE(c.size);
    auto key = Button(c.size, c.size, "2");
    ASSERT_TRUE(key);
    const int centre = (c.size - 1) / 2, ring = c.radius - 4;
    {
      Painted p(*key);
      EXPECT_EQ(p.At(centre - c.radius, centre), g_GfxBlackColour);
      EXPECT_EQ(p.At(centre, centre + c.radius), g_GfxBlackColour);
      EXPECT_EQ(p.At(0, 0), g_GfxTransparentKey);
      EXPECT_EQ(p.At(c.size - 1, c.size - 1), g_GfxTransparentKey);
      EXPECT_EQ(p.At(centre - ring, centre), g_GfxWhiteColour);
      EXPECT_EQ(p.At(centre, centre), kFace);
      EXPECT_NE(p.At(centre - ring + 1, centre), g_GfxBlackColour);
    }
    key->PenDown(centre, centre);
    Painted p(*key);
    EXPECT_EQ(p.At(centre - ring + 1, centre), g_GfxBlackColour);
    EXPECT_EQ(p.At(centre + ring - 1, centre), g_GfxBlackColour);
    EXPECT_EQ(p.At(centre, centre), kFace);
  }
  // 20 wide: nothing reaches column 19, the right edge of the box.
  auto key = Button(20, 20, "2");
  Painted p(*key);
  for (int y = 0; y < 20; ++y) EXPECT_EQ(p.At(19, y), g_GfxTransparentKey) << y;
}

TEST_F(KeyLooksCE, StyleSixteenLeavesTheFaceTransparentAndShowsThePicture) {
  SolidPictureBank bank(10, 10, kPicture);
  auto key = Button(40, 30, "3", {}, {{"PictureOffset", "1"}, {"PictureAlign", "34"}});
  ASSERT_TRUE(key);
  Painted p(*key);
  EXPECT_EQ(p.At(0, 0), g_GfxTransparentKey);
  EXPECT_EQ(p.At(39, 29), g_GfxTransparentKey);
  EXPECT_EQ(p.At(20, 15), kPicture);
  EXPECT_FALSE(p.Any(0, 0, 39, 29, kFace));
}

TEST_F(KeyLooksCE, AButtonBeyondItsStatesShowsTheInvalidLookOnly) {
  // Locked and blinking too: the black raised box hides both.
  g_LevelPromptFlags = 0x2;
  auto key = Button(80, 60, "1", {{"Level", "3"}}, {{"Twinkle", "1"}}, kToggle);
  ASSERT_TRUE(key);
  panel.Serve(0, 2, {2});
  key->Refresh();
  ASSERT_TRUE(key->IsInvalidState());
  for (int i = 0; i < 3; ++i, tick += 1001) {
    Painted p(*key);
    EXPECT_EQ(p.At(40, 30), g_GfxBlackColour);
    EXPECT_EQ(p.At(20, 20), g_GfxBlackColour);
    EXPECT_FALSE(p.Any(8, 8, 71, 51, g_GfxWhiteColour));
  }
  panel.Serve(0, 2, {1});
  key->Refresh();
  ASSERT_FALSE(key->IsInvalidState());
  Painted p(*key);
  EXPECT_NE(p.At(40, 55), g_GfxBlackColour);
}

TEST_F(KeyLooksCE, AFunctionKeyHasNoInvalidLook) {
  auto key = MakeVariant<CFunctionKeyCE>(kModelCE, kFunction, Key(80, 60, "0"), States(1));
  ASSERT_TRUE(key);
  panel.Serve(0, 2, {5});
  key->Refresh();
  Painted p(*key);
  EXPECT_EQ(p.At(40, 57), kFace);
  EXPECT_EQ(p.At(40, 1), g_GfxWhiteColour);
}

// The padlock lies in the box left after the face (8 in for Style 5, 4 for
// the others, none for a round key) shrunk by a quarter of the width and
// height: what the lock changes stays in there.
TEST_F(KeyLooksCE, ThePadlockShowsWhileTheLevelIsBelowTheKeysAndThePromptIsOn) {
  struct Case {
    const char* style;
    RECT lock;
  };
  // 80 x 60, quarters 20 and 15.
  const Case cases[] = {{"1", {28, 23, 51, 36}}, {"0", {24, 19, 55, 40}}, {"2", {20, 15, 59, 44}}};
  for (const Case& c : cases) {
    for (bool function : {false, true}) {
      SCOPED_TRACE(std::string(c.style) + (function ? " function key" : " button"));
      std::unique_ptr<CElement> key;
      if (function)
        key = MakeVariant<CFunctionKeyCE>(kModelCE, kFunction, Key(80, 60, c.style, {{"Level", "3"}}), States(1));
      else
        key = Button(80, 60, c.style, {{"Level", "3"}});
      ASSERT_TRUE(key);
      g_LevelPromptFlags = 0;
      g_StartLevel = 0;
      Painted open(*key);
      auto locked = [&](int level, uint32_t prompt) {
        g_LevelPromptFlags = prompt;
        g_StartLevel = static_cast<uint8_t>(level);
        Painted p(*key);
        int changed = 0;
        for (int y = 0; y < 60; ++y)
          for (int x = 0; x < 80; ++x) {
            if (p.At(x, y) == open.At(x, y)) continue;
            ++changed;
            EXPECT_TRUE(x >= c.lock.left && x <= c.lock.right && y >= c.lock.top && y <= c.lock.bottom)
                << x << "," << y;
          }
        return changed > 0;
      };
      for (int level : {0, 1, 2}) EXPECT_TRUE(locked(level, 0x2)) << level;
      EXPECT_FALSE(locked(3, 0x2));
      EXPECT_FALSE(locked(4, 0x2));
      EXPECT_FALSE(locked(0, 0));
    }
  }
}

TEST_F(KeyLooksCE, BlinkingButtonsInvertTogetherEverySecond) {
  auto a = Button(40, 30, "0", {}, {{"Twinkle", "1"}});
  auto b = Button(40, 30, "0", {}, {{"Twinkle", "1"}});
  ASSERT_TRUE(a && b);
  // Row 27 of a 30-high glossy face is the face colour.
  ExpectBlinksEverySecond(tick, BlinkProbe{a.get(), 20, 27, kFace}, BlinkProbe{b.get(), 20, 27, kFace});
}

TEST_F(KeyLooksCE, EachKeyAndLampClassBlinksOnItsOwnClock) {
  auto button = Button(40, 30, "0", {}, {{"Twinkle", "1"}});
  auto function = MakeVariant<CFunctionKeyCE>(kModelCE, kFunction, Key(40, 30, "0"), States(1, {{"Twinkle", "1"}}));
  auto lamp = MakeVariant<CLampPart2BoxCE>(kModelCE, 0x20002, Key(40, 30, "0"), States(1, {{"Twinkle", "1"}}));
  ASSERT_TRUE(button && function && lamp);
  const BlinkProbe b{button.get(), 20, 27, kFace}, f{function.get(), 20, 27, kFace}, l{lamp.get(), 20, 27, kFace};
  EXPECT_TRUE(OnlyFirstFlips(tick, b, f));
  EXPECT_TRUE(OnlyFirstFlips(tick, f, b));
  EXPECT_TRUE(OnlyFirstFlips(tick, b, l));
  // A state without Twinkle never inverts.
  auto still = Button(40, 30, "0");
  for (int i = 0; i < 4; ++i, tick += 1001) EXPECT_FALSE((BlinkProbe{still.get(), 20, 27, kFace}.Inverted()));
}

TEST_F(KeyLooksCE, AKeypadKeyOfStyleFiveCoversItsPictureUntilPressed) {
  // 60 x 40, the picture over the whole key: released, the glossy face 4 in
  // covers it and the raised outer frame (4 rings) hides the rest; pressed,
  // the picture shows inside the sunken frame (rings 4 to 6).
  SolidPictureBank bank(60, 40, kPicture);
  auto key = MakeVariant<CKeypadButtonCE>(kModelCE, kKeypad, Key(60, 40, "1"),
                                          States(1, {{"PictureOffset", "1"}, {"PictureAlign", "34"}}));
  ASSERT_TRUE(key);
  {
    Painted p(*key);
    EXPECT_FALSE(p.Any(0, 0, 59, 39, kPicture));
    EXPECT_EQ(p.At(30, 30), kFace);           // the glossy face's lower half
    EXPECT_EQ(p.At(30, 5), g_GfxWhiteColour);  // its white line
    EXPECT_EQ(p.At(4, 20), kBevelLight);
  }
  key->PenDown(30, 20);
  {
    Painted p(*key);
    EXPECT_EQ(p.At(30, 20), kPicture);
    EXPECT_EQ(p.At(7, 7), kPicture);
    EXPECT_EQ(p.At(6, 20), g_GfxBlackColour);
    EXPECT_FALSE(p.Any(0, 0, 59, 39, kFace));
  }
  key->PenUp(30, 20);
  // Other styles: the picture lies over the glossy face in both looks.
  auto plain = MakeVariant<CKeypadButtonCE>(kModelCE, kKeypad, Key(60, 40, "0"),
                                            States(1, {{"PictureOffset", "1"}, {"PictureAlign", "34"}}));
  Painted p(*plain);
  EXPECT_EQ(p.At(30, 20), kPicture);
  EXPECT_EQ(p.At(0, 20), kBevelLight);
}

TEST_F(KeyLooksCE, AKeypadKeyOfAnotherStyleIsGlossyWithABevel) {
  auto key = MakeVariant<CKeypadButtonCE>(kModelCE, kKeypad, Key(60, 40, "2"), States(1));
  ASSERT_TRUE(key);
  {
    // No round face for a keypad key: the corners are drawn.
    Painted p(*key);
    EXPECT_EQ(p.At(0, 0), kBevelLight);
    EXPECT_EQ(p.At(59, 20), kBevelDark);
    EXPECT_EQ(p.At(30, 37), kFace);
  }
  key->PenDown(30, 20);
  Painted p(*key);
  EXPECT_EQ(p.At(0, 20), g_GfxShadowColour);
  EXPECT_EQ(p.At(2, 20), g_GfxBlackColour);
  EXPECT_NE(p.At(30, 3), kFace);
  EXPECT_EQ(p.At(30, 30), kFace);  // below row 24 = 40 x 0.6
}

TEST_F(KeyLooksCE, AKeyWithoutStateDrawsNothing) {
  auto button = MakeVariant<CHMIButtonCE>(kModelCE, kSet, Key(40, 30, "1"));
  auto function = MakeVariant<CFunctionKeyCE>(kModelCE, kFunction, Key(40, 30, "1"));
  auto keypad = MakeVariant<CKeypadButtonCE>(kModelCE, kKeypad, Key(40, 30, "1"));
  ASSERT_TRUE(button && function && keypad);
  for (CElement* e : {static_cast<CElement*>(button.get()), static_cast<CElement*>(function.get()),
                      static_cast<CElement*>(keypad.get())}) {
    Painted p(*e);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(p.At(x, y), g_GfxTransparentKey) << x << "," << y;
  }
}

// The factory's key and lamp classes by series: CE looks on CE only.
TEST(KeyAndLampFactoryCE, TheCeLooksComeOnCePanelsOnly) {
  GfxSession session(65536);
  RegisterElementClasses();
  RegisterVariantClasses();
  struct Case {
    uint32_t type;
    std::vector<uint32_t> subTypes;
    const std::type_info& base;
    const std::type_info& ce;
  };
  std::vector<uint32_t> functionSubTypes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16};
  const Case cases[] = {
      {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, typeid(CHMIButton), typeid(CHMIButtonCE)},
      {12, functionSubTypes, typeid(CFunctionKey), typeid(CFunctionKeyCE)},
      {15, {1}, typeid(CKeypadButton), typeid(CKeypadButtonCE)},
      {2, {1}, typeid(CLampPart1Box), typeid(CLampPart1BoxCE)},
      {2, {2}, typeid(CLampPart2Box), typeid(CLampPart2BoxCE)},
  };
  for (const Case& c : cases) {
    for (uint32_t sub : c.subTypes) {
      for (uint32_t model : {kModelA, kModelB, kModelCE}) {
        g_ModelId = model;
        std::unique_ptr<CElement> e(CreateElement((sub << 16) | c.type, 0));
        ASSERT_TRUE(e);
        const CElement& made = *e;
        EXPECT_EQ(typeid(made), model == kModelCE ? c.ce : c.base)
            << "type " << c.type << " sub " << sub << " model " << std::hex << model;
      }
    }
  }
  g_ModelId = 0;
}

}  // namespace
