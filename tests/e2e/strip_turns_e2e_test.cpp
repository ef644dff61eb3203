// The requests on the wire of screens with pictures the panel draws,
// through the running program behind a relay that delays each round trip
// by 0.2 s, as panelsim sees them: a curve the panel draws beside two
// curves of the panel's records and a numeric keypad open on its input,
// whose bands go back to back rather than one a poll, the poll waiting
// behind them no longer than its due, and whose question every curve asks
// (31) and the one the keypad and its input both ask (38) go once between
// two polls; and a long pass of a B panel's alarm table, between whose
// strips the polls and the screen's other reads keep their turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "tests/e2e/delaying_relay.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "vistell/link/rpc_packet.h"

namespace {

using e2e::VistellProcess;
using e2e::WaitUntil;

// A curve the panel draws, 400 rows high: 13 bands of 32 rows a pass.
constexpr char kProject[] = R"(@model AE801001
[Application]
Firmware=3.0500
DefaultScreen=1
[Screen]
ID=1
BgColor=31
[Element]
Type=8
SubType=1
X=20
Y=20
Width=370
Height=150
Style=2
BorderColor=40179
GridNumber=5
nField=1
CurveWidth1=2
CurveColor1=63488
[State]
Value=0
BgColor=65535
[Element]
Type=8
SubType=2
X=20
Y=200
Width=370
Height=150
Style=2
BorderColor=40179
HorizLine=3
VertLine=3
nField=1
CurveWidth1=1
CurveColor1=1631
[State]
Value=0
BgColor=65535
[Element]
Type=6
SubType=1
X=20
Y=400
Width=200
Height=50
ReadMemLen=2
ReadMemFmt=3
ReadVar=0200B0
WriteMemLen=2
WriteMemFmt=3
WriteVar=0200B0
IntNum=4
MinValue=0
MaxValue=1000
[State]
Value=0
BgColor=65535
[Element]
Type=8
SubType=3
X=600
Y=40
Width=180
Height=400
Style=0
BorderColor=0
HorizLine=3
VertLine=3
GridColor=42260
[State]
Value=0
BgColor=2113
)";
constexpr int kBandsAPass = 13;

struct Asked {
  uint32_t at;
  uint32_t command;
  int top;  // a band's first row (-1 for other requests)
};

// The band's first row, from the request's payload: its top-left corner.
int BandTop(const panelsim::RecordedRequest& request) {
  if (request.payload.size() < 4) return -1;
  return static_cast<int>(platform::LoadU32LE(request.payload.data()) >> 16);
}

class StripTurns : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_strip_turns");
    ASSERT_FALSE(work_.empty());
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(kProject, sim_));
  }
  void TearDown() override {
    sim_->SetAnswerHandler(nullptr);
    sim_->Stop();
    platform::RemoveTree(work_);
  }
  std::vector<Asked> Taken() {
    std::lock_guard<std::mutex> hold(lock_);
    return asked_;
  }

  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
  std::mutex lock_;
  std::vector<Asked> asked_;
};

