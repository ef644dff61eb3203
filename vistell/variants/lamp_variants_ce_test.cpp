// The CE lamps: the invalid look of a word lamp, the glossy and round faces,
// the lit lamp's inner ring and the blink. Expected pixels are worked out by
// hand from the look's rules.
#include "vistell/variants/lamp_variants_ce.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vistell/gfx/globals.h"
#include "vistell/variants/testing/ce_face_test_util.h"
#include "vistell/variants/testing/variant_test_util.h"

namespace {

// The two codes differ in the upper half alone: 1 goes with CLampPart1BoxCE and 2 with
// CLampPart2BoxCE in the tests below.
constexpr uint32_t kBitLamp = 0x10002, kWordLamp = 0x20002;
// The state colours differ, so one face pixel is enough to tell which state was painted.
constexpr int kOff = 0xF800, kOn = 0x07E0;
constexpr int kBevelLight = 0xCE79, kBevelDark = 0x10A2;

// ReadMemLen decides how the value is read: the tests pass "1" for a single bit and "2" for a
// whole word. The extra keys go behind the common ones.
KeyList Lamp(int w, int h, const char* style, const char* memLen, KeyList more = {}) {
  KeyList keys{{"X", "0"},     {"Y", "0"},           {"Width", std::to_string(w)}, {"Height", std::to_string(h)},
               {"Style", style}, {"ReadMemLen", memLen}, {"ReadMemFmt", "3"},          {"ReadVar", "0100A0"}};
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

// The extra keys go to state 1 alone, so a test can make the lit state blink while state 0 stays
// steady.
std::vector<KeyList> OffOn(KeyList more = {}) {
  KeyList off{{"FgColor", std::to_string(kOff)}}, on{{"FgColor", std::to_string(kOn)}};
  on.insert(on.end(), more.begin(), more.end());
  return {off, on};
}

using LampLooksCE = ProcessTest;

TEST_F(LampLooksCE, AWordBeyondTheLastStateIsABlackRaisedBoxButABitNeverIs) {
  // nState 2: states 0 and 1. A word of 5 is beyond them; a single bit of
  // the same word reads 1.
  auto word = MakeVariant<CLampPart1BoxCE>(kModelCE, kBitLamp, Lamp(40, 30, "0", "2", {{"nState", "2"}}), OffOn());
  auto bit = MakeVariant<CLampPart1BoxCE>(kModelCE, kBitLamp, Lamp(40, 30, "0", "1", {{"nState", "2"}}), OffOn());
  ASSERT_TRUE(word && bit);
  panel.Serve(0, 2, {5});
  word->Refresh();
  {
    // PaintLamp is not reached for this value: Paint fills the whole box black and lays the raised
    // border over its edge.
    Painted p(*word);
    EXPECT_EQ(p.At(20, 15), g_GfxBlackColour);
    EXPECT_EQ(p.At(5, 5), g_GfxBlackColour);
    // The raised frame: shadow, then white, at the left.
    EXPECT_EQ(p.At(0, 15), g_GfxShadowColour);
    EXPECT_EQ(p.At(1, 15), g_GfxWhiteColour);
  }
  panel.Serve(0, 1, {5});
  bit->Refresh();
  Painted p(*bit);
  EXPECT_EQ(bit->GetStateIndex(), 1);
  // Row 27 of 30 lies below the light upper half of the glossy face, so the state colour shows
  // there unmixed.
  EXPECT_EQ(p.At(20, 27), kOn);
  EXPECT_FALSE(p.Any(0, 0, 39, 29, g_GfxBlackColour));
}

TEST_F(LampLooksCE, AMultiStateLampHasNoInvalidLook) {
  auto lamp = MakeVariant<CLampPart2BoxCE>(kModelCE, kWordLamp, Lamp(40, 30, "0", "2"), OffOn());
  ASSERT_TRUE(lamp);
  // A valid 0 comes first, so that the lamp holds a known state when the 7 arrives. With two
  // states 7 selects nothing, and the pixel must still show the colour of state 0.
  panel.Serve(0, 2, {0});
  lamp->Refresh();
  panel.Serve(0, 2, {7});
  lamp->Refresh();
  Painted p(*lamp);
  EXPECT_EQ(p.At(20, 27), kOff);  // state 7 does not exist: the state stays
}

TEST_F(LampLooksCE, GlossyFacesWithTheBevelForStyleFiveOnly) {
  // 60 x 40: the glossy face everywhere; Style 5 adds the raised bevel 4 in.
  for (uint32_t code : {kBitLamp, kWordLamp}) {
    SCOPED_TRACE(code);
    std::unique_ptr<CElement> framed, plain;
    if (code == kBitLamp) {
      framed = MakeVariant<CLampPart1BoxCE>(kModelCE, code, Lamp(60, 40, "1", "1", {{"nState", "2"}}), OffOn());
      plain = MakeVariant<CLampPart1BoxCE>(kModelCE, code, Lamp(60, 40, "0", "1", {{"nState", "2"}}), OffOn());
    } else {
      framed = MakeVariant<CLampPart2BoxCE>(kModelCE, code, Lamp(60, 40, "1", "2"), OffOn());
      plain = MakeVariant<CLampPart2BoxCE>(kModelCE, code, Lamp(60, 40, "0", "2"), OffOn());
    }
    ASSERT_TRUE(framed && plain);
    // The length served has to match the ReadMemLen of the lamps just made, 1 for the bit lamps
    // and 2 for the word lamps. The value 1 selects the lit state in both.
    panel.Serve(0, code == kBitLamp ? 1 : 2, {1});
    framed->Refresh();
    plain->Refresh();
    Painted f(*framed), p(*plain);
    // The bevel lies 4 in from both sides: column 4 on the left and, as the last column is 59,
    // column 55 on the right. Light on the left and dark on the right make it look raised.
    EXPECT_EQ(f.At(4, 20), kBevelLight);
    EXPECT_EQ(f.At(55, 20), kBevelDark);
    EXPECT_EQ(f.At(30, 30), kOn);
    EXPECT_EQ(p.At(30, 1), g_GfxWhiteColour);
    // The same pixel on the plain lamp shows that the bevel belongs to the style and not to the
    // face.
    EXPECT_NE(p.At(4, 20), kBevelLight);
    EXPECT_EQ(p.At(30, 37), kOn);
    EXPECT_NE(p.At(30, 8), kOn);  // the light upper half
  }
}

TEST_F(LampLooksCE, ARoundLampShowsTheInnerRingInEveryStateButTheFirst) {
  // 20 x 20: radius 9 about (9, 9), the white ring at 5, the black one at 4.
  auto lamp = MakeVariant<CLampPart2BoxCE>(kModelCE, kWordLamp, Lamp(20, 20, "2", "2"),
                                           {{{"FgColor", std::to_string(kOff)}},
                                            {{"FgColor", std::to_string(kOn)}},
                                            {{"FgColor", std::to_string(kOn)}}});
  ASSERT_TRUE(lamp);
  // State 2 is tried as well as 1, because the ring depends on the index not being 0 and not on
  // one particular lit state.
  for (uint32_t state : {0u, 1u, 2u}) {
    SCOPED_TRACE(state);
    panel.Serve(0, 2, {state});
    lamp->Refresh();
    Painted p(*lamp);
    // With the centre at 9 the outer edge of radius 9 falls on column 0 and the white ring of
    // radius 5 on column 4.
    EXPECT_EQ(p.At(0, 9), g_GfxBlackColour);
    EXPECT_EQ(p.At(0, 0), g_GfxTransparentKey);
    EXPECT_EQ(p.At(4, 9), g_GfxWhiteColour);
    EXPECT_EQ(p.At(9, 9), state == 0 ? kOff : kOn);
    // Comparing two truth values checks both directions: the ring is there when lit and missing in
    // state 0. Radius 4 gives columns 9 - 4 = 5 and 9 + 4 = 13.
    EXPECT_EQ(p.At(5, 9) == g_GfxBlackColour, state != 0);
    EXPECT_EQ(p.At(13, 9) == g_GfxBlackColour, state != 0);
  }
}

TEST_F(LampLooksCE, StyleSixteenShowsOnlyThePicture) {
  SolidPictureBank bank(8, 8, 0x001F);
  auto lamp = MakeVariant<CLampPart2BoxCE>(kModelCE, kWordLamp, Lamp(40, 30, "3", "2"),
                                           {{{"FgColor", std::to_string(kOff)}, {"PictureOffset", "1"},
                                             {"PictureAlign", "34"}}});
  ASSERT_TRUE(lamp);
  Painted p(*lamp);
  EXPECT_EQ(p.At(20, 15), 0x001F);
  // PaintLamp first covers the whole box with the transparent key, so a spot that neither a face
  // nor the picture reaches keeps that colour.
  EXPECT_EQ(p.At(1, 1), g_GfxTransparentKey);
  EXPECT_FALSE(p.Any(0, 0, 39, 29, kOff));
}

TEST_F(LampLooksCE, BlinkingLampsOfOneClassInvertTogetherEverySecond) {
  // A lamp blinks in a state with Twinkle: state 1 here.
  auto a = MakeVariant<CLampPart1BoxCE>(kModelCE, kBitLamp, Lamp(40, 30, "0", "1", {{"nState", "2"}}),
                                        OffOn({{"Twinkle", "1"}}));
  auto b = MakeVariant<CLampPart1BoxCE>(kModelCE, kBitLamp, Lamp(40, 30, "0", "1", {{"nState", "2"}}),
                                        OffOn({{"Twinkle", "1"}}));
  // This lamp is of the other class, which blinks by a clock of its own, while a and b share one.
  auto other = MakeVariant<CLampPart2BoxCE>(kModelCE, kWordLamp, Lamp(40, 30, "0", "2"), OffOn({{"Twinkle", "1"}}));
  ASSERT_TRUE(a && b && other);
  panel.Serve(0, 1, {1});
  a->Refresh();
  b->Refresh();
  const BlinkProbe pa{a.get(), 20, 27, kOn}, pb{b.get(), 20, 27, kOn};
  ExpectBlinksEverySecond(tick, pa, pb);
  panel.Serve(0, 2, {1});
  other->Refresh();
  const BlinkProbe po{other.get(), 20, 27, kOn};
  // Probing in both orders shows that neither clock drives the other class's lamp.
  EXPECT_TRUE(OnlyFirstFlips(tick, pa, po));
  EXPECT_TRUE(OnlyFirstFlips(tick, po, pa));
  // Back in state 0, which does not blink, the lamp stays as it is.
  panel.Serve(0, 1, {0});
  a->Refresh();
  // Each step passes one second by a millisecond, so a lamp still blinking would invert within the
  // three rounds.
  for (int i = 0; i < 3; ++i, tick += 1001) EXPECT_FALSE((BlinkProbe{a.get(), 20, 27, kOff}.Inverted()));
}

TEST_F(LampLooksCE, ALampWithoutStateDrawsNothing) {
  auto lamp = MakeVariant<CLampPart1BoxCE>(kModelCE, kBitLamp, Lamp(40, 30, "1", "2", {{"nState", "2"}}));
  ASSERT_TRUE(lamp);
  // The value 9 is beyond nState 2 and would give the black box, but no states were added, and
  // Paint returns on the null state before it looks at the value.
  panel.Serve(0, 2, {9});
  lamp->Refresh();
  Painted p(*lamp);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(p.At(x, y), g_GfxTransparentKey) << x << "," << y;
}

}  // namespace
