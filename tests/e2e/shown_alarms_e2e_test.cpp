// What the alarm table shows reaches no unmarked picture once it is older
// than the live age. Through the running program on a real X server, over a
// relay that delays every byte: the panel's one alarm is on from the start
// (so a picture of the table before the panel's states came shows what no
// panel said), goes off, and comes on again; it shows in the moving sign
// alone, or in a current-alarm table on the screen.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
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

// The 800 x 480 panel; screen 1 blue with the counter bar, and either the
// moving sign along the panel's bottom (green behind its text) or a
// current-alarm table at (10, 100).
std::string Project(bool sign, int ring) {
  std::string text =
      "@model AE801001\n[Application]\nDefaultScreen=1\n"
      "[Text]\nSize=@pictures\n@textpicture name=a Boiler too hot\n"
      "[Alarm]\nRecordNumber=" + std::to_string(ring) + "\nHold=1\nAlarmCount=1\nReadVar=0400A0\nMessageSize=14\n";
  text += sign ? "EanbleMovingSign=1\nPosition=1\nDirection=0\nMoveCount=8\nMoveTime=30\nBackgroundColor=2016\n"
               : "EanbleMovingSign=0\n";
  text += "Message1=@key a\nAlarmColor1=63488\nAlarmOn1=1\n[Screen]\nID=1\nBgColor=31\n";
  text += e2e::kCounterBarElement;
  if (!sign)
    text +=
        "[Element]\nType=11\nSubType=2\nX=10\nY=100\nWidth=300\nHeight=116\nShowTime=0\nStateColor=0\n"
        "[State]\nValue=0\nBgColor=65535\n";
  return text;
}
constexpr int kPanelHeight = 480;
constexpr int kTableX = 10, kTableY = 100, kTableWidth = 300, kTableHeight = 116;
constexpr int kMarkInsideX = 262, kMarkInsideY = 200;
constexpr uint32_t kMarkRed = 0xD80000u, kScreenBlue = 0x0000F8u, kSignGreen = 0x00FC00u;
// The live age, and room for a loaded machine.
constexpr long long kOldestMs = 7000 + 2000;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

uint32_t Rgb(QRgb pixel) { return pixel & 0xFFFFFFu; }

bool Marked(const QImage& view, QPoint panel) {
  return Rgb(view.pixel(panel.x() + kMarkInsideX, panel.y() + kMarkInsideY)) == kMarkRed;
}

// Whether the picture shows the alarm: the sign's strip at the panel's
// bottom, or red text in the table.
bool ShowsAlarm(const QImage& view, QPoint panel, bool sign) {
  if (sign) {
    for (int y = kPanelHeight - 30; y < kPanelHeight; ++y)
      if (Rgb(view.pixel(panel.x() + 2, panel.y() + y)) == kSignGreen) return true;
    return false;
  }
  for (int y = kTableY + 2; y < kTableY + kTableHeight - 2; ++y)
    for (int x = kTableX + 2; x < kTableX + kTableWidth - 20; ++x) {
      const QRgb p = view.pixel(panel.x() + x, panel.y() + y);
      if (qRed(p) > 200 && qGreen(p) < 64 && qBlue(p) < 64) return true;
    }
  return false;
}

struct Case {
  const char* name;
  bool sign;
  uint32_t oneWayMs;
  uint32_t statesLateMs;
  // A ring of 300 events, each read of it answered with nothing (a panel
  // without events may answer so).
  bool emptyRing = false;
};

class ShownAlarms : public e2e::RealWindowTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetAlarm(bool on) {
    std::array<uint8_t, 20> word{};
    ParseItemAddressText("0400A0", word.data());
    sim_->SetValues(word, {on ? 1u : 0u});
  }
};

