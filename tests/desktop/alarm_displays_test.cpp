// The alarm displays a B or CE panel draws itself, in a running desktop:
// projects written by cinmake, the pictures they ask for through the
// scripted driver (a sub-screen's by its place on the panel), what reaches
// the screen, and the pen going to the panel while one of them holds it.
// Rectangles and panel points are worked out by hand: sub-screen 3 at
// (40, 30) with a title bar has its client area at panel (43, 70).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "platform/clock.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/desktop.h"
#include "vistell/core/element_factory.h"
#include "vistell/core/message_queue.h"
#include "vistell/core/screen.h"
#include "vistell/variants/alarm_variants.h"

namespace {

using Calls = std::vector<std::vector<int64_t>>;

std::string Project(const char* model, const std::string& elements, const std::string& screens = "") {
  return std::string("@model ") + model + "\n[Application]\nFirmware=3.0\nDefaultScreen=1\n" +
         "[Screen]\nID=1\nBgColor=0\n" + elements + screens;
}

std::string Alarm(int subType, int x, int y, int w, int h) {
  return "[Element]\nType=11\nSubType=" + std::to_string(subType) + "\nX=" + std::to_string(x) +
         "\nY=" + std::to_string(y) + "\nWidth=" + std::to_string(w) + "\nHeight=" + std::to_string(h) +
         "\nShowTime=1\nShowGrid=1\nGridColor=2016\nStateColor=20\n[State]\nValue=0\nBgColor=65535\n";
}

// A picture record of w x h: its first row in `top`, the others in `rest`.
std::vector<uint8_t> Rows(int w, int h, uint16_t top, uint16_t rest) {
  std::vector<uint8_t> p = {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w), static_cast<uint8_t>(h >> 8),
                            static_cast<uint8_t>(h), 16, 0, 0, 0, 0, 0, 0, 0};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint16_t c = y == 0 ? top : rest;
      p.push_back(static_cast<uint8_t>(c));
      p.push_back(static_cast<uint8_t>(c >> 8));
    }
  return p;
}

class AlarmDisplaysTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    platform::SetTickSource([this] { return tick; });
  }
  void TearDown() override {
    ReleaseCapturedElement();
    DropDeferredPanelRequests();
    platform::SetTickSource(nullptr);
    DesktopTest::TearDown();
  }
  // A refresh, the requests it left run as the Processing thread does, a frame.
  void Step(uint32_t ms = 100) {
    tick += ms;
    desktop->Refresh();
    RunDeferredPanelRequests();
    Frame();
  }
  void Pen(uint32_t type, int x, int y) {
    const ViewMessage message(desktop, desktop, type, 0, PackPenPoint(x, y));
    desktop->HandleMessage(&message);
  }
  Calls Named(const char* name) {
    Calls out;
    for (const DriverCall& c : driver.CallsNamed(name)) out.push_back(c.args);
    return out;
  }

  uint32_t tick = 100000;
};

