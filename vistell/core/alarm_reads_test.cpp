#include "vistell/core/alarm_reads.h"

#include <gtest/gtest.h>

#include "vistell/core/deferred_requests.h"

namespace {

// The queue and its poll count are the process's own: each test starts from none.
class AlarmReadsTest : public ::testing::Test {
 protected:
  void SetUp() override { DropDeferredPanelRequests(); }
  void TearDown() override { DropDeferredPanelRequests(); }

  int reads = 0;
  bool changes = false;
  AlarmReads alarmReads{[this](const std::function<void()>& changed) {
    ++reads;
    if (changes) changed();
  }};
};

TEST_F(AlarmReadsTest, OneReadWaitsAtATime) {
  alarmReads.Queue();
  alarmReads.Queue();
  EXPECT_EQ(0, reads) << "the reads wait for the requests' thread";
  EXPECT_EQ(1u, RunDeferredPanelRequests());
  EXPECT_EQ(1, reads);
  alarmReads.Queue();
  EXPECT_EQ(1u, RunDeferredPanelRequests()) << "a read that ran lets the next be queued";
  EXPECT_EQ(2, reads);
}

TEST_F(AlarmReadsTest, AChangeIsToldOnce) {
  alarmReads.Queue();
  RunDeferredPanelRequests();
  EXPECT_FALSE(alarmReads.TakeChanged()) << "the read changed nothing";
  changes = true;
  alarmReads.Queue();
  RunDeferredPanelRequests();
  EXPECT_TRUE(alarmReads.TakeChanged());
  EXPECT_FALSE(alarmReads.TakeChanged());
}

// The next session's reads are queued all the same, and no change of the last one is told.
TEST_F(AlarmReadsTest, AResetForgetsTheDroppedReadAndItsChange) {
  changes = true;
  alarmReads.Queue();
  RunDeferredPanelRequests();
  alarmReads.Queue();
  DropDeferredPanelRequests();
  alarmReads.Reset();
  EXPECT_FALSE(alarmReads.TakeChanged());
  alarmReads.Queue();
  EXPECT_EQ(1u, RunDeferredPanelRequests());
  EXPECT_EQ(2, reads);
}

}  // namespace
