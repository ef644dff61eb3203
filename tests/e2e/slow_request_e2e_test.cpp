// One slow element request holds no frame up: the clock answered 4.8 s late
// (three clock displays ask it every second), every poll at once. Through the
// running program on a real X server: a picture shows an answered poll's
// values within seconds, dated by the panel's counter, which a bar shows;
// and no unmarked picture shows a clock the panel left behind more than the
// live age ago.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/panel_picture.h"
#include "tests/e2e/real_window.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/link/rpc_packet.h"

namespace {

using e2e::WaitUntil;
using Clock = std::chrono::steady_clock;

// The blue panel with the counter's bar and the three clock boxes.
const std::string& kProject = e2e::kClockScreenProject;
constexpr int kCounterTop = e2e::kCounterBarTop;
constexpr uint32_t kScreenBlue = 0x0000F8u;
// How long after a poll was answered a picture must show its values: a
// frame is due a refresh after the poll, and this leaves room for a loaded
// machine, far below the 4.8 s that one clock request waits.
constexpr long long kShownWithinMs = 3000;
constexpr int kWatchSeconds = 30;
// The time display, and a point inside the not-live mark's place (300 x 100
// in the middle of the panel), blue while the mark is not there.
constexpr int kTimeX = 10, kTimeY = 150, kTimeWidth = 200, kTimeHeight = 40;
constexpr int kMarkInsideX = 262, kMarkInsideY = 200;
constexpr uint32_t kMarkRed = 0xD80000u;
// The oldest clock an unmarked picture may show: the live age and room for
// a loaded machine; with the clock answered 4.8 s late a picture shows the
// same time for 14 s.
constexpr long long kOldestClockMs = 7000 + 2000;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

uint32_t Rgb(QRgb pixel) { return pixel & 0xFFFFFFu; }

bool FindPanel(const QImage& view, QPoint* at) { return e2e::FindPanelOf(view, kScreenBlue, at); }

// The count the bar shows; -1 when the row shows no bar.
int CountShown(const QImage& view, QPoint panel) {
  return e2e::BarCountShown(view, panel, e2e::kCounterBar, kCounterTop);
}

// The time display's pixels summed up: the same text, the same sum.
uint64_t TimeShown(const QImage& view, QPoint panel) {
  return e2e::RegionSum(view, panel, kTimeX, kTimeY, kTimeWidth, kTimeHeight);
}

bool Marked(const QImage& view, QPoint panel) {
  return Rgb(view.pixel(panel.x() + kMarkInsideX, panel.y() + kMarkInsideY)) == kMarkRed;
}

class SlowRequest : public e2e::RealWindowTest {
 protected:
  QImage View() {
    const std::string shot = work_ + "/view.png";
    if (vistell_->Ask("grab " + shot) != "ok") return {};
    return QImage(QString::fromStdString(shot));
  }
};

TEST_F(SlowRequest, AClockAnsweredLateHoldsUpNoPictureOfAPoll) {
  ASSERT_NO_FATAL_FAILURE(Begin(kProject, "vistell_slow_request"));
  std::array<uint8_t, 20> counterWord{};
  ParseItemAddressText("0300A0", counterWord.data());
  const Clock::time_point start = Clock::now();
  // The panel's counter, and each poll's answer: when, and with which count.
  std::atomic<int> count{0};
  std::mutex pollsLock;
  std::vector<std::pair<long long, int>> polls;
  const panelsim::ScopedAnswerHandler answerHandler(*sim_, [&](panelsim::PanelSim&, const RpcPacketHeader& request) {
    if (request.command != kCmdScreenData) return;
    std::lock_guard<std::mutex> hold(pollsLock);
    polls.emplace_back(MsSince(start), count.load());
  });
  std::atomic<bool> counting{true};
  std::thread counter([&] {
    while (counting.load() && count.load() < kCounterTop) {
      // The count stored before it is told, so a poll never carries less.
      sim_->SetValues(counterWord, {static_cast<uint32_t>(count.load() + 1)});
      count.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  sim_->SetFault(panelsim::Fault::kLateReply, kCmdClock, -1, 4800);
  ASSERT_NO_FATAL_FAILURE(StartVistell(1024, 768, false, {"127.0.0.1", std::to_string(sim_->Port()), "secret"}));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
  QPoint panel;
  ASSERT_TRUE(WaitUntil([&] {
    const QImage view = View();
    return !view.isNull() && FindPanel(view, &panel) && CountShown(view, panel) >= 0;
  }))
      << "the bar never showed";

  // Each picture against the polls answered before it was asked for.
  const long long watchFrom = MsSince(start) + 2000;
  int pictures = 0, late = 0;
  long long worst = 0;
  std::string first;
  // When each time text was first seen; the unmarked pictures whose clock
  // is older than the bound.
  std::map<uint64_t, long long> timeSeen;
  int marked = 0, oldClocks = 0;
  long long oldestUnmarked = 0;
  std::string firstOld;
  while (e2e::Watching(MsSince(start), watchFrom + kWatchSeconds * 1000LL, pictures < 20 || timeSeen.size() < 3)) {
    const long long asked = MsSince(start);
    const QImage view = View();
    const int shown = view.isNull() ? -1 : CountShown(view, panel);
    if (shown < 0) continue;
    const auto [seen, fresh] = timeSeen.emplace(TimeShown(view, panel), MsSince(start));
    if (asked < watchFrom) continue;
    ++pictures;
    if (Marked(view, panel)) {
      ++marked;
    } else if (!fresh) {
      const long long clockAge = asked - seen->second - 1000;
      oldestUnmarked = std::max(oldestUnmarked, clockAge);
      if (clockAge > kOldestClockMs && oldClocks++ == 0)
        firstOld = "at " + std::to_string(asked) + " ms an unmarked picture shows the time first seen at " +
                   std::to_string(seen->second) + " ms";
    }
    // The newest poll answered long enough before: the picture shows its
    // count at least (one step less, as the bar rounds).
    std::lock_guard<std::mutex> hold(pollsLock);
    for (auto it = polls.rbegin(); it != polls.rend(); ++it) {
      if (it->first + kShownWithinMs > asked) continue;
      if (shown + 1 < it->second) {
        ++late;
        // How long that poll had been answered when this picture was
        // asked for, still not showing it.
        worst = std::max(worst, asked - it->first);
        if (first.empty())
          first = "at " + std::to_string(asked) + " ms the bar shows " + std::to_string(shown) + ", the poll of " +
                  std::to_string(it->first) + " ms carried " + std::to_string(it->second);
      }
      break;
    }
  }
  counting.store(false);
  counter.join();
  size_t answered = 0;
  {
    std::lock_guard<std::mutex> hold(pollsLock);
    for (const auto& poll : polls) answered += poll.first >= watchFrom ? 1 : 0;
  }
  std::printf("%d pictures, %zu polls answered, %d pictures behind a poll (worst %lld ms after it)\n", pictures,
              answered, late, worst);
  std::printf("%d marked, %zu times shown, the oldest clock unmarked %lld ms, %d older than %lld ms\n", marked,
              timeSeen.size(), oldestUnmarked, oldClocks, kOldestClockMs);
  EXPECT_GE(pictures, 20);
  EXPECT_GE(answered, 2u) << "the polls stopped";
  EXPECT_EQ(0, late) << first;
  EXPECT_GE(timeSeen.size(), 3u) << "the time display never moved";
  EXPECT_EQ(0, oldClocks) << firstOld;
  sim_->ClearFault();
  EXPECT_EQ("ok", vistell_->Ask("close", 60000));
  EXPECT_EQ(0, vistell_->WaitExit());
}

}  // namespace
