// The operator's level through the real link: panelsim reports a level 1 login,
// and the level 1 key loses its padlock and sends its pen up.
#include <gtest/gtest.h>

#include <vector>

#include "desktop_fixture.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/testing/sim_session_test_util.h"
#include "vistell/core/desktop.h"
#include "vistell/core/globals.h"
#include "vistell/core/message_queue.h"
#include "vistell/elements/touch_paint.h"
#include "vistell/link/globals.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/link/virtual_comm.h"

namespace {

// A 640 x 480 panel that asks for levels, starts at level 0, and shows one
// button of level 1 at (100, 100)-(199, 159) that writes nothing, so only
// the level changes its face.
const char* kProject = R"(@model AE641001
[Application]
Firmware=2.0
DefaultScreen=1
LevelPrompt=1
StartLevel=0
[Screen]
ID=1
BgColor=0
[Element]
Type=1
SubType=1
X=100
Y=100
Width=100
Height=60
Level=1
[State]
Value=0
FgColor=2016
BgColor=65535
)";

class UserLevelThroughTheLink : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    ASSERT_TRUE(panelsim_test::StartSim(kProject, panelsim_test::WithPassword("1"), sim));
    ASSERT_TRUE(panelsim_test::ConnectTo(*sim, link, "1"));
    g_Drivers = {&link};
  }
  void TearDown() override {
    g_Drivers = {&driver};
    link.Client().CloseSocket();
    sim.reset();
    ResetLinkGlobals();
    DesktopTest::TearDown();
  }
  // A click on the key; the pen events the panel received.
  std::vector<uint32_t> Click() {
    sim->ClearRequests();
    for (uint32_t type : {kViewMessagePenDown, kViewMessagePenUp}) {
      const ViewMessage m(desktop, desktop, type, 0, PackPenPoint(150, 130));
      desktop->HandleMessage(&m);
    }
    std::vector<uint32_t> pens;
    for (uint32_t c : sim->Commands())
      if (c == kCmdPenDown || c == kCmdPenUp) pens.push_back(c);
    return pens;
  }
  // The key's face inside its padlock box.
  std::vector<COLORREF> KeyFace() {
    Frame();
    std::vector<COLORREF> face;
    for (int y = 118; y <= 142; ++y)
      for (int x = 128; x <= 172; ++x) face.push_back(Pixel(x, y));
    return face;
  }

  std::unique_ptr<panelsim::PanelSim> sim;
  VirtualComm link;
};

TEST_F(UserLevelThroughTheLink, ALoginOnThePanelUnlocksItsLevelsKeys) {
  OpenDrawn(kProject, 1);
  EXPECT_EQ(0, g_StartLevel.load()) << "the project's start level";
  link.Poll();
  const std::vector<COLORREF> locked = KeyFace();
  EXPECT_EQ((std::vector<uint32_t>{kCmdPenDown}), Click()) << "a locked key withholds its pen up";

  panelsim::SimHead head;
  head.level = 1;  // the panel's password keypad took level 1's password
  sim->SetHead(head);
  link.Poll();
  EXPECT_EQ(1, g_StartLevel.load()) << "the level the poll reports";
  EXPECT_NE(locked, KeyFace()) << "the padlock is gone";
  EXPECT_EQ((std::vector<uint32_t>{kCmdPenDown, kCmdPenUp}), Click());

  head.level = 0;  // logged out on the panel
  sim->SetHead(head);
  link.Poll();
  EXPECT_EQ(locked, KeyFace()) << "the padlock is back";
}

}  // namespace
