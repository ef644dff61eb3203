// The display elements and meters in a running desktop, pixels probed in the
// painter's back buffer in 65536 and 256 colours. Expected positions and
// colours are worked out by hand from the element rules.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "desktop_fixture.h"
#include "vistell/core/screen_visit.h"
#include "platform/clock.h"
#include "platform/timeout.h"
#include "tools/cinmake/cinmake.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/desktop.h"
#include "vistell/core/globals.h"
#include "vistell/core/screen.h"
#include "vistell/elements/display_date.h"
#include "vistell/elements/display_norm_msg.h"
#include "vistell/elements/display_number_box.h"
#include "vistell/elements/display_slogan.h"
#include "vistell/elements/display_string_box.h"
#include "vistell/elements/meter_part_box.h"
#include "vistell/gfx/globals.h"

namespace {

constexpr const char* kModel65536 = "AE641001";
constexpr const char* kModel256 = "AE640801";

std::string Project(const char* model, const std::string& elements, const std::string& images = "") {
  return std::string("@model ") + model + "\n[Application]\nFirmware=3.0\nDefaultScreen=1\n" + images +
         "[Screen]\nID=1\nBgColor=0\n" + elements;
}

class DisplayElementsTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    platform::SetTickSource([this] { return tick; });
  }
  void TearDown() override {
    platform::SetTickSource(nullptr);
    platform::SetTimeSource(nullptr);
    DesktopTest::TearDown();
  }
  void Show(const std::string& description) {
    OpenDrawn(description, 1);
    driver.screens = {Record(1)};
  }
  // One refresh of the desktop after ms milliseconds, the panel requests it
  // left for after the view lock, then a frame.
  void Step(uint32_t ms = 100) {
    tick += ms;
    desktop->Refresh();
    RunDeferredPanelRequests();
    Frame();
  }
  template <typename T>
  T* Element(size_t i = 0) {
    return dynamic_cast<T*>(desktop->GetScreens().at(0)->GetElements().at(i));
  }
  bool AnyPixel(int x1, int y1, int x2, int y2, COLORREF colour) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (Pixel(x, y) == colour) return true;
    return false;
  }
  std::vector<COLORREF> Pixels(int x1, int y1, int x2, int y2) {
    std::vector<COLORREF> out;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) out.push_back(Pixel(x, y));
    return out;
  }

  uint32_t tick = 100000;
};

// A number display at 20,20 of 120 x 40 with a raised frame (style 1):
// border colour in the outer 5 pixels, the background inside the frame
// lines, the text in the font colour.
std::string NumberDisplay(int bg, int font, int border, const char* fmt = "2", const char* memLen = "2") {
  return "[Element]\nType=5\nSubType=1\nX=20\nY=20\nWidth=120\nHeight=40\nStyle=1\nBorderColor=" +
         std::to_string(border) + "\nReadMemLen=" + memLen + "\nReadMemFmt=" + fmt +
         "\nReadVar=0100A0\nLeadingZreo=1\nIntNum=3\nDotNum=2\n[State]\nValue=0\nBgColor=" + std::to_string(bg) +
         "\nFontColor=" + std::to_string(font) + "\nFontSize=4\nFontAlign=34\n";
}

