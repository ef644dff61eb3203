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

// Meanwhile it gets no answer at once, so its time-out holds no turn. A
// needed question is always asked (the link's own rules judge a panel that
// ignores it), and an optional one the panel answers is asked every turn.
TEST_F(TurnQuestionsTest, AnUnansweredOptionalQuestionIsAskedOnlyOnceAMinute) {
  const struct {
    const char* what;
    uint32_t command;
    bool answered;
    std::vector<int> sentAt;  // the turns (one every 10 s) that ask the panel
  } cases[] = {
      {"the clock, never answered", rq::kClock, false, {0, 1, 2, 8}},
      {"element visibility, never answered", rq::kElementVisibility, false, {0, 1, 2, 8}},
      {"history-curve limits, never answered", rq::kHistoryCurveLimits, false, {0, 1, 2, 8}},
      {"the clock, answered", rq::kClock, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {"the typed text, never answered", rq::kInputText, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
  };
  for (const auto& c : cases) {
    ResetCoreGlobals();
    PanelDriverDouble panel;
    panel.Answer(c.command, c.answered ? PanelAnswer::Bytes(std::vector<uint8_t>(14, 1)) : PanelAnswer::Silent());
    std::vector<int> sentAt;
    for (int turn = 0; turn < 14; ++turn) {
      bool answered = true;
      DeferPanelRequest([&c, &answered] {
        uint8_t clock[14];
        ReplyBuffer b;
        if (c.command == rq::kClock) ReadPanelClock(clock);
        if (c.command == rq::kElementVisibility) ReadElementVisibility(b.Out());
        if (c.command == rq::kHistoryCurveLimits) ReadHistoryCurveLimits(1, 2, b.Out());
        if (c.command == rq::kInputText) ReadInputText(b.Out(), nullptr);
        answered = PanelAnsweredLast();
      });
      const size_t before = panel.sent.size();
      RunDeferredPanelRequests();
      if (panel.sent.size() > before) sentAt.push_back(turn);
      EXPECT_EQ(c.answered, answered) << c.what << ", turn " << turn;
      platform::AdvanceTimeoutClock(10000);
    }
    EXPECT_EQ(c.sentAt, sentAt) << c.what;
  }
}

// A refresh that takes an answer and asks again at once waits for the next
// poll; a touch does not wait.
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
  { const PollUnderWay poll; }
  EXPECT_EQ(1u, RunDeferredPanelRequests()) << "the read after the next poll";
  EXPECT_EQ(2u, panel.SentOf(rq::kElementVisibility).size());
  EXPECT_EQ((std::vector<uint32_t>{rq::kElementVisibility, rq::kPenDown, rq::kElementVisibility}),
            [&] {
              std::vector<uint32_t> commands;
              for (const PanelRequest& r : panel.sent) commands.push_back(r.command);
              return commands;
            }());
}

}  // namespace
