// One read of the panel, from its asking to its answer taken: the date of
// what its answer shows is the moment the request went to the panel, read
// here on the test's own clock.
#include "vistell/core/panel_read.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/timeout.h"

namespace {

// Steps: "ask" queues the read; "wait" lets 4.5 s pass (its turn, or its
// answer on its way); "send" runs the queue (the panel sees the request);
// "answer" takes the panel's answer; "silent" takes a request that got none
// (a time-out, the link lost); "none" finds nothing to take; "visit" is a
// new visit of the screen; "hold" and "release", the operator holds what
// shows still (a cursor) and lets go; "standin", what shows stands in for an
// answer not given. `datedBy` names the step whose clock reading the read's
// date must be (-1: the read dates nothing; kTooOld: too old to be live).
constexpr int kTooOld = -2;

struct Case {
  const char* name;
  ReadAnswer answer;
  std::vector<std::string> steps;
  int datedBy;
};

const Case kCases[] = {
    {"asked: as old as its asking until answered", ReadAnswer::kNeeded, {"ask"}, 0},
    {"sent, not yet answered", ReadAnswer::kNeeded, {"ask", "wait", "send"}, 0},
    {"answered: the sending, not the queueing", ReadAnswer::kNeeded, {"ask", "wait", "send", "answer"}, 2},
    {"answered late: the sending, not the answer",
     ReadAnswer::kNeeded,
     {"ask", "wait", "send", "wait", "answer"},
     2},
    {"unanswered: what shows stays as old as it was",
     ReadAnswer::kNeeded,
     {"ask", "send", "answer", "wait", "ask", "wait", "send", "silent"},
     1},
    {"answered again: the newer sending", ReadAnswer::kNeeded, {"ask", "send", "answer", "wait", "ask", "send", "answer"}, 5},
    {"optional, answered: the sending", ReadAnswer::kOptional, {"ask", "wait", "send", "answer"}, 2},
    {"optional, answered, then left unanswered: as old as the answer that shows",
     ReadAnswer::kOptional,
     {"ask", "send", "answer", "wait", "ask", "wait", "send", "silent"},
     1},
    {"optional, a new visit: nothing dated until this visit's answer",
     ReadAnswer::kOptional,
     {"ask", "send", "answer", "visit", "wait", "ask", "wait", "send", "silent"},
     -1},
    {"optional, unanswered", ReadAnswer::kOptional, {"ask", "wait", "send", "wait", "silent"}, -1},
    {"optional, asked only", ReadAnswer::kOptional, {"ask", "wait"}, -1},
    {"a new visit: the answer asked before is not taken, and dates nothing",
     ReadAnswer::kNeeded,
     {"ask", "send", "answer", "wait", "ask", "send", "visit", "none"},
     -1},
    {"a new visit, then its own read", ReadAnswer::kNeeded, {"ask", "send", "visit", "wait", "ask", "wait", "send", "answer"}, 6},
    {"held under the cursor: dates nothing", ReadAnswer::kNeeded, {"ask", "send", "answer", "hold", "wait"}, -1},
    {"let go: as old as the asking of what shows, however long the hold",
     ReadAnswer::kNeeded,
     {"ask", "send", "answer", "hold", "wait", "release"},
     1},
    {"standing in: too old, also unanswered", ReadAnswer::kNeeded, {"standin", "ask", "send", "silent"}, kTooOld},
    {"standing in, then answered: the sending", ReadAnswer::kNeeded, {"standin", "ask", "wait", "send", "answer"}, 3},
    {"standing in, optional: too old while asked", ReadAnswer::kOptional, {"standin", "ask", "wait"}, kTooOld},
    {"standing in, optional, left unanswered: nothing dated",
     ReadAnswer::kOptional,
     {"standin", "ask", "send", "silent"},
     -1},
};

TEST(PanelRead, DatesWhatItShowsByTheSendingOfItsRequest) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ReadList list;
    PanelRead<int> read(list, c.answer);
    uint32_t seenByPanel = 0;
    int sent = 0;
    std::vector<uint32_t> clock;  // each step's reading of the test's clock
    for (const std::string& step : c.steps) {
      uint32_t at = platform::TimeoutTickCount();
      if (step == "ask") {
        EXPECT_TRUE(read.Ask([&](int& answer) {
          seenByPanel = platform::TimeoutTickCount();
          answer = ++sent;
        }));
      }
      if (step == "wait") platform::AdvanceTimeoutClock(4500);
      if (step == "send") {
        RunDeferredPanelRequests();
        at = seenByPanel;
      }
      if (step == "answer" || step == "silent") {
        const std::optional<int> answer = read.Take();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(sent, *answer);
        read.Answered(step == "answer");
      }
      if (step == "none") {
        EXPECT_FALSE(read.Take().has_value());
      }
      if (step == "visit") list.StartVisit();
      if (step == "standin") read.ShowsNoAnswer();
      if (step == "hold" || step == "release") read.Hold(step == "hold");
      clock.push_back(at);
    }
    const PictureDate date = list.Date();
    if (c.datedBy == kTooOld) {
      ASSERT_TRUE(date.known);
      EXPECT_GE(platform::TimeoutTickCount() - date.at, LinkState::kLiveAgeMs);
      continue;
    }
    if (c.datedBy < 0) {
      EXPECT_FALSE(date.known);
      continue;
    }
    ASSERT_TRUE(date.known);
    // The steps are 4.5 s apart; the reading and the stamp a few ms at most.
    const auto off = static_cast<int32_t>(date.at - clock.at(static_cast<size_t>(c.datedBy)));
    EXPECT_LT(off < 0 ? -off : off, 1000) << "dated " << off << " ms from step " << c.datedBy;
  }
}

// A window shows what several reads brought: it is as old as the oldest of
// them, whichever it made first.
TEST(PanelRead, AListIsAsOldAsItsOldestRead) {
  for (const bool olderFirst : {true, false}) {
    SCOPED_TRACE(olderFirst ? "the older made first" : "the older made last");
    ReadList list;
    PanelRead<int> a(list), b(list);
    PanelRead<int>& older = olderFirst ? a : b;
    PanelRead<int>& newer = olderFirst ? b : a;
    older.Ask([](int& answer) { answer = 1; });
    RunDeferredPanelRequests();
    const uint32_t olderSent = older.SentAt().At();
    platform::AdvanceTimeoutClock(4500);
    newer.Ask([](int& answer) { answer = 2; });
    RunDeferredPanelRequests();
    older.Take();
    older.Answered(true);
    newer.Take();
    newer.Answered(true);
    ASSERT_TRUE(list.Date().known);
    EXPECT_EQ(olderSent, list.Date().at);
  }
}

}  // namespace