TEST_F(StripTurns, BandsGoBackToBackWhileThePollKeepsItsCadenceAndEachQuestionGoesOncePerPoll) {
  sim_->SetAnswerHandler([this](panelsim::PanelSim& sim, const RpcPacketHeader& request) {
    const int top = request.command == kCmdElementImage ? BandTop(sim.Requests().back()) : -1;
    std::lock_guard<std::mutex> hold(lock_);
    asked_.push_back({platform::TickCount(), request.command, top});
  });
  e2e::DelayingRelay relay(sim_->Port(), 100, 0, false);
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(relay.Port()), "secret"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
  sim_->OpenKeypad(panelsim::SimKeypad::kNumeric);
  // Three whole passes after the first, which began with the session.
  const auto passesBegun = [&] {
    const std::vector<Asked> asked = Taken();
    return std::count_if(asked.begin(), asked.end(), [](const Asked& a) { return a.top == 0; });
  };
  ASSERT_TRUE(WaitUntil([&] { return passesBegun() >= 5; }, 120000, 100)) << passesBegun() << " passes began";
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
  sim_->SetAnswerHandler(nullptr);
  const std::vector<Asked> asked = Taken();

  // The passes after the first, from their first band to their last.
  struct Pass {
    size_t first, last;
  };
  std::vector<Pass> passes;
  for (size_t i = 0, seen = 0; i < asked.size(); ++i) {
    if (asked[i].top != 0 || seen++ == 0) continue;
    size_t last = i;
    int bands = 1;
    for (size_t j = i + 1; j < asked.size() && asked[j].top != 0; ++j)
      if (asked[j].top > 0) last = j, ++bands;
    if (bands == kBandsAPass) passes.push_back({i, last});
  }
  ASSERT_GE(passes.size(), 2u);
  const auto inAPass = [&](size_t i) {
    return std::any_of(passes.begin(), passes.end(), [i](const Pass& p) { return i > p.first && i <= p.last; });
  };

  // Between two bands of a pass, a poll only now and then.
  int bandGaps = 0, gapsPolled = 0;
  for (const Pass& p : passes) {
    bool polled = false;
    for (size_t i = p.first + 1; i <= p.last; ++i) {
      polled = polled || asked[i].command == kCmdScreenData;
      if (asked[i].top <= 0) continue;
      ++bandGaps;
      gapsPolled += polled;
      polled = false;
    }
  }

  // The polls' gaps while a pass goes and while none does; the curves' and
  // the keypad's questions between two polls.
  std::vector<uint32_t> passGaps, otherGaps;
  int polls = 0, curvesTwice = 0, typedTwice = 0, typedAsked = 0;
  int curves = 0, typed = 0;
  size_t lastPoll = asked.size();
  for (size_t i = 0; i < asked.size(); ++i) {
    curves += asked[i].command == kCmdCurve;
    typed += asked[i].command == kCmdInputText;
    if (asked[i].command != kCmdScreenData) continue;
    if (lastPoll < asked.size()) {
      const uint32_t gap = asked[i].at - asked[lastPoll].at;
      bool passWent = false;
      for (size_t j = lastPoll; j < i; ++j) passWent = passWent || inAPass(j);
      (passWent ? passGaps : otherGaps).push_back(gap);
      curvesTwice += curves > 1;
      typedTwice += typed > 1;
      typedAsked += typed > 0;
      ++polls;
    }
    curves = typed = 0;
    lastPoll = i;
  }
  ASSERT_FALSE(passGaps.empty());
  ASSERT_GE(otherGaps.size(), 5u);
  std::sort(otherGaps.begin(), otherGaps.end());
  const uint32_t cadence = otherGaps[otherGaps.size() / 2];
  const uint32_t longestInPass = *std::max_element(passGaps.begin(), passGaps.end());
  uint32_t passMs = UINT32_MAX;
  for (const Pass& p : passes) passMs = std::min(passMs, asked[p.last].at - asked[p.first].at);
  std::printf("%d of %d gaps between bands held a poll; polls %u ms apart (median) without a pass, up to %u ms "
              "with one; the shortest pass took %u ms\n",
              gapsPolled, bandGaps, cadence, longestInPass, passMs);

  // Band after band, not one a poll cycle.
  EXPECT_LE(gapsPolled * 2, bandGaps);
  // A poll waits behind bands at most until they had five times the link
  // time of its cycle (here the pass, shorter, ends first), and a band.
  EXPECT_LE(longestInPass, 6 * cadence + passMs / (kBandsAPass - 1));
  EXPECT_EQ(0, curvesTwice) << "of " << polls << " polls";
  EXPECT_EQ(0, typedTwice) << "of " << polls << " polls";
  EXPECT_GE(typedAsked, 5) << "the keypad's typed text was read too seldom to judge";
}

// A B panel's current-alarm table (212 rows: 71 strips of 3 a pass) and its
// moving alarm sign, which the panel draws, behind the same relay: a pass
// takes some 15 s, the polls go between its strips, and the sign's picture
// and the alarm states keep their turn, once a poll cycle.
constexpr char kLongPassProject[] = R"(@model B2801001
[Application]
Firmware=3.0500
DefaultScreen=1
[Alarm]
RecordNumber=100
AlarmCount=1
ReadVar=0400A0
AlarmOn1=1
[Screen]
ID=1
BgColor=31
[Element]
Type=11
SubType=1
X=10
Y=60
Width=380
Height=212
StateColor=0
[State]
Value=0
BgColor=65535
[Element]
Type=11
SubType=4
X=10
Y=400
Width=780
Height=44
[State]
Value=0
BgColor=65535
)";
// Every request the panel answers, with a picture's top row from the corner
// in its first argument.
void RecordAsked(panelsim::PanelSim& sim, std::mutex& lock, std::vector<Asked>& asked) {
  sim.SetAnswerHandler([&lock, &asked](panelsim::PanelSim&, const RpcPacketHeader& request) {
    const bool picture = request.command == kCmdImageCompressed || request.command == kCmdImage;
    std::lock_guard<std::mutex> hold(lock);
    asked.push_back({platform::TickCount(), request.command, picture ? static_cast<int>(request.arg1 >> 16) : -1});
  });
}

constexpr int kTableTop = 60, kTableStrips = 71, kSignTop = 400;

