// The number input of newer projects: which class the factory makes by
// series and project firmware, the decimal comparison of its range check, the
// texts it shows, and the keypad window it mirrors. Expected texts are worked
// out by hand from the value, the limits and the digit counts.
#include "vistell/variants/input_number_box_c.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "vistell/core/element_windows.h"
#include "vistell/core/globals.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/screen_visit.h"
#include "vistell/core/testing/ask_moments_test_util.h"
#include "vistell/core/testing/refresh_answered.h"
#include "vistell/variants/input_box_ce.h"
#include "vistell/variants/testing/input_test_util.h"
#include "vistell/variants/testing/variant_test_util.h"

namespace {

// The high half is the sub type and the low half the element type, so 0x10006 is sub type 1 of
// type 6.
constexpr uint32_t kNumberInput = 0x10006, kStringInput = 0x20006, kAltStringInput = 0x30006;
constexpr uint32_t kModelNoSeries = 0x20000000;

// The panel sends a float as its bit pattern in a 32-bit word: 2.5f becomes 0x40200000.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
// Conversion wraps modulo 2^32, so -5 becomes 0xFFFFFFFB, the word a panel item carries for it.
uint32_t Word(int32_t v) { return static_cast<uint32_t>(v); }

// The project firmware for one test, put back afterwards.
class FirmwareScope {
 public:
  // The initializer list runs before the body, so saved_ takes the old firmware before it is
  // overwritten. Nested scopes must end in reverse order to put the right value back.
  explicit FirmwareScope(uint32_t firmware) : saved_(g_ProjectFirmware) { g_ProjectFirmware = firmware; }
  ~FirmwareScope() { g_ProjectFirmware = saved_; }

