// The CE looks of the number and text inputs, probed pixel by pixel: the
// gradient field and its outline, the raised and sunken bevels of styles 5
// and 10 and the button of style 5, the padlock, which text shows, and the
// blink phase each class keeps. Bevel colours are the fixed greys of the
// bevel frame: raised 0xCE79 / white outside-in at the top left and 0x10A2 /
// 0x94B2 at the bottom right, sunken the other way round.
#include "vistell/variants/input_box_ce.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "vistell/core/testing/refresh_answered.h"
#include "vistell/gfx/testing/font_fixtures.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/system_font.h"
#include "vistell/variants/testing/input_test_util.h"
#include "vistell/variants/testing/variant_test_util.h"

namespace {

constexpr uint32_t kNumberInput = 0x10006, kStringInput = 0x20006, kAltStringInput = 0x30006;
constexpr int kBack = 0x001F, kBorder = 0xF800, kInk = 0x07E0, kInkInverted = 0xF81F;
constexpr int kRaisedOuter = 0xCE79, kRaisedInner = 0xFFFF, kShadeOuter = 0x10A2, kShadeInner = 0x94B2;
constexpr int kW = 100, kH = 32;
constexpr uint32_t kId = 3;

int Blue(int c) { return c & 0x1F; }
int Green(int c) { return (c >> 5) & 0x3F; }

KeyList Input(const char* style, KeyList more = {}) {
  KeyList keys{{"X", "0"},
               {"Y", "0"},
               {"Width", std::to_string(kW)},
               {"Height", std::to_string(kH)},
               {"BorderColor", std::to_string(kBorder)}};
  if (style) keys.push_back({"Style", style});
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

KeyList NumberKeys(const char* style, KeyList more = {}) {
  KeyList keys{{"ReadMemLen", "2"}, {"ReadMemFmt", "3"}, {"ReadVar", "0100A0"}, {"IntNum", "5"}};
  keys.insert(keys.end(), more.begin(), more.end());
  return Input(style, keys);
}

KeyList StringKeys(const char* style, KeyList more = {}) {
  KeyList keys{{"ReadVar", "0100A0"}, {"StringLen", "8"}};
  keys.insert(keys.end(), more.begin(), more.end());
  return Input(style, keys);
}

// Middle-left text in the fixture system font (7 rows, every glyph inked in
// its first column): one line in rows 12..18 of a 32-high field.
std::vector<KeyList> States(const char* twinkle = "0") {
  return {KeyList{{"BgColor", std::to_string(kBack)},
                  {"FontColor", std::to_string(kInk)},
                  {"FontSize", "0"},
                  {"FontAlign", "32"},
                  {"Twinkle", twinkle}}};
}
constexpr int kTextTop = (0 + kH - 1 - 6) >> 1;

int TextWidth(const char* text) {
  int w = 0;
  for (const char* p = text; *p; ++p) w += FixtureWidth(static_cast<unsigned char>(*p));
  return w;
}

class InputLooksCE : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetTickSource([this] { return tick; });
    ResetGfxFontState();
    folder_ = platform::MakePrivateTempFolder("inputce");
    const std::string path = platform::JoinPath(folder_, "STD_Fonts_B.bin");
    const std::vector<std::uint8_t> file = BuildFixtureFontFile({BuildFixtureBlob(FixtureFont{})}, false);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    ASSERT_EQ(GfxLoadSystemFontFile(path.c_str()), 1);
    GfxInitSystemFonts(1);
    savedFlags_ = g_LevelPromptFlags;
    savedLevel_ = g_StartLevel.load();
    PanelStatus.focus1Screen = 0;
    PanelStatus.focus1Element = 0;
    PanelStatus.focus2Screen = 0;
    PanelStatus.focus2Element = 0;
  }
  void TearDown() override {
    g_LevelPromptFlags = savedFlags_;
    g_StartLevel = savedLevel_;
    PanelStatus.focus1Element = 0;
    PanelStatus.focus2Element = 0;
    ResetGfxFontState();
    platform::RemoveTree(folder_);
    platform::SetTickSource(nullptr);
  }

