#include <gtest/gtest.h>

#include <cstring>

#include "desktop_fixture.h"
#include "platform/timeout.h"
#include "scenario.h"
#include "vistell/core/debug.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/element.h"
#include "vistell/core/globals.h"
#include "vistell/core/screen.h"
#include "vistell/core/session.h"
#include "vistell/core/system_window_registry.h"
#include "vistell/gfx/system_font.h"
#include "vistell/link/globals.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/hmi_sub_win.h"
#include "vistell/syswin/message_window.h"

namespace {

class RefreshTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    ASSERT_EQ(Open(kScenarioProject), 0);
    ShowScreen(g_CurrentScreenId);
  }
  CScreen* Screen(uint16_t id) {
    for (CScreen* s : desktop->GetScreens())
      if (s->GetId() == id) return s;
    return nullptr;
  }
  std::vector<CHmiSubWin*> SubWindows() {
    std::vector<CHmiSubWin*> out;
    for (CHmiView* v : desktop->GetWindows())
      if (!std::strcmp(v->GetTypeName(), "CHmiSubWin")) out.push_back(static_cast<CHmiSubWin*>(v));
    return out;
  }
  // The visibility records are asked for after a refresh lets the view lock
  // go and taken at the next: a request left from before is answered first,
  // so both refreshes take what the driver answers now.
  void Poll(std::vector<ScriptedScreen> records) {
    driver.screens = std::move(records);
    RunDeferredPanelRequests();
    desktop->Refresh();
    RunDeferredPanelRequests();
    desktop->Refresh();
  }
};

TEST_F(RefreshTest, SubScreenWindowsOpenAndCloseAsThePanelListsThem) {
  Poll({Record(1, 0, 0, 0, 320, 240), Record(3, 0, 40, 30, 200, 120)});
  EXPECT_EQ(desktop->GetCurrentScreen(), Screen(1));
  auto windows = SubWindows();
  ASSERT_EQ(windows.size(), 1u);
  CHmiSubWin* window = windows[0];
  EXPECT_EQ(window->GetScreen(), Screen(3));
  EXPECT_EQ(Screen(3)->GetOwner(), window);
  // Title height 30 on a 320-wide A panel: the window is the record plus it.
  const RECT r = window->GetRect();
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right, 239);
  EXPECT_EQ(r.bottom, 30 + 150 - 1);

  Poll({Record(1), Record(3, 0, 40, 30, 200, 120)});
  ASSERT_EQ(SubWindows().size(), 1u);
  EXPECT_EQ(SubWindows()[0], window);

  Poll({Record(1)});
  EXPECT_TRUE(SubWindows().empty());
  EXPECT_EQ(Screen(3)->GetOwner(), nullptr);
}

TEST_F(RefreshTest, CollapseAndFramelessRecordsShapeTheWindow) {
  Poll({Record(1), Record(3, 0, 40, 30, 200, 120)});
  CHmiSubWin* window = SubWindows().at(0);
  Poll({Record(1), Record(3, 1, 40, 30, 200, 120)});
  EXPECT_TRUE(window->IsCollapsed());
  // Collapsed to the title bar and the frame below it: 33 rows.
  EXPECT_EQ(window->GetRect().bottom - window->GetRect().top, 32);
  Poll({Record(1), Record(3, 0, 60, 30, 200, 120)});
  EXPECT_FALSE(window->IsCollapsed());
  EXPECT_EQ(window->GetRect().bottom - window->GetRect().top, 149);
  EXPECT_EQ(window->GetRect().left, 60);
  Poll({Record(1), Record(3, 0x80, 60, 30, 200, 120)});
  EXPECT_FALSE(window->IsFramed());
  // Without frame and title bar the window is as high as the record says.
  EXPECT_EQ(window->GetRect().bottom - window->GetRect().top, 119);
}

TEST_F(RefreshTest, ThePanelsOrderRaisesWindowsAndUnknownNumbersAreIgnored) {
  Poll({Record(1), Record(5, 0, 150, 100, 100, 80), Record(3, 0, 40, 30, 200, 120), Record(99), Record(2, 0)});
  // A main screen listed after the first record becomes current (screen 2).
  auto windows = SubWindows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0]->GetScreen(), Screen(5));
  EXPECT_EQ(windows[1]->GetScreen(), Screen(3));
  EXPECT_EQ(windows[0]->GetTitleHeight(), 0);
  EXPECT_NE(windows[0]->GetStyle() & kViewStyleNoFrame, 0u);
  Poll({Record(1), Record(3, 0, 40, 30, 200, 120), Record(5, 0, 150, 100, 100, 80)});
  windows = SubWindows();
  EXPECT_EQ(windows[0]->GetScreen(), Screen(3));
  EXPECT_EQ(windows[1]->GetScreen(), Screen(5));
  EXPECT_EQ(desktop->GetCurrentScreen(), Screen(1));
}