 private:
  uint32_t saved_;
};

// ---- the factory ----

std::string ClassMade(uint32_t model, uint32_t code, uint32_t firmware) {
  // Declared before the element, so the firmware is in place when the factory chooses the class
  // and is put back only after the element is destroyed.
  FirmwareScope scope(firmware);
  std::unique_ptr<CElement> made(MakeVariant<CElement>(model, code, {}));
  if (!made) return "none";
  // typeid gives the dynamic class only for an object of a polymorphic type; applied to the
  // pointer it would name the pointer type. The name's spelling depends on the compiler, so it is
  // compared only with other typeid names.
  const CElement& element = *made;
  return typeid(element).name();
}

// 0x2FFFF and 0x30000 are neighbours, which pins the switch to the newer class to exactly 0x30000;
// 0x30500 shows that it holds above that too.
TEST(InputFactory, NumberInputFollowsSeriesAndFirmware) {
  const std::string base = typeid(CInputNumberBox).name(), newer = typeid(CInputNumberBoxC).name(),
                    ce = typeid(CInputNumberBoxCE).name();
  for (uint32_t model : {kModelA, kModelB, kModelNoSeries}) {
    SCOPED_TRACE(model);
    EXPECT_EQ(ClassMade(model, kNumberInput, 0x2FFFF), base);
    EXPECT_EQ(ClassMade(model, kNumberInput, 0x30000), newer);
    EXPECT_EQ(ClassMade(model, kNumberInput, 0x30500), newer);
  }
  // CE panels have their own look whatever the project's firmware.
  EXPECT_EQ(ClassMade(kModelCE, kNumberInput, 0x2FFFF), ce);
  EXPECT_EQ(ClassMade(kModelCE, kNumberInput, 0x30000), ce);
}

// The two firmwares lie on either side of 0x30000, where the number input changes class; the
// string input must not follow that change.
TEST(InputFactory, StringInputTakesTheCeLookOnCeOnly) {
  for (uint32_t code : {kStringInput, kAltStringInput}) {
    for (uint32_t firmware : {0x20500u, 0x30000u}) {
      EXPECT_EQ(ClassMade(kModelA, code, firmware), typeid(CInputStringBox).name());
      EXPECT_EQ(ClassMade(kModelB, code, firmware), typeid(CInputStringBox).name());
      EXPECT_EQ(ClassMade(kModelCE, code, firmware), typeid(CInputStringBoxCE).name());
    }
  }
}

// ---- the decimal comparison ----

TEST(CompareDecimalTexts, ComparesTheNumbersTheTextsStandFor) {
  // 256 characters are one past the limit and give -3 on whichever side they stand; 255 are the
  // longest text still compared.
  const std::string long256(256, '1'), long255(255, '1');
  // The rows cover what a plain text or float comparison gets wrong: "10" against "9" fails letter
  // by letter, 4294967295 and 4294967294 fall together as floats, and of two negatives the one
  // with the larger digits is smaller. Missing decimals count as zeros, so 2.5 equals 2.50, and a
  // missing whole part counts as 0, as in .6.
  struct Case {
    std::string a, b;
    int expected;
  } cases[] = {
      {"-5", "-10", 1},   {"-12", "-10", -1},  {"-10", "-12", 1},    {"2.5", "2.50", 0},  {"2.50", "2.5", 0},
      {"3", "2.99", 1},   {"2.99", "3", -1},   {"10", "9", 1},       {"9", "10", -1},     {"007", "7", 0},
      {"1", "-1", 1},     {"-1", "1", -1},     {"-0.5", "-0.25", -1}, {"-0.25", "-0.5", 1}, {"0.5", ".6", -1},
      {"100", "100", 0},  {"", "1", -2},       {"1", "", -2},        {long256, "1", -3},  {"1", long256, -3},
      {long255, "1", 1},  {"4294967295", "4294967294", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareDecimalTexts(c.a.c_str(), c.b.c_str()), c.expected) << c.a << " vs " << c.b;
  }
  // Null stands outside the table because a std::string cannot be built from a null pointer.
  EXPECT_EQ(CompareDecimalTexts(nullptr, "1"), -2);
}

// ---- the refresh ----

// A keypad window that keeps where it was moved.
class FakeKeypad : public CHmiView {
 public:
  // The count of living windows lets a test see that a closed window was really deleted, not
  // merely forgotten by its box.
  explicit FakeKeypad(const RECT& r) : CHmiView(r, nullptr) { ++alive; }
  ~FakeKeypad() override { --alive; }
  // The right and bottom edges are inclusive: left 100 with width 50 gives right 149.
  void Move(int left, int top, int width, int height) override {
    GetRect() = RECT{left, top, left + width - 1, top + height - 1};
  }
  static inline int alive = 0;
};

// Holds the setup of the last window opened. SetUp does not clear it, so it means something only
// after the test itself has opened a window.
KeypadSetup g_lastSetup;

// Each test runs against a panel double and fake keypad windows. Focus, window flags, hooks and
// tick source are process-wide, so SetUp and TearDown reset them to keep one test from leaking
// into the next.
class InputNumberC : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda captures the fixture, so TearDown must take it out before the fixture is
    // destroyed.
    platform::SetTickSource([this] { return tick; });
    ElementWindowHooks hooks;
    // The window is handed over as a raw pointer and the fixture keeps no copy; the box side has
    // to delete it.
    hooks.make = [](ElementWindowKind, const RECT& r) -> CHmiView* { return new FakeKeypad(r); };
    hooks.setup = [](CHmiView*, const KeypadSetup& s) { g_lastSetup = s; };
    SetElementWindowHooks(hooks);
    PanelStatus.focus2Screen = 0;
    PanelStatus.focus2Element = 0;
    g_SysWinOpen = 0;
    g_SysWinDragging = 0;
  }
  void TearDown() override {
    SetElementWindowHooks({});
    PanelStatus.focus2Element = 0;
    g_SysWinOpen = 0;
    g_SysWinDragging = 0;
    platform::SetTickSource(nullptr);
    DropDeferredPanelRequests();
  }

  // Builds a box with a single state through the factory. All boxes get the same id, so two boxes
  // in one test share the panel item and the focus. A failed build returns null for the caller's
  // ASSERT_TRUE to report.
  std::unique_ptr<CInputNumberBoxC> Make(const KeyList& keys) {
    auto box = MakeVariant<CInputNumberBoxC>(kModelB, kNumberInput, keys, {KeyList{{"FontColor", "0"}}});
    if (box) box->SetId(kId);
    return box;
  }

  static constexpr uint32_t kId = 7;
  // As a member it is set before SetUp and the test body run and restored after TearDown, so the
  // factory picks the newer class in all these tests.
  FirmwareScope firmware{0x30000};
  GfxSession session{65536};
  TypingPanel panel;
  uint32_t tick = 50000;
};