  std::unique_ptr<CInputNumberBoxCE> Number(const KeyList& keys, const std::vector<KeyList>& states = States()) {
    auto box = MakeVariant<CInputNumberBoxCE>(kModelCE, kNumberInput, keys, states);
    if (box) box->SetId(kId);
    return box;
  }
  std::unique_ptr<CInputStringBoxCE> String(uint32_t code, const KeyList& keys,
                                            const std::vector<KeyList>& states = States()) {
    auto box = MakeVariant<CInputStringBoxCE>(kModelCE, code, keys, states);
    if (box) box->SetId(kId);
    return box;
  }
  void ServeText(const std::string& text) {
    std::vector<uint32_t> bytes(text.begin(), text.end());
    bytes.resize(8, 0);
    panel.Serve(kId, 1, bytes);
  }

  GfxSession session{65536};
  TypingPanel panel;
  uint32_t tick = 50000;
  std::string folder_;
  uint32_t savedFlags_ = 0;
  uint8_t savedLevel_ = 0;
};

// Rightmost column in the text rows that holds the ink, in either blink
// phase; -1 when there is none.
int InkRight(const Painted& p, int x1, int x2) {
  int right = -1;
  for (int x = x1; x <= x2; ++x)
    for (int y = kTextTop; y < kTextTop + 7; ++y)
      if (p.At(x, y) == kInk || p.At(x, y) == kInkInverted) right = x;
  return right;
}

TEST_F(InputLooksCE, PlainAndStyle10FieldsAreA65PerCentGradient) {
  auto plain = Number(NumberKeys(nullptr));
  auto sunken = Number(NumberKeys("2"));
  auto style5 = Number(NumberKeys("1"));
  ASSERT_TRUE(plain && sunken && style5);
  Painted p(*plain), s(*sunken), f(*style5);
  // Style 0: the outline in the border colour round a gradient that ends in
  // the back colour at the bottom.
  EXPECT_EQ(p.At(0, 5), kBorder);
  EXPECT_EQ(p.At(99, 31), kBorder);
  EXPECT_EQ(p.At(50, 0), kBorder);
  EXPECT_EQ(Blue(p.At(50, 30)), 31);
  EXPECT_GT(Green(p.At(50, 1)), Green(p.At(50, 30)));
  // Style 10: the same gradient under a sunken frame round the whole box.
  EXPECT_EQ(s.At(0, 16), kShadeOuter);
  EXPECT_EQ(s.At(1, 16), kShadeInner);
  EXPECT_EQ(s.At(99, 16), kRaisedOuter);
  EXPECT_EQ(s.At(98, 16), kRaisedInner);
  EXPECT_EQ(s.At(50, 0), kShadeOuter);
  EXPECT_EQ(s.At(50, 31), kRaisedOuter);
  EXPECT_EQ(s.At(2, 2), p.At(2, 2));
  EXPECT_FALSE(s.Any(0, 0, 99, 31, kBorder));
  // Style 5 lightens by 45 per cent only: paler at the same row.
  EXPECT_GT(Green(p.At(2, 2)), Green(f.At(2, 2)));
  EXPECT_EQ(Blue(f.At(2, 2)), 31);
}

TEST_F(InputLooksCE, Style5HasARaisedFrameASunkenFieldAndAButton) {
  // 100 x 32: sx = 3, sy = 1; the field is 3,1 .. 79,30; the button box 79,1 ..
  // 99,30 less 3 at each side (number) and 1 at top and bottom (text).
  auto number = Number(NumberKeys("1"));
  auto text = String(kStringInput, StringKeys("1"));
  ASSERT_TRUE(number && text);
  for (int i = 0; i < 2; ++i) {
    Painted p(i == 0 ? static_cast<CElement&>(*number) : static_cast<CElement&>(*text));
    SCOPED_TRACE(i == 0 ? "number" : "text");
    EXPECT_EQ(p.At(0, 16), kRaisedOuter);
    EXPECT_EQ(p.At(1, 16), kRaisedInner);
    EXPECT_EQ(p.At(99, 16), kShadeOuter);
    EXPECT_EQ(p.At(98, 16), kShadeInner);
    EXPECT_EQ(Blue(p.At(2, 16)), 31);  // the gradient between frame and field
    EXPECT_EQ(p.At(3, 16), kShadeOuter);
    EXPECT_EQ(p.At(4, 16), kShadeInner);
    EXPECT_EQ(p.At(79, 16), kRaisedOuter);
    EXPECT_EQ(p.At(78, 16), kRaisedInner);
    EXPECT_EQ(p.At(40, 1), kShadeOuter);
    EXPECT_EQ(p.At(82, 16), kRaisedOuter);
    EXPECT_EQ(p.At(83, 16), kRaisedInner);
    EXPECT_EQ(p.At(96, 16), kShadeOuter);
    EXPECT_EQ(Blue(p.At(89, 16)), 31);
    EXPECT_FALSE(p.Any(0, 0, 99, 31, kBorder));
    if (i == 0) {
      EXPECT_EQ(p.At(89, 1), kRaisedOuter);
      EXPECT_EQ(p.At(89, 2), kRaisedInner);
    } else {
      EXPECT_EQ(p.At(89, 1), kRaisedInner);  // the outer frame's inner line
      EXPECT_EQ(p.At(89, 2), kRaisedOuter);
    }
  }
}