TEST_F(AlarmDisplaysTest, TheTablesAskForTheirStripsAndShowThemOnTheScreen) {
  for (const char* model : {"B2801001", "CE801001"}) {
    SCOPED_TRACE(model);
    TearDown();
    SetUp();
    driver.ClearCalls();
    OpenDrawn(Project(model, Alarm(2, 300, 200, 4, 5)), 1);
    driver.screens = {Record(1)};
    CElement* e = desktop->GetScreens().at(0)->GetElements().at(0);
    ASSERT_NE(dynamic_cast<CAlarmPart2BoxADV*>(e), nullptr);
    driver.images = {Rows(4, 3, 0x07E0, 0xF800), Rows(4, 2, 0x001F, 0xFFE0)};
    for (int i = 0; i < 4; ++i) Step(101);
    EXPECT_EQ(Named("ReadImage"), (Calls{{300, 200, 303, 203}, {300, 203, 303, 205}}));
    EXPECT_EQ(Pixel(300, 200), Rgb(0x07E0));
    EXPECT_EQ(Pixel(303, 202), Rgb(0xF800));
    EXPECT_EQ(Pixel(301, 203), Rgb(0x001F));
    EXPECT_EQ(Pixel(303, 204), Rgb(0xFFE0));
    EXPECT_EQ(Pixel(304, 204), Rgb(0)) << "nothing beyond the element";
    // The next pass starts at the top; the last whole one shows meanwhile.
    driver.images = {Rows(4, 3, 0x0000, 0x0000)};
    Step(500);
    Step(101);
    EXPECT_EQ(Pixel(300, 200), Rgb(0x07E0));
    EXPECT_EQ(Pixel(303, 204), Rgb(0xFFE0));
    // Silent panel: the last whole pass stays, the same strip is asked.
    driver.ClearCalls();
    for (int i = 0; i < 8; ++i) Step(101);
    EXPECT_EQ(Pixel(300, 200), Rgb(0x07E0));
    for (const auto& asked : Named("ReadImage")) EXPECT_EQ(asked, (std::vector<int64_t>{300, 203, 303, 205}));
    // It answers again (the strip is asked once more after the pause that ends
    // a pass): the new pass shows whole, black rows too.
    driver.images = {Rows(4, 2, 0x0000, 0x0000)};
    for (int i = 0; i < 8; ++i) Step(101);
    EXPECT_EQ(Pixel(300, 200), Rgb(0x0000));
    EXPECT_EQ(Pixel(303, 204), Rgb(0x0000));
  }
}

TEST_F(AlarmDisplaysTest, ADisplayOnASubScreenAsksForItsPlaceOnThePanel) {
  OpenDrawn(Project("B2801001", "",
                    "[Screen]\nID=3\nIsSubScreen=1\nIsUseTitleBar=1\nSubScreenX=40\nSubScreenY=30\nWidth=200\n"
                    "Height=120\n" + Alarm(1, 10, 10, 6, 4) + Alarm(4, 20, 40, 8, 2)),
            1);
  driver.screens = {Record(1), Record(3, 0, 40, 30, 200, 120)};
  driver.images = {Rows(8, 2, 2, 2), Rows(6, 3, 1, 1), Rows(6, 1, 3, 3), Rows(8, 2, 4, 4)};
  for (int i = 0; i < 4; ++i) Step(101);
  // The sign's whole picture once a refresh, among the reads; the table's
  // two strips in a pass after them.
  EXPECT_EQ(Named("ReadImage"), (Calls{{63, 110, 71, 112}, {53, 80, 58, 83}, {53, 83, 58, 84}, {63, 110, 71, 112}}));
}

TEST_F(AlarmDisplaysTest, ThePenGoesToThePanelWhileADisplayHoldsIt) {
  // The history table at (100, 100), 200 x 100; a frequency table beside it.
  OpenDrawn(Project("CE801001", Alarm(1, 100, 100, 200, 100) + Alarm(3, 400, 100, 100, 100)), 1);
  driver.screens = {Record(1)};
  Step();
  driver.ClearCalls();
  // A pen up over a display that did not take the pen down: nothing at all.
  Pen(kViewMessagePenUp, 150, 150);
  EXPECT_EQ(Named("SendEvent"), Calls{});
  Pen(kViewMessagePenDown, 150, 150);
  CElement* history = desktop->GetScreens().at(0)->GetElements().at(0);
  EXPECT_EQ(GetCapturedElement(), history);
  // Moves and the release go to the holder wherever the pen is.
  Pen(kViewMessagePenMove, 450, 150);
  Pen(kViewMessagePenMove, 700, 20);
  Pen(kViewMessagePenUp, 450, 160);
  EXPECT_EQ(GetCapturedElement(), nullptr);
  EXPECT_EQ(Named("SendEvent"), (Calls{{24, 1, 150, 150}, {25, 1, 450, 150}, {25, 1, 700, 20}, {26, 1, 450, 160}}));
}

}  // namespace
