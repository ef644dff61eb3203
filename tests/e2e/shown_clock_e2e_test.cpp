// The clock displays run the PC's clock until the panel's first answer, then
// the panel's, which runs on by the time passed while the panel is slow or
// silent: no unmarked picture shows a clock that stands still, and once the
// panel's showed, none shows the PC's again. The panel's clock runs two days
// ahead of the PC's, so the weekday box, whose states wear a colour each,
// tells whose clock a picture shows; the time box's pixels tell when it
// last moved. Through the running program on a real X server, over a relay,
// on the first screen and on one shown again.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/delaying_relay.h"
#include "tests/e2e/panel_picture.h"
#include "tests/e2e/real_window.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/link/rpc_packet.h"

namespace {

using e2e::WaitUntil;
using Clock = std::chrono::steady_clock;

constexpr int kWeekX = 10, kWeekY = 200, kTimeX = 10, kTimeY = 150, kBoxWidth = 200, kBoxHeight = 40;
constexpr int64_t kPanelAheadSeconds = 2 * 86400;

// Screen 1 (blue): the counter's bar, the date, the time and the weekday,
// whose state k wears the colour of tag k; screen 2 (green): nothing.
std::string Project() {
  std::string text = std::string("@model AE801001\n[Application]\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=31\n") +
                     e2e::kCounterBarElement;
  for (const int subType : {3, 4})
    text += "[Element]\nType=5\nSubType=" + std::to_string(subType) + "\nX=10\nY=" +
            std::to_string(subType == 3 ? 100 : kTimeY) +
            "\nWidth=200\nHeight=40\nStyle=0\nBorderColor=0\nDataFmt=0\n"
            "[State]\nValue=0\nBgColor=65535\nFontColor=0\nFontSize=6\n";
  text += "[Element]\nType=5\nSubType=5\nX=10\nY=" + std::to_string(kWeekY) +
          "\nWidth=200\nHeight=40\nStyle=0\nBorderColor=0\nDataFmt=0\n";
  for (int day = 0; day < 7; ++day)
    text += "[State]\nValue=" + std::to_string(day) + "\nBgColor=" + std::to_string(e2e::TagColour(day)) + "\n";
  return text + "[Screen]\nID=2\nBgColor=2016\n";
}
constexpr int kCounterTop = e2e::kCounterBarTop, kCountStepMs = 150;
// The oldest count an unmarked picture may show: 7 s and room to spare.
constexpr long long kOldestCountMs = 7000 + 2000;
// How long an unmarked picture may show a time first seen before: a clock
// that runs moves on each second; room for a busy machine.
constexpr long long kStillMs = 3500;
constexpr int kMarkInsideX = 262, kMarkInsideY = 200;
constexpr uint32_t kMarkRed = 0xD80000u, kScreenBlue = 0x0000F8u, kScreenGreen = 0x00FC00u;

int AwaySeconds() {
  const char* text = std::getenv("VISTELL_AWAY_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 4;
}

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

uint32_t Rgb(QRgb pixel) { return pixel & 0xFFFFFFu; }

int PcWeekday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_wday;
}

bool ShowsColour(const QImage& view, QPoint panel, uint32_t colour) {
  return !view.isNull() && Rgb(view.pixel(panel.x() + 300, panel.y() + 300)) == colour;
}

// What the panel does with the clock: answers it, never, or stops a while.
enum class ClockAnswers { kAlways, kNever, kStopsAndStarts };

struct Case {
  const char* name;
  uint32_t oneWayMs, jitterMs, clockLateMs;
  ClockAnswers answers;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ShownClock : public e2e::RealWindowTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ShownClock, EveryUnmarkedPictureShowsARunningClockThePanelsOnceItAnswered) {
  const Case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Begin(Project(), "vistell_shown_clock"));
  sim_->SetClockOffset(kPanelAheadSeconds);
  if (c.clockLateMs) sim_->SetFault(panelsim::Fault::kLateReply, kCmdClock, -1, c.clockLateMs);
  if (c.answers == ClockAnswers::kNever) sim_->SetFault(panelsim::Fault::kStopAnswering, kCmdClock, -1);
  std::unique_ptr<e2e::DelayingRelay> relay;
  uint16_t port = sim_->Port();
  if (c.oneWayMs) {
    relay = std::make_unique<e2e::DelayingRelay>(sim_->Port(), c.oneWayMs, c.jitterMs, false);
    port = relay->Port();
  }
  const Clock::time_point start = Clock::now();
  std::mutex clockAsksLock;
  std::string clockAsks;
  std::atomic<int> clockAnswers{0};
  const panelsim::ScopedAnswerHandler answerHandler(*sim_, [&](panelsim::PanelSim&, const RpcPacketHeader& request) {
    if (request.command != kCmdClock) return;
    ++clockAnswers;
    std::lock_guard<std::mutex> hold(clockAsksLock);
    clockAsks += " " + std::to_string(MsSince(start));
  });
  // The panel's counter, and when it reached each count.
  std::array<uint8_t, 20> counterWord{};
  ParseItemAddressText("0300A0", counterWord.data());
  std::vector<std::atomic<long long>> reachedAt(kCounterTop + 3);
  for (auto& at : reachedAt) at.store(-1);
  std::atomic<bool> counting{true};
  std::thread counter([&] {
    for (int count = 0; counting.load() && count <= kCounterTop; ++count) {
      sim_->SetValues(counterWord, {static_cast<uint32_t>(count)});
      reachedAt[count].store(MsSince(start));
      std::this_thread::sleep_for(std::chrono::milliseconds(kCountStepMs));
    }
  });
  struct CounterStop {
    std::atomic<bool>& counting;
    std::thread& counter;
    ~CounterStop() {
      counting.store(false);
      counter.join();
    }
  } counterStop{counting, counter};

