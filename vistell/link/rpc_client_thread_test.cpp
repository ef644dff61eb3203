// The protocol client's rules for a panel that stops answering, against the
// link's hand-written loopback panel (testing/hand_panel.h): which requests
// count towards a lost link, how long one may wait, and what a stop and a
// new connection do to both.
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vistell/link/rpc_client.h"
#include "vistell/link/testing/hand_panel.h"

namespace {

using handpanel::HandPanel;
using handpanel::How;
using handpanel::Step;

// A request answered returns as soon as its answer comes, so a long time-out
// only keeps a busy machine from passing it for unanswered.
constexpr uint32_t kTimeoutMs = 150;
constexpr uint32_t kAnsweredMs = 5000;

// The commands of the questions the session may go without: the clock,
// element visibility, date and time, LCD and audio settings, calibration
// step, element image, history-curve enable and limits, list page.
constexpr uint32_t kOptional[] = {30, 44, 45, 46, 89, 47, 65, 72, 73, 82};

// What a request gave: 'a' answered, 'u' unanswered (0, no reply), 'x'
// failed as on a closed link (-1).
char Outcome(CRpcClient& client, uint32_t command, uint32_t timeoutMs = kTimeoutMs) {
  uint32_t arg1 = 0, arg2 = 0;
  const int result = client.Request(command, 0, &arg1, &arg2, nullptr, timeoutMs);
  return result < 0 ? 'x' : arg1 == handpanel::kAnswered ? 'a' : 'u';
}
// The requests' outcomes, each waiting as long as its expected one needs.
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
      // Each answer comes just behind the next request: stale on arrival.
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

// Nor does their silence add to another's row, nor their answer end one.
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
        seen += Outcome(client, 40, kAnsweredMs);
      }
      // 22, 40 and 38 unanswered, the optional question answered only the
      // third time it is asked: the third of the row loses the link.
      HandPanel panel([optional](uint32_t command, int nth) {
        if (command == 22 || command == 40 || command == 38) return Step{How::kNever};
        if (command == optional && nth != 2) return Step{How::kNever};
        return Step{};
      });
      CRpcClient client;
      if (client.Connect(panel.Port(), "127.0.0.1") == 0) return std::string("no connection");
      return seen + " " + Outcomes(client, {22, optional, optional, 40, optional, 38, 41}, "uuuuaux");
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

// A panel of the deadline tests: how it answers request 33, knowing the
// client, so that it can write at moments of the client's wait.
using Answering = std::function<Step(const CRpcClient& client)>;
Answering Plainly(How how) {
  return [how](const CRpcClient&) { return Step{how}; };
}

struct Scripted {
  const char* name;
  Answering answering;
  uint32_t timeoutMs;
  char outcome;  // of request 33, and then of request 30
  char next;
  long long mostMs;  // request 33 ends sooner than this
  uint32_t nextMs = kAnsweredMs;  // request 30's time-out
};

// A loop that polls a silent socket with short waits sleeps and wakes
// hundreds of times a second at little processor time, so both are counted.
struct Waited {
  char outcome = '?', next = '?';
  long long ms = 0, cpuMs = 0, sleeps = 0;
  // When request 33 ended (NowMs).
  long long endedMs = 0;
};

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
// Where a scripted panel notes when (NowMs) it wrote what a bound counts from.
using Moment = std::shared_ptr<std::atomic<long long>>;

long long CpuMs(const rusage& u) {
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000LL + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

Waited Run(const Scripted& c) {
  CRpcClient client;
  const Answering answering = c.answering;
  HandPanel panel([&](uint32_t command, int) { return command == 33 ? answering(client) : Step{}; });
  Waited w;
  if (client.Connect(panel.Port(), "127.0.0.1") == 0) return w;
  auto asked = std::async(std::launch::async, [&] {
    rusage before{}, after{};
    ::getrusage(RUSAGE_THREAD, &before);
    const auto start = std::chrono::steady_clock::now();
    const char outcome = Outcome(client, 33, c.timeoutMs);
    w.ms = MsSince(start);
    w.endedMs = NowMs();
    ::getrusage(RUSAGE_THREAD, &after);
    w.cpuMs = CpuMs(after) - CpuMs(before);
    w.sleeps = after.ru_nvcsw - before.ru_nvcsw;
    return outcome;
  });
  // A wait that overstays its bound is ended, so the case fails in time.
  if (asked.wait_for(std::chrono::milliseconds(c.mostMs + 1000)) != std::future_status::ready) client.Stop();
  w.outcome = asked.get();
  w.next = Outcome(client, 30, c.nextMs);
  return w;
}

// Every case against a panel and client of its own, all at once; each
// request gave what its case expects, within its bound.
std::vector<Waited> RunAll(const std::vector<Scripted>& cases) {
  std::vector<std::future<Waited>> runs;
  for (const auto& c : cases) runs.push_back(std::async(std::launch::async, [&c] { return Run(c); }));
  std::vector<Waited> seen;
  for (auto& run : runs) seen.push_back(run.get());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Scripted& c = cases[i];
    SCOPED_TRACE(c.name);
    std::printf("%s: %u ms time-out, waited %lld ms, %lld ms processor, %lld sleeps\n", c.name, c.timeoutMs,
                seen[i].ms, seen[i].cpuMs, seen[i].sleeps);
    EXPECT_EQ(c.outcome, seen[i].outcome);
    EXPECT_EQ(c.next, seen[i].next);
    EXPECT_LT(seen[i].ms, c.mostMs);
  }
  return seen;
}

