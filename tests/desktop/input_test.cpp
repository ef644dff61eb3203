#include <gtest/gtest.h>

#include <vector>

#include "desktop_fixture.h"
#include "scenario.h"
#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/globals.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/message_queue.h"
#include "vistell/core/session.h"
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

// The panel hears every chrome touch as a press and release on the screen it
// shows, a finished title press as the window's rectangle, and the release
// once more through the sub-screen.
TEST_F(InputTest, EachPartOfASubScreenWindowSendsItsEventsInOrder) {
  struct Move {
    int x, y;
  };
  const struct {
    const char* where;
    Move down;
    std::vector<Move> moves;  // the last one is where the pen lifts
    std::vector<DriverCall> sent;
  } cases[] = {
      {"title click",
       {100, 40},
       {{100, 40}},
       {{"SendEvent", {24, 1, 100, 40}},
        {"SendEvent", {26, 1, 100, 40}},
        {"SendWindowPosition", {3, 0, 40, 30, 199, 149 - 30}},
        {"SendEvent", {26, 3, 100, 40}}}},
      // Dropped 30 right and 30 down: the rectangle moves by as much, the
      // release goes out where the pen lifted.
      {"title drag",
       {100, 40},
       {{110, 50}, {130, 70}},
       {{"SendEvent", {24, 1, 100, 40}},
        {"SendEvent", {26, 1, 100, 40}},
        {"SendWindowPosition", {3, 0, 70, 60, 199, 149 - 30}},
        {"SendEvent", {26, 3, 130, 70}}}},
      // The A painter's close button spans (205..234, 34..55), the
      // collapse button the 30 columns to its left.
      {"close button",
       {220, 45},
       {{220, 45}},
       {{"SendEvent", {24, 1, 220, 45}}, {"SendEvent", {26, 1, 220, 45}}, {"SendEvent", {26, 3, 220, 45}}}},
      {"collapse button",
       {190, 45},
       {{190, 45}},
       {{"SendEvent", {24, 1, 190, 45}}, {"SendEvent", {26, 1, 190, 45}}, {"SendEvent", {26, 3, 190, 45}}}},
      // Client origin (43, 60); nothing of screen 3 lies at client (100, 60).
      {"client area", {143, 120}, {{143, 120}}, {{"SendEvent", {26, 3, 143, 120}}}},
      {"main screen beside the window", {300, 200}, {{300, 200}}, {{"SendEvent", {26, 1, 300, 200}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    driver.ClearCalls();
    Pen(kViewMessagePenDown, c.down.x, c.down.y);
    for (const Move& m : c.moves) Pen(kViewMessagePenMove, m.x, m.y);
    Pen(kViewMessagePenUp, c.moves.back().x, c.moves.back().y);
    std::vector<DriverCall> sent;
    for (const DriverCall& call : driver.calls)
      if (call.name == "SendEvent" || call.name == "SendWindowPosition") sent.push_back(call);
    ASSERT_EQ(sent.size(), c.sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].name, c.sent[i].name) << i;
      EXPECT_EQ(sent[i].args, c.sent[i].args) << i;
    }
    EXPECT_EQ(g_SysWinDragging, 0);
    EXPECT_EQ(GetDragWindow(), nullptr);
    // The mirror stays where the panel put it until the next poll.
    ASSERT_EQ(desktop->GetWindows().size(), 1u);
    const RECT& r = desktop->GetWindows()[0]->GetRect();
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{40, 30, 239, 179}));
  }
}

// Its close button asks for that, and the poll comes first. The release belongs
// to the window pressed, so it goes nowhere; the next click goes as usual.
TEST_F(InputTest, AReleaseAfterItsWindowClosedGoesToNoOtherScreen) {
  const struct {
    const char* where;
    int x, y;
  } presses[] = {{"close button", 220, 45}, {"element of the sub-screen", 60, 80}, {"client area", 143, 120}};
  for (const auto& p : presses) {
    SCOPED_TRACE(p.where);
    driver.screens = {Record(1), Record(3, 0, 40, 30, 200, 120)};
    desktop->Refresh();
    ASSERT_EQ(desktop->GetWindows().size(), 1u);
    Pen(kViewMessagePenDown, p.x, p.y);
    driver.screens = {Record(1)};
    desktop->Refresh();
    ASSERT_TRUE(desktop->GetWindows().empty());
    driver.ClearCalls();
    Pen(kViewMessagePenUp, p.x, p.y);
    EXPECT_TRUE(Touches().empty());
    EXPECT_EQ(GetCapturedElement(), nullptr);
    Pen(kViewMessagePenDown, 300, 200);
    Pen(kViewMessagePenUp, 300, 200);
    EXPECT_EQ(Touches(), (std::vector<std::vector<int64_t>>{{26, 1, 300, 200}}));
  }
}

// On CE panels the reported height keeps the 40-row title bar.
TEST_F(DesktopTest, ACeSubScreenWindowReportsItsHeightWithTheTitleBar) {
  ASSERT_EQ(Open(OnModel("CEA41001")), 0);
  ShowScreen(1);
  driver.screens = {Record(1), Record(3, 0, 40, 30, 200, 120)};
  desktop->Refresh();
  driver.ClearCalls();
  for (uint32_t type : {kViewMessagePenDown, kViewMessagePenUp}) {
    const ViewMessage message(desktop, desktop, type, 0, PackPenPoint(100, 40));
    desktop->HandleMessage(&message);
  }
  const auto sent = driver.CallsNamed("SendWindowPosition");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (std::vector<int64_t>{3, 0, 40, 30, 199, 159}));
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

// A desktop that goes (its session closed) while a window kept the pen from
// the screens and a title was held leaves neither to the next: its screens
// take the pen and follow the panel.
TEST_F(InputTest, NoWindowOfADesktopThatWentHoldsTheNext) {
  PanelStatus.audioWindow = 1;  // no window on this series, but the pen is kept off
  desktop->Refresh();
  ASSERT_EQ(g_SysWinOpen, 1);
  Pen(kViewMessagePenDown, 100, 40);  // sub-screen 3's title bar, never released
  ASSERT_EQ(g_SysWinDragging, 1);
  delete desktop;
  desktop = nullptr;
  g_Session.SetDesktop(nullptr);

  ResetPanelStatus();
  ASSERT_EQ(Open(kScenarioProject), 0);
  ShowScreen(1);
  Pen(kViewMessagePenDown, 15, 25);
  EXPECT_EQ(ui.Beeps().size(), 1u) << "the element under the pen never had it";
  driver.screens = {Record(2)};
  desktop->Refresh();
  EXPECT_EQ(g_CurrentScreenId, 2) << "the mirror kept its screen while the panel showed another";
}

}  // namespace