TEST_F(DisplayElementsTest, NumberDisplayShowsThePolledValueInEachColourMode) {
  struct Mode {
    const char* model;
    int bg, font, border;
  } modes[] = {{kModel65536, 0xFFFF, 0x001F, 0x07E0}, {kModel256, 0xFF, 0x03, 0x1C}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.model);
    TearDown();
    SetUp();
    driver.ClearCalls();
    driver.itemValues.clear();
    Show(Project(m.model, NumberDisplay(m.bg, m.font, m.border)));
    const auto registered = driver.CallsNamed("RegisterItem");
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].args, (std::vector<int64_t>{1, 1, 2, 1}));
    auto* number = Element<CDisplayNumberBox>();
    ASSERT_NE(number, nullptr);
    EXPECT_STREQ(number->GetValueText(), "000.00");

    driver.SetItemWords(1, 1, 2, {0xFFFB});
    Step();
    EXPECT_STREQ(number->GetValueText(), "-000.05");
    EXPECT_EQ(Pixel(22, 40), Rgb(m.border));   // the 5-pixel band
    EXPECT_EQ(Pixel(137, 58), Rgb(m.border));
    EXPECT_EQ(Pixel(30, 26), Rgb(m.bg));       // inside the 3D lines, above the text
    EXPECT_TRUE(AnyPixel(25, 25, 134, 54, Rgb(m.font)));
    EXPECT_FALSE(AnyPixel(0, 0, 19, 70, Rgb(m.font)));
    const auto before = Pixels(25, 25, 134, 54);
    driver.SetItemWords(1, 1, 2, {1234});
    Step();
    EXPECT_STREQ(number->GetValueText(), "012.34");
    EXPECT_NE(Pixels(25, 25, 134, 54), before);
  }
}

TEST_F(DisplayElementsTest, NumberDisplayKeepsItsTextForZeroUnknownItemsAndBadDigits) {
  Show(Project(kModel65536, NumberDisplay(0xFFFF, 0, 0, "1")));
  auto* number = Element<CDisplayNumberBox>();
  ASSERT_NE(number, nullptr);
  Step();  // the item is not known to the panel yet
  EXPECT_STREQ(number->GetValueText(), "000.00");
  driver.SetItemWords(1, 1, 2, {0});
  Step();
  EXPECT_STREQ(number->GetValueText(), "000.00");
  driver.SetItemWords(1, 1, 2, {0x1234});
  Step();
  EXPECT_STREQ(number->GetValueText(), "012.34");
  driver.SetItemWords(1, 1, 2, {0x12F4});
  Step();
  EXPECT_STREQ(number->GetValueText(), "012.34");
}

TEST_F(DisplayElementsTest, NumberDisplayWithTwoStatesStillShowsTheFirstValue) {
  // The last state added is current after loading; the first value, equal
  // to its index, must still be shown.
  Show(Project(kModel65536, NumberDisplay(0xFFFF, 0, 0, "2") + "[State]\nValue=1\nFontSize=4\n"));
  auto* number = Element<CDisplayNumberBox>();
  ASSERT_NE(number, nullptr);
  driver.SetItemWords(1, 1, 2, {1});
  Step();
  EXPECT_STREQ(number->GetValueText(), "000.01");
}

TEST_F(DisplayElementsTest, ElementsWithoutStatesDrawTheirDefaultLook) {
  Show(Project(kModel65536,
               "[Element]\nType=5\nSubType=1\nX=0\nY=0\nWidth=60\nHeight=20\nReadMemLen=2\nReadMemFmt=3\nReadVar=01\n"
               "[Element]\nType=5\nSubType=2\nX=0\nY=30\nWidth=60\nHeight=20\nReadVar=02\nStringLen=4\n"
               "[Element]\nType=5\nSubType=4\nX=0\nY=60\nWidth=60\nHeight=20\n"
               "[Element]\nType=4\nSubType=1\nX=100\nY=0\nWidth=100\nHeight=80\nReadMemLen=2\nReadVar=03\n"
               "[Element]\nType=5\nSubType=7\nX=0\nY=90\nWidth=60\nHeight=20\nReadMemLen=2\nReadVar=04\n"));
  driver.SetItemWords(1, 1, 2, {7});
  driver.SetItemText(1, 2, "abcd");
  driver.SetItemWords(1, 4, 2, {50, 0, 0, 0});
  Step();
  Step(1000);
  EXPECT_EQ(Pixel(30, 2), Rgb(0xFFFF));     // the default field
  EXPECT_EQ(Pixel(5, 100), Rgb(g_GfxBlackColour));  // a slogan without text: invalid
}