TEST_F(InputLooksCE, Style16DrawsNoBackground) {
  auto box = Number(NumberKeys("3"));
  ASSERT_TRUE(box);
  Painted p(*box);
  EXPECT_EQ(p.At(0, 0), g_GfxTransparentKey);
  EXPECT_EQ(p.At(99, 31), g_GfxTransparentKey);
  EXPECT_FALSE(p.Any(0, 0, 99, 31, kBorder));
}

TEST_F(InputLooksCE, WithoutAStateNothingIsDrawn) {
  auto number = Number(NumberKeys(nullptr), {});
  auto text = String(kStringInput, StringKeys(nullptr), {});
  ASSERT_TRUE(number && text);
  Painted n(*number), t(*text);
  EXPECT_FALSE(n.Any(0, 0, 99, 31, kBorder));
  EXPECT_FALSE(t.Any(0, 0, 99, 31, kBorder));
}

TEST_F(InputLooksCE, PadlockOverTheFieldWhileTheLevelIsTooLow) {
  // The lock box: the field shrunk by a quarter of the element's width and
  // height. Style 0: 0,0 .. 99,31 gives 25,8 .. 74,23; style 5 with its
  // field 3,1 .. 79,30 gives 28,9 .. 54,22.
  struct Case {
    const char* style;
    RECT lock;
  } cases[] = {{nullptr, {25, 8, 74, 23}}, {"1", {28, 9, 54, 22}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style ? c.style : "0");
    auto box = Number(NumberKeys(c.style, {{"Level", "3"}}));
    ASSERT_TRUE(box);
    g_LevelPromptFlags = 0;
    g_StartLevel = 0;
    Painted open(*box);
    for (int level = 0; level <= 3; ++level) {
      g_LevelPromptFlags = 2;
      g_StartLevel = static_cast<uint8_t>(level);
      Painted p(*box);
      int changed = 0;
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          if (p.At(x, y) == open.At(x, y)) continue;
          ++changed;
          EXPECT_TRUE(x >= c.lock.left && x <= c.lock.right && y >= c.lock.top && y <= c.lock.bottom)
              << x << "," << y;
        }
      }
      if (level < 3)
        EXPECT_GT(changed, 10) << "level " << level;
      else
        EXPECT_EQ(changed, 0);
    }
    // Without the level prompt no padlock, whatever the level.
    g_LevelPromptFlags = 0;
    g_StartLevel = 0;
    g_StartLevel = 2;
    Painted again(*box);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) ASSERT_EQ(again.At(x, y), open.At(x, y)) << x << "," << y;
  }
}

TEST_F(InputLooksCE, TextsAndMasking) {
  // Style 10 puts the text 2 pixels inside the field: it starts at x = 2.
  panel.Serve(kId, 2, {123, 0, 0});
  auto plain = Number(NumberKeys("2"));
  auto masked = Number(NumberKeys("2", {{"DispAsterisk", "1"}}));
  ASSERT_TRUE(plain && masked);
  plain->Refresh();
  masked->Refresh();
  ASSERT_STREQ(plain->GetValueText(), "123");
  Painted p(*plain), m(*masked);
  EXPECT_EQ(p.At(2, kTextTop), kInk);
  EXPECT_EQ(InkRight(p, 0, 79), 2 + TextWidth("123") - 1);
  EXPECT_EQ(m.At(2, kTextTop), kInk);
  EXPECT_EQ(InkRight(m, 0, 79), 2 + TextWidth("***") - 1);

  // Style 0: no margin; an empty text draws no ink at all.
  ServeText("");
  auto empty = String(kStringInput, StringKeys(nullptr, {{"DispAsterisk", "1"}}));
  ASSERT_TRUE(empty);
  empty->Refresh();
  Painted e(*empty);
  EXPECT_EQ(InkRight(e, 0, 99), -1);
  ServeText("XY");
  empty->Refresh();
  Painted xy(*empty);
  EXPECT_EQ(InkRight(xy, 0, 99), TextWidth("**") - 1);
}

