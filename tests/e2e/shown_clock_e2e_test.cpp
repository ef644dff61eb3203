// The time display shows the PC's clock, dating nothing, until the panel's
// comes; then only the panel's while the picture is unmarked. The panel's clock
// stands at 01:02 and a second of the test's, so any other text unmarked after
// that never came from the panel. Through the running program on a real X
// server, over a relay, on the first screen and on one shown again.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <mutex>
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

// Screen 1 (blue): the time, and a bar of the counter 0300A0 (0 to 1000,
// red from the left on white); screen 2 (green): nothing.
const std::string kProject = std::string("@model AE801001\n[Application]\nDefaultScreen=1\n[Screen]\nID=1\n") +
                             "BgColor=31\n[Element]\nType=5\nSubType=4\nX=10\nY=150\nWidth=200\nHeight="
                             "40\n"
                             "Style=0\nBorderColor=0\nDataFmt=0\n[State]\nValue=0\nBgColor="
                             "65535\nFontColor=0\n"
                             "FontSize=6\n" +
                             e2e::kCounterBarElement + "[Screen]\nID=2\nBgColor=2016\n";
constexpr int kCounterTop = e2e::kCounterBarTop, kCountStepMs = 150;
// The oldest count an unmarked picture may show: 7 s and room to spare.
constexpr long long kOldestCountMs = 7000 + 2000;
constexpr int kTimeX = 10, kTimeY = 150, kTimeWidth = 200, kTimeHeight = 40;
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

bool FindPanel(const QImage& view, QPoint* at) { return e2e::FindPanelOf(view, kScreenBlue, at); }

uint64_t TimeShown(const QImage& view, QPoint panel) {
  return e2e::RegionSum(view, panel, kTimeX, kTimeY, kTimeWidth, kTimeHeight);
}

int CountShown(const QImage& view, QPoint panel) {
  return e2e::BarCountShown(view, panel, e2e::kCounterBar, kCounterTop);
}

bool Marked(const QImage& view, QPoint panel) {
  return Rgb(view.pixel(panel.x() + kMarkInsideX, panel.y() + kMarkInsideY)) == kMarkRed;
}

bool ShowsColour(const QImage& view, QPoint panel, uint32_t colour) {
  return !view.isNull() && Rgb(view.pixel(panel.x() + 300, panel.y() + 300)) == colour;
}

struct Case {
  const char* name;
  uint32_t oneWayMs, jitterMs, clockLateMs;
};

