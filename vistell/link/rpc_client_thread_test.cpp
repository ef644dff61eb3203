// The protocol client's rules for a panel that stops answering, against the
// link's hand-written loopback panel (testing/hand_panel.h): which requests
// count towards a lost link, how long one may wait, and what a stop and a
// new connection do to both.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "vistell/link/rpc_client.h"
#include "vistell/link/testing/hand_panel.h"

namespace {

using handpanel::HandPanel;
using handpanel::How;
using handpanel::Step;

// The time-out of a request the panel leaves unanswered, and of one it
// answers: that one returns as soon as its answer comes, so a long one only
// keeps a busy machine from passing it for unanswered.
constexpr uint32_t kTimeoutMs = 150;
constexpr uint32_t kAnsweredMs = 5000;

// The commands of the questions the session may go without: element
// visibility, date and time, LCD and audio settings, calibration step,
// element image, history-curve enable and limits, list page.
constexpr uint32_t kOptional[] = {44, 45, 46, 89, 47, 65, 72, 73, 82};

// What a request gave: 'a' answered, 'u' unanswered (0, no reply), 'x'
// failed as on a closed link (-1).
char Outcome(CRpcClient& client, uint32_t command, uint32_t timeoutMs = kTimeoutMs) {
  uint32_t arg1 = 0, arg2 = 0;
  const int result = client.Request(command, 0, &arg1, &arg2, nullptr, timeoutMs);
  return result < 0 ? 'x' : arg1 == handpanel::kAnswered ? 'a' : 'u';
}
// The outcomes of the requests, each waiting as long as the outcome
// expected of it needs.
std::string Outcomes(CRpcClient& client, const std::vector<uint32_t>& commands, const std::string& expected) {
  std::string seen;
  for (size_t i = 0; i < commands.size(); ++i)
    seen += Outcome(client, commands[i], i < expected.size() && expected[i] == 'a' ? kAnsweredMs : kTimeoutMs);
  return seen;
}

// A panel that answers the commands of `never` never and every other in time.
handpanel::Plan NeverAnswering(std::vector<uint32_t> never) {
  return [never](uint32_t command, int) {
    for (uint32_t c : never)
      if (c == command) return Step{How::kNever};
    return Step{};
  };
}

long long MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST(RpcClientUnanswered, ThreeRequestsInARowWithoutTheirOwnAnswerLoseTheLink) {
  const How late = How::kAfterTheNextRequest, never = How::kNever, now = How::kInTime;
  const struct {
    const char* name;
    std::vector<How> plan;  // for requests 20, 21, ...
    const char* outcomes;
  } cases[] = {
      {"every answer in time", {}, "aaaaa"},
      {"a silent panel", {never, never, never}, "uuuxx"},
      // Each answer comes after its request's time-out, just behind the next
      // request: it is stale when it arrives and shows nothing of the panel
      // answering in time.
      {"every answer late", {late, late, late, late, late}, "uuuxx"},
      {"late and silent mixed", {late, never, late}, "uuuxx"},
      // Its own answer in time starts the count again.
      {"two late, one in time, two late", {late, late, now, late, late}, "uuauu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<How> plan = c.plan;
    HandPanel panel([plan](uint32_t command, int) {
      const size_t k = command - 20;
      return Step{k < plan.size() ? plan[k] : How::kInTime};
    });
    ASSERT_NE(0, panel.Port());
    CRpcClient client;
    ASSERT_NE(0, client.Connect(panel.Port(), "127.0.0.1"));
    EXPECT_EQ(c.outcomes, Outcomes(client, {20, 21, 22, 23, 24}, c.outcomes));
    client.CloseSocket();
  }
}

// One command the panel never answers loses the link after three in a row,
// whatever other commands it answers in between.
TEST(RpcClientUnanswered, ThreeOfOneCommandLoseTheLinkAcrossAnsweredOthers) {
  HandPanel panel(NeverAnswering({22}));
  CRpcClient client;
  ASSERT_NE(0, client.Connect(panel.Port(), "127.0.0.1"));
  EXPECT_EQ("uauaux", Outcomes(client, {22, 30, 22, 30, 22, 30}, "uauaux"));
  EXPECT_TRUE(panel.SawClose() || !client.HasHandle());
}

// The questions the session may go without never cost the link, however
// many go unanswered; nor does their silence add to another request's row,
// nor their answer end one.
TEST(RpcClientUnanswered, OptionalQuestionsNeitherLoseTheLinkNorCountForOthers) {
  // Each command against a panel of its own, all at once.
  std::vector<std::future<std::string>> runs;
  for (uint32_t optional : kOptional) {
    runs.push_back(std::async(std::launch::async, [optional] {
      std::string seen;
      {
        HandPanel panel(NeverAnswering({optional}));
        CRpcClient client;
        if (client.Connect(panel.Port(), "127.0.0.1") == 0) return std::string("no connection");
        seen = Outcomes(client, std::vector<uint32_t>(10, optional), "");
        seen += Outcome(client, 30, kAnsweredMs);
      }
      // 22, 30 and 38 unanswered, the optional question answered only the
      // third time it is asked: the third of the row loses the link.
      HandPanel panel([optional](uint32_t command, int nth) {
        if (command == 22 || command == 30 || command == 38) return Step{How::kNever};
        if (command == optional && nth != 2) return Step{How::kNever};
        return Step{};
      });
      CRpcClient client;
      if (client.Connect(panel.Port(), "127.0.0.1") == 0) return std::string("no connection");
      return seen + " " + Outcomes(client, {22, optional, optional, 30, optional, 38, 41}, "uuuuaux");
    }));
  }
  for (size_t i = 0; i < runs.size(); ++i)
    EXPECT_EQ(std::string(10, 'u') + "a uuuuaux", runs[i].get()) << "command " << kOptional[i];
}

// A new connection owes nothing of the old one's silences.
TEST(RpcClientUnanswered, CountsStartAfreshOnEveryConnection) {
  HandPanel panel(NeverAnswering({22}));
  CRpcClient client;
  ASSERT_NE(0, client.Connect(panel.Port(), "127.0.0.1"));
  EXPECT_EQ("uu", Outcomes(client, {22, 22}, "uu"));
  ASSERT_NE(0, client.Connect(panel.Port(), "127.0.0.1"));
  EXPECT_EQ("ua", Outcomes(client, {22, 30}, "ua"));
  EXPECT_EQ(2, panel.Connections());
}

// From the moment it is sent, a request waits at most its time-out, however
// many answers to other requests come meanwhile; once such an answer came,
// its own follows soon or not at all (it may have been its own, garbled).
TEST(RpcClientDeadline, ARequestWaitsNoLongerThanItsTimeOut) {
  const struct {
    const char* name;
    How how;
    uint32_t timeoutMs;
    long long mostMs;
    char outcome;  // of the request, and then of the next one
    char next;
  } cases[] = {
      {"stale answers every 50 ms", How::kStaleFlood, 1000, 1000 + 1000, 'u', 'a'},
      {"a foreign answer, then nothing", How::kForeignThenSilence, 60000, CRpcClient::kAnswerGapMs + 1500, 'u', 'a'},
      // The stream is out of step: the link goes, at once for the next one.
      {"a header cut short, then nothing", How::kCutHeader, 60000, CRpcClient::kAnswerGapMs + 1500, 'x', 'x'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const How how = c.how;
    HandPanel panel([how](uint32_t command, int) { return Step{command == 33 ? how : How::kInTime}; });
    CRpcClient client;
    ASSERT_NE(0, client.Connect(panel.Port(), "127.0.0.1"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.outcome, Outcome(client, 33, c.timeoutMs));
    const long long waited = MsSince(start);
    std::printf("%s: %u ms time-out, waited %lld ms\n", c.name, c.timeoutMs, waited);
    EXPECT_LT(waited, c.mostMs);
    EXPECT_EQ(c.next, Outcome(client, 30, kAnsweredMs));
  }
}

// A stop ends the wait of the request in flight at once, and no request or
// connection after it waits for the panel again.
TEST(RpcClientStop, EndsTheWaitAtOnceAndRefusesLaterConnections) {
  HandPanel panel(NeverAnswering({22}));
  CRpcClient client;
  ASSERT_NE(0, client.Connect(panel.Port(), "127.0.0.1"));
  auto waiting = std::async(std::launch::async, [&] { return Outcome(client, 22, 20000); });
  const auto asked = std::chrono::steady_clock::now();
  while (panel.Commands().empty() && MsSince(asked) < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(1u, panel.Commands().size()) << "the request never reached the panel";
  const auto stopped = std::chrono::steady_clock::now();
  client.Stop();
  ASSERT_EQ(std::future_status::ready, waiting.wait_for(std::chrono::seconds(10))) << "the stop was not heard";
  EXPECT_EQ('x', waiting.get());
  EXPECT_LT(MsSince(stopped), 2000);
  EXPECT_TRUE(client.StopAsked());

  EXPECT_EQ(0, client.Connect(panel.Port(), "127.0.0.1"));
  EXPECT_EQ(1, panel.Connections());
  const auto after = std::chrono::steady_clock::now();
  EXPECT_EQ('x', Outcome(client, 30, 20000));
  EXPECT_LT(MsSince(after), 2000);
}

}  // namespace