TEST_F(DisplayElementsTest, StringDisplayReadsAtMost256BytesUpToTheFirstZero) {
  Show(Project(kModel65536,
               "[Element]\nType=5\nSubType=2\nX=0\nY=0\nWidth=300\nHeight=30\nReadVar=0200B0\nStringLen=300\n"
               "[State]\nValue=0\nBgColor=65535\nFontColor=0\nFontSize=4\n"
               "[Element]\nType=5\nSubType=2\nX=0\nY=40\nWidth=300\nHeight=30\nReadVar=0200C0\nStringLen=8\n"
               "[State]\nValue=0\nBgColor=65535\nFontColor=0\nFontSize=4\n"));
  const auto registered = driver.CallsNamed("RegisterItem");
  ASSERT_EQ(registered.size(), 2u);
  EXPECT_EQ(registered[0].args, (std::vector<int64_t>{1, 1, 255, 256}));
  EXPECT_EQ(registered[1].args, (std::vector<int64_t>{1, 2, 255, 8}));
  driver.SetItemText(1, 1, std::string(400, 'x'));
  driver.SetItemText(1, 2, std::string("AB\0CD", 5));
  Step();
  EXPECT_EQ(std::string(Element<CDisplayStringBox>(0)->GetText()), std::string(256, 'x'));
  EXPECT_STREQ(Element<CDisplayStringBox>(1)->GetText(), "AB");
  EXPECT_TRUE(AnyPixel(1, 1, 298, 28, Rgb(0)));
}

// A message display with nState 3 on a bit-index item.
std::string MessageDisplay(const char* memLen) {
  return std::string("[Element]\nType=5\nSubType=6\nX=10\nY=10\nWidth=80\nHeight=30\nReadMemLen=") + memLen +
         "\nReadVar=0300A0\nnState=3\n"
         "[State]\nValue=0\nBgColor=2016\n[State]\nValue=1\nBgColor=2016\n[State]\nValue=2\nBgColor=2016\n";
}

TEST_F(DisplayElementsTest, MessageDisplayChoosesItsStateByBitOrShowsInvalid) {
  Show(Project(kModel65536, MessageDisplay("4")));
  auto* message = Element<CDisplayNormMsg>();
  ASSERT_NE(message, nullptr);
  Step();
  // Nothing read yet: the invalid look, with "?" in white.
  EXPECT_EQ(Pixel(15, 14), Rgb(g_GfxBlackColour));
  EXPECT_TRUE(AnyPixel(20, 15, 79, 34, Rgb(g_GfxWhiteColour)));
  driver.SetItemWords(1, 1, 2, {0x0004});
  Step();
  EXPECT_EQ(message->GetStateIndex(), 2);
  EXPECT_EQ(Pixel(30, 25), Rgb(2016));
  driver.SetItemWords(1, 1, 2, {0});
  Step();
  EXPECT_TRUE(message->ShowsInvalid());
  EXPECT_EQ(message->GetLastValue(), 3);
}

TEST_F(DisplayElementsTest, MessageDisplayOnBitNumbersIgnoresIndexesBeyondItsStates) {
  Show(Project(kModel65536, MessageDisplay("6")));
  auto* message = Element<CDisplayNormMsg>();
  ASSERT_NE(message, nullptr);
  const struct {
    uint32_t value;
    int32_t state;
  } steps[] = {{0, 0}, {1, 1}, {0x8, 1}, {0x2, 2}};
  for (const auto& s : steps) {
    driver.SetItemWords(1, 1, 2, {s.value});
    Step();
    EXPECT_EQ(message->GetStateIndex(), s.state) << s.value;
  }
}

TEST_F(DisplayElementsTest, InvalidMessageOnTheBSeriesHasNoQuestionMark) {
  Show(Project("B2641001", MessageDisplay("4")));
  Step();
  EXPECT_EQ(Pixel(15, 14), Rgb(g_GfxBlackColour));
  EXPECT_FALSE(AnyPixel(20, 15, 79, 34, Rgb(g_GfxWhiteColour)));
}

