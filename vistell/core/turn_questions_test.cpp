// What the queue sends of the elements' questions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/timeout.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/core/testing/panel_driver_double.h"

namespace {

namespace rq = panel_request;

class TurnQuestionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetCoreGlobals(); }
  void TearDown() override { ResetCoreGlobals(); }

  // Queues a read of the payload that `read` hands out; *out gets it.
  static RequestMoment Queue(int (*read)(uint8_t**), std::vector<uint8_t>* out) {
    return DeferPanelRequest([read, out] { *out = ReplyOf(read); });
  }
  static std::vector<uint8_t> ReplyOf(int (*read)(uint8_t**)) {
    ReplyBuffer buffer;
    const int n = read(buffer.Out());
    return n > 0 && buffer ? std::vector<uint8_t>(buffer.get(), buffer.get() + n) : std::vector<uint8_t>{};
  }
};

// One curve record of request 31: length, screen, element, data.
void AddCurveRecord(std::vector<uint8_t>& reply, uint16_t screen, uint16_t element, std::vector<uint8_t> data) {
  uint8_t head[8];
  platform::StoreU32LE(head, static_cast<uint32_t>(4 + data.size()));
  platform::StoreU16LE(head + 4, screen);
  platform::StoreU16LE(head + 6, element);
  reply.insert(reply.end(), head, head + sizeof head);
  reply.insert(reply.end(), data.begin(), data.end());
}

// The curve boxes of a screen all ask request 31 with the same arguments, the
// keypad and its input both ask request 38; each asker is as old as the one
// sending. The next turn asks anew.
TEST_F(TurnQuestionsTest, IdenticalQuestionsOfATurnGoOnceAndAnswerEveryAsker) {
  PanelDriverDouble panel;
  std::vector<uint8_t> curves;
  AddCurveRecord(curves, 6, 1, {1, 2, 3});
  AddCurveRecord(curves, 6, 2, {4, 5});
  panel.Answer(rq::kCurve, PanelAnswer::Bytes(curves));
  panel.Answer(rq::kInputText, PanelAnswer::Bytes({'4', '2'}));
  // Each request on the wire takes a second of the link's clock.
  panel.onRequest = [](const PanelRequest&) { platform::AdvanceTimeoutClock(1000); };

  for (int turn = 0; turn < 2; ++turn) {
    panel.ClearSent();
    std::vector<uint8_t> first, second, keypad, input;
    const RequestMoment firstAsked = DeferPanelRequest([&] {
      ReplyBuffer b;
      const int n = FetchCurveSamples(6, 1, b.Out());
      first.assign(b.get(), b.get() + std::max(n, 0));
    });
    const RequestMoment keypadAsked = Queue([](uint8_t** b) { return ReadInputText(b, nullptr); }, &keypad);
    const RequestMoment secondAsked = DeferPanelRequest([&] {
      ReplyBuffer b;
      const int n = FetchCurveSamples(6, 2, b.Out());
      second.assign(b.get(), b.get() + std::max(n, 0));
    });
    const RequestMoment inputAsked = Queue([](uint8_t** b) { return ReadInputText(b, nullptr); }, &input);
    EXPECT_EQ(4u, RunDeferredPanelRequests());

    EXPECT_EQ(1u, panel.SentOf(rq::kCurve).size()) << "turn " << turn;
    EXPECT_EQ(1u, panel.SentOf(rq::kInputText).size()) << "turn " << turn;
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), first);
    EXPECT_EQ((std::vector<uint8_t>{4, 5}), second);
    EXPECT_EQ((std::vector<uint8_t>{'4', '2'}), keypad);
    EXPECT_EQ(keypad, input);
    EXPECT_EQ(firstAsked.At(), secondAsked.At()) << "the answer is as old as the request that brought it";
    EXPECT_EQ(keypadAsked.At(), inputAsked.At());
    EXPECT_NE(firstAsked.At(), keypadAsked.At());
  }
}

// The panel is asked again after the next poll, not twice between two.
TEST_F(TurnQuestionsTest, AReadAfterAnOperatorsSendTakesTheTurnsAnswerAsOldAsItIs) {
  PanelDriverDouble panel;
  panel.Answer(rq::kInputText, PanelAnswer::Bytes({'4', '2'}));
  panel.onRequest = [](const PanelRequest&) { platform::AdvanceTimeoutClock(1000); };
  std::vector<uint8_t> before, after;
  bool sent = false;
  const RequestMoment first = Queue([](uint8_t** b) { return ReadInputText(b, nullptr); }, &before);
  DeferPanelRequest([&sent] { DeferPanelSend([&sent] { sent = true; }); });
  const RequestMoment second = Queue([](uint8_t** b) { return ReadInputText(b, nullptr); }, &after);
  RunDeferredPanelRequests();
  EXPECT_TRUE(sent);
  EXPECT_EQ(1u, panel.SentOf(rq::kInputText).size());
  EXPECT_EQ((std::vector<uint8_t>{'4', '2'}), after);
  EXPECT_EQ(first.At(), second.At()) << "the read after the send is as old as the answer it took";
}