  struct Look {
    long long at;
    bool marked;
    uint64_t time;
    int weekday, pcWeekday;
  };
  std::vector<Look> looks;
  std::map<uint64_t, long long> timeFirstSeen;
  long long oldestCount = 0;
  std::string firstOld;
  QPoint panel;
  // One picture of screen 1, judged; false when it shows another.
  auto look = [&]() {
    const QImage view = vistell_->Ask("grab " + work_ + "/view.png") == "ok"
                            ? QImage(QString::fromStdString(work_ + "/view.png"))
                            : QImage();
    if (view.isNull() || !e2e::FindPanelOf(view, kScreenBlue, &panel) || !ShowsColour(view, panel, kScreenBlue))
      return false;
    const long long now = MsSince(start);
    Look l{now, Rgb(view.pixel(panel.x() + kMarkInsideX, panel.y() + kMarkInsideY)) == kMarkRed,
           e2e::RegionSum(view, panel, kTimeX, kTimeY, kBoxWidth, kBoxHeight),
           e2e::TagOfColour(Rgb(view.pixel(panel.x() + kWeekX + kBoxWidth / 2, panel.y() + kWeekY + kBoxHeight / 2))),
           PcWeekday()};
    timeFirstSeen.emplace(l.time, now);
    looks.push_back(l);
    // How long before now the panel's counter moved past what it shows (the
    // bar rounds: two counts on).
    const int shown = e2e::BarCountShown(view, panel, e2e::kCounterBar, kCounterTop);
    if (shown >= 0 && !l.marked && shown + 2 <= kCounterTop) {
      const long long past = reachedAt[shown + 2].load();
      if (past >= 0) {
        oldestCount = std::max(oldestCount, now - past);
        if (now - past > kOldestCountMs && firstOld.empty())
          firstOld = "at " + std::to_string(now) + " ms an unmarked picture shows " + std::to_string(shown) +
                     ", passed at " + std::to_string(past) + " ms";
      }
    }
    return true;
  };
  const auto panelsShown = [&](long long since) {
    return std::any_of(looks.begin(), looks.end(), [&](const Look& l) {
      return l.at >= since && !l.marked && l.weekday == (l.pcWeekday + 2) % 7;
    });
  };

  ASSERT_NO_FATAL_FAILURE(StartVistell(1024, 768, false, {"127.0.0.1", std::to_string(port), "secret"}));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");