TEST_F(DisplayElementsTest, MessagePicturesFollowTheProjectLanguage) {
  Show(std::string("@model ") + kModel65536 +
       "\n[Application]\nFirmware=3.0\nDefaultScreen=1\nTotalLanguage=2\n[Multi-Language]\n"
       "DefaultLanguage=0\nTotalLanguage=2\n[Text]\nSize=@pictures\n@textpicture name=narrow I\n"
       "@textpicture name=wide WWWWWW\n[Screen]\nID=1\nBgColor=0\n"
       "[Element]\nType=5\nSubType=6\nX=10\nY=10\nWidth=300\nHeight=40\nReadMemLen=2\nReadVar=0300A0\n"
       "nState=1\n[State]\nValue=0\nBgColor=65535\nFontColor=63488\nFontAlign=0\n"
       "TextOffset0=@key narrow\nTextOffset1=@key wide\n");
  driver.SetItemWords(1, 1, 2, {0});
  Step();
  // The narrow picture stays at the left edge of the text box (11, 11).
  EXPECT_TRUE(AnyPixel(11, 11, 40, 45, Rgb(0xF800)));
  EXPECT_FALSE(AnyPixel(60, 11, 200, 45, Rgb(0xF800)));
  g_CurrentLanguage = 1;
  Frame();
  EXPECT_TRUE(AnyPixel(60, 11, 200, 45, Rgb(0xF800)));
}

// A slogan whose state 0 shows a 50 x 10 one-bit text picture (key 0, the
// first record of the picture file) and whose state 1 has none.
std::string Slogan(int style, const char* direction = "0") {
  return "[Element]\nType=5\nSubType=7\nX=100\nY=100\nWidth=100\nHeight=20\nStyle=" + std::to_string(style) +
         "\nReadMemLen=2\nReadMemFmt=3\nReadVar=0400A0\nMoveCount=4\nMoveTime=200\nDirection=" + direction +
         "\nnState=2\n[State]\nValue=0\nBgColor=0\nFontColor=63488\nFontAlign=32\nTextOffset=0\n[State]\nValue=1\n";
}
const std::string kSloganPicture = "[Text]\nSize=@pictures\n@picture 50 10 1 fill=FFFFFFFFFFFFC0\n";

TEST_F(DisplayElementsTest, SloganSlidesOnTheInjectedClockAndRestartsOnAStateChange) {
  Show(Project(kModel65536, Slogan(0), kSloganPicture));
  auto* slogan = Element<CDisplaySlogan>();
  ASSERT_NE(slogan, nullptr);
  driver.SetItemWords(1, 1, 2, {0});
  std::vector<uint32_t> offsets;
  for (int i = 0; i < 3 * 40; ++i) {
    Step(100);
    offsets.push_back(slogan->GetScrollOffset());
  }
  // A step every 300 ms (the first refresh more than 200 ms on), 4 pixels
  // each, up to 100 + 52 = 152, then back by 52 - 4.
  EXPECT_EQ(offsets[1], 0u);
  EXPECT_EQ(offsets[2], 4u);
  EXPECT_EQ(offsets[5], 8u);
  EXPECT_EQ(offsets[2 + 3 * 37], 152u);
  EXPECT_EQ(offsets[2 + 3 * 38], 104u);
  // At offset 108 (phase 4) the copies start at x = 198 - 4, 194 - 52 and
  // 142 - 52, each 50 wide with a 2-pixel gap, clipped to the area 101..198.
  ASSERT_EQ(offsets.back(), 108u);
  EXPECT_EQ(Pixel(150, 106), Rgb(0xF800));
  EXPECT_EQ(Pixel(191, 106), Rgb(0xF800));
  EXPECT_EQ(Pixel(192, 106), Rgb(0));
  EXPECT_EQ(Pixel(193, 106), Rgb(0));
  EXPECT_EQ(Pixel(139, 106), Rgb(0xF800));
  EXPECT_EQ(Pixel(140, 106), Rgb(0));
  driver.SetItemWords(1, 1, 2, {1});
  Step(100);
  EXPECT_EQ(slogan->GetScrollOffset(), 0u);
  EXPECT_EQ(slogan->GetStateIndex(), 1);
  // State 1 has no text: the invalid look on every series.
  EXPECT_TRUE(AnyPixel(105, 104, 194, 115, Rgb(g_GfxWhiteColour)));
}