TEST_F(RefreshTest, ShowingTheCurrentScreenAgainChangesNothing) {
  CElement* element = Screen(1)->GetElements().at(0);
  element->ClearDirty();
  const ShowScreenResult again = ShowScreen(1);
  EXPECT_EQ(again.kind, ShowScreenResult::kMainScreen);
  EXPECT_FALSE(element->IsDirty());
  EXPECT_EQ(ShowScreen(77).kind, ShowScreenResult::kNoScreen);
  EXPECT_EQ(ShowScreen(2).kind, ShowScreenResult::kMainScreen);
  EXPECT_TRUE(Screen(2)->IsDirty());
  EXPECT_EQ(Screen(1)->GetOwner(), nullptr);
  EXPECT_EQ(g_CurrentScreenId, 2);
  Poll({Record(3)});
  EXPECT_EQ(ShowScreen(3).kind, ShowScreenResult::kAlreadyShown);
}

TEST_F(RefreshTest, VisibilityRecordsHideElementsOfShownScreensOnly) {
  driver.visibility = {1, 0, 0, 0, 1,        // screen 1: v = 0, one flag: hidden
                       3, 0, 0, 0, 1,        // screen 3, shown in its window
                       42, 0, 1, 0, 1, 1,    // a screen the project lacks
                       5, 0, 9, 0, 1};       // claims ten flags: runs past the reply
  Poll({Record(1), Record(3, 0, 40, 30, 200, 120)});
  EXPECT_EQ(Screen(1)->GetElements().at(0)->IsHidden(), 1u);
  EXPECT_EQ(Screen(3)->GetElements().at(0)->IsHidden(), 1u);

  // A record for a sub-screen that no window shows is dropped.
  driver.visibility = {1, 0, 0, 0, 0, 3, 0, 0, 0, 0};
  Poll({Record(1)});
  EXPECT_EQ(Screen(1)->GetElements().at(0)->IsHidden(), 0u);
  EXPECT_EQ(Screen(3)->GetElements().at(0)->IsHidden(), 1u);
}

// A screen shown again shows its elements as when they were made and waits
// for the visibility asked for on this visit: an answer asked for before
// is not taken, and the wait lasts at most a request's time-out.
TEST_F(RefreshTest, AScreenShownAgainWaitsForTheVisibilityOfItsVisit) {
  CElement* element = Screen(1)->GetElements().at(0);
  driver.visibility = {1, 0, 0, 0, 1};
  Poll({Record(1)});
  ASSERT_EQ(element->IsHidden(), 1u);
  ASSERT_FALSE(desktop->AwaitsVisibility(platform::TimeoutTickCount()));

  // Away on screen 2, whose visibility is taken; one more is answered while
  // the panel goes back to screen 1.
  Poll({Record(2)});
  EXPECT_FALSE(desktop->AwaitsVisibility(platform::TimeoutTickCount()));
  desktop->TakeVisibilityCame();
  RunDeferredPanelRequests();

  driver.visibility = {1, 0, 0, 0, 0};
  driver.screens = {Record(1)};
  desktop->Refresh();
  const uint32_t shown = platform::TimeoutTickCount();
  EXPECT_TRUE(desktop->AwaitsVisibility(shown));
  EXPECT_FALSE(desktop->AwaitsVisibility(shown + 5000)) << "a request's time-out on";
  EXPECT_EQ(element->IsHidden(), 0u) << "as made, not as the answer from before says";
  EXPECT_FALSE(desktop->TakeVisibilityCame());
  RunDeferredPanelRequests();
  desktop->Refresh();
  EXPECT_FALSE(desktop->AwaitsVisibility(platform::TimeoutTickCount()));
  EXPECT_TRUE(desktop->TakeVisibilityCame());
  EXPECT_EQ(element->IsHidden(), 0u);
}

// A visibility reply that ends inside a record applies the records before it
// and says so in the network trace; one that ends on a record's end is quiet.
TEST_F(RefreshTest, AVisibilityReplyCutInsideARecordIsTraced) {
  const struct {
    const char* name;
    std::vector<uint8_t> reply;
    const char* trace;
  } cases[] = {
      {"whole", {1, 0, 0, 0, 1}, nullptr},
      {"flags cut", {1, 0, 0, 0, 1, 3, 0, 1, 0, 1}, "Element visibility: runs past its end, 1 taken"},
      {"head cut", {1, 0, 0, 0, 1, 3, 0}, "Element visibility: runs past its end, 1 taken"},
      {"one byte", {1}, "Element visibility: runs past its end, 0 taken"},
  };
  const uint32_t level = g_DebugLevel.load();
  for (const auto& c : cases) {
    Screen(1)->GetElements().at(0)->SetHidden(0);
    driver.visibility = c.reply;
    g_DebugLevel = level | kDebugNetwork;
    testing::internal::CaptureStderr();
    Poll({Record(1)});
    const std::string trace = testing::internal::GetCapturedStderr();
    g_DebugLevel = level;
    EXPECT_EQ(Screen(1)->GetElements().at(0)->IsHidden(), c.reply.size() >= 5 ? 1u : 0u) << c.name;
    if (c.trace)
      EXPECT_NE(trace.find(c.trace), std::string::npos) << c.name << ": " << trace;
    else
      EXPECT_EQ(trace.find("Element visibility"), std::string::npos) << c.name << ": " << trace;
  }
}

