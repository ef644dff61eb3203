// The date of what an element shows from its own requests, step by step,
// and the older of two dates on the wrapping clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/timeout.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/link_state.h"

namespace {

std::string Text(const PollMoment& date) { return date.known ? std::to_string(date.at) : "none"; }

TEST(AnswerDate, DatesWhatIsShownByTheAskingOfItsAnswer) {
  AnswerDate date;
  const struct {
    const char* step;
    uint32_t at;
    const char* shown;
  } steps[] = {
      {"ask", 1000, "1000"},  // nothing answered yet: as old as the first asking
      {"ask", 1500, "1000"},  // asked again, still nothing answered
      {"answer", 0, "1500"},  // the answer of the last asking
      {"ask", 2000, "1500"},  // what shows stays what the answer brought
      {"ask", 9000, "1500"},
      {"answer", 0, "9000"},
      {"forget", 0, "none"},  // a new visit: nothing shown dates from a request
      {"answer", 0, "none"},  // an answer asked on the visit before dates nothing
      {"ask", 12000, "12000"},
      {"answer", 0, "12000"},
  };
  for (const auto& s : steps) {
    const std::string step = s.step;
    if (step == "ask") date.Asked(s.at);
    if (step == "answer") date.Answered();
    if (step == "forget") date.Forget();
    EXPECT_EQ(s.shown, Text(date.Shown())) << s.step << " " << s.at;
  }
}

TEST(AnswerDate, TheOlderOfTwoDatesOnTheWrappingClock) {
  const PollMoment none{};
  const struct {
    PollMoment a, b;
    const char* older;
  } cases[] = {
      {none, none, "none"},
      {{true, 5}, none, "5"},
      {none, {true, 5}, "5"},
      {{true, 5}, {true, 7}, "5"},
      {{true, 7}, {true, 5}, "5"},
      {{true, 0xFFFFFF00u}, {true, 0x100}, "4294967040"},  // 512 ms apart across the wrap
      {{true, 0x100}, {true, 0xFFFFFF00u}, "4294967040"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.older, Text(OlderDate(c.a, c.b))) << Text(c.a) << " " << Text(c.b);
}

// The moment a request is queued is read from the link's time-out clock as
// it is queued.
TEST(AnswerDate, AQueuedRequestCarriesTheMomentItWasQueued) {
  const uint32_t before = platform::TimeoutTickCount();
  const uint32_t queued = DeferPanelRequest([] {});
  const uint32_t after = platform::TimeoutTickCount();
  DropDeferredPanelRequests();
  EXPECT_LE(static_cast<int32_t>(before - queued), 0);
  EXPECT_LE(static_cast<int32_t>(queued - after), 0);
}

}  // namespace
