// The process elements in a running desktop: a tank, a bar, a flow pipe and a
// panel-rendered picture from projects written by cinmake, values and rendered
// rows served by the scripted driver, time from the injected tick clock, pixels
// probed in the painter's back buffer in 65536 and 256 colours. Expected rows
// and colours are worked out by hand from the element rules.
#include <gtest/gtest.h>

#include <string>

#include "desktop_fixture.h"
#include "platform/clock.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/desktop.h"
#include "vistell/core/globals.h"
#include "vistell/core/screen.h"
#include "vistell/elements/cag_part_box.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/system_font.h"

namespace {

std::string Project(const char* model, const std::string& elements) {
  return std::string("@model ") + model + "\n[Application]\nFirmware=3.0\nDefaultScreen=1\nTwinkleTime=500\n"
         "[Screen]\nID=1\nBgColor=0\n" + elements;
}

class ProcessElementsTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    platform::SetTickSource([this] { return tick; });
  }
  void TearDown() override {
    DropDeferredPanelRequests();
    platform::SetTickSource(nullptr);
    DesktopTest::TearDown();
  }
  void Show(const std::string& description) {
    OpenDrawn(description, 1);
    driver.screens = {Record(1)};
  }
  // One refresh after ms milliseconds, the requests it left run as the
  // Processing thread runs them, then a frame.
  void Step(uint32_t ms = 100) {
    tick += ms;
    desktop->Refresh();
    RunDeferredPanelRequests();
    Frame();
  }
  bool AnyPixel(int x1, int y1, int x2, int y2, COLORREF colour) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (Pixel(x, y) == colour) return true;
    return false;
  }

  uint32_t tick = 100000;
};

// A tank at 20, 20 of 90 x 180 (its level polygon from row 40 to 157, 118
// rows) whose bounds come from the panel, and an upright bar at 200, 20 of
// 40 x 103 (bar area rows 1 to 101).
std::string TankAndBar(int fg, int bg, int border) {
  const std::string colours = "[State]\nValue=0\nFgColor=" + std::to_string(fg) + "\nBgColor=" + std::to_string(bg) + "\n";
  return "[Element]\nType=14\nSubType=1\nX=20\nY=20\nWidth=90\nHeight=180\nStyle=0\nReadMemLen=2\nReadMemFmt=3\n"
         "ReadVar=0300A0\nMinValue=0\nMaxValue=100\nMinMaxVariation=1\n" + colours +
         "[Element]\nType=3\nSubType=1\nX=200\nY=20\nWidth=40\nHeight=103\nBorderColor=" + std::to_string(border) +
         "\nReadMemLen=2\nReadMemFmt=3\nReadVar=0300A1\nMinValue=0\nMaxValue=100\nBarStyle=2\n" + colours;
}

TEST_F(ProcessElementsTest, TankAndBarFollowThePolledValuesInEachColourMode) {
  struct Mode {
    const char* model;
    int fg, bg, border;
  } modes[] = {{"AE641001", 0x001F, 0xFFFF, 0x07E0}, {"AE640801", 0x03, 0xFF, 0x1C}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.model);
    TearDown();
    SetUp();
    driver.ClearCalls();
    driver.itemValues.clear();
    Show(Project(m.model, TankAndBar(m.fg, m.bg, m.border)));
    // The tank's item grows to six words in its place.
    const auto registered = driver.CallsNamed("RegisterItem");
    ASSERT_EQ(registered.size(), 3u);
    EXPECT_EQ(registered[0].args, (std::vector<int64_t>{1, 1, 2, 4}));
    EXPECT_EQ(registered[1].args, (std::vector<int64_t>{1, 1, 2, 6}));
    EXPECT_EQ(driver.CallsNamed("UnregisterItem").size(), 1u);

    driver.SetItemWords(1, 1, 2, {50, 0, 0, 0, 100, 0});
    driver.SetItemWords(1, 2, 2, {50, 0, 0, 0});
    Step();
    // Half of the tank's 118 level rows, from row 157 up to 99.
    EXPECT_EQ(Pixel(65, 20 + 157), Rgb(m.fg));
    EXPECT_EQ(Pixel(65, 20 + 99), Rgb(m.fg));
    EXPECT_EQ(Pixel(65, 20 + 97), Rgb(m.bg));
    // The bar from its bottom row 101 up to 51.
    EXPECT_EQ(Pixel(220, 20 + 101), Rgb(m.fg));
    EXPECT_EQ(Pixel(220, 20 + 51), Rgb(m.fg));
    EXPECT_EQ(Pixel(220, 20 + 50), Rgb(m.bg));
    EXPECT_EQ(Pixel(200, 60), Rgb(m.border));

    // The panel doubles the tank's maximum: the same value fills a quarter.
    driver.SetItemWords(1, 1, 2, {50, 0, 0, 0, 200, 0});
    driver.SetItemWords(1, 2, 2, {100, 0, 0, 0});
    Step();
    EXPECT_EQ(Pixel(65, 20 + 129), Rgb(m.fg));  // 29 rows: 129 to 157
    EXPECT_EQ(Pixel(65, 20 + 128), Rgb(m.bg));
    EXPECT_EQ(Pixel(65, 20 + 99), Rgb(m.bg));
    EXPECT_EQ(Pixel(220, 20 + 1), Rgb(m.fg));
  }
}