// One row of keys, panel words and the text they must give. As the rows use it, kind 1 is BCD, 2
// signed, 4 hexadecimal, 6 float and 7 signed BCD. memLen 2 means 2-byte items and 3 means 4-byte
// ones. minValue and maxValue are the limits when variation is off; with it on, the second and
// third items are.
struct TextCase {
  const char* what;
  int kind, memLen, intNum, dotNum;
  bool leadingZero, variation, showOverRange;
  const char* minValue;
  const char* maxValue;
  std::vector<uint32_t> items;  // value, low limit, high limit
  std::string expected;
};

KeyList KeysOf(const TextCase& c) {
  return {{"ReadMemLen", std::to_string(c.memLen)},
          {"ReadMemFmt", std::to_string(c.kind)},
          {"WriteMemFmt", std::to_string(c.kind)},
          {"ReadVar", "0100A0"},
          {"Variation", c.variation ? "1" : "0"},
          {"IntNum", std::to_string(c.intNum)},
          {"DotNum", std::to_string(c.dotNum)},
          {"LeadingZreo", c.leadingZero ? "1" : "0"},
          {"ShowOverRange", c.showOverRange ? "1" : "0"},
          {"MinValue", c.minValue},
          {"MaxValue", c.maxValue}};
}

// Marking replaces digits and hexadecimal letters but keeps sign and point: -1234 with one decimal
// is -123.4, below -100.0, and shows -###.#. BCD words are read digit by digit, so 0x0250 is 250
// and exceeds 0x0200, which is 200.
TEST_F(InputNumberC, DisplayTexts) {
  // With 255 decimals, zero is a text of 257 characters; the comparison gives -3, which must not
  // count as below the minimum, and the shown text stops at 32 characters, "0." and 30 zeros.
  // Leading zeros count all digits: 4 + 1 turns 5 into 00005, and the point then gives 0000.5.
  const TextCase cases[] = {
      {"-5 against the panel's minimum -10 is in range", 2, 3, 5, 0, false, true, true, "0", "0",
       {Word(-5), Word(-10), 100}, "-5"},
      {"-12 is below it", 2, 3, 5, 0, false, true, true, "0", "0", {Word(-12), Word(-10), 100}, "-##"},
      {"over range marks the digits of -123.4 only", 2, 3, 3, 1, false, true, true, "0", "0",
       {Word(-1234), Word(-1000), 1000}, "-###.#"},
      {"without ShowOverRange the value shows plain", 2, 3, 3, 1, false, true, false, "0", "0",
       {Word(-1234), Word(-1000), 1000}, "-123.4"},
      {"a signed word extends its sign; the limits come from the keys", 2, 2, 5, 0, false, false, true, "-100", "100",
       {0xFFFB, 0, 0}, "-5"},
      {"-256 is below the minimum key -100", 2, 2, 5, 0, false, false, true, "-100", "100", {0xFF00, 0, 0},
       "-###"},
      {"2.675, held as a float just below it, shows 2.68", 6, 3, 3, 2, false, false, true, "0", "10",
       {Bits(2.675f)}, "2.68"},
      {"a float equal to the panel's maximum is in range", 6, 3, 3, 2, false, true, true, "0", "0",
       {Bits(2.5f), Bits(0.0f), Bits(2.5f)}, "2.50"},
      {"a float above the panel's maximum", 6, 3, 3, 2, false, true, true, "0", "0",
       {Bits(2.5f), Bits(0.0f), Bits(2.49f)}, "#.##"},
      {"texts over 255 characters are never over range (0 below 1 with 255 decimals)", 6, 3, 1, 255, false, true,
       true, "0", "0", {Bits(0.0f), Bits(1.0f), Bits(10.0f)}, "0." + std::string(30, '0')},
      {"hexadecimal compares unsigned and takes no point", 4, 3, 8, 2, false, true, true, "0", "0",
       {0x80000000, 0x10, 0xFFFFFFF0}, "80000000"},
      {"hexadecimal letters are marked too", 4, 2, 4, 0, false, true, true, "0", "0", {0xAB, 0x10, 0xA0}, "##"},
      {"BCD limits from the panel compare as numbers", 1, 2, 4, 0, false, true, true, "0", "0",
       {0x0123, 0x0100, 0x0200}, "123"},
      {"a BCD value above the panel's BCD maximum", 1, 2, 4, 0, false, true, true, "0", "0",
       {0x0250, 0x0100, 0x0200}, "###"},
      {"a bad BCD digit shows ? and nothing is marked", 1, 2, 4, 0, false, true, true, "0", "0",
       {0x012A, 0x0100, 0x0200}, "?"},
      {"signed BCD -12 below the panel's -10", 7, 2, 4, 0, false, true, true, "0", "0", {0xF012, 0xF010, 0x0100},
       "-##"},
      {"leading zeros fill the digits before the point goes in", 3, 2, 4, 1, true, false, true, "0", "1000",
       {5}, "0000.5"},
      {"excess digits go from the front", 3, 3, 2, 0, false, false, true, "0", "99999", {12345}, "45"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto box = Make(KeysOf(c));
    ASSERT_TRUE(box);
    std::vector<uint32_t> items = c.items;
    // Rows may give the value alone; the panel still serves three words, with zeros for the
    // limits.
    items.resize(3, 0);
    panel.Serve(kId, c.memLen == 2 ? 2 : 4, items);
    RefreshAnswered(*box);
    EXPECT_EQ(std::string(box->GetValueText()), c.expected);
  }
}

TEST_F(InputNumberC, ScalingActsOnValueAndPanelLimitsAlike) {
  // Signed: 10 x 2 + 1 = 21 between 5 x 2 + 1 = 11 and 20 x 2 + 1 = 41; the
  // keypad gets the scaled limits.
  auto box = Make({{"ReadMemLen", "2"}, {"ReadMemFmt", "2"}, {"ReadVar", "0100A0"}, {"Variation", "1"},
                   {"GainValue", "2"}, {"OffsetValue", "1"}});
  ASSERT_TRUE(box);
  panel.Serve(kId, 2, {10, 5, 20});
  RefreshAnswered(*box);
  EXPECT_STREQ(box->GetValueText(), "21");
  EXPECT_EQ(box->GetMinValue(), 11u);
  EXPECT_EQ(box->GetMaxValue(), 41u);

  // BCD 123 x 2 = 246, limits 100 and 200 doubled, then handed on as numbers.
  auto bcd = Make({{"ReadMemLen", "2"}, {"ReadMemFmt", "1"}, {"ReadVar", "0100A0"}, {"Variation", "1"},
                   {"GainValue", "2"}, {"ShowOverRange", "1"}});
  ASSERT_TRUE(bcd);
  panel.Serve(kId, 2, {0x0123, 0x0100, 0x0200});
  bcd->Refresh();
  EXPECT_STREQ(bcd->GetValueText(), "246");
  // The limits are numbers here, no longer BCD words: 0x0100 is read as 100 and doubled to 200,
  // not kept as 0x200.
  EXPECT_EQ(bcd->GetMinValue(), 200u);
  EXPECT_EQ(bcd->GetMaxValue(), 400u);

  // Roundoff rounds value x gain before the offset: 5 x 0.5 = 2.5 gives 3,
  // plain truncation 2.
  for (const char* roundoff : {"1", "0"}) {
    auto half = Make({{"ReadMemLen", "3"}, {"ReadMemFmt", "2"}, {"ReadVar", "0100A0"}, {"GainValue", "0.5"},
                      {"Roundoff", roundoff}, {"WriteMemFmt", "2"}, {"MaxValue", "100"}});
    ASSERT_TRUE(half);
    panel.Serve(kId, 4, {5, 0, 0});
    half->Refresh();
    EXPECT_STREQ(half->GetValueText(), roundoff[0] == '1' ? "3" : "2");
  }
}

// The value stays 50 while the maximum drops from 100 to 10. A refresh that rebuilt the text only
// for a changed value would go on showing 50.
TEST_F(InputNumberC, PanelLimitsRebuildTheTextOnEveryRefresh) {
  auto box = Make({{"ReadMemLen", "2"}, {"ReadMemFmt", "3"}, {"ReadVar", "0100A0"}, {"Variation", "1"},
                   {"ShowOverRange", "1"}});
  ASSERT_TRUE(box);
  panel.Serve(kId, 2, {50, 0, 100});
  RefreshAnswered(*box);
  EXPECT_STREQ(box->GetValueText(), "50");
  // The same value against a lower high limit.
  panel.Serve(kId, 2, {50, 0, 10});
  RefreshAnswered(*box);
  EXPECT_STREQ(box->GetValueText(), "##");
  EXPECT_EQ(box->GetMaxValue(), 10u);
}

// No item is served for the box. Focus and typed text are set on purpose: a refresh that went on
// after the failed read would open the keypad, take over "12" or start the blink.
TEST_F(InputNumberC, AnItemThePanelDoesNotKnowChangesNothing) {
  auto box = Make({{"ReadMemLen", "2"}, {"ReadMemFmt", "3"}, {"ReadVar", "0100A0"}, {"IntNum", "3"}});
  ASSERT_TRUE(box);
  // Copied into a string, since comparing a kept pointer with the box's own buffer could not show
  // a change.
  const std::string before = box->GetValueText();
  PanelStatus.focus2Element = kId;
  panel.typed = "12";
  RefreshAnswered(*box);
  EXPECT_EQ(box->GetValueText(), before);
  EXPECT_EQ(box->GetWindow(), nullptr);
  EXPECT_STREQ(box->GetTypedText(), "");
  EXPECT_EQ(box->GetState()->twinkle, 0u);
}

TEST_F(InputNumberC, KeypadWindowFollowsTheFocus) {
  auto box = Make({{"ReadMemLen", "2"}, {"ReadMemFmt", "3"}, {"ReadVar", "0100A0"}, {"Variation", "1"}});
  ASSERT_TRUE(box);
  panel.Serve(kId, 2, {50, 10, 90});
  panel.typed = "42";
  PanelStatus.windowX = 30;
  PanelStatus.windowY = 40;
  PanelStatus.focus2Element = kId;
  RefreshAnswered(*box);
  ASSERT_NE(box->GetWindow(), nullptr);
  EXPECT_EQ(g_SysWinOpen, 1);
  EXPECT_EQ(FakeKeypad::alive, 1);
  EXPECT_EQ(g_lastSetup.minimum, 10u);
  EXPECT_EQ(g_lastSetup.maximum, 90u);
  EXPECT_STREQ(box->GetTypedText(), "42");
  EXPECT_EQ(box->GetState()->twinkle, 1u);
  // A copy, because the next refresh moves the window and changes its rectangle in place.
  const RECT opened = box->GetWindow()->GetRect();

  // Later refreshes move it to the panel's window position, keeping its size,
  // unless a title drag runs.
  PanelStatus.windowX = 100;
  PanelStatus.windowY = 120;
  RefreshAnswered(*box);
  // A reference into the window, valid only until the focus leaves and the window is deleted
  // below.
  const RECT& moved = box->GetWindow()->GetRect();
  EXPECT_EQ(moved.left, 100);
  EXPECT_EQ(moved.top, 120);
  EXPECT_EQ(moved.right - moved.left, opened.right - opened.left);
  EXPECT_EQ(moved.bottom - moved.top, opened.bottom - opened.top);
  // The panel's position goes to 5 while a drag runs, so left must stay at the earlier 100.
  g_SysWinDragging = 1;
  PanelStatus.windowX = 5;
  RefreshAnswered(*box);
  EXPECT_EQ(box->GetWindow()->GetRect().left, 100);
  g_SysWinDragging = 0;

  // An empty entry clears the typed text.
  panel.typed.clear();
  RefreshAnswered(*box);
  EXPECT_STREQ(box->GetTypedText(), "");

  PanelStatus.focus2Element = kId + 1;
  RefreshAnswered(*box);
  EXPECT_EQ(box->GetWindow(), nullptr);
  EXPECT_EQ(FakeKeypad::alive, 0);
  EXPECT_EQ(g_SysWinOpen, 0);
  EXPECT_EQ(box->GetState()->twinkle, 0u);
}

// The focus still brings the typed text and the blink, but Active 1 must keep the box from making
// a window at all.
TEST_F(InputNumberC, AnActiveInputTypesInItselfWithoutAWindow) {
  auto box = Make({{"ReadMemLen", "2"}, {"ReadMemFmt", "3"}, {"ReadVar", "0100A0"}, {"Active", "1"}});
  ASSERT_TRUE(box);
  panel.Serve(kId, 2, {50, 0, 0});
  panel.typed = "7";
  PanelStatus.focus2Element = kId;
  RefreshAnswered(*box);
  EXPECT_EQ(box->GetWindow(), nullptr);
  EXPECT_EQ(FakeKeypad::alive, 0);
  EXPECT_STREQ(box->GetTypedText(), "7");
  EXPECT_EQ(box->GetState()->twinkle, 1u);
}

// The typed text a box shows is as old as the asking of the read the panel
// answered last. With Active 0 the box shows its value text while the
// keypad window shows the typed text from a read of its own: the box's
// read then dates nothing, nor once the focus left the box.
TEST_F(InputNumberC, TheTypedTextShownIsDatedByTheReadsThePanelAnswered) {
  auto typing = Make({{"ReadMemLen", "2"}, {"ReadMemFmt", "3"}, {"ReadVar", "0100A0"}, {"Active", "1"}});
  auto windowed = Make({{"ReadMemLen", "2"}, {"ReadMemFmt", "3"}, {"ReadVar", "0100A0"}});
  ASSERT_TRUE(typing && windowed);
  panel.Serve(kId, 2, {50, 0, 0});
  panel.typed = "7";
  PanelStatus.focus2Element = kId;
  panel.silent = true;
  ExpectDatedByTheAnswers(
      *typing,
      [&] {
        typing->Refresh();
        // Each refresh leaves the panel silent again, so it answers only after the second callback
        // has run.
        panel.silent = true;
      },
      [&] { panel.silent = false; });
  EXPECT_STREQ(typing->GetTypedText(), "7");

  panel.silent = false;
  for (int i = 0; i < 3; ++i) RefreshAnswered(*windowed);
  // The text has arrived, so the unknown date checked next cannot be put down to a read that was
  // never answered.
  EXPECT_STREQ(windowed->GetTypedText(), "7");
  EXPECT_FALSE(windowed->Reads().Date().known) << "Active 0: the keypad window shows the text";
  DropDeferredPanelRequests();

  RefreshAnswered(*typing);
  // The date has to be known first, or finding it unknown after the focus moves would prove
  // nothing.
  ASSERT_TRUE(typing->Reads().Date().known);
  PanelStatus.focus2Element = kId + 1;
  typing->Refresh();
  windowed->Refresh();
  EXPECT_FALSE(typing->Reads().Date().known) << "the focus left: the value text shows";
}

// A new visit of the screen drops the typed text asked for on the visit
// before: what the box shows comes from this visit's own read.
TEST_F(InputNumberC, ANewVisitNeverShowsTheTypedTextAskedBefore) {
  auto box = Make({{"ReadMemLen", "2"}, {"ReadMemFmt", "3"}, {"ReadVar", "0100A0"}, {"Active", "1"}});
  ASSERT_TRUE(box);
  panel.Serve(kId, 2, {50, 0, 0});
  PanelStatus.focus2Element = kId;
  panel.typed = "12";
  box->Refresh();
  // The panel answers with "12", but the box would take that answer over only in its next refresh.
  // The new visit starts in between, which is the case under test.
  RunDeferredPanelRequests();
  StartElementVisit(*box);
  panel.typed = "34";
  // Finds the old answer waiting and must discard it, while asking anew; that request is answered
  // with "34" by the run below.
  box->Refresh();
  EXPECT_STREQ(box->GetTypedText(), "") << "the answer of the visit before";
  RunDeferredPanelRequests();
  box->Refresh();
  EXPECT_STREQ(box->GetTypedText(), "34");
  // The box is destroyed at the end of this body, before TearDown runs, so requests still queued
  // are dropped while it exists.
  DropDeferredPanelRequests();
}

}  // namespace
