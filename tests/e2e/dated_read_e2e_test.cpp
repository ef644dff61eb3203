// The not-live mark tells the truth both ways on a slow link: no unmarked
// picture shows values or clock older than the live age, and a link that
// answers well keeps nearly every picture unmarked. Through the running program
// on a real X server; ages come from the panel's counter, which a bar shows and
// the test counts up every 100 ms, and from its clock: a picture showing a time
// text first seen a while ago is that while, less a second, old at least.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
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

// The blue panel with the counter's bar and the three clock boxes.
const std::string& kProject = e2e::kClockScreenProject;
constexpr int kCounterTop = e2e::kCounterBarTop, kCountStepMs = 100;
constexpr uint32_t kScreenBlue = 0x0000F8u;
constexpr int kTimeX = 10, kTimeY = 150, kTimeWidth = 200, kTimeHeight = 40;
constexpr int kMarkInsideX = 262, kMarkInsideY = 200;
constexpr uint32_t kMarkRed = 0xD80000u;
// The oldest content an unmarked picture may show: the live age (7 s) and
// room for a loaded machine. Polls answered 4.5 s late, back to back, each
// dated by its answer, show unmarked the values of one sent up to 9 s ago,
// which the bar's rounding reads as 8.7 s at the least.
constexpr long long kOldestMs = 7000 + 1000;
constexpr int kWatchSeconds = 20;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

uint32_t Rgb(QRgb pixel) { return pixel & 0xFFFFFFu; }

bool Marked(const QImage& view, QPoint panel) {
  return Rgb(view.pixel(panel.x() + kMarkInsideX, panel.y() + kMarkInsideY)) == kMarkRed;
}

struct Case {
  const char* name;
  uint32_t oneWayMs;       // a steady relay's delay each way (0: none)
  uint32_t lateCommand;    // answered lateMs late (0: none)
  uint32_t lateMs;
  uint32_t silentCommand;  // never answered (0: none)
  // The share of pictures that must be unmarked, in percent.
  int unmarkedPercent;
};

class DatedRead : public e2e::RealWindowTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DatedRead, UnmarkedPicturesAreYoungAndAGoodLinkIsNotMarked) {
  const Case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Begin(kProject, "vistell_dated_read"));
  std::array<uint8_t, 20> counterWord{};
  ParseItemAddressText("0300A0", counterWord.data());
  const Clock::time_point start = Clock::now();
  // The panel's counter, and when it reached each count.
  std::vector<std::atomic<long long>> reachedAt(kCounterTop + 3);
  for (auto& at : reachedAt) at.store(-1);
  std::atomic<bool> counting{true};
  std::thread counter([&] {
    for (int count = 0; counting.load() && count <= kCounterTop; ++count) {
      // Noted before it is stored: no poll carries a count younger than it.
      reachedAt[count].store(MsSince(start));
      sim_->SetValues(counterWord, {static_cast<uint32_t>(count)});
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
  if (c.lateCommand != 0) sim_->SetFault(panelsim::Fault::kLateReply, c.lateCommand, -1, c.lateMs);
  if (c.silentCommand != 0) sim_->SetFault(panelsim::Fault::kStopAnswering, c.silentCommand, -1);
  std::unique_ptr<e2e::DelayingRelay> relay;
  uint16_t port = sim_->Port();
  if (c.oneWayMs != 0) {
    relay = std::make_unique<e2e::DelayingRelay>(sim_->Port(), c.oneWayMs, 0, false);
    port = relay->Port();
  }
  ASSERT_NO_FATAL_FAILURE(StartVistell(1024, 768, false, {"127.0.0.1", std::to_string(port), "secret"}));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
  QPoint panel;
  ASSERT_TRUE(WaitUntil([&] {
    const QImage view = Grab();
    return !view.isNull() && e2e::FindPanelOf(view, kScreenBlue, &panel) &&
           e2e::BarCountShown(view, panel, e2e::kCounterBar, kCounterTop) >= 0;
  }))
      << "the bar never showed";

  // The session's first seconds (the first answers on their way) are not
  // judged for the share of marked pictures, only for their age.
  const long long watchFrom = MsSince(start) + 3000;
  int pictures = 0, marked = 0, oldCounts = 0, oldClocks = 0;
  long long oldestCount = 0, oldestClock = 0;
  std::string firstOld;
  std::map<uint64_t, long long> timeSeen;
  const auto few = [&] { return pictures < 20 || (c.silentCommand != kCmdClock && timeSeen.size() < 3); };
  while (e2e::Watching(MsSince(start), watchFrom + kWatchSeconds * 1000LL, few())) {
    const long long asked = MsSince(start);
    const QImage view = Grab();
    const int shown = view.isNull() ? -1 : e2e::BarCountShown(view, panel, e2e::kCounterBar, kCounterTop);
    if (shown < 0) continue;
    const auto [seen, fresh] =
        timeSeen.emplace(e2e::RegionSum(view, panel, kTimeX, kTimeY, kTimeWidth, kTimeHeight), asked);
    const bool isMarked = Marked(view, panel);
    if (asked >= watchFrom) {
      ++pictures;
      marked += isMarked ? 1 : 0;
    }
    if (isMarked) continue;
    // The bar rounds: the panel moved two counts on from what it shows at
    // the latest when the picture's values were left behind.
    const long long passed = shown + 2 <= kCounterTop ? reachedAt[shown + 2].load() : -1;
    if (passed >= 0) {
      oldestCount = std::max(oldestCount, asked - passed);
      if (asked - passed > kOldestMs && oldCounts++ == 0)
        firstOld = "at " + std::to_string(asked) + " ms an unmarked picture shows count " + std::to_string(shown) +
                   ", passed at " + std::to_string(passed) + " ms";
    }
    if (!fresh) {
      const long long clockAge = asked - seen->second - 1000;
      oldestClock = std::max(oldestClock, clockAge);
      if (clockAge > kOldestMs && oldClocks++ == 0)
        firstOld += " at " + std::to_string(asked) + " ms an unmarked picture shows the time first seen at " +
                    std::to_string(seen->second) + " ms";
    }
  }
  std::printf("%s: %d pictures, %d marked; unmarked, the oldest count %lld ms, the oldest clock %lld ms\n", c.name,
              pictures, marked, oldestCount, oldestClock);
  EXPECT_GE(pictures, 20);
  EXPECT_EQ(0, oldCounts) << firstOld;
  // A clock the panel never answers leaves the PC's standing in the boxes,
  // which dates nothing: only the panel's is judged.
  if (c.silentCommand != kCmdClock) {
    EXPECT_GE(timeSeen.size(), 3u) << "the time display never moved";
    EXPECT_EQ(0, oldClocks) << firstOld;
  }
  EXPECT_GE((pictures - marked) * 100, c.unmarkedPercent * pictures) << marked << " of " << pictures << " marked";
  sim_->ClearFault();
  EXPECT_EQ("ok", vistell_->Ask("close", 60000));
  EXPECT_EQ(0, vistell_->WaitExit());
}

INSTANTIATE_TEST_SUITE_P(Links, DatedRead,
                         ::testing::Values(Case{"PollsLate3700", 0, kCmdScreenData, 3700, 0, 0},
                                           Case{"PollsLate4500", 0, kCmdScreenData, 4500, 0, 0},
                                           Case{"Steady200", 100, 0, 0, 0, 90},
                                           Case{"Steady700", 350, 0, 0, 0, 90},
                                           Case{"VisibilityNeverAnswered", 0, 0, 0, kCmdElementVisibility, 90},
                                           Case{"ClockNeverAnswered", 0, 0, 0, kCmdClock, 90}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