TEST_F(DisplayElementsTest, ClockDisplaysShowThePcClockThenThePanelsOncePerSecond) {
  static constexpr time_t fixed = 1709629507;  // some moment; its local fields come from localtime_r
  platform::SetTimeSource([] { return fixed; });
  struct tm local {};
  localtime_r(&fixed, &local);
  Show(Project(kModel65536,
               "[Element]\nType=5\nSubType=3\nX=0\nY=0\nWidth=120\nHeight=24\nDataFmt=3\n"
               "[State]\nValue=0\nFontSize=4\n"
               "[Element]\nType=5\nSubType=4\nX=0\nY=30\nWidth=120\nHeight=24\nDataFmt=0\n"
               "[State]\nValue=0\nFontSize=4\n"
               "[Element]\nType=5\nSubType=5\nX=0\nY=60\nWidth=120\nHeight=24\n"
               "[State]\nValue=0\n[State]\nValue=1\n[State]\nValue=2\n[State]\nValue=3\n[State]\nValue=4\n"
               "[State]\nValue=5\n[State]\nValue=6\n"));
  auto* date = Element<CDisplayClock>(0);
  auto* time = Element<CDisplayClock>(1);
  auto* week = Element<CDisplayClock>(2);
  ASSERT_TRUE(date && time && week);
  char text[32];
  char expected[32];
  time->FormatClock(text);
  std::snprintf(expected, sizeof expected, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  EXPECT_STREQ(text, expected);

  driver.SetClock(7, 5, 9, 5, 3, 3, 2024);  // 9:05:07 on Tuesday... weekday 3, 5 March 2024
  Step(999);
  EXPECT_TRUE(driver.CallsNamed("ReadClock").empty());
  Step(1);
  // The three displays ask the same question together: it goes to the
  // panel once and answers all of them.
  EXPECT_EQ(driver.SentOf(panel_request::kClock).size(), 1u);
  // The answers are taken at the next refresh, which asks nothing.
  Step(100);
  EXPECT_EQ(driver.SentOf(panel_request::kClock).size(), 1u);
  date->FormatClock(text);
  EXPECT_STREQ(text, "2024.03.05");
  time->FormatClock(text);
  EXPECT_STREQ(text, "09:05:07");
  EXPECT_EQ(week->GetStateIndex(), 3);

  // A second on, asked and taken.
  const auto nextSecond = [this] {
    platform::AdvanceTimeoutClock(1000);
    Step(900);
    Step(100);
  };
  // Each display takes the panel's whole clock, whatever part it shows.
  driver.SetClock(7, 6, 9, 5, 3, 3, 2024);
  nextSecond();
  EXPECT_EQ(time->GetClock().minute, 6);
  driver.SetClock(8, 6, 10, 5, 3, 3, 2024);
  nextSecond();
  EXPECT_EQ(date->GetClock().hour, 10);
  EXPECT_EQ(time->GetClock().hour, 10);
  // A failed request: the clock runs on from the last answer and is asked
  // again a second later.
  driver.clockResult = 0;
  nextSecond();
  EXPECT_EQ(time->GetClock().second, 9);
  // Its screen shown again: the panel's clock run on, never the PC's, and a
  // clock asked for on the visit before and answered after it is not taken.
  driver.clockResult = 1;
  driver.SetClock(0, 0, 3, 5, 3, 3, 2024);
  Step(900);
  StartElementVisit(*time);
  Step(100);
  time->FormatClock(text);
  EXPECT_STREQ(text, "10:06:09");
  Step(100);
  time->FormatClock(text);
  EXPECT_STREQ(text, "03:00:00") << "asked at once on the new visit";
}

// The displays take the panel's whole clock whatever the PC's shows, so
// every second of the PC's minute is tried, the panel's among them. The PC
// clock is 2023-01-01 12:34:SS, the panel's 2024-03-05 09:05:07.
TEST_F(DisplayElementsTest, DateAndTimeFormatsAsStored) {
  const struct {
    int subType, fmt;
    const char* text;
  } cases[] = {{3, 0, "03/05/2024"}, {3, 1, "05/03/2024"}, {3, 2, "05.03.2024"}, {3, 3, "2024.03.05"},
               {3, 4, "2024/03/05"}, {3, 5, "03.05"},      {3, 6, "03/05"},      {3, 7, ""},
               {4, 0, "09:05:07"},   {4, 1, "09:05"},      {4, 2, ""}};
  std::string elements;
  for (const auto& c : cases)
    elements += "[Element]\nType=5\nSubType=" + std::to_string(c.subType) + "\nX=0\nY=0\nWidth=10\nHeight=10\nDataFmt=" +
                std::to_string(c.fmt) + "\n";
  // Each second gets a new desktop, its displays reading the clock for the
  // first time; the project and the panel's display are made once.
  const std::string cinPath = WriteCin(Project(kModel65536, elements));
  StartPainter();
  for (int pcSecond = 0; pcSecond < 60; ++pcSecond) {
    SCOPED_TRACE(pcSecond);
    struct tm pc {};
    pc.tm_year = 2023 - 1900;
    pc.tm_mon = 0;
    pc.tm_mday = 1;
    pc.tm_hour = 12;
    pc.tm_min = 34;
    pc.tm_sec = pcSecond;
    pc.tm_isdst = -1;
    const time_t pcTime = mktime(&pc);
    platform::SetTimeSource([pcTime] { return pcTime; });
    ReopenDrawn(cinPath, 1);
    driver.screens = {Record(1)};
    driver.SetClock(7, 5, 9, 5, 3, 2, 2024);
    Step(1000);
    Step(100);  // takes the clock asked for
    for (size_t i = 0; i < std::size(cases); ++i) {
      char text[32] = "unchanged";
      Element<CDisplayClock>(i)->FormatClock(text);
      EXPECT_STREQ(text, cases[i].text) << i;
    }
  }
}

// A half-circle meter at 100,100 of 200 x 120 without a frame style: by the
// dial rule its centre is (199, 210) and its radius 95, so the needle of
// length 89 points from there.
std::string HalfMeter(const char* memLen, const char* fmt, const std::string& more = "") {
  return std::string("[Element]\nType=4\nSubType=1\nX=100\nY=100\nWidth=200\nHeight=120\nBorderColor=0\nReadMemLen=") +
         memLen + "\nReadMemFmt=" + fmt + "\nReadVar=0500A0\nMinValue=0\nMaxValue=100\nScaleNumber=4\nStitchColor=31\n" +
         "IntNum=3\n" + more + "[State]\nValue=0\nBgColor=65535\nFgColor=2016\n";
}

TEST_F(DisplayElementsTest, HalfMeterNeedleAndRingWhereTheRuleSays) {
  for (const char* model : {kModel65536, kModel256}) {
    SCOPED_TRACE(model);
    TearDown();
    SetUp();
    driver.ClearCalls();
    driver.itemValues.clear();
    Show(Project(model, HalfMeter("2", "3")));
    const auto registered = driver.CallsNamed("RegisterItem");
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].args, (std::vector<int64_t>{1, 1, 2, 4}));
    const COLORREF needle = Rgb(31), ring = Rgb(g_GfxRedColour);
    driver.SetItemWords(1, 1, 2, {0, 0, 0, 0});
    Step();
    EXPECT_EQ(Pixel(150, 210), needle);  // pointing left
    EXPECT_EQ(Pixel(199, 120), ring);    // the ring at the top, radii 88 to 91
    EXPECT_NE(Pixel(199, 150), needle);
    driver.SetItemWords(1, 1, 2, {50, 0, 0, 0});
    Step();
    EXPECT_EQ(Element<CMeterBox>()->GetShownAngle(), 90);
    EXPECT_STREQ(Element<CMeterBox>()->GetValueText(), "50");
    EXPECT_EQ(Pixel(199, 150), needle);  // straight up
    EXPECT_NE(Pixel(150, 210), needle);
    EXPECT_TRUE(AnyPixel(150, 170, 250, 200, Rgb(g_GfxBrightRedColour)));  // the value text
  }
}

