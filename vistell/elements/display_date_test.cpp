// The panel's clock shown by the date, time and weekday displays: the PC's
// clock until the panel answers, then the panel's, running on by the time
// passed since the request it answered went; and how old what it shows is,
// read against the moments it asked the panel.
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
#include "vistell/gfx/date_text.h"

namespace {

constexpr uint32_t kDate = 0x30005, kTime = 0x40005, kWeek = 0x50005;

// The panel's clock record: second, minute, hour, day, month, weekday (0:
// Sunday), year.
PanelAnswer Record(std::vector<uint16_t> fields) {
  std::vector<uint8_t> bytes;
  for (uint16_t f : fields) bytes.insert(bytes.end(), {static_cast<uint8_t>(f), static_cast<uint8_t>(f >> 8)});
  return PanelAnswer::Bytes(bytes);
}

class ClockDisplay : public ProcessTest {
 protected:
  void SetUp() override {
    ProcessTest::SetUp();
    // The PC's clock stands at 2023-01-01 12:34:07, a Sunday, and runs with
    // the test's time-out clock.
    std::tm pc{};
    strptime("2023-01-01 12:34:07", "%Y-%m-%d %H:%M:%S", &pc);
    pc.tm_isdst = -1;
    const time_t pcStart = mktime(&pc);
    const uint32_t from = platform::TimeoutTickCount();
    platform::SetTimeSource([pcStart, from] { return pcStart + (platform::TimeoutTickCount() - from) / 1000; });
  }
  void TearDown() override {
    DropDeferredPanelRequests();
    platform::SetTimeSource(nullptr);
    ProcessTest::TearDown();
  }
  // Time passes in refreshes 100 ms apart; what is asked meanwhile waits.
  void Pass(CElement& clock, uint32_t ms) {
    for (uint32_t step = 0; step < ms; step += 100) {
      tick += 100;
      platform::AdvanceTimeoutClock(100);
      clock.Refresh();
    }
  }
  // The request asked last goes now, answered as scripted, and the next
  // refresh takes it.
  void Send(CElement& clock, const PanelAnswer& answer) {
    panel.ClearAnswers();
    panel.Answer(panel_request::kClock, answer);
    ASSERT_EQ(1u, RunDeferredPanelRequests());
    Pass(clock, 100);
  }
  static std::string Text(const CDisplayClock& clock) {
    char text[kGfxDateTextSize];
    clock.FormatClock(text);
    return text;
  }
};

// Each step: what happens (a request the panel answers goes as it happens),
// the time that then passes, the text shown. The display asks once a second;
// what it asks waits for the next step that sends it.
TEST_F(ClockDisplay, RunsThePcsClockUntilThePanelAnswersThenThePanelsFromItsAsking) {
  auto clock = MakeElement<CDisplayTime>(kTime, {{"Width", "80"}, {"Height", "20"}, {"DataFmt", "0"}});
  ASSERT_TRUE(clock);
  StartElementVisit(*clock);
  enum Event { kNothing, kSilent, kNoClock, kClock };
  const struct {
    const char* what;
    Event event;
    std::vector<uint16_t> record;
    uint32_t thenMs;
    const char* shows;
  } steps[] = {
      {"made", kNothing, {}, 0, "12:34:07"},
      {"the PC's clock runs", kNothing, {}, 1000, "12:34:08"},
      {"a silence", kSilent, {}, 1000, "12:34:09"},
      {"an answer without a clock", kNoClock, {}, 1000, "12:34:10"},
      {"the panel's clock", kClock, {3, 2, 1, 2, 3, 5, 2001}, 0, "01:02:03"},
      {"its next request waits", kNothing, {}, 1000, "01:02:04"},
      {"and waits on", kNothing, {}, 5000, "01:02:09"},
      {"then goes unanswered", kSilent, {}, 1000, "01:02:10"},
      {"the panel answers again", kClock, {0, 0, 5, 2, 3, 5, 2001}, 0, "05:00:00"},
      {"a second on", kNothing, {}, 900, "05:00:01"},
      {"an answer a rounded second behind", kClock, {0, 0, 5, 2, 3, 5, 2001}, 0, "05:00:01"},
      {"waits for that second", kNothing, {}, 800, "05:00:01"},
      {"and runs on", kNothing, {}, 1100, "05:00:02"},
      {"the panel's clock set back", kClock, {30, 59, 4, 2, 3, 5, 2001}, 0, "04:59:30"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.event == kSilent) Send(*clock, PanelAnswer::Silent());
    if (s.event == kNoClock) Send(*clock, PanelAnswer::Bytes({}));
    if (s.event == kClock) Send(*clock, Record(s.record));
    Pass(*clock, s.thenMs);
    EXPECT_EQ(s.shows, Text(*clock));
  }
}

// Dates, weekdays and the turn of a year: the clock runs on as a calendar.
// A record that is no calendar time shows as the panel gave it.
TEST_F(ClockDisplay, RunsOnAcrossDaysAndShowsARecordThatIsNoTimeAsGiven) {
  const struct {
    const char* what;
    std::vector<uint16_t> record;
    uint32_t passMs;
    const char* date;
    uint16_t weekday;
  } cases[] = {
      {"the year's last second, a Monday", {59, 59, 23, 31, 12, 1, 2001}, 1000, "01/01/2002", 2},
      {"the leap day's eve", {50, 59, 23, 28, 2, 3, 2024}, 10000, "02/29/2024", 4},
      {"a Saturday a day on", {0, 0, 12, 3, 3, 6, 2001}, 86400000, "03/04/2001", 0},
      {"the 31st of April", {0, 0, 12, 31, 4, 2, 2001}, 5000, "04/31/2001", 2},
      {"hour 25", {0, 0, 25, 2, 3, 5, 2001}, 5000, "03/02/2001", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const uint32_t type : {kDate, kWeek}) {
      auto clock = MakeElement<CDisplayClock>(type, {{"Width", "80"}, {"Height", "20"}, {"DataFmt", "0"}});
      ASSERT_TRUE(clock);
      StartElementVisit(*clock);
      Pass(*clock, 1000);
      Send(*clock, Record(c.record));
      DropDeferredPanelRequests();
      // Left unanswered that long, nothing on its way.
      for (uint32_t left = c.passMs; left > 0;) {
        const uint32_t ms = std::min<uint32_t>(left, 60000);
        platform::AdvanceTimeoutClock(ms - 100);
        Pass(*clock, 100);
        DropDeferredPanelRequests();
        left -= ms;
      }
      if (type == kDate) {
        EXPECT_EQ(c.date, Text(*clock));
      } else {
        EXPECT_EQ(c.weekday, clock->GetClock().weekday);
      }
    }
  }
}

// A later visit shows the panel's clock run on from its last answer, never
// the PC's again, and asks at once.
TEST_F(ClockDisplay, AScreenShownAgainRunsOnFromThePanelsLastAnswer) {
  auto clock = MakeElement<CDisplayDate>(kDate, {{"Width", "80"}, {"Height", "20"}, {"DataFmt", "0"}});
  ASSERT_TRUE(clock);
  StartElementVisit(*clock);
  Pass(*clock, 1000);
  Send(*clock, Record({0, 0, 23, 2, 3, 5, 2001}));
  DropDeferredPanelRequests();
  platform::AdvanceTimeoutClock(2 * 3600 * 1000);
  StartElementVisit(*clock);
  Pass(*clock, 100);
  EXPECT_EQ("03/03/2001", Text(*clock)) << "two hours on, past the panel's midnight";
  EXPECT_EQ(1u, RunDeferredPanelRequests()) << "asked at once";
}

// A read left unanswered, or answered without a clock, leaves it as old as it
// was. Each step answers the ask before it; asks lie 10 s apart.
TEST_F(ClockDisplay, IsDatedByTheReadsThePanelAnswered) {
  auto clock = MakeElement<CDisplayTime>(kTime, {{"Width", "80"}, {"Height", "20"}});
  ASSERT_TRUE(clock);
  enum Answer { kSilent, kNoClock, kClock };
  const struct {
    Answer answer;
    int datedBy;
  } steps[] = {
      {kClock, 0}, {kSilent, 0}, {kNoClock, 0}, {kClock, 3},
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

// The PC's clock stands in for nothing the panel said: however long the
// panel keeps silent or answers without a clock, it dates no picture.
TEST_F(ClockDisplay, ThePcsClockDatesNothing) {
  for (const uint32_t type : {kDate, kTime, kWeek}) {
    auto clock = MakeElement<CDisplayClock>(type, {{"Width", "80"}, {"Height", "20"}});
    ASSERT_TRUE(clock);
    StartElementVisit(*clock);
    EXPECT_FALSE(clock->Reads().Date().known) << "made";
    for (int i = 0; i < 3; ++i) {
      Pass(*clock, 1000);
      Send(*clock, i % 2 ? PanelAnswer::Bytes({}) : PanelAnswer::Silent());
      EXPECT_FALSE(clock->Reads().Date().known) << "ask " << i;
    }
    DropDeferredPanelRequests();
  }
}

}  // namespace
