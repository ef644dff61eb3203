// The viewer's driver against panelsim over loopback, poll after poll as
// the session runs them: every question of a poll cycle goes on the wire
// once however many elements ask it, the poll's own too, and a clock the
// panel stops answering costs the cycles little, without costing the link.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/timeout.h"
#include "platform/ui_services.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/testing/sim_session_test_util.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/link_state.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/globals.h"
#include "vistell/link/virtual_comm.h"

namespace {

const char* kDescription = R"(@model AE320401
[Application]
DefaultScreen=1
[Screen]
ID=1
)";

struct TurnQuestionsOnTheWire : ::testing::Test {
  void SetUp() override {
    ResetLinkGlobals();
    ResetCoreGlobals();
    platform::SetUiServices(&ui);
    ASSERT_TRUE(panelsim_test::StartSim(kDescription, panelsim_test::WithPassword("pw"), project, sim));
    ASSERT_TRUE(panelsim_test::ConnectTo(*sim, vc, "pw"));
    g_Drivers = {&vc};
  }
  void TearDown() override {
    platform::SetTimeoutSkip(0);
    g_Drivers.clear();
    DropDeferredPanelRequests();
    vc.Client().CloseSocket();
    sim.reset();
    platform::SetUiServices(nullptr);
    ResetLinkGlobals();
    ResetCoreGlobals();
  }
  // One poll, then the turn of what two curve boxes, a keypad and its input
  // box, two clock boxes and a password table asked meanwhile.
  void Cycle() {
    {
      const PollUnderWay poll;
      vc.Poll();
    }
    for (uint16_t element : {1, 2})
      DeferPanelRequest([element] {
        ReplyBuffer b;
        FetchCurveSamples(1, element, b.Out());
      });
    for (int asker = 0; asker < 2; ++asker) {
      DeferPanelRequest([] {
        ReplyBuffer b;
        ReadInputText(b.Out(), nullptr);
      });
      DeferPanelRequest([this] {
        uint8_t clock[14];
        ReadPanelClock(clock);
        clockAnswered = PanelAnsweredLast();
      });
    }
    DeferPanelRequest([] {
      ReplyBuffer b;
      ReadLoginItems(b.Out());
    });
    RunDeferredPanelRequests();
  }
  bool clockAnswered = false;
  platform::RecordingUiServices ui;
  cinmake::Project project;
  std::unique_ptr<panelsim::PanelSim> sim;
  VirtualComm vc;
};

TEST_F(TurnQuestionsOnTheWire, EachQuestionGoesOncePerPoll) {
  sim->ClearRequests();
  for (int cycle = 0; cycle < 4; ++cycle) Cycle();
  EXPECT_EQ(4u, sim->CountOf(kCmdScreenData));
  EXPECT_EQ(4u, sim->CountOf(kCmdCurve));
  EXPECT_EQ(4u, sim->CountOf(kCmdInputText));
  EXPECT_EQ(4u, sim->CountOf(kCmdClock));
  EXPECT_EQ(4u, sim->CountOf(kCmdLoginItems)) << "the poll's own and the table's, once";
}

// Every time-out passes at once here, on the link's clock: a cycle whose
// clock goes unanswered takes the 5 s a panel takes to give no answer, and
// after the third silence little more than the panel takes to answer; the
// clock is asked every cycle, so its answer comes in the first cycle the
// panel gives it again.
TEST_F(TurnQuestionsOnTheWire, AClockLeftUnansweredCostsLittleAndComesBackInTheFirstCycleAnswered) {
  sim->SetFault(panelsim::Fault::kStopAnswering, kCmdClock, -1);
  // A real answer may take a while on a loaded machine; only the clock's never comes.
  platform::SetTimeoutSkip(250);
  sim->ClearRequests();
  std::vector<uint32_t> took;
  for (int cycle = 0; cycle < 6; ++cycle) {
    const uint32_t began = platform::TimeoutTickCount();
    Cycle();
    took.push_back(platform::TimeoutTickCount() - began);
    EXPECT_FALSE(clockAnswered) << "cycle " << cycle;
  }
  EXPECT_EQ(6u, sim->CountOf(kCmdClock)) << "asked every cycle";
  for (size_t cycle = 0; cycle < took.size(); ++cycle) {
    if (cycle < TurnQuestion::kUnansweredToWaitLess) {
      EXPECT_GE(took[cycle], 5000u) << "cycle " << cycle;
    } else {
      EXPECT_LT(took[cycle], 2500u) << "cycle " << cycle;
    }
  }
  sim->ClearFault();
  Cycle();
  EXPECT_TRUE(clockAnswered) << "answered again, yet not taken";
  EXPECT_EQ(7u, sim->CountOf(kCmdScreenData)) << "every poll went";
  EXPECT_FALSE(g_SessionLink.Lost());
}

}  // namespace
