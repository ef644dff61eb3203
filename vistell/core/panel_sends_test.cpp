// What the operator does goes to the panel from the deferred requests'
// thread when the thread that asks holds the view lock: the sends return at
// once, and reach the panel later in the order they were made, with the
// bytes the caller gave at the time.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/core/testing/panel_driver_double.h"

namespace {

namespace rq = panel_request;

class PanelSendsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetCoreGlobals(); }
  void TearDown() override { ResetCoreGlobals(); }
};

TEST_F(PanelSendsTest, QueuedSendsReachThePanelInTheirOrderWithTheBytesGiven) {
  PanelDriverDouble panel;
  std::vector<uint8_t> position(kWindowPositionSize), login(kLoginWindowPositionSize);
  std::iota(position.begin(), position.end(), uint8_t{1});
  std::iota(login.begin(), login.end(), uint8_t{100});
  uint8_t value[2] = {5, 6};
  ItemDescriptor item;
  item.memLen = 1;
  item.count = 2;
  item.value = value;
  item.valueCapacity = sizeof value;
  {
    const PanelSendsQueued queued;
    SendTouchEvent(kTouchPenDown, 3, 10, 20);
    SendWindowPosition(position.data());
    SendTouchEvent(kTouchPenMove, 3, 11, 21);
    SendLoginWindowPosition(login.data());
    WritePanelItem(3, 4, &item);
    SendTouchEvent(kTouchPenUp, 3, 12, 22);
    EXPECT_TRUE(panel.sent.empty()) << "the thread that sends waits for no panel";
  }
  // The callers' buffers are theirs again at once.
  position[0] = login[0] = value[0] = 0xEE;
  EXPECT_EQ(6u, RunDeferredPanelRequests());

  ASSERT_EQ(6u, panel.sent.size());
  const uint32_t order[] = {rq::kPenDown, rq::kWindowPosition, rq::kPenMove, rq::kLoginWindowPosition, rq::kWriteItem,
                            rq::kPenUp};
  for (size_t i = 0; i < panel.sent.size(); ++i) EXPECT_EQ(order[i], panel.sent[i].command) << i;
  const PanelRequest& down = panel.sent[0];
  EXPECT_EQ(3u, down.arg0);
  EXPECT_EQ(10u, down.arg1);
  EXPECT_EQ(20u, down.arg2);
  EXPECT_EQ(22u, panel.sent[5].arg2);
  std::vector<uint8_t> sentPosition(kWindowPositionSize), sentLogin(kLoginWindowPositionSize);
  std::iota(sentPosition.begin(), sentPosition.end(), uint8_t{1});
  std::iota(sentLogin.begin(), sentLogin.end(), uint8_t{100});
  EXPECT_EQ(sentPosition, panel.sent[1].payload);
  EXPECT_EQ(sentLogin, panel.sent[3].payload);
  const std::vector<uint8_t>& write = panel.sent[4].payload;
  ASSERT_EQ(kItemDescriptorWireSize + 2, write.size());
  EXPECT_EQ(5, write[kItemDescriptorWireSize]);
  EXPECT_EQ(6, write[kItemDescriptorWireSize + 1]);
}

// A touch does not wait behind the reads the elements queued before it.
TEST_F(PanelSendsTest, ASendGoesAheadOfTheQueuedReads) {
  PanelDriverDouble panel;
  DeferPanelRequest([] { ReadLcdSettings(nullptr); });
  {
    const PanelSendsQueued queued;
    SendTouchEvent(kTouchPenDown, 1, 2, 3);
  }
  EXPECT_EQ(2u, RunDeferredPanelRequests());
  ASSERT_EQ(2u, panel.sent.size());
  EXPECT_EQ(rq::kPenDown, panel.sent[0].command);
  EXPECT_EQ(rq::kLcdSettings, panel.sent[1].command);
}

// Nor behind the rest of a turn: one made while a read waits for the panel
// goes right after that read.
TEST_F(PanelSendsTest, ASendMadeDuringATurnGoesBeforeItsNextRead) {
  PanelDriverDouble panel;
  DeferPanelRequest([] {
    ReadLcdSettings(nullptr);
    DeferPanelSend([] { SendTouchEvent(kTouchPenDown, 1, 2, 3); });
  });
  DeferPanelRequest([] { ReadCalibrationStep(nullptr); });
  DeferPanelRequest([] { ReadAudioSettings(nullptr); });
  EXPECT_EQ(4u, RunDeferredPanelRequests());
  std::vector<uint32_t> commands;
  for (const PanelRequest& r : panel.sent) commands.push_back(r.command);
  EXPECT_EQ((std::vector<uint32_t>{rq::kLcdSettings, rq::kPenDown, rq::kCalibrationStep, rq::kAudioSettings}), commands);
}

TEST_F(PanelSendsTest, WithoutTheQueueASendGoesAtOnce) {
  PanelDriverDouble panel;
  SendTouchEvent(kTouchPenUp, 1, 2, 3);
  ASSERT_EQ(1u, panel.sent.size());
  EXPECT_EQ(0u, RunDeferredPanelRequests());
}

}  // namespace