TEST_F(RefreshTest, SystemWindowsFollowThePanelsFlags) {
  RegisterSystemWindow("CDateTimeWin",
                       [](const RECT& r, CHmiView* p) -> CHmiWindow* { return new NamedWindow(r, p, "CDateTimeWin"); });
  RegisterSystemWindow("CLcdParamWin",
                       [](const RECT& r, CHmiView* p) -> CHmiWindow* { return new NamedWindow(r, p, "CLcdParamWin"); });
  PanelStatus.windowX = 20;
  PanelStatus.windowY = 10;
  PanelStatus.dateTimeWindow = 1;
  Poll({Record(1)});
  CDesktopWindow* open = desktop->GetOpenSystemWindow();
  ASSERT_NE(open, nullptr);
  EXPECT_STREQ(open->GetTypeName(), "CDateTimeWin");
  EXPECT_EQ(g_SysWinOpen, 1);
  // 160 x 130 on a 320-wide panel.
  EXPECT_EQ(open->GetRect().left, 20);
  EXPECT_EQ(open->GetRect().right, 179);
  EXPECT_EQ(open->GetRect().bottom, 139);

  PanelStatus.windowX = 50;
  Poll({Record(1)});
  EXPECT_EQ(desktop->GetOpenSystemWindow()->GetRect().left, 50);

  PanelStatus.dateTimeWindow = 0;
  PanelStatus.lcdWindow = 1;
  Poll({Record(1)});
  ASSERT_NE(desktop->GetOpenSystemWindow(), nullptr);
  EXPECT_STREQ(desktop->GetOpenSystemWindow()->GetTypeName(), "CLcdParamWin");
  EXPECT_EQ(desktop->GetWindows().size(), 1u);

  PanelStatus.lcdWindow = 0;
  Poll({Record(1)});
  EXPECT_EQ(desktop->GetOpenSystemWindow(), nullptr);
  EXPECT_EQ(g_SysWinOpen, 0);
  EXPECT_TRUE(desktop->GetWindows().empty());

  // The audio window exists only on CE panels: the flag opens nothing, but
  // keeps the pen off the screens while it lasts.
  PanelStatus.audioWindow = 1;
  Poll({Record(1)});
  EXPECT_EQ(desktop->GetOpenSystemWindow(), nullptr);
  EXPECT_TRUE(desktop->GetWindows().empty());
  EXPECT_EQ(g_SysWinOpen, 1);
  PanelStatus.audioWindow = 0;
  Poll({Record(1)});
  EXPECT_EQ(g_SysWinOpen, 0);

  // The calibration covers the whole panel from the reported position.
  PanelStatus.windowX = 0;
  PanelStatus.windowY = 0;
  PanelStatus.calibrationWindow = 1;
  Poll({Record(1)});
  ASSERT_NE(desktop->GetOpenSystemWindow(), nullptr);
  EXPECT_STREQ(desktop->GetOpenSystemWindow()->GetTypeName(), "CCalibrateKeypad");
  EXPECT_EQ(desktop->GetOpenSystemWindow()->GetRect().right, g_PanelWidth - 1);
  EXPECT_EQ(desktop->GetOpenSystemWindow()->GetRect().bottom, g_PanelHeight - 1);
  PanelStatus.calibrationWindow = 0;
  Poll({Record(1)});
  EXPECT_EQ(desktop->GetOpenSystemWindow(), nullptr);
  EXPECT_EQ(g_SysWinOpen, 0);
}

class FakeMessageBox : public CHmiMessageWindow {
 public:
  FakeMessageBox(const RECT& rect, CHmiView* parent) : CHmiMessageWindow(rect, parent) {
    SetTypeName("CHmiSysMsgBox");
    ++made;
  }
  void SetPanelMessage(const int32_t (&)[kSystemMessageWords]) override {}
  void SetMessage(const char* title, const char* text, uint32_t type) override {
    lastTitle = title;
    lastText = text;
    lastType = type;
  }
  static inline int made = 0;
  static inline std::string lastTitle, lastText;
  static inline uint32_t lastType = 0;
};

