// The panel's clock shown by the date and time displays: how old what it
// shows is, read against the moments it asked the panel.
#include "vistell/elements/display_date.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vistell/core/testing/ask_moments_test_util.h"
#include "vistell/elements/testing/process_test_util.h"

namespace {

constexpr uint32_t kTime = 0x40005;

class ClockDisplay : public ProcessTest {
 protected:
  void TearDown() override {
    DropDeferredPanelRequests();
    ProcessTest::TearDown();
  }
};

// The clock shown is as old as the asking of the read the panel answered
// last, even one that brought no clock; a read left unanswered leaves it as
// old as it was. Each step answers the ask before it; asks lie 10 s apart.
TEST_F(ClockDisplay, IsDatedByTheReadsThePanelAnswered) {
  auto clock = MakeElement<CDisplayTime>(kTime, {{"Width", "80"}, {"Height", "20"}});
  ASSERT_TRUE(clock);
  enum Answer { kSilent, kNoClock, kClock };
  const struct {
    Answer answer;
    int datedBy;
  } steps[] = {
      {kSilent, 0},  // nothing came yet: the first ask ages it
      {kClock, 1},   {kSilent, 1}, {kSilent, 1}, {kNoClock, 4}, {kClock, 5},
  };
  AskMoments asks;
  auto refresh = [&] {
    tick += 1000;  // a read a second
    clock->Refresh();
  };
  asks.Refresh(refresh);
  for (const auto& s : steps) {
    SCOPED_TRACE("ask " + std::to_string(asks.Count()));
    panel.ClearAnswers();
    if (s.answer == kClock) panel.Answer(panel_request::kClock, PanelAnswer::Bytes(std::vector<uint8_t>(14, 1)));
    if (s.answer == kNoClock) panel.Answer(panel_request::kClock, PanelAnswer::Bytes({}));
    EXPECT_EQ(asks.Answer(*clock, refresh), s.datedBy);
  }
}

}  // namespace
