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
  // "answer": the panel answered (with or without something to take);
  // "silent": no answer came (a time-out, the link lost); "oldest": the
  // panel answered, and what is shown is made of answers asked from `at` on.
  const struct {
    const char* step;
    uint32_t at;
    const char* shown;
  } steps[] = {
      {"ask", 1000, "1000"},    // nothing answered yet: as old as the first asking
      {"silent", 0, "1000"},    // no answer makes it no younger
      {"ask", 1500, "1000"},    // asked again, still nothing answered
      {"answer", 0, "1500"},    // the answer of the last asking
      {"ask", 2000, "1500"},    // what shows stays what the answer brought
      {"silent", 0, "1500"},    // the request timed out: what shows is as old as before
      {"ask", 9000, "1500"},
      {"answer", 0, "9000"},
      {"ask", 9500, "9000"},
      {"oldest", 8000, "8000"},  // several answers shown: the oldest of them
      {"ask", 9900, "8000"},
      {"oldest", 9500, "9500"},
      {"forget", 0, "none"},    // a new visit: nothing shown dates from a request
      {"answer", 0, "none"},    // an answer asked on the visit before dates nothing
      {"oldest", 5, "none"},
      {"ask", 12000, "12000"},
      {"answer", 0, "12000"},
  };
  for (const auto& s : steps) {
    const std::string step = s.step;
    if (step == "ask") date.Asked(s.at);
    if (step == "answer") date.Answered(true);
    if (step == "silent") date.Answered(false);
    if (step == "oldest") date.Answered(true, {true, s.at});
    if (step == "forget") date.Forget();
    EXPECT_EQ(s.shown, Text(date.Shown())) << s.step << " " << s.at;
  }
}

// What stands in for an answer the panel has not given (the PC's clock) is,
// whenever it is read, already past the live age; only the panel's answer
// taken ends that, not a silent request nor a new visit.
TEST(AnswerDate, AStandInIsTooOldToBeLiveUntilThePanelsAnswerShows) {
  auto age = [](const AnswerDate& date) {
    const PollMoment shown = date.Shown();
    return shown.known ? static_cast<int64_t>(static_cast<int32_t>(platform::TimeoutTickCount() - shown.at)) : -1;
  };
  const int64_t liveAge = LinkState::kLiveAgeMs;
  AnswerDate date;
  const uint32_t first = platform::TimeoutTickCount();
  date.Asked(first);
  date.Answered(true);
  EXPECT_LT(age(date), liveAge) << "an answer just asked";
  date.ShowsNoAnswer();
  EXPECT_GE(age(date), liveAge) << "the stand-in";
  date.Asked(platform::TimeoutTickCount());
  EXPECT_GE(age(date), liveAge) << "asked";
  date.Answered(false);
  EXPECT_GE(age(date), liveAge) << "the request went unanswered";
  date.Forget();
  EXPECT_GE(age(date), liveAge) << "a new visit";
  date.Answered(true);
  EXPECT_GE(age(date), liveAge) << "an answer asked before the visit";
  const uint32_t asked = platform::TimeoutTickCount();
  date.Asked(asked);
  date.Answered(true);
  ASSERT_TRUE(date.Shown().known);
  EXPECT_EQ(asked, date.Shown().at) << "the panel's answer shows";
}

// A picture drawn in place strip by strip is as old as its oldest row.
TEST(AnswerDate, AStripPictureIsAsOldAsItsOldestRow) {
  StripDates rows;
  rows.Clear(6);
  EXPECT_EQ("none", Text(rows.Oldest())) << "nothing drawn";
  rows.Drew(0, 3, 100);
  EXPECT_EQ("100", Text(rows.Oldest())) << "half drawn: the rows drawn";
  rows.Drew(3, 3, 200);
  rows.Drew(0, 3, 300);
  EXPECT_EQ("200", Text(rows.Oldest())) << "rows 3-5 are of the pass before";
  rows.Drew(4, 5, 400);  // the rows past the picture are no rows of it
  EXPECT_EQ("200", Text(rows.Oldest())) << "row 3 is still of the pass before";
  rows.Drew(0, 6, 0xFFFFFF00u);
  rows.Drew(5, 1, 0x100);  // across the clock's wrap
  EXPECT_EQ("4294967040", Text(rows.Oldest()));
  rows.Clear(6);
  EXPECT_EQ("none", Text(rows.Oldest()));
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