TEST_F(RefreshTest, ThePanelsMessageBoxIsMirroredAboveEveryWindow) {
  RegisterSystemWindow("CHmiSysMsgBox",
                       [](const RECT& r, CHmiView* p) -> CHmiWindow* { return new FakeMessageBox(r, p); });
  FakeMessageBox::made = 0;
  PanelStatus.message[2] = 1;
  driver.messageResult = 10;
  driver.messageText = "Hello";
  driver.messageTitle = "Note";
  driver.messageType = 0x10;
  Poll({Record(1), Record(3, 0, 40, 30, 200, 120)});
  ASSERT_NE(g_SysMsgBox, nullptr);
  EXPECT_EQ(FakeMessageBox::lastText, "Hello");
  EXPECT_EQ(FakeMessageBox::lastTitle, "Note");
  EXPECT_EQ(desktop->GetWindows().back(), static_cast<CHmiView*>(g_SysMsgBox));
  // 260 x 160 at least; centred; A panels centre without the title height.
  const RECT r = g_SysMsgBox->GetRect();
  EXPECT_EQ(r.left, 160 - 130);
  EXPECT_EQ(r.top, (240 - 160) / 2);
  EXPECT_EQ(r.right - r.left + 1, 260);

  // A new text updates the box in place; the panel closing it removes it.
  driver.messageText = "Changed";
  Poll({Record(1), Record(3, 0, 40, 30, 200, 120)});
  EXPECT_EQ(FakeMessageBox::made, 1);
  EXPECT_EQ(FakeMessageBox::lastText, "Changed");
  EXPECT_EQ(g_SysMsgBox->GetRect().left, r.left);
  PanelStatus.message[2] = 0;
  Poll({Record(1), Record(3, 0, 40, 30, 200, 120)});
  EXPECT_EQ(g_SysMsgBox, nullptr);
  EXPECT_EQ(desktop->GetWindows().size(), 1u);
}

using CeRefreshTest = DesktopTest;

TEST_F(CeRefreshTest, TheCeLoginWindowPlacesItselfAndOtherWindowsTakeTheirCeClass) {
  RegisterSystemWindow("CPwdKeypadWinCE", [](const RECT& r, CHmiView* p) -> CHmiWindow* {
    return new NamedWindow(r, p, "CPwdKeypadWinCE");
  });
  RegisterSystemWindow("CDateTimeWinCE", [](const RECT& r, CHmiView* p) -> CHmiWindow* {
    return new NamedWindow(r, p, "CDateTimeWinCE");
  });
  ASSERT_EQ(Open(OnModel("CEA41001")), 0);
  ShowScreen(1);
  driver.screens = {Record(1)};
  PanelStatus.windowX = 10;
  PanelStatus.windowY = 20;
  g_LoginWindowOpen = 1;
  desktop->Refresh();
  CDesktopWindow* login = desktop->GetOpenSystemWindow();
  ASSERT_NE(login, nullptr);
  EXPECT_STREQ(login->GetTypeName(), "CPwdKeypadWinCE");
  EXPECT_EQ(login->GetRect().right - login->GetRect().left + 1, 451);  // the account window's size
  PanelStatus.windowX = 300;
  desktop->Refresh();
  EXPECT_EQ(desktop->GetOpenSystemWindow()->GetRect().left, 10);
  g_LoginWindowOpen = 0;
  PanelStatus.dateTimeWindow = 1;
  desktop->Refresh();
  ASSERT_NE(desktop->GetOpenSystemWindow(), nullptr);
  EXPECT_STREQ(desktop->GetOpenSystemWindow()->GetTypeName(), "CDateTimeWinCE");
  EXPECT_EQ(desktop->GetOpenSystemWindow()->GetRect().left, 300);
}

TEST(DesktopServices, ErrorBoxSizesAndViewRects) {
  const struct {
    uint32_t model;
    int w, h, bw, bh;
  } cases[] = {{0xAE320401, 320, 240, 315, 120}, {0xCEA41001, 1024, 768, 512, 256}, {0xB2800801, 800, 480, 600, 200}};
  for (const auto& c : cases) {
    g_ModelId = c.model;
    g_PanelWidth = c.w;
    g_PanelHeight = c.h;
    const BoxSize size = MessageBoxSize();
    EXPECT_EQ(size.width, c.bw);
    EXPECT_EQ(size.height, c.bh);
  }
  RECT out{1, 2, 3, 4};
  g_Session.SetDesktop(nullptr);
  EXPECT_EQ(GetViewRect(out, nullptr).right, 0);
  ResetProjectGlobals();
  ResetCoreGlobals();
}

}  // namespace
