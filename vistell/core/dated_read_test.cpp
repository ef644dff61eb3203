// The date of what an element shows from its own requests, step by step.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/timeout.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/link_state.h"
#include "vistell/core/panel_read.h"

namespace {

std::string Text(const PictureDate& date) { return date.known ? std::to_string(date.at) : "none"; }

// However long it waited in the queue or for its answer.
TEST(DatedRead, DatesWhatIsShownByTheSendingOfItsRequest) {
  ReadList reads;
  DatedRead date{reads, ReadAnswer::kNeeded};
  // "queue": a read is queued; "wait": time passes (its turn, or its answer
  // on its way); "send": the requests' thread sends what is queued;
  // "answer": the panel answered (with or without something to take);
  // "silent": no answer came (a time-out, the link lost); "oldest": the
  // panel answered, and what is shown is made of answers sent from the
  // step named on. `shown`: the step whose moment the date is (-1: none).
  const struct {
    const char* step;
    int shown;
    int oldest = -1;
  } steps[] = {
      {"queue", 0},       // nothing answered yet: as old as the first asking
      {"wait", 0},        // its turn comes late
      {"send", 0},        // sent, not yet answered
      {"wait", 0},        // answered 4.5 s late
      {"answer", 2},      // dated by the sending, neither the queueing nor the answer
      {"queue", 2},       // what shows stays what the answer brought
      {"send", 2},
      {"wait", 2},
      {"silent", 2},      // the request timed out: what shows is as old as before
      {"queue", 2},
      {"wait", 2},
      {"send", 2},
      {"answer", 11},
      {"queue", 11},
      {"send", 11},
      {"oldest", 6, 6},   // several answers shown: the oldest of them
      {"forget", -1},     // a new visit: nothing shown dates from a request
      {"answer", -1},     // an answer asked on the visit before dates nothing
      {"queue", 18},
      {"send", 18},
      {"answer", 19},
  };
  std::vector<uint32_t> moments;
  RequestMoment asked;
  for (const auto& s : steps) {
    const std::string step = s.step;
    if (step == "queue") {
      asked = DeferPanelRequest([] {});
      date.Asked(asked);
    }
    if (step == "wait") platform::AdvanceTimeoutClock(4500);
    if (step == "send") RunDeferredPanelRequests();
    if (step == "answer") date.Answered(true);
    if (step == "silent") date.Answered(false);
    if (step == "oldest") date.Answered(true, {true, moments.at(static_cast<size_t>(s.oldest))});
    if (step == "forget") date.Forget();
    moments.push_back(asked.At());
    const std::string expected = s.shown < 0 ? "none" : Text({true, moments.at(static_cast<size_t>(s.shown))});
    EXPECT_EQ(expected, Text(date.Date())) << "step " << moments.size() - 1 << ": " << s.step;
  }
}

// What stands in for an answer the panel has not given (the PC's clock) is,
// whenever it is read, already past the live age; only the panel's answer
// taken ends that, not a silent request nor a new visit.
TEST(DatedRead, AStandInIsTooOldToBeLiveUntilThePanelsAnswerShows) {
  auto age = [](const DatedRead& date) {
    const PictureDate shown = date.Date();
    return shown.known ? static_cast<int64_t>(static_cast<int32_t>(platform::TimeoutTickCount() - shown.at)) : -1;
  };
  const int64_t liveAge = LinkState::kLiveAgeMs;
  ReadList reads;
  DatedRead date{reads, ReadAnswer::kNeeded};
  date.Asked(DeferPanelRequest([] {}));
  RunDeferredPanelRequests();
  date.Answered(true);
  EXPECT_LT(age(date), liveAge) << "an answer just asked";
  date.ShowsNoAnswer();
  EXPECT_GE(age(date), liveAge) << "the stand-in";
  date.Asked(DeferPanelRequest([] {}));
  RunDeferredPanelRequests();
  EXPECT_GE(age(date), liveAge) << "asked";
  date.Answered(false);
  EXPECT_GE(age(date), liveAge) << "the request went unanswered";
  date.Forget();
  EXPECT_GE(age(date), liveAge) << "a new visit";
  date.Answered(true);
  EXPECT_GE(age(date), liveAge) << "an answer asked before the visit";
  const RequestMoment asked = DeferPanelRequest([] {});
  date.Asked(asked);
  RunDeferredPanelRequests();
  date.Answered(true);
  ASSERT_TRUE(date.Date().known);
  EXPECT_EQ(asked.At(), date.Date().at) << "the panel's answer shows";
}

// A picture drawn in place strip by strip is as old as its oldest row.
TEST(DatedRead, AStripPictureIsAsOldAsItsOldestRow) {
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

// A read whose answers draw a picture in place keeps its rows: what shows
// is as old as the oldest row drawn, or, with none drawn, as the answer's
// sending; a picture kept apart from the read dates it by its own rows.
TEST(DatedRead, AReadThatDrawsInPlaceIsAsOldAsItsOldestRowDrawn) {
  ReadList reads;
  DatedRead read{reads, ReadAnswer::kNeeded};
  read.ClearRows(4);
  // The answer drew rows first .. first + count - 1 (count 0: none).
  const struct {
    uint32_t sentAt, first, count;
    bool answered;
    const char* date;
  } steps[] = {
      {100, 0, 0, true, "100"},   // nothing drawn: dated by its sending
      {200, 0, 2, true, "200"},   // half the picture: the rows drawn
      {300, 2, 2, true, "200"},   // rows 0-1 are older
      {400, 0, 0, false, "200"},  // no answer: what shows keeps its date
      {500, 0, 2, true, "300"},
      {600, 3, 2, true, "300"},   // the rows past the picture are no rows of it
  };
  for (const auto& s : steps) {
    read.Asked(s.sentAt);
    if (s.count != 0) read.DrewRows(s.first, s.count, s.sentAt);
    read.Answered(s.answered);
    EXPECT_EQ(s.date, Text(read.Date())) << "sent at " << s.sentAt;
  }
  EXPECT_TRUE(read.AllRowsDrawn());
  read.ClearRows(4);
  EXPECT_FALSE(read.AllRowsDrawn());
  EXPECT_EQ("300", Text(read.Date())) << "what shows keeps its date until the next answer";
  read.Asked(700);
  read.Answered(true);
  EXPECT_EQ("700", Text(read.Date())) << "no row drawn again: its sending";
  StripDates apart;
  apart.Clear(2);
  apart.Drew(0, 2, 650);
  read.Asked(800);
  read.Answered(true, apart);
  EXPECT_EQ("650", Text(read.Date())) << "a picture kept apart dates it by its own rows";
}

TEST(PictureDate, TheOlderOfTwoDatesOnTheWrappingClock) {
  const PictureDate none{};
  const struct {
    PictureDate a, b;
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

// A request's moment is read from the link's time-out clock as it is
// queued, and again as the requests' thread sends it.
TEST(RequestMoment, ARequestCarriesTheMomentItWasQueuedThenSent) {
  const uint32_t before = platform::TimeoutTickCount();
  const RequestMoment queued = DeferPanelRequest([] {});
  const uint32_t after = platform::TimeoutTickCount();
  EXPECT_FALSE(queued.Sent());
  EXPECT_LE(static_cast<int32_t>(before - queued.At()), 0);
  EXPECT_LE(static_cast<int32_t>(queued.At() - after), 0);
  platform::AdvanceTimeoutClock(3000);
  uint32_t seenBySend = 0;
  const RequestMoment sent = DeferPanelRequest([&] { seenBySend = platform::TimeoutTickCount(); });
  RunDeferredPanelRequests();
  EXPECT_TRUE(queued.Sent());
  EXPECT_GE(static_cast<int32_t>(queued.At() - after), 3000) << "sent after its wait in the queue";
  EXPECT_LE(static_cast<int32_t>(sent.At() - seenBySend), 0) << "stamped before it runs";
}

// What the operator did while the link was lost is not the next session's:
// neither a touch nor a read queued then reaches the next session's panel.
TEST(DeferredRequests, ASessionsEndDropsItsQueuedSendsAndReads) {
  std::vector<std::string> ran;
  DeferPanelSend([&] { ran.emplace_back("touch of the session before"); });
  DeferPanelRequest([&] { ran.emplace_back("read of the session before"); });
  DropDeferredPanelRequests();
  DeferPanelRequest([&] { ran.emplace_back("read"); });
  DeferPanelSend([&] { ran.emplace_back("touch"); });
  EXPECT_EQ(2u, RunDeferredPanelRequests());
  EXPECT_EQ(ran, (std::vector<std::string>{"touch", "read"}));
}

}  // namespace
