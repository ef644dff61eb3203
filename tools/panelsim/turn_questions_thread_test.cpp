// The viewer's driver against panelsim over loopback, poll after poll as
// the session runs them: every question the elements ask in a turn goes on
// the wire once however many elements ask it, and a clock the panel never
// answers is asked only now and then, without costing the link.
#include <gtest/gtest.h>

#include <cstdint>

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
  // box and two clock boxes asked meanwhile.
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
      DeferPanelRequest([] {
        uint8_t clock[14];
        ReadPanelClock(clock);
      });
    }
    RunDeferredPanelRequests();
  }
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
}

// Every time-out passes at once here, on the link's clock: a cycle whose
// clock goes unanswered takes the 5 s a panel takes to give no answer.
TEST_F(TurnQuestionsOnTheWire, AClockNeverAnsweredIsAskedOnceAMinuteAndCostsNothing) {
  sim->SetFault(panelsim::Fault::kStopAnswering, kCmdClock, -1);
  // A real answer may take a while on a loaded machine; only the clock's never comes.
  platform::SetTimeoutSkip(250);
  sim->ClearRequests();
  const uint32_t start = platform::TimeoutTickCount();
  int cycles = 0;
  // Past the minute the clock is held back for after its third silence.
  while (platform::TimeoutTickCount() - start < 5000 * 3 + TurnQuestion::kUnansweredPauseMs + 5000) {
    Cycle();
    platform::AdvanceTimeoutClock(500);
    ++cycles;
  }
  EXPECT_EQ(4u, sim->CountOf(kCmdClock)) << "three times, then once a minute on";
  EXPECT_EQ(static_cast<size_t>(cycles), sim->CountOf(kCmdScreenData)) << "every poll went";
  EXPECT_EQ(static_cast<size_t>(cycles), sim->CountOf(kCmdCurve)) << "and every other read";
  EXPECT_FALSE(g_SessionLink.Lost());
}

}  // namespace
