// Through the running program on a real X server. The table lists the
// panel's events oldest first, so a picture that lists n rows is as old as
// the time since the panel had its event n + 1 at least. The rows are read
// glyph by glyph against the panel's order, so rows copied earlier count
// only as far as they are the panel's.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/delaying_relay.h"
#include "tests/e2e/panel_picture.h"
#include "tests/e2e/real_window.h"
#include "vistell/core/item_descriptor.h"

namespace {

using e2e::WaitUntil;
using Clock = std::chrono::steady_clock;

// An 800 x 480 panel. Screen 1 (blue), the alarm screen: an event table at
// (560, 60), 230 x 410, whose rows begin with the alarm's "O" (came) or "X"
// (went) in its colour, red. Screen 2 (green): nothing. The panel's one alarm
// follows bit 0 of the word at 0400A0, every change an event, in a ring of 100.
constexpr const char* kProject =
    "@model AE801001\n[Application]\nDefaultScreen=1\n"
    "[Text]\nSize=@pictures\n@textpicture name=a Boiler too hot\n"
    "[Alarm]\nRecordNumber=100\nHold=1\nEanbleMovingSign=0\nAlarmCount=1\nReadVar=0400A0\nMessageSize=14\n"
    "Message1=@key a\nAlarmColor1=63488\nAlarmOn1=1\n"
    "[Screen]\nID=1\nBgColor=31\n"
    "[Element]\nType=11\nSubType=1\nX=560\nY=60\nWidth=230\nHeight=410\nShowTime=0\nStateColor=0\n"
    "[State]\nValue=0\nBgColor=65535\n"
    "[Screen]\nID=2\nBgColor=2016\n";
constexpr int kTableX = 560, kTableY = 60, kTableHeight = 410, kScrollBar = 20, kEventColumn = 16;
// Where no element stands and the mark (250..550 x 190..290) never lies.
constexpr int kFreeX = 100, kFreeY = 400;
constexpr int kMarkInsideX = 262, kMarkInsideY = 200;
constexpr uint32_t kMarkRed = 0xD80000u, kScreenBlue = 0x0000F8u;
// The live age (7 s) and room for a loaded machine. Each measured age is
// short of the true one: the panel's event is noted after the panel has
// it, and the picture's moment before it is asked for.
constexpr long long kOldestMs = 7000 + 1000;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

uint32_t Rgb(QRgb pixel) { return pixel & 0xFFFFFFu; }
bool Red(QRgb p) { return qRed(p) > 200 && qGreen(p) < 64 && qBlue(p) < 64; }

// The events a picture's table lists as the panel has them: its rows' red
// "O" (came) and "X" (went), one a row, read while they follow the panel's
// own order, which begins with the alarm coming and then alternates. An "X"
// has red at its middle, an "O" none.
int EventsShown(const QImage& view, QPoint panel) {
  int rows = 0, top = -1;
  for (int y = kTableY + 1; y <= kTableY + kTableHeight - kScrollBar; ++y) {
    bool red = false;
    for (int x = kTableX + 2; x <= kTableX + kEventColumn && !red; ++x)
      red = y < kTableY + kTableHeight - kScrollBar && Red(view.pixel(panel.x() + x, panel.y() + y));
    if (red && top < 0) top = y;
    if (red || top < 0) continue;
    // A glyph ended on the row above: its middle, across the column's red.
    int x0 = kTableX + kEventColumn, x1 = kTableX + 2;
    for (int gy = top; gy < y; ++gy)
      for (int x = kTableX + 2; x <= kTableX + kEventColumn; ++x)
        if (Red(view.pixel(panel.x() + x, panel.y() + gy))) x0 = std::min(x0, x), x1 = std::max(x1, x);
    const int cx = (x0 + x1) / 2, cy = (top + y - 1) / 2;
    bool middle = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) middle = middle || Red(view.pixel(panel.x() + cx + dx, panel.y() + cy + dy));
    top = -1;
    const bool went = rows % 2 == 1;
    if (middle != went) break;
    ++rows;
  }
  return rows;
}

class DatedEvents : public e2e::RealWindowTest {
 protected:
  // The panel's alarm goes on or off; when the panel had each event.
  void NextEvent() {
    std::array<uint8_t, 20> word{};
    ParseItemAddressText("0400A0", word.data());
    std::lock_guard<std::mutex> hold(eventLock_);
    sim_->SetValues(word, {static_cast<uint32_t>((events_.size() + 1) % 2)});
    // Noted after the panel has it: the age measured is never too long.
    events_.push_back(MsSince(start_));
  }
  // The panel's events from now on, one every stepMs.
  void MoveEvents(int stepMs) {
    mover_ = std::thread([this, stepMs] {
      long long next = MsSince(start_) + stepMs;
      while (moving_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (MsSince(start_) >= next) {
          next += stepMs;
          NextEvent();
        }
      }
    });
  }
  void TearDown() override {
    moving_.store(false);
    if (mover_.joinable()) mover_.join();
    RealWindowTest::TearDown();
  }

