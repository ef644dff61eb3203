#include <gtest/gtest.h>

#include "desktop_fixture.h"
#include "scenario.h"
#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/globals.h"
#include "vistell/core/message_queue.h"
#include "vistell/link/globals.h"
#include "vistell/syswin/globals.h"

namespace {

class InputTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    ASSERT_EQ(Open(kScenarioProject), 0);
    ShowScreen(1);
    // Sub-screen 3 at (40, 30), 200 x 120 with a 30-pixel title bar.
    driver.screens = {Record(1), Record(3, 0, 40, 30, 200, 120)};
    desktop->Refresh();
    driver.ClearCalls();
  }
  void Pen(uint32_t type, int x, int y) {
    const ViewMessage message(desktop, desktop, type, 0, PackPenPoint(x, y));
    desktop->HandleMessage(&message);
  }
  std::vector<std::vector<int64_t>> Touches() {
    std::vector<std::vector<int64_t>> out;
    for (const DriverCall& c : driver.CallsNamed("SendEvent")) out.push_back(c.args);
    return out;
  }
};

TEST_F(InputTest, PenReachesTheElementUnderItInItsScreensCoordinates) {
  Pen(kViewMessagePenDown, 15, 25);  // element 1 of the main screen
  EXPECT_EQ(ui.Beeps().size(), 1u);
  // The element of sub-screen 3 lies at (10, 10)-(59, 39) of the client
  // area, whose origin is panel (43, 60).
  Pen(kViewMessagePenDown, 60, 80);
  EXPECT_EQ(ui.Beeps().size(), 2u);
  Pen(kViewMessagePenDown, 43 + 100, 60 + 60);  // client area, no element
  EXPECT_EQ(ui.Beeps().size(), 2u);
  EXPECT_TRUE(Touches().empty());
}

TEST_F(InputTest, APenUpNoElementTakesGoesToThePanelInPanelCoordinates) {
  Pen(kViewMessagePenUp, 300, 200);  // main screen
  Pen(kViewMessagePenUp, 200, 150);  // inside the sub-screen window
  EXPECT_EQ(Touches(), (std::vector<std::vector<int64_t>>{{26, 1, 300, 200}, {26, 3, 200, 150}}));
}

TEST_F(InputTest, ChromeTouchesAndTitleDragsAreForwarded) {
  // The A painter's close button: 30 wide, rows 34..55, ending 4 pixels in.
  Pen(kViewMessagePenDown, 220, 45);
  EXPECT_EQ(Touches(), (std::vector<std::vector<int64_t>>{{24, 1, 220, 45}, {26, 1, 220, 45}}));
  driver.ClearCalls();
  Pen(kViewMessagePenDown, 100, 40);  // title bar
  EXPECT_EQ(g_SysWinDragging, 1);
  Pen(kViewMessagePenMove, 110, 50);
  // The panel moves its window; the mirror keeps its place meanwhile.
  desktop->Refresh();
  Pen(kViewMessagePenUp, 110, 50);
  EXPECT_EQ(g_SysWinDragging, 0);
  const auto sent = driver.CallsNamed("SendWindowPosition");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (std::vector<int64_t>{3, 0, 50, 40, 199, 149 - 30}));
}

TEST_F(InputTest, ScreenSaverAndOpenWindowsKeepThePenFromTheScreens) {
  PanelStatus.screenSaver = 1;
  Pen(kViewMessagePenDown, 15, 25);
  EXPECT_EQ(Touches(), (std::vector<std::vector<int64_t>>{{24, 1, 15, 25}}));
  EXPECT_TRUE(ui.Beeps().empty());
  PanelStatus.screenSaver = 0;
  driver.ClearCalls();
  g_SysWinOpen = 1;
  Pen(kViewMessagePenDown, 15, 25);
  Pen(kViewMessagePenDown, 60, 80);
  Pen(kViewMessagePenUp, 300, 200);
  EXPECT_TRUE(ui.Beeps().empty());
  EXPECT_TRUE(Touches().empty());
}

}  // namespace