TEST(LongPassTurns, ThePollsAndTheScreensReadsGoBetweenTheStripsOfALongPass) {
  const std::string work = platform::MakePrivateTempFolder("vistell_long_pass");
  ASSERT_FALSE(work.empty());
  std::unique_ptr<panelsim::PanelSim> sim;
  ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(kLongPassProject, sim));
  std::mutex lock;
  std::vector<Asked> asked;
  RecordAsked(*sim, lock, asked);
  e2e::DelayingRelay relay(sim->Port(), 100, 0, false);
  {
    VistellProcess vistell(work, {"127.0.0.1", std::to_string(relay.Port()), "secret"});
    ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
    // Two whole passes after the first.
    const auto passesBegun = [&] {
      std::lock_guard<std::mutex> hold(lock);
      return std::count_if(asked.begin(), asked.end(), [](const Asked& a) { return a.top == kTableTop; });
    };
    ASSERT_TRUE(WaitUntil([&] { return passesBegun() >= 4; }, 180000, 100)) << passesBegun() << " passes began";
    EXPECT_EQ("ok", vistell.Ask("close"));
    EXPECT_EQ(0, vistell.WaitExit());
  }
  sim->SetAnswerHandler(nullptr);
  sim->Stop();
  platform::RemoveTree(work);

  // The poll cycles from the second pass's first strip to the fourth's.
  std::vector<size_t> starts;
  for (size_t i = 0; i < asked.size(); ++i)
    if (asked[i].top == kTableTop) starts.push_back(i);
  ASSERT_GE(starts.size(), 4u);
  int cycles = 0, withSign = 0, withStates = 0, twice = 0, strips = 0;
  uint32_t longestGap = 0, passMs = UINT32_MAX;
  for (size_t p = 1; p + 1 < starts.size(); ++p) passMs = std::min(passMs, asked[starts[p + 1]].at - asked[starts[p]].at);
  size_t lastPoll = asked.size();
  int sign = 0, states = 0;
  for (size_t i = starts[1]; i < starts[3]; ++i) {
    const Asked& a = asked[i];
    strips += a.top >= kTableTop && a.top < kSignTop;
    sign += a.top == kSignTop;
    states += a.command == kCmdAlarmStates;
    if (a.command != kCmdScreenData) continue;
    if (lastPoll < asked.size()) {
      longestGap = std::max(longestGap, a.at - asked[lastPoll].at);
      ++cycles;
      withSign += sign > 0;
      withStates += states > 0;
      twice += sign > 1 || states > 1;
    }
    sign = states = 0;
    lastPoll = i;
  }
  std::printf("%d poll cycles in two passes of %d strips (%d asked), the longest %u ms, the shorter pass %u ms; "
              "the sign in %d, the alarm states in %d\n",
              cycles, kTableStrips, strips, longestGap, passMs, withSign, withStates);
  // Polls that waited for whole passes make one cycle a pass; a busy
  // machine's slower cycles still make three in two passes.
  ASSERT_GE(cycles, 3) << "the polls waited for the passes";
  // The poll goes once its strips had five times a cycle's link time: about
  // half a pass here, more on a busy machine, never the whole pass.
  EXPECT_LT(longestGap * 4, passMs * 3) << "a poll waited behind most of a pass";
  EXPECT_EQ(0, twice);
  // Each cycle's reads, but for one a refresh left behind now and then.
  EXPECT_GE(withSign * 5, cycles * 4);
  EXPECT_GE(withStates * 5, cycles * 4);
}


// The panel goes to another screen while the table's pass runs: what is left
// of the pass is never asked, so the new screen's reads wait for nothing.
TEST(LongPassTurns, AScreenLeftAsksNothingMoreOfItsPass) {
  const std::string work = platform::MakePrivateTempFolder("vistell_pass_left");
  ASSERT_FALSE(work.empty());
  std::unique_ptr<panelsim::PanelSim> sim;
  ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(std::string(kLongPassProject) + "[Screen]\nID=2\nBgColor=31\n", sim));
  std::mutex lock;
  std::vector<Asked> asked;
  RecordAsked(*sim, lock, asked);
  const auto count = [&](size_t from, auto which) {
    std::lock_guard<std::mutex> hold(lock);
    return std::count_if(asked.begin() + static_cast<std::ptrdiff_t>(std::min(from, asked.size())), asked.end(), which);
  };
  const auto tableStrip = [](const Asked& a) { return a.top >= kTableTop && a.top < kSignTop; };
  const auto poll = [](const Asked& a) { return a.command == kCmdScreenData; };
  e2e::DelayingRelay relay(sim->Port(), 100, 0, false);
  size_t switched = 0;
  {
    VistellProcess vistell(work, {"127.0.0.1", std::to_string(relay.Port()), "secret"});
    ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
    ASSERT_TRUE(WaitUntil([&] { return count(0, tableStrip) >= 5; }, 60000, 50)) << "the pass never began";
    sim->SetOpenScreens({2});
    {
      std::lock_guard<std::mutex> hold(lock);
      switched = asked.size();
    }
    // The first poll after the switch tells the program; two more are time
    // enough for what is left of the pass (some 60 strips) to show.
    ASSERT_TRUE(WaitUntil([&] { return count(switched, poll) >= 3; }, 60000, 50)) << "the polls stopped";
    EXPECT_EQ("ok", vistell.Ask("close"));
    EXPECT_EQ(0, vistell.WaitExit());
  }
  sim->SetAnswerHandler(nullptr);
  sim->Stop();
  platform::RemoveTree(work);
  size_t told = switched;
  while (told < asked.size() && !poll(asked[told])) ++told;
  ASSERT_LT(told, asked.size());
  int after = 0;
  for (size_t i = told + 1; i < asked.size(); ++i) after += tableStrip(asked[i]);
  std::printf("%d strips of the table asked after the poll that told the switch\n", after);
  // One strip on its way when the poll's answer is taken may follow.
  EXPECT_LE(after, 2) << "the pass of the screen left went on";
}

}  // namespace