  void Open(uint32_t oneWayMs) {
    ASSERT_NO_FATAL_FAILURE(Begin(kProject, "vistell_dated_events"));
    relay_ = std::make_unique<e2e::DelayingRelay>(sim_->Port(), oneWayMs, 0, false);
    ASSERT_NO_FATAL_FAILURE(
        StartVistell(1024, 768, false, {"127.0.0.1", std::to_string(relay_->Port()), "secret"}));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
    ASSERT_TRUE(WaitUntil([&] {
      const QImage view = Grab();
      return !view.isNull() && e2e::FindPanelOf(view, kScreenBlue, &panel_);
    }))
        << "the alarm screen never showed";
  }
  void Close() {
    moving_.store(false);
    if (mover_.joinable()) mover_.join();
    EXPECT_EQ("ok", vistell_->Ask("close", 60000));
    EXPECT_EQ(0, vistell_->WaitExit());
  }

  // One look at the window: false when it did not show the alarm screen.
  struct Look {
    long long at = 0, age = 0;
    int listed = 0, had = 0;
    bool marked = false;
  };
  bool LookAt(Look* look) {
    look->at = MsSince(start_);
    const QImage view = Grab();
    if (view.isNull() || Rgb(view.pixel(panel_.x() + kFreeX, panel_.y() + kFreeY)) != kScreenBlue) return false;
    look->marked = Rgb(view.pixel(panel_.x() + kMarkInsideX, panel_.y() + kMarkInsideY)) == kMarkRed;
    look->listed = EventsShown(view, panel_);
    std::lock_guard<std::mutex> hold(eventLock_);
    look->had = static_cast<int>(events_.size());
    look->age = look->listed < look->had ? look->at - events_[static_cast<size_t>(look->listed)] : 0;
    return true;
  }
  // A picture that lists an event the panel never had, or unmarked lacks
  // one the panel had longer than the live age, told once.
  void Judge(const Look& look, int* wrong, std::string* first) {
    const bool unknown = look.listed > look.had, old = !look.marked && look.age > kOldestMs;
    if ((unknown || old) && (*wrong)++ == 0)
      *first = "at " + std::to_string(look.at) + " ms " + (look.marked ? "a marked" : "an unmarked") +
               " picture lists " + std::to_string(look.listed) + " of the panel's " + std::to_string(look.had) +
               " events, " + std::to_string(look.age) + " ms old";
  }

  Clock::time_point start_ = Clock::now();
  std::mutex eventLock_;
  std::vector<long long> events_;
  std::atomic<bool> moving_{true};
  std::thread mover_;
  std::unique_ptr<e2e::DelayingRelay> relay_;
  QPoint panel_;
};

struct Steady {
  const char* name;
  uint32_t oneWayMs;
};

class SteadyEvents : public DatedEvents, public ::testing::WithParamInterface<Steady> {};

// The panel's alarm comes or goes every 2 s for 25 s.
TEST_P(SteadyEvents, NoUnmarkedPictureListsFewerEventsThanThePanelHadALiveAgeAgo) {
  ASSERT_NO_FATAL_FAILURE(Open(GetParam().oneWayMs));
  MoveEvents(2000);
  const long long end = MsSince(start_) + 25000;
  int pictures = 0, marked = 0, wrong = 0, moved = 0, lastListed = -1;
  long long oldest = 0;
  std::string first;
  while (e2e::Watching(MsSince(start_), end, pictures < 20 || moved < 2)) {
    Look look;
    if (!LookAt(&look)) continue;
    ++pictures;
    marked += look.marked;
    if (!look.marked) {
      oldest = std::max(oldest, look.age);
      moved += lastListed >= 0 && look.listed != lastListed;
      lastListed = look.listed;
    }
    Judge(look, &wrong, &first);
  }
  std::printf("%s: %d pictures, %d marked; unmarked, the table's oldest %lld ms\n", GetParam().name, pictures,
              marked, oldest);
  EXPECT_EQ(0, wrong) << first;
  EXPECT_GE(pictures, 20);
  // Not judged by marked pictures alone: the unmarked ones follow the panel.
  // Twelve events come; on a busy machine a read may find two or three new,
  // and most pictures may be marked, truly old; but a table that stands
  // still moves on never or once.
  EXPECT_GE(moved, 2) << "the unmarked pictures' table moved on " << moved << " times";
  Close();
}

INSTANTIATE_TEST_SUITE_P(Links, SteadyEvents, ::testing::Values(Steady{"Steady200", 100}, Steady{"Steady700", 350}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