class ShownClock : public e2e::RealWindowTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ShownClock, OnceThePanelsTimeShowedNoUnmarkedPictureShowsAnother) {
  ASSERT_NO_FATAL_FAILURE(Begin(kProject, "vistell_shown_clock"));
  QPoint panel;
  // The display takes the panel's clock only when its second differs from the
  // PC's at the display's making; the panel's is the second the PC's just
  // left, so the start meets it only when it takes a minute.
  const auto panelSecond = static_cast<uint16_t>((std::time(nullptr) + 59) % 60);
  // 01:02 and that second, on 2 March 2001, a Friday: second, minute,
  // hour, day, month, weekday, year.
  panelsim::CannedReply clock;
  for (const uint16_t field : std::initializer_list<uint16_t>{panelSecond, 2, 1, 2, 3, 5, 2001}) {
    clock.payload.push_back(static_cast<uint8_t>(field));
    clock.payload.push_back(static_cast<uint8_t>(field >> 8));
  }
  sim_->SetReply(kCmdClock, clock);
  if (GetParam().clockLateMs) sim_->SetFault(panelsim::Fault::kLateReply, kCmdClock, -1, GetParam().clockLateMs);
  std::unique_ptr<e2e::DelayingRelay> relay;
  uint16_t port = sim_->Port();
  if (GetParam().oneWayMs) {
    relay = std::make_unique<e2e::DelayingRelay>(sim_->Port(), GetParam().oneWayMs, GetParam().jitterMs, false);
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
  // How long before now the panel's counter moved past what a picture shows
  // (the bar rounds: two counts on).
  long long oldestCount = 0;
  int oldCounts = 0;
  std::string firstOld;
  auto countAge = [&](const QImage& view, long long now) {
    const int shown = CountShown(view, panel);
    if (shown < 0 || Marked(view, panel) || shown + 2 > kCounterTop) return;
    const long long past = reachedAt[shown + 2].load();
    if (past < 0) return;
    oldestCount = std::max(oldestCount, now - past);
    if (now - past > kOldestCountMs && oldCounts++ == 0)
      firstOld = "at " + std::to_string(now) + " ms an unmarked picture shows " + std::to_string(shown) +
                 ", passed at " + std::to_string(past) + " ms";
  };
  ASSERT_NO_FATAL_FAILURE(StartVistell(1024, 768, false, {"127.0.0.1", std::to_string(port), "secret"}));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");

  // The first visit: every picture until the panel answered the clock
  // three times and the time unmarked pictures show stood 3 s (the PC's
  // time stands in until the first answer is taken).
  uint64_t panelTime = 0;
  long long steadySince = 0;
  bool seenUnmarked = false;
  struct Look {
    long long at;
    bool marked;
    uint64_t time;
  };
  std::vector<Look> first;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const QImage view = Grab();
        if (view.isNull() || !FindPanel(view, &panel)) return false;
        const uint64_t time = TimeShown(view, panel);
        countAge(view, MsSince(start));
        const bool marked = Marked(view, panel);
        first.push_back({MsSince(start), marked, time});
        // The panel's time as an unmarked picture shows it, once one shows:
        // the mark changes what the display's region sums to. A slow link
        // may mark every picture of the visit; then it ends all the same.
        seenUnmarked = seenUnmarked || !marked;
        if (marked && seenUnmarked) return false;
        if (time != panelTime) {
          panelTime = time;
          steadySince = MsSince(start);
        }
        return clockAnswers.load() >= 3 && MsSince(start) - steadySince > 3000 &&
               (seenUnmarked || MsSince(start) > 30000);
      },
      90000, 50));

  sim_->SetOpenScreens({2});
  ASSERT_TRUE(WaitUntil([&] { return ShowsColour(Grab(), panel, kScreenGreen); }));
  std::this_thread::sleep_for(std::chrono::seconds(AwaySeconds()));
  // Back while the PC's second is well past the panel's: the visit meets
  // it only when it starts 20 s late.
  ASSERT_TRUE(WaitUntil([&] {
    const long long past = (std::time(nullptr) - panelSecond + 60) % 60;
    return past >= 1 && past <= 40;
  }));
  const long long back = MsSince(start);
  sim_->SetOpenScreens({1});
  std::vector<Look> after;
  while (MsSince(start) < back + 15000) {
    const QImage view = Grab();
    if (!ShowsColour(view, panel, kScreenBlue)) continue;
    countAge(view, MsSince(start));
    after.push_back({MsSince(start), Marked(view, panel), TimeShown(view, panel)});
  }
  auto count = [&](const std::vector<Look>& looks, long long from, const char* what) {
    int wrong = 0;
    long long firstAt = -1, lastAt = -1;
    bool panelsShown = false;
    for (const Look& look : looks) {
      if (!look.marked && look.time == panelTime) panelsShown = true;
      if (!look.marked && look.time != panelTime && panelsShown) {
        ++wrong;
        if (firstAt < 0) firstAt = look.at - from;
        lastAt = look.at - from;
      }
    }
    std::printf(
        "%s: %zu pictures, %d unmarked with another time after the panel's "
        "(from %lld to %lld ms)\n",
        what, looks.size(), wrong, firstAt, lastAt);
    // The pictures in turn: P the panel's time, X another; capital when
    // unmarked; with the moment each run of them began.
    std::string story;
    char last = 0;
    for (const Look& look : looks) {
      const char c = static_cast<char>((look.time == panelTime ? 'P' : 'X') + (look.marked ? 32 : 0));
      if (c != last) story += " " + std::to_string(look.at - from) + ":";
      story += c;
      last = c;
    }
    std::printf("%s\n", story.c_str());
    return wrong;
  };
  {
    std::lock_guard<std::mutex> hold(clockAsksLock);
    std::printf("back at %lld ms; clock answered at%s\n", back, clockAsks.c_str());
  }
  EXPECT_EQ(0, count(first, 0, "first visit"));
  EXPECT_EQ(0, count(after, back, "shown again"));
  std::printf("the oldest count an unmarked picture showed: %lld ms\n", oldestCount);
  EXPECT_EQ(0, oldCounts) << firstOld;
  sim_->ClearFault();
  EXPECT_EQ("ok", vistell_->Ask("close", 60000));
  EXPECT_EQ(0, vistell_->WaitExit());
}

INSTANTIATE_TEST_SUITE_P(Links, ShownClock,
                         ::testing::Values(Case{"Direct", 0, 0, 0}, Case{"ClockLate", 0, 0, 4800},
                                           Case{"Steady700", 350, 0, 0}, Case{"Steady1500", 750, 0, 0},
                                           Case{"Random", 100, 400, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