TEST_F(DisplayElementsTest, MeterLimitsFromThePanelAndBadBcdDigits) {
  Show(Project(kModel65536, HalfMeter("2", "1", "Variation=1\nLLimitValue=10\nShowRange=1\n")));
  auto* meter = Element<CMeterBox>();
  ASSERT_NE(meter, nullptr);
  EXPECT_EQ(meter->GetLowLimit(), 0);
  driver.SetItemWords(1, 1, 2, {0x0050, 0x0025, 0x0075, 0x0050});
  Step();
  EXPECT_EQ(meter->GetLowLimit(), 45);
  EXPECT_EQ(meter->GetHighLimit(), 135);
  EXPECT_EQ(meter->GetTarget(), 90);
  EXPECT_EQ(meter->GetShownAngle(), 90);
  // High below low: both go to the end of the scale.
  driver.SetItemWords(1, 1, 2, {0x0050, 0x0075, 0x0025, 0x0050});
  Step();
  EXPECT_EQ(meter->GetLowLimit(), 179);
  EXPECT_EQ(meter->GetHighLimit(), 179);
  // A digit above 9 reads as 9 for the needle; the text shows "?".
  driver.SetItemWords(1, 1, 2, {0x004A, 0x0025, 0x0075, 0x0050});
  Step();
  EXPECT_EQ(meter->GetShownAngle(), 49 * 180 / 100);
  EXPECT_STREQ(meter->GetValueText(), "?");
}