TEST_F(InputLooksCE, WhichTextAFocusedInputShows) {
  panel.Serve(kId, 2, {123, 0, 0});
  panel.typed = "98765";
  PanelStatus.focus2Element = kId;
  // Active 0: the entry goes to the keypad window, the box keeps the value.
  auto windowed = Number(NumberKeys("2"));
  auto typing = Number(NumberKeys("2", {{"Active", "1"}}));
  ASSERT_TRUE(windowed && typing);
  RefreshAnswered(*windowed);
  RefreshAnswered(*typing);
  ASSERT_EQ(windowed->GetState()->twinkle, 1u);
  Painted w(*windowed), t(*typing);
  EXPECT_EQ(InkRight(w, 0, 97), 2 + TextWidth("123") - 1);
  EXPECT_EQ(InkRight(t, 0, 97), 2 + TextWidth("98765") - 1);
  // The number input's entry has no bar behind it.
  const int after = 2 + TextWidth("98765");
  EXPECT_NE(t.At(after, kTextTop), kInkInverted);
  EXPECT_NE(t.At(after, kTextTop), kInk);
}

TEST_F(InputLooksCE, TextEntryStandsOnAnInvertedBar) {
  ServeText("AB");
  panel.typed = "XYZ";
  PanelStatus.focus2Element = kId;
  auto entry = String(kStringInput, StringKeys("2", {{"Active", "2"}}));
  ASSERT_TRUE(entry);
  RefreshAnswered(*entry);
  Painted p(*entry);
  EXPECT_EQ(InkRight(p, 0, 97), 2 + TextWidth("XYZ") - 1 + 1);  // the bar reaches one column past the text
  // The bar covers x .. x + width in the inverted text colour (the blink
  // may have inverted the whole box once more).
  const int bar = p.At(2 + TextWidth("XYZ"), kTextTop);
  EXPECT_TRUE(bar == kInkInverted || bar == kInk) << std::hex << bar;

  // SubType 3 (always an entry in the box) follows the other focus and
  // shows the value while the entry is empty.
  ServeText("AB");
  panel.typed.clear();
  PanelStatus.focus2Element = 0;
  PanelStatus.focus1Element = kId;
  auto alt = String(kAltStringInput, StringKeys("2", {{"Active", "0"}}));
  ASSERT_TRUE(alt);
  RefreshAnswered(*alt);
  ASSERT_EQ(alt->GetState()->twinkle, 1u);
  Painted a(*alt);
  EXPECT_EQ(InkRight(a, 0, 97), 2 + TextWidth("AB") - 1 + 1);
}

// One painted element's blink phase, against the same without blinking.
bool Inverted(CElement& blinking, CElement& still) {
  Painted b(blinking), s(still);
  const int plain = s.At(50, 25);
  const int now = b.At(50, 25);
  EXPECT_TRUE(now == plain || now == (~plain & 0xFFFF));
  return now != plain;
}

TEST_F(InputLooksCE, EachInputClassBlinksInItsOwnPhase) {
  auto a = Number(NumberKeys(nullptr), States("1"));
  auto b = Number(NumberKeys(nullptr), States("1"));
  auto stillNumber = Number(NumberKeys(nullptr));
  auto s = String(kStringInput, StringKeys(nullptr), States("1"));
  auto stillString = String(kStringInput, StringKeys(nullptr));
  ASSERT_TRUE(a && b && stillNumber && s && stillString);
  // While the clock stands the phase stands: both numbers agree.
  Inverted(*a, *stillNumber);
  Inverted(*s, *stillString);
  const bool numberPhase = Inverted(*a, *stillNumber);
  EXPECT_EQ(Inverted(*b, *stillNumber), numberPhase);
  const bool stringPhase = Inverted(*s, *stillString);

  // A second later the text input's phase turns at its next paint; the
  // numbers' phase waits for a number to be painted.
  tick += 1001;
  EXPECT_EQ(Inverted(*s, *stillString), stringPhase);
  EXPECT_EQ(Inverted(*s, *stillString), !stringPhase);
  EXPECT_EQ(Inverted(*a, *stillNumber), numberPhase);
  EXPECT_EQ(Inverted(*b, *stillNumber), !numberPhase);
  EXPECT_EQ(Inverted(*a, *stillNumber), !numberPhase);
}

}  // namespace