TEST_F(ProcessElementsTest, FlowArrowsRunWhileThePanelReportsAFlow) {
  Show(Project("AE641001",
               "[Element]\nType=14\nSubType=6\nX=0\nY=0\nWidth=120\nHeight=30\nStyle=256\n"
               "[State]\nValue=0\nFgColor=63488\n"));
  const COLORREF red = Rgb(0xF800);
  Step();
  EXPECT_FALSE(AnyPixel(0, 0, 119, 29, red));  // no flow item yet
  driver.SetItemWords(1, 1, 4, {2});
  Step();
  const int cw = GfxGetCharWidth(">", 1);
  ASSERT_GT(cw, 0);
  // The first step set the blink bit: arrows in the odd cells.
  EXPECT_FALSE(AnyPixel(0, 0, cw - 1, 29, red));
  EXPECT_TRUE(AnyPixel(cw, 0, 2 * cw - 1, 29, red));
  Step(200);  // within the twinkle period of 500 ms: no step
  EXPECT_TRUE(AnyPixel(cw, 0, 2 * cw - 1, 29, red));
  Step(400);
  EXPECT_TRUE(AnyPixel(0, 0, cw - 1, 29, red));
  EXPECT_FALSE(AnyPixel(cw, 0, 2 * cw - 1, 29, red));
  auto* pipe = dynamic_cast<CCAGPipe6*>(desktop->GetScreens().at(0)->GetElements().at(0));
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(pipe->GetPhase(), 10);
  driver.SetItemWords(1, 1, 4, {0});
  Step(1000);
  EXPECT_FALSE(AnyPixel(0, 0, 119, 29, red));
}

TEST_F(ProcessElementsTest, ValueDrivenLineAndEllipseDrawWhereTheirWordsSay) {
  Show(Project("AE641001",
               "[Element]\nType=7\nSubType=3\nX=0\nY=0\nWidth=5\nHeight=5\nReadMemLen=2\nReadMemFmt=3\n"
               "ReadVar=01\nStyle=0\nVary=1\n[State]\nValue=0\nFgColor=63488\n"
               "[Element]\nType=7\nSubType=5\nX=0\nY=0\nWidth=5\nHeight=5\nReadMemLen=2\nReadMemFmt=2\n"
               "ReadVar=02\nStyle=1\nVary=3\n[State]\nValue=0\nFgColor=2016\nFontColor=31\n"));
  driver.SetItemWords(1, 1, 2, {50, 80, 10, 20});
  driver.SetItemWords(1, 2, 2, {200, 100, 20, 10});
  Step();
  const COLORREF red = Rgb(0xF800), green = Rgb(0x07E0), blue = Rgb(0x001F);
  // The falling line from (10, 20) to (50, 80) passes (30, 50).
  EXPECT_TRUE(AnyPixel(29, 49, 31, 51, red));
  EXPECT_TRUE(AnyPixel(9, 19, 11, 21, red));
  EXPECT_FALSE(AnyPixel(40, 20, 50, 30, red));
  // The ellipse about (200, 100): filled inside its blue outline, two pixels
  // wide, radii 20 - 2 and 10 - 2.
  EXPECT_EQ(Pixel(200, 100), green);
  EXPECT_TRUE(AnyPixel(180, 99, 184, 101, blue));
  EXPECT_EQ(Pixel(176, 100), Rgb(0));
  // A negative centre moves it partly off the screen without harm.
  driver.SetItemWords(1, 2, 2, {0xFFF6, 100, 20, 10});
  Step();
  EXPECT_EQ(Pixel(0, 100), green);
  EXPECT_EQ(Pixel(200, 100), Rgb(0));
}

std::vector<uint8_t> Row(int w, uint16_t colour) {
  std::vector<uint8_t> p(12, 0);
  p[1] = static_cast<uint8_t>(w);
  p[3] = 1;
  p[4] = 16;
  for (int x = 0; x < w; ++x) {
    p.push_back(static_cast<uint8_t>(colour));
    p.push_back(static_cast<uint8_t>(colour >> 8));
  }
  return p;
}

TEST_F(ProcessElementsTest, PanelRenderedRowsReachTheScreen) {
  Show(Project("AE641001", "[Element]\nType=7\nSubType=7\nX=300\nY=200\nWidth=4\nHeight=2\n"));
  driver.images = {Row(4, 0x07E0), Row(4, 0xF800)};
  // More than 100 ms from each answer to the next refresh: every refresh
  // takes the row that came and asks for the next.
  for (int i = 0; i < 3; ++i) Step(101);
  const auto asked = driver.CallsNamed("ReadImage");
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].args, (std::vector<int64_t>{300, 200, 303, 201}));
  EXPECT_EQ(asked[1].args, (std::vector<int64_t>{300, 201, 303, 202}));
  EXPECT_EQ(asked[2].args, (std::vector<int64_t>{300, 200, 303, 201}));
  EXPECT_EQ(Pixel(300, 200), Rgb(0x07E0));
  EXPECT_EQ(Pixel(303, 201), Rgb(0xF800));
  EXPECT_EQ(Pixel(304, 201), Rgb(0));
  // The panel stops answering: the rows stay.
  for (int i = 0; i < 4; ++i) Step(101);
  EXPECT_EQ(Pixel(300, 200), Rgb(0x07E0));
}

}  // namespace