TEST_F(DisplayElementsTest, RingAndCircleMetersDrawTheirNeedles) {
  Show(Project(kModel65536,
               "[Element]\nType=4\nSubType=2\nX=0\nY=0\nWidth=200\nHeight=200\nReadMemLen=3\nReadMemFmt=3\n"
               "ReadVar=0600A0\nMinValue=0\nMaxValue=300\nScaleNumber=0\nStitchColor=31\n[State]\nValue=0\nBgColor=65535\n"
               "[Element]\nType=4\nSubType=3\nX=200\nY=0\nWidth=200\nHeight=200\nReadMemLen=3\nReadMemFmt=3\n"
               "ReadVar=0700A0\nMinValue=0\nMaxValue=360\nScaleNumber=0\nStitchColor=31\n[State]\nValue=0\nBgColor=65535\n"));
  // Inner box 1..198; the square copy shrunk by 5 is 6..193: centre (99,
  // 103) for the ring (4 down), (99, 99) for the circle, radius 94.
  driver.SetItemWords(1, 1, 4, {150, 0, 0, 0});
  driver.SetItemWords(1, 2, 4, {90, 0, 0, 0});
  Step();
  EXPECT_EQ(Pixel(99, 60), Rgb(31));        // ring: angle 150 points straight up
  EXPECT_EQ(Pixel(200 + 140, 99), Rgb(31));  // circle: angle 90 points right
  EXPECT_NE(Pixel(99, 140), Rgb(31));
}

}  // namespace