  // The first visit: until the panel's clock showed unmarked for 3 s; with a
  // panel that never answers it, 15 s of the PC's.
  long long settledFrom = -1;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!look()) return false;
        if (c.answers == ClockAnswers::kNever) return looks.back().at > 15000;
        if (settledFrom < 0 && panelsShown(0)) settledFrom = looks.back().at;
        return settledFrom >= 0 && looks.back().at - settledFrom > 3000;
      },
      90000, 50))
      << "the panel's clock never showed unmarked";

  if (c.answers == ClockAnswers::kStopsAndStarts) {
    // Silent for 7 s, then answering again: the next answer and 3 s more.
    sim_->SetFault(panelsim::Fault::kStopAnswering, kCmdClock, -1);
    const long long stopped = MsSince(start);
    ASSERT_TRUE(WaitUntil([&] { return look() && looks.back().at - stopped > 7000; }, 60000, 50));
    sim_->ClearFault();
    const int answered = clockAnswers.load();
    long long again = -1;
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (!look()) return false;
          if (again < 0 && clockAnswers.load() > answered) again = looks.back().at;
          return again >= 0 && looks.back().at - again > 3000;
        },
        60000, 50))
        << "the panel's clock was never asked again";
  }

  sim_->SetOpenScreens({2});
  ASSERT_TRUE(WaitUntil([&] {
    const QImage view = vistell_->Ask("grab " + work_ + "/view.png") == "ok"
                            ? QImage(QString::fromStdString(work_ + "/view.png"))
                            : QImage();
    return ShowsColour(view, panel, kScreenGreen);
  }));
  std::this_thread::sleep_for(std::chrono::seconds(AwaySeconds()));
  const long long back = MsSince(start);
  sim_->SetOpenScreens({1});
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!look()) return false;
        const bool unmarkedSince =
            std::any_of(looks.begin(), looks.end(), [&](const Look& l) { return l.at >= back && !l.marked; });
        return looks.back().at - back > 10000 && unmarkedSince;
      },
      60000, 50))
      << "no unmarked picture after the return";

  // Each picture in turn: P the panel's weekday, C the PC's, ? another; in
  // capitals when unmarked; with the moment each run began.
  std::string story;
  char last = 0;
  int stood = 0, pcAfterPanel = 0, notPcs = 0;
  long long longestStood = 0;
  bool panelsSeen = false;
  std::string firstStood;
  for (const Look& l : looks) {
    const bool panels = l.weekday == (l.pcWeekday + 2) % 7, pcs = l.weekday == l.pcWeekday;
    char mark = panels ? 'P' : pcs ? 'C' : '?';
    if (l.marked) mark = static_cast<char>(mark + 32);
    if (mark != last) story += " " + std::to_string(l.at) + ":";
    story += mark;
    last = mark;
    if (l.marked) continue;
    const long long standing = l.at - timeFirstSeen[l.time];
    longestStood = std::max(longestStood, standing);
    if (standing > kStillMs && stood++ == 0)
      firstStood = "at " + std::to_string(l.at) + " ms the time shown stood " + std::to_string(standing) + " ms";
    pcAfterPanel += panelsSeen && !panels;
    panelsSeen = panelsSeen || panels;
    notPcs += !pcs;
  }
  {
    std::lock_guard<std::mutex> hold(clockAsksLock);
    std::printf("back at %lld ms; clock answered at%s\n%s\n", back, clockAsks.c_str(), story.c_str());
  }
  std::printf("%zu pictures; unmarked, the oldest count %lld ms, a time shown at most %lld ms\n", looks.size(),
              oldestCount, longestStood);
  EXPECT_EQ(0, stood) << "unmarked pictures whose clock stood still: " << firstStood;
  if (c.answers == ClockAnswers::kNever) {
    EXPECT_EQ(0, notPcs) << "unmarked pictures with another weekday than the PC's";
  } else {
    EXPECT_TRUE(panelsSeen) << "the panel's clock never showed unmarked";
    EXPECT_EQ(0, pcAfterPanel) << "unmarked pictures with another weekday after the panel's showed";
  }
  EXPECT_TRUE(firstOld.empty()) << firstOld;
  sim_->ClearFault();
  EXPECT_EQ("ok", vistell_->Ask("close", 60000));
  EXPECT_EQ(0, vistell_->WaitExit());
}

INSTANTIATE_TEST_SUITE_P(
    Links, ShownClock,
    ::testing::Values(Case{"Direct", 0, 0, 0, ClockAnswers::kAlways},
                      Case{"ClockLate", 0, 0, 4800, ClockAnswers::kAlways},
                      Case{"Steady700", 350, 0, 0, ClockAnswers::kAlways},
                      Case{"Steady1500", 750, 0, 0, ClockAnswers::kAlways},
                      Case{"Random", 100, 400, 0, ClockAnswers::kAlways},
                      Case{"NeverAnswered", 0, 0, 0, ClockAnswers::kNever},
                      Case{"StopsAndStarts700", 350, 0, 0, ClockAnswers::kStopsAndStarts}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