TEST_P(ShownAlarms, NoUnmarkedPictureShowsAnAlarmStateOlderThanTheLiveAge) {
  const Case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Begin(Project(c.sign, c.emptyRing ? 300 : 20), "vistell_shown_alarms"));
  SetAlarm(true);
  if (c.emptyRing) sim_->SetReply(kCmdAlarmHistory, panelsim::CannedReply{});
  if (c.statesLateMs) sim_->SetFault(panelsim::Fault::kLateReply, kCmdAlarmStates, -1, c.statesLateMs);
  std::unique_ptr<e2e::DelayingRelay> relay;
  uint16_t port = sim_->Port();
  if (c.oneWayMs) {
    relay = std::make_unique<e2e::DelayingRelay>(sim_->Port(), c.oneWayMs, 0, false);
    port = relay->Port();
  }
  const Clock::time_point start = Clock::now();
  ASSERT_NO_FATAL_FAILURE(StartVistell(1024, 768, false, {"127.0.0.1", std::to_string(port), "secret"}));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
  QPoint panel;
  ASSERT_TRUE(WaitUntil([&] {
    const QImage view = Grab();
    return !view.isNull() && e2e::FindPanelOf(view, kScreenBlue, &panel);
  }));

  // The alarm's state at the panel since when: on from the start.
  bool on = true;
  long long since = -kOldestMs;
  int wrong = 0, unmarked = 0, shown = 0;
  std::string story, first;
  char last = 0;
  // Each phase on until an unmarked picture showed the panel's state.
  auto look = [&](long long until) {
    const int before = shown;
    while (e2e::Watching(MsSince(start), until, shown == before)) {
      const QImage view = Grab();
      const long long now = MsSince(start);
      if (view.isNull() || Rgb(view.pixel(panel.x() + 300, panel.y() + 300)) != kScreenBlue) continue;
      const bool marked = Marked(view, panel), alarm = ShowsAlarm(view, panel, c.sign);
      unmarked += !marked;
      shown += !marked && alarm == on;
      // Unmarked, a picture may show the state before the panel's last
      // change only within the live age of it.
      if (!marked && alarm != on && now - since > kOldestMs && wrong++ == 0)
        first = "at " + std::to_string(now) + " ms an unmarked picture shows the alarm " + (alarm ? "on" : "off") +
                ", which the panel changed at " + std::to_string(since) + " ms";
      // The pictures in turn: A alarm shown, N not; small when marked.
      const char letter = static_cast<char>((alarm ? 'A' : 'N') + (marked ? 32 : 0));
      if (letter != last) story += " " + std::to_string(now) + ":";
      story += letter;
      last = letter;
    }
  };
  // Each phase counts from when it began: a loaded machine may take most
  // of a fixed window to bring the first picture.
  look(MsSince(start) + 20000);
  const int shownOn = shown;
  on = false;
  since = MsSince(start);
  SetAlarm(false);
  story += " |off";
  look(since + 20000);
  const int shownOff = shown - shownOn;
  on = true;
  since = MsSince(start);
  SetAlarm(true);
  story += " |on";
  look(since + 20000);
  std::printf("%s\n", story.c_str());
  EXPECT_EQ(0, wrong) << first;
  // A slow link may mark many pictures, but not every one: the test must
  // see the panel's state unmarked in each phase.
  EXPECT_GT(shownOn, 0) << "no unmarked picture showed the alarm on";
  EXPECT_GT(shownOff, 0) << "no unmarked picture showed the alarm off";
  sim_->ClearFault();
  EXPECT_EQ("ok", vistell_->Ask("close", 60000));
  EXPECT_EQ(0, vistell_->WaitExit());
}

INSTANTIATE_TEST_SUITE_P(Links, ShownAlarms,
                         ::testing::Values(Case{"SignDirect", true, 0, 0}, Case{"TableDirect", false, 0, 0},
                                           Case{"SignSteady700", true, 350, 0},
                                           Case{"TableStatesLate", false, 0, 4800},
                                           Case{"TableEmptyRing", false, 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
