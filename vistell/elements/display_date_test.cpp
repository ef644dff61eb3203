// The panel's clock shown by the date and time displays: how old what it
// shows is, read against the moments it asked the panel.
#include "vistell/elements/display_date.h"
#include "vistell/core/screen_visit.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/timeout.h"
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

// The panel may leave its clock unanswered with the link in no doubt: the
// clock's reads date nothing, answered or not, so its silence never marks
// the picture. Each step answers the ask before it; asks lie 10 s apart.
TEST_F(ClockDisplay, ItsReadsDateNothingAnsweredOrNot) {
  auto clock = MakeElement<CDisplayTime>(kTime, {{"Width", "80"}, {"Height", "20"}});
  ASSERT_TRUE(clock);
  enum Answer { kSilent, kNoClock, kClock };
  const struct {
    Answer answer;
    int datedBy;
  } steps[] = {
      {kClock, -1}, {kSilent, -1}, {kNoClock, -1}, {kClock, -1},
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

// The clock leaves the picture to its other dates, the PC's clock or the
// panel's shown, on every visit. The PC's clock stands at 2023-01-01
// 12:34:07, a Sunday.
TEST_F(ClockDisplay, ThePcsClockDatesNothing) {
  struct tm pc {};
  pc.tm_year = 2023 - 1900;
  pc.tm_mon = 0;
  pc.tm_mday = 1;
  pc.tm_hour = 12;
  pc.tm_min = 34;
  pc.tm_sec = 7;
  pc.tm_isdst = -1;
  const time_t pcTime = mktime(&pc);
  platform::SetTimeSource([pcTime] { return pcTime; });
  // Second, minute, hour, day, month, weekday (0: Sunday), year.
  auto record = [](std::vector<uint16_t> fields) {
    std::vector<uint8_t> bytes;
    for (uint16_t f : fields) bytes.insert(bytes.end(), {static_cast<uint8_t>(f), static_cast<uint8_t>(f >> 8)});
    return PanelAnswer::Bytes(bytes);
  };
  enum Answer { kSilent, kNoClock, kClock };
  const struct {
    uint32_t typeCode;
    const char* name;
    // Two answers in a row.
    std::vector<uint16_t> first;
    std::vector<uint16_t> second;
  } cases[] = {
      {0x40005, "time, the PC's second", {7, 5, 9, 5, 3, 2, 2024}, {8, 5, 9, 5, 3, 2, 2024}},
      {0x40005, "time, another second", {8, 34, 12, 1, 1, 0, 2023}, {9, 34, 12, 1, 1, 0, 2023}},
      {0x30005, "date, the PC's", {8, 5, 9, 1, 1, 0, 2023}, {9, 5, 9, 1, 1, 0, 2023}},
      {0x30005, "date, another", {7, 34, 12, 2, 1, 1, 2023}, {8, 34, 12, 2, 1, 1, 2023}},
      {0x50005, "weekday, the PC's", {7, 5, 9, 5, 3, 0, 2024}, {8, 5, 9, 5, 3, 0, 2024}},
  };
  const auto dated = [](const CElement& e) { return e.Reads().Date().known; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto clock = MakeElement<CDisplayClock>(c.typeCode, {{"Width", "80"}, {"Height", "20"}});
    ASSERT_TRUE(clock);
    EXPECT_FALSE(dated(*clock)) << "made";
    // A read a second, each answered before the next refresh takes it.
    auto answer = [&](Answer a, const std::vector<uint16_t>& fields = {}) {
      panel.ClearAnswers();
      if (a == kClock) panel.Answer(panel_request::kClock, record(fields));
      if (a == kNoClock) panel.Answer(panel_request::kClock, PanelAnswer::Bytes({}));
      tick += 1000;
      clock->Refresh();
      RunDeferredPanelRequests();
      platform::AdvanceTimeoutClock(1000);
      tick += 100;
      clock->Refresh();
    };
    StartElementVisit(*clock);  // its screen's first visit: read a second on
    answer(kSilent);
    EXPECT_FALSE(dated(*clock)) << "no answer";
    answer(kNoClock);
    EXPECT_FALSE(dated(*clock)) << "an answer without a clock";
    answer(kClock, c.first);
    EXPECT_FALSE(dated(*clock)) << "the first clock";
    answer(kClock, c.second);
    EXPECT_FALSE(dated(*clock)) << "the second clock";
    EXPECT_TRUE(ShownLiveNow(*clock));
    // Its screen shown again: the PC's clock, asked at the next refresh
    // rather than a second on, and taken at the one after.
    StartElementVisit(*clock);
    EXPECT_FALSE(dated(*clock)) << "shown again";
    panel.ClearAnswers();
    panel.Answer(panel_request::kClock, record(c.first));
    tick += 100;
    clock->Refresh();
    EXPECT_EQ(1u, RunDeferredPanelRequests()) << "asked at once";
    tick += 100;
    clock->Refresh();
    EXPECT_FALSE(dated(*clock)) << "the panel's clock after the visit began";
    DropDeferredPanelRequests();
  }
  platform::SetTimeSource(nullptr);
}

}  // namespace