// False once that request's transaction ended; the panel read it at `read`.
bool ClientWaited(const CRpcClient& client, const uint8_t* request, std::chrono::steady_clock::time_point read,
                  uint32_t ms) {
  const uint32_t sequence = handpanel::Word(request + 4);
  while (client.Sequence() == sequence) {
    if (MsSince(read) >= ms) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}
void Write(int fd, const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  ::send(fd, bytes.data() + from, to - from, MSG_NOSIGNAL);
}

constexpr uint32_t kLongMs = 60000;  // an alarm or history request's time-out
constexpr uint32_t kGapMs = CRpcClient::kAnswerGapMs;
const std::vector<uint8_t> kPayload(3000, 0x5A);

// The answer to the request, its first `first` bytes a while before the
// deadline and the rest 150 ms after it.
Answering SplitAcrossTheDeadline(uint32_t timeoutMs, std::vector<uint8_t> payload, size_t first) {
  return [=](const CRpcClient& client) {
    return Step{[=, &client](int fd, const uint8_t* request) {
      const auto read = std::chrono::steady_clock::now();
      const std::vector<uint8_t> answer = handpanel::Answer(request, Step{How::kInTime, payload});
      ClientWaited(client, request, read, timeoutMs - 500);
      Write(fd, answer, 0, first);
      ClientWaited(client, request, read, timeoutMs + 150);
      Write(fd, answer, first, answer.size());
    }};
  };
}
// An answer (sequenceMinus 1: to the request before) whose first `first` bytes
// come at once, the rest never; `written` gets their moment.
Answering Cut(uint32_t sequenceMinus, size_t first, Moment written = nullptr) {
  return [=](const CRpcClient&) {
    return Step{[=](int fd, const uint8_t* request) {
      Write(fd, handpanel::Answer(request, Step{How::kInTime, kPayload}, sequenceMinus), 0, first);
      if (written) written->store(NowMs());
    }};
  };
}

// For as long as the client waits (20 s at most), as a panel working off a
// long backlog would send them.
Answering StaleWithoutAPause() {
  return [](const CRpcClient& client) {
    return Step{[&client](int fd, const uint8_t* request) {
      const uint32_t sequence = handpanel::Word(request + 4);
      // Many and large, so the socket never runs dry and what it still holds
      // once the request ended is quickly skipped.
      const std::vector<uint8_t> one = handpanel::Answer(request, Step{How::kInTime, kPayload}, 1);
      std::vector<uint8_t> many;
      for (int i = 0; i < 16; ++i) many.insert(many.end(), one.begin(), one.end());
      const auto start = std::chrono::steady_clock::now();
      while (client.Sequence() == sequence && MsSince(start) < 20000) Write(fd, many, 0, many.size());
    }};
  };
}

// Each payload in pieces well within the gap, the next head sent with its
// last piece, so an answer is always there; each sent whole, so the stream
// stays in step for the next request.
Answering StaleTrickling() {
  return [](const CRpcClient& client) {
    return Step{[&client](int fd, const uint8_t* request) {
      const uint32_t sequence = handpanel::Word(request + 4);
      const std::vector<uint8_t> one = handpanel::Answer(request, Step{How::kInTime, std::vector<uint8_t>(40, 0x5A)}, 1);
      constexpr size_t kHead = 32, kPiece = 8;
      const auto start = std::chrono::steady_clock::now();
      Write(fd, one, 0, kHead + kPiece);
      for (;;) {
        for (size_t at = kHead + kPiece; at + kPiece < one.size(); at += kPiece) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          Write(fd, one, at, at + kPiece);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<uint8_t> last(one.end() - kPiece, one.end());
        const bool more = client.Sequence() == sequence && MsSince(start) < 20000;
        if (more) last.insert(last.end(), one.begin(), one.begin() + kHead + kPiece);
        Write(fd, last, 0, last.size());
        if (!more) return;
      }
    }};
  };
}

// A long one waits all of it after them: a panel may answer one question late
// and the next one slowly.
TEST(RpcClientDeadline, ARequestWaitsItsTimeOutOnceInAllHoweverManyStaleRepliesCome) {
  const Answering staleThenSlow = [](const CRpcClient& client) {
    return Step{[&client](int fd, const uint8_t* request) {
      const auto read = std::chrono::steady_clock::now();
      Write(fd, handpanel::Answer(request, Step{How::kInTime, {1, 2, 3, 4}}, 1), 0, 36);
      ClientWaited(client, request, read, kGapMs + 1000);
      Write(fd, handpanel::Answer(request, Step{}), 0, 32);
    }};
  };
  const std::vector<Scripted> cases = {
      {"stale answers every 50 ms", Plainly(How::kStaleFlood), 1000, 'u', 'a', 1000 + 1000},
      {"a foreign answer, then nothing", Plainly(How::kForeignThenSilence), 1000, 'u', 'a', 1000 + 1000},
      // The next request first skips what is still on its way.
      {"stale answers without a pause", StaleWithoutAPause(), 1000, 'u', 'a', 1000 + 1000, 60000},
      // The one under way when the time is up is read to its end (0.4 s).
      {"stale answers coming in pieces without end", StaleTrickling(), 1000, 'u', 'a', 1000 + 4000},
      {"a stale answer, then its own 6 s later", staleThenSlow, kLongMs, 'a', 'a', kLongMs / 2},
  };
  RunAll(cases);
}

// Its header is taken, and so is a payload that began in time and came whole
// within the time-out from its beginning. A header cut short is a stream out
// of step: the link goes once the gap has passed, not after the time-out.
TEST(RpcClientDeadline, TheRestOfAnAnswerThatBeganFollowsWithinTheGapPastTheDeadline) {
  constexpr uint32_t kMs = 3000;
  const std::vector<Scripted> cases = {
      {"the header's first byte in time, the rest late", SplitAcrossTheDeadline(kMs, {}, 1), kMs, 'a', 'a',
       kMs + kGapMs},
      {"the header and part of the payload in time, the rest late", SplitAcrossTheDeadline(kMs, kPayload, 100),
       kMs, 'a', 'a', kMs + kGapMs},
      {"a header cut short, then nothing", Plainly(How::kCutHeader), kLongMs, 'x', 'x', kGapMs + 1500},
  };
  RunAll(cases);
}

// Its own or a stale one, given up once its bytes stopped for the gap (sooner
// when the payload's time-out passes first), and the wait sleeps.
TEST(RpcClientDeadline, ACutPayloadGivesUpAfterTheGapWithoutSpinning) {
  const long long kMostMs = kGapMs * 3 / 2;  // halfway between the gap and twice it
  const std::vector<Scripted> cases = {
      {"its own answer's payload cut", Cut(0, 132), kLongMs, 'x', 'x', kMostMs},
      {"a stale answer's payload cut", Cut(1, 132), kLongMs, 'x', 'x', kMostMs},
      {"a stale answer's payload cut, a short request", Cut(1, 132), 300, 'x', 'x', kMostMs},
  };
  const std::vector<Waited> seen = RunAll(cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_LT(seen[i].cpuMs, 500);
    EXPECT_LT(seen[i].sleeps, 200);
  }
}

// A 0.3 s or 1 s request is never held for 5 s. Judged from when the panel
// wrote the bytes (a busy machine may ask long before), with a bound halfway
// between the time-out and the gap.
TEST(RpcClientDeadline, AShortRequestsCutAnswerEndsAtItsOwnTimeOut) {
  std::vector<Scripted> cases;
  std::vector<Moment> written;
  std::vector<std::string> names;
  for (const uint32_t ms : {300u, 1000u})
    for (const uint32_t sequenceMinus : {0u, 1u}) {
      names.push_back(std::string(sequenceMinus ? "a stale" : "its own") + " answer cut, a " + std::to_string(ms) +
                      " ms request");
      written.push_back(std::make_shared<std::atomic<long long>>(0));
      cases.push_back({names.back().c_str(), Cut(sequenceMinus, 132, written.back()), ms, 'x', 'x', kGapMs * 3 / 2});
    }
  const std::vector<Waited> seen = RunAll(cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_NE(0, written[i]->load()) << "the panel never wrote";
    const long long held = seen[i].endedMs - written[i]->load();
    std::printf("%s: ended %lld ms after the bytes\n", cases[i].name, held);
    EXPECT_LT(held, cases[i].timeoutMs + (kGapMs - cases[i].timeoutMs) / 2);
  }
}

// The buffer grows as bytes come but stops at the payload's end, so the stale
// reply behind stays whole and is skipped by the next request.
TEST(RpcClientPayload, ABigAnswerTakesNoByteOfTheReplyBehindIt) {
  const Answering bigThenStale = [](const CRpcClient&) {
    return Step{[](int fd, const uint8_t* request) {
      std::vector<uint8_t> bytes = handpanel::Answer(request, Step{How::kInTime, std::vector<uint8_t>(100000, 0xA5)});
      const std::vector<uint8_t> stale =
          handpanel::Answer(request, Step{How::kInTime, std::vector<uint8_t>(40000, 0x3C)}, 1);
      bytes.insert(bytes.end(), stale.begin(), stale.end());
      Write(fd, bytes, 0, bytes.size());
    }};
  };
  RunAll({{"100000 bytes, then a stale reply of 40000", bigThenStale, kAnsweredMs, 'a', 'a', kAnsweredMs}});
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

namespace {

// Writes answer's bytes from `from` on one at a time, everyMs apart, until
// all are out or the client ends the connection (or sends again).
void Drip(int fd, const std::vector<uint8_t>& answer, size_t from, int everyMs) {
  for (size_t i = from; i < answer.size(); ++i) {
    if (::send(fd, &answer[i], 1, MSG_NOSIGNAL) != 1) return;
    pollfd ended{fd, POLLIN, 0};
    if (::poll(&ended, 1, everyMs) != 0) return;
  }
}
// An answer (sequenceMinus 1: to the request before) whose first `whole`
// bytes come at once and the rest a byte a second, each well within the gap.
Answering Trickling(uint32_t sequenceMinus, size_t whole) {
  return [=](const CRpcClient&) {
    return Step{[=](int fd, const uint8_t* request) {
      const std::vector<uint8_t> answer = handpanel::Answer(request, Step{How::kInTime, kPayload}, sequenceMinus);
      Write(fd, answer, 0, whole);
      Drip(fd, answer, whole, 1000);
    }};
  };
}

// A payload fails once the request's time-out has passed since it began, a
// header once the gap has passed since its first byte; the stream is then out
// of step and the link goes.
TEST(RpcClientDeadline, AReplyThatTricklesInFailsOnceItsTimeHasPassed) {
  constexpr uint32_t kPollMs = 5000;  // a poll's time-out
  // Halfway between the rule and twice it.
  constexpr long long kMostMs = kPollMs * 3 / 2;
  static_assert(kGapMs == kPollMs, "a header and a payload are given up alike");
  const std::vector<Scripted> cases = {
      {"its own answer's payload", Trickling(0, 32), kPollMs, 'x', 'x', kMostMs},
      {"its own answer's payload after part of it came", Trickling(0, 132), kPollMs, 'x', 'x', kMostMs},
      {"a stale answer's payload", Trickling(1, 32), kPollMs, 'x', 'x', kMostMs},
      {"its own answer's header", Trickling(0, 1), kPollMs, 'x', 'x', kMostMs},
  };
  RunAll(cases);
}

// One thread asks back to back; the order the panel sees them in tells.
TEST(RpcClientTurns, APollWaitingForTheConnectionGoesBeforeTheNextRequest) {
  constexpr uint32_t kRequest = 30, kPoll = 22;
  std::atomic<bool> pollAsking{false};
  std::atomic<bool> polled{false};
  HandPanel panel([&](uint32_t command, int nth) {
    if (command != kRequest || nth != 0) return Step{};
    // The first request is answered once the poll waits behind it: the
    // pause is room for the poll's thread to reach the lock, not a bound.
    return Step{[&](int fd, const uint8_t* request) {
      for (int i = 0; i < 5000 && !pollAsking.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const std::vector<uint8_t> out = handpanel::Answer(request, Step{});
      ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    }};
  });
  CRpcClient client;
  ASSERT_NE(client.Connect(panel.Port(), "127.0.0.1"), 0);
  std::thread requests([&] {
    for (int i = 0; i < 40 && !polled.load(); ++i) Outcome(client, kRequest, kAnsweredMs);
  });
  // The first request is under way before the poll is asked.
  for (int i = 0; i < 5000 && panel.Commands().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  pollAsking.store(true);
  EXPECT_EQ(Outcome(client, kPoll, kAnsweredMs), 'a');
  polled.store(true);
  requests.join();
  const std::vector<uint32_t> seen = panel.Commands();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], kRequest);
  EXPECT_EQ(seen[1], kPoll) << "requests that started before the waiting poll: "
                            << std::find(seen.begin(), seen.end(), kPoll) - seen.begin() - 1;
}

}  // namespace