// Only the same question shares: other arguments or another payload are
// another question; what acts on the panel goes each time; and the poll's
// thread, or any thread but the queue's, always asks.
TEST_F(TurnQuestionsTest, OnlyTheSameQuestionSharesAndActionsAlwaysGo) {
  PanelDriverDouble panel;
  panel.Answer(rq::kHistoryCurveEnable, PanelAnswer::Bytes({0, 0, 1}));
  panel.Answer(rq::kHistory, PanelAnswer::Bytes(std::vector<uint8_t>(24, 0)));
  DeferPanelRequest([] {
    ReplyBuffer a, b, c;
    ReadHistoryCurveEnable(1, 2, a.Out());
    ReadHistoryCurveEnable(1, 3, b.Out());
    ReadHistoryCurveEnable(1, 2, c.Out());
  });
  DeferPanelRequest([] {
    ReplyBuffer a, b;
    FetchHistoryRecords(1, 0, 10, 0, a.Out());
    FetchHistoryRecords(1, 10, 10, 0, b.Out());
  });
  DeferPanelRequest([] {
    PressAuxKey(3);
    PressAuxKey(3);
  });
  RunDeferredPanelRequests();
  const std::vector<PanelRequest> enables = panel.SentOf(rq::kHistoryCurveEnable);
  ASSERT_EQ(2u, enables.size());
  EXPECT_EQ(2u, enables[0].arg2);
  EXPECT_EQ(3u, enables[1].arg2);
  EXPECT_EQ(2u, panel.SentOf(rq::kHistory).size()) << "another payload is another question";
  EXPECT_EQ(2u, panel.SentOf(rq::kAuxKey).size()) << "a key pressed twice goes twice";

  panel.ClearSent();
  ReplyBuffer a, b;
  ReadHistoryCurveEnable(1, 2, a.Out());
  ReadHistoryCurveEnable(1, 2, b.Out());
  EXPECT_EQ(2u, panel.SentOf(rq::kHistoryCurveEnable).size()) << "asked outside the queue";
}

// How long a question waits for its answer, after what the panel did with
// the same question in the cycles before: answered after so many ms
// ("answered 400"), left unanswered for its time-out ("silent"), or cut
// off by a broken connection ("cut"); "end" is a session's end. An optional
// question left unanswered three times in a row waits twice the longest
// round trip of late, and a quarter second more, never past its time-out.
// Each cycle also asks another question, answered in 300 ms.
TEST_F(TurnQuestionsTest, AnOptionalQuestionLeftUnansweredWaitsOnlyAsLongAsThePanelTakes) {
  const struct {
    const char* what;
    bool optional;
    std::vector<std::string> before;
    uint32_t waits;
  } cases[] = {
      {"first asked", true, {}, 5000},
      {"silent twice", true, {"silent", "silent"}, 5000},
      {"silent three times", true, {"answered 400", "silent", "silent", "silent"}, 1050},
      {"silent three times, never answered", true, {"silent", "silent", "silent"}, 850},
      {"silent three times, its answer slow", true, {"answered 3000", "silent", "silent", "silent"}, 5000},
      {"answered again after three silences", true, {"silent", "silent", "silent", "answered 400", "silent"}, 5000},
      {"cut three times", true, {"cut", "cut", "cut"}, 5000},
      {"needed, silent three times", false, {"silent", "silent", "silent"}, 5000},
      {"silent three times, then the session ended", true, {"silent", "silent", "silent", "end"}, 5000},
  };
  for (const auto& c : cases) {
    ResetCoreGlobals();
    const auto other = [] {
      TurnQuestion question(rq::kCurve, 0, 0, 0, nullptr, 0, false);
      platform::AdvanceTimeoutClock(300);
      question.Sent({0, true, 0, 0, 0, {}});
    };
    const auto ask = [&c](const std::string& step) {
      TurnQuestion question(rq::kClock, 0, 0, 0, nullptr, 0, c.optional);
      const bool answered = step.rfind("answered ", 0) == 0;
      platform::AdvanceTimeoutClock(answered ? static_cast<uint32_t>(std::stoul(step.substr(9))) : 5000);
      question.Sent({step == "cut" ? -1 : 0, answered, 0, 0, 0, {}});
    };
    for (const std::string& step : c.before) {
      if (step == "end") {
        DropDeferredPanelRequests();
        continue;
      }
      { const PollUnderWay poll; }
      DeferPanelRequest([&] {
        other();
        ask(step);
      });
      RunDeferredPanelRequests();
    }
    { const PollUnderWay poll; }
    uint32_t waits = 0;
    DeferPanelRequest([&] { waits = TurnQuestion(rq::kClock, 0, 0, 0, nullptr, 0, c.optional).WaitMs(5000); });
    RunDeferredPanelRequests();
    // The round trips are read on the link's clock, which runs on meanwhile.
    EXPECT_GE(waits, c.waits) << c.what;
    EXPECT_LE(waits, std::min<uint32_t>(c.waits + 400, 5000)) << c.what;
  }
}

// A question cut off by a broken connection is asked again by the next
// asker of the cycle; one the panel answered goes once.
TEST_F(TurnQuestionsTest, AnAnswerLostWithTheConnectionIsAskedAgainInTheCycle) {
  const struct {
    const char* what;
    WireAnswer first;
    bool askedAgain;
  } cases[] = {
      {"cut", {-1, false, 0, 0, 0, {}}, true},
      {"answered", {2, true, 0, 0, 0, {7, 7}}, false},
  };
  for (const auto& c : cases) {
    ResetCoreGlobals();
    bool firstAsks = false, againAsks = false;
    DeferPanelRequest([&] {
      TurnQuestion first(rq::kLoginItems, 0, 0, 0, nullptr, 0, false);
      firstAsks = first.CycleAnswer() == nullptr;
      first.Sent(c.first);
      againAsks = TurnQuestion(rq::kLoginItems, 0, 0, 0, nullptr, 0, false).CycleAnswer() == nullptr;
    });
    EXPECT_EQ(1u, RunDeferredPanelRequests()) << c.what;
    EXPECT_TRUE(firstAsks) << c.what;
    EXPECT_EQ(c.askedAgain, againAsks) << c.what;
  }
}

// A session's end starts the polls over: the next session's reads go before
// its first poll, not held back by the last session's cycle.
TEST_F(TurnQuestionsTest, ANewSessionsReadsGoBeforeItsFirstPoll) {
  const auto queueRead = [] { DeferPanelRequest([] {}); };
  { const PollUnderWay poll; }
  queueRead();
  EXPECT_EQ(1u, RunDeferredPanelRequests()) << "the reads after a poll";
  queueRead();
  EXPECT_EQ(0u, RunDeferredPanelRequests()) << "no poll since";
  DropDeferredPanelRequests();
  queueRead();
  EXPECT_EQ(1u, RunDeferredPanelRequests()) << "the next session, no poll yet";
}

// The poll's questions are the cycle's first: a read after it asking what
// the poll asked (the login items of a password table) takes the poll's
// answer, as old as the poll's asking; the next poll asks anew.
TEST_F(TurnQuestionsTest, AReadAskingWhatThePollAskedTakesThePollsAnswer) {
  PanelDriverDouble panel;
  panel.Answer(rq::kLoginItems, PanelAnswer::Bytes({7, 7}));
  panel.onRequest = [](const PanelRequest&) { platform::AdvanceTimeoutClock(1000); };
  for (int cycle = 0; cycle < 2; ++cycle) {
    panel.ClearSent();
    uint32_t polledAt = 0;
    {
      const PollUnderWay poll;
      polledAt = platform::TimeoutTickCount();
      EXPECT_EQ((std::vector<uint8_t>{7, 7}), ReplyOf(ReadLoginItems));
    }
    std::vector<uint8_t> read;
    const RequestMoment asked = Queue(ReadLoginItems, &read);
    RunDeferredPanelRequests();
    EXPECT_EQ(1u, panel.SentOf(rq::kLoginItems).size()) << "cycle " << cycle;
    EXPECT_EQ((std::vector<uint8_t>{7, 7}), read);
    EXPECT_EQ(polledAt, asked.At()) << "cycle " << cycle;
  }
}

// A refresh that takes an answer and asks again at once waits for the next
// poll; a touch does not wait, nor a pass.
TEST_F(TurnQuestionsTest, NoReadGoesTwiceBetweenTwoPolls) {
  PanelDriverDouble panel;
  panel.Answer(rq::kElementVisibility, PanelAnswer::Bytes({1}));
  auto queueRead = [] {
    DeferPanelRequest([] {
      ReplyBuffer b;
      ReadElementVisibility(b.Out());
    });
  };
  { const PollUnderWay poll; }
  queueRead();
  EXPECT_EQ(1u, RunDeferredPanelRequests()) << "the reads after a poll";
  queueRead();
  EXPECT_EQ(0u, RunDeferredPanelRequests()) << "no poll since";
  {
    const PanelSendsQueued queued;
    SendTouchEvent(kTouchPenDown, 1, 2, 3);
  }
  EXPECT_EQ(1u, RunDeferredPanelRequests()) << "the touch alone";
  EXPECT_EQ(1u, panel.SentOf(rq::kElementVisibility).size());
  // A pass goes without waiting for a poll.
  DeferPanelPass([] {
    ReplyBuffer b;
    FetchElementImage(1, 2, 0, 0, 10, 2, b.Out());
  });
  EXPECT_EQ(1u, RunDeferredPanelRequests()) << "the pass alone";
  { const PollUnderWay poll; }
  EXPECT_EQ(1u, RunDeferredPanelRequests()) << "the read after the next poll";
  EXPECT_EQ(2u, panel.SentOf(rq::kElementVisibility).size());
  EXPECT_EQ((std::vector<uint32_t>{rq::kElementVisibility, rq::kPenDown, rq::kElementImage, rq::kElementVisibility}),
            [&] {
              std::vector<uint32_t> commands;
              for (const PanelRequest& r : panel.sent) commands.push_back(r.command);
              return commands;
            }());
}

}  // namespace
