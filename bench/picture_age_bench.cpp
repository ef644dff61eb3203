// How old the picture the program shows is, over a slow link: a whole
// session against panelsim in the same process, through a relay on loopback
// that delays every byte by half the round trip each way (the argument: 200,
// 700 or 1500 ms), the mark laid over the picture as the web view and the
// recordings take it. The screen carries:
// - a bar of a counter the panel counts up every 100 ms, as old as the time
//   since the counter moved past the count it shows;
// - the date, time and weekday boxes, each asking the panel's clock, which
//   the bench moves a second every second (canned answers learnt first on a
//   direct link);
// - an event table, the panel's alarm coming or going every 6 s.
// BM_PanelDrawnPictureAge runs the panel-drawn screens apart: trend curves
// beside a curve the panel draws in its counter's colour (so each band is
// dated as the bar is) behind a 0.2 s relay (/0), and a B panel's alarm
// tables on a direct link (/1). pass_poll_gap is the poll's cadence when a
// strip of a pass went between two polls.
// A picture, taken every 20 ms, is as old as its oldest content; the
// counters are the median and maximum ages over VISTELL_AGE_SECONDS (60),
// the share marked, and the unmarked pictures older than 7 s and the marked
// ones younger than that less half the round trip.
// Run (release preset): build/release/bin/picture_age_bench.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/picture_age_util.h"
#include "tests/e2e/panel_picture.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/shell/globals.h"
#include "vistell/shell/settings.h"
#include "vistell/shell/testing/shell_test_util.h"
#include "vistell/syswin/register_windows.h"

namespace {

using namespace picture_age;

constexpr const char* kProject =
    "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n"
    "[Text]\nSize=@pictures\n@textpicture name=a Boiler too hot\n"
    "[Alarm]\nRecordNumber=100\nHold=1\nEanbleMovingSign=0\nAlarmCount=1\nReadVar=0400A0\nMessageSize=14\n"
    "Message1=@key a\nAlarmColor1=63488\nAlarmOn1=1\n"
    "[Screen]\nID=1\nBgColor=31\n"
    "[Element]\nType=3\nSubType=1\nX=8\nY=10\nWidth=600\nHeight=30\nStyle=0\nBorderColor=0\n"
    "ReadMemLen=2\nReadMemFmt=3\nReadVar=0300A0\nMinValue=0\nMaxValue=1000\nBarStyle=1\n"
    "[State]\nValue=0\nFgColor=63488\nBgColor=65535\n"
    "[Element]\nType=5\nSubType=3\nX=10\nY=100\nWidth=200\nHeight=40\nStyle=0\nBorderColor=0\nDataFmt=0\n"
    "[State]\nValue=0\nBgColor=65535\nFontColor=0\nFontSize=6\n"
    "[Element]\nType=5\nSubType=4\nX=10\nY=150\nWidth=200\nHeight=40\nStyle=0\nBorderColor=0\nDataFmt=0\n"
    "[State]\nValue=0\nBgColor=65535\nFontColor=0\nFontSize=6\n"
    "[Element]\nType=5\nSubType=5\nX=10\nY=200\nWidth=200\nHeight=40\nStyle=0\nBorderColor=0\nDataFmt=0\n"
    "[State]\nValue=0\nBgColor=65535\n[State]\nValue=1\nBgColor=2016\n[State]\nValue=2\nBgColor=63519\n"
    "[State]\nValue=3\nBgColor=2047\n[State]\nValue=4\nBgColor=65504\n[State]\nValue=5\nBgColor=33808\n"
    "[State]\nValue=6\nBgColor=1024\n"
    "[Element]\nType=11\nSubType=1\nX=560\nY=60\nWidth=230\nHeight=410\nShowTime=0\nStateColor=0\n"
    "[State]\nValue=0\nBgColor=65535\n";
// Places on the panel's picture: the clock boxes (date, time, weekday), the
// event table and the column of its rows' "O" and "X".
constexpr std::array<Box, 3> kClockBoxes{{{10, 100, 200, 40}, {10, 150, 200, 40}, {10, 200, 200, 40}}};
constexpr const char* kClockNames[] = {"date", "time", "week"};
constexpr int kTableX = 560, kTableY = 60, kTableHeight = 410, kScrollBar = 20, kEventColumn = 16;
constexpr int kCountStepMs = 100;
// The panel's clock goes through kClockValues values, one a second.
constexpr int kClockValues = 40, kClockStepMs = 1000;
// Slow enough that the table's page (12 rows) holds every event of a run.
constexpr int kEventStepMs = 6000;

// The events the table shows: its rows' red "O" and "X", one a row.
int EventsShown(const Picture& p) {
  int rows = 0;
  bool inGlyph = false;
  for (int y = kTableY + 1; y < kTableY + kTableHeight - kScrollBar; ++y) {
    bool red = false;
    for (int x = kTableX + 2; x <= kTableX + kEventColumn && !red; ++x) red = Red(p.At(x, y));
    rows += red && !inGlyph;
    inGlyph = red;
  }
  return rows;
}

int WatchSeconds() {
  const char* text = std::getenv("VISTELL_AGE_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 60;
}

// The weekday box's colour each day, as the project's states give it.
constexpr std::array<uint16_t, 7> kWeekColours{65535, 2016, 63519, 2047, 65504, 33808, 1024};

// The day the weekday box shows, read from its colour; -1 for none of them.
int WeekdayShown(const Picture& p) {
  const Box& b = kClockBoxes[2];
  const uint32_t rgb = p.At(b.x + b.w / 2, b.y + b.h / 2);
  const auto colour = static_cast<uint16_t>(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
  const auto found = std::find(kWeekColours.begin(), kWeekColours.end(), colour);
  return found == kWeekColours.end() ? -1 : static_cast<int>(found - kWeekColours.begin());
}

// What the date and time boxes show of each clock value, learnt directly.
std::array<std::map<uint64_t, int>, 2>& ClockPrints() {
  static std::array<std::map<uint64_t, int>, 2> prints;
  return prints;
}

// Each box asks once a second, and the answer on its way at the change may
// carry the value before: so a second and a half and two answers after it.
bool SetClockRead(AgeSession& session, const std::atomic<int>& clockAnswers, int k) {
  session.sim->SetReply(kCmdClock, ClockAt(k));
  const int asked = clockAnswers.load();
  const Clock::time_point set = Clock::now();
  return PauseUntil(
      [&] { return clockAnswers.load() >= asked + 2 && Clock::now() - set >= std::chrono::milliseconds(1500); },
      10000);
}

// The date and time boxes' prints of a picture that shows the same in both
// over two looks, so a box caught mid-paint is not taken.
bool SteadyPrints(AgeSession& session, std::array<uint64_t, 2>* prints) {
  std::array<uint64_t, 2> before{};
  return PauseUntil(
      [&] {
        const Picture p = Take(*session.view);
        if (!p.OfScreen() || p.marked) return false;
        const std::array<uint64_t, 2> now{Print(p, kClockBoxes[0]), Print(p, kClockBoxes[1])};
        const bool steady = now == before;
        before = now;
        *prints = now;
        return steady;
      },
      5000);
}

// A value is taken only once every box has read it, and as a print no value
// before it had: the first new print may be the last value painted late, or the
// PC's clock shown before the first read, which would shift every value after
// it by one. A value read back after the learning must come out as itself.
bool LearnClockPrints(std::string* error) {
  if (!ClockPrints()[1].empty()) return true;
  ScopedTempFolder temp;
  AgeSession session;
  if (!session.Open(temp.path, 0, kProject)) {
    *error = session.error;
    return false;
  }
  std::atomic<int> clockAnswers{0};
  panelsim::ScopedAnswerHandler counting(*session.sim, [&](panelsim::PanelSim&, const RpcPacketHeader& request) {
    if (request.command == kCmdClock) clockAnswers.fetch_add(1);
  });
  std::array<std::map<uint64_t, int>, 2> prints;
  for (int k = 0; k < kClockValues; ++k) {
    if (!SetClockRead(session, clockAnswers, k)) {
      *error = "the program stopped asking the panel's clock";
      return false;
    }
    std::array<uint64_t, 2> shown{};
    const auto fresh = [&] {
      return SteadyPrints(session, &shown) && prints[0].count(shown[0]) == 0 && prints[1].count(shown[1]) == 0;
    };
    if (!PauseUntil(fresh, 5000)) {
      *error = "the date and time boxes showed no new value of the clock";
      return false;
    }
    prints[0][shown[0]] = k;
    prints[1][shown[1]] = k;
  }
  constexpr int kCheck = 23;
  std::array<uint64_t, 2> shown{};
  const auto readsCheck = [&](size_t b) {
    const auto found = prints[b].find(shown[b]);
    return found != prints[b].end() && found->second == kCheck;
  };
  if (!SetClockRead(session, clockAnswers, kCheck) || !SteadyPrints(session, &shown) || !readsCheck(0) ||
      !readsCheck(1) || WeekdayShown(Take(*session.view)) != kCheck / 6 % 7) {
    *error = "the clock boxes do not read back the value the panel gives";
    return false;
  }
  ClockPrints() = std::move(prints);
  return true;
}

void Report(benchmark::State& state, const char* name, std::vector<double> ages) {
  if (ages.empty()) return;
  std::sort(ages.begin(), ages.end());
  state.counters[std::string(name) + "_median_s"] = ages[ages.size() / 2];
  state.counters[std::string(name) + "_max_s"] = ages.back();
}

void BM_ShownPictureAge(benchmark::State& state) {
  App();
  ResetSettings();
  ResetShellGlobals();
  ScopedUiRecorder ui;
  std::string error;
  if (!LearnClockPrints(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  ScopedTempFolder temp;
  AgeSession session;
  if (!session.Open(temp.path, static_cast<uint32_t>(state.range(0)), kProject)) {
    state.SkipWithError(session.error.c_str());
    return;
  }
  panelsim::PanelSim& sim = *session.sim;

  // The panel moves on: its counter, its clock and its alarm. when[k] is
  // when the counter moved past count k, clockPast[k] when the clock moved
  // past value k, events[k] when the panel had its event k.
  std::array<std::atomic<long long>, kCounterTop + 2> when{};
  std::array<std::atomic<long long>, kClockValues> clockPast{};
  std::mutex eventLock;
  std::vector<long long> events;
  const Clock::time_point start = Clock::now();
  const auto ms = [start] { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(); };
  std::atomic<int> count{0}, clockValue{0};
  std::atomic<bool> moving{true};
  std::thread mover([&] {
    long long nextClock = kClockStepMs, nextEvent = kEventStepMs;
    while (moving.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kCountStepMs));
      if (count.load() < kCounterTop) {
        sim.SetValues(session.counterWord, {static_cast<uint32_t>(count.load() + 1)});
        when[static_cast<size_t>(count.load())].store(ms());
        count.fetch_add(1);
      }
      if (ms() >= nextClock) {
        nextClock += kClockStepMs;
        const int k = clockValue.load();
        sim.SetReply(kCmdClock, ClockAt((k + 1) % kClockValues));
        clockPast[static_cast<size_t>(k)].store(ms());
        clockValue.store((k + 1) % kClockValues);
      }
      if (ms() >= nextEvent) {
        nextEvent += kEventStepMs;
        std::lock_guard<std::mutex> hold(eventLock);
        sim.SetValues(session.alarmWord, {static_cast<uint32_t>((events.size() + 1) % 2)});
        events.push_back(ms());
      }
    }
  });

  std::vector<double> counterAges, eventAges;
  std::array<std::vector<double>, 3> clockAges;
  int pictures = 0, marked = 0, unknownClocks = 0;
  // A marked picture is wrongly marked only when even its oldest content is
  // younger than the live age less half a round trip: a read is dated by its
  // sending, and the panel answers it half a round trip later.
  const double liveAge = 7.0, markedYoungBelow = liveAge - static_cast<double>(state.range(0)) / 2000.0;
  int unmarkedOld = 0, markedYoung = 0;
  double unmarkedOldest = 0.0, markedYoungest = -1.0;
  for (auto _ : state) {
    const long long end = ms() + WatchSeconds() * 1000LL;
    // The first seconds, while the first requests settle, are left out.
    Pause(3000);
    while (ms() < end) {
      const Picture p = Take(*session.view);
      const long long now = ms();
      if (p.OfScreen()) {
        ++pictures;
        marked += p.marked;
        double age = 0.0;
        const int shown = CountShown(p);
        if (shown >= 0) {
          counterAges.push_back(shown < count.load()
                                    ? static_cast<double>(now - when[static_cast<size_t>(shown)].load()) / 1000.0
                                    : 0.0);
          age = std::max(age, counterAges.back());
        }
        for (size_t b = 0; b < kClockBoxes.size(); ++b) {
          // The value shown (the first of its day for the weekday), and the
          // last value that shows the same.
          int value = -1;
          if (b < ClockPrints().size()) {
            const auto found = ClockPrints()[b].find(Print(p, kClockBoxes[b]));
            if (found != ClockPrints()[b].end()) value = found->second;
          } else if (const int day = WeekdayShown(p); day >= 0) {
            value = day * 6;
          }
          if (value < 0) {
            ++unknownClocks;
            continue;
          }
          const int last = b == 2 ? std::min(value + 5, kClockValues - 1) : value;
          const int current = clockValue.load();
          const bool currentShown = current >= value && current <= last;
          const long long past = clockPast[static_cast<size_t>(last)].load();
          clockAges[b].push_back(currentShown || past == 0 ? 0.0 : static_cast<double>(now - past) / 1000.0);
          age = std::max(age, clockAges[b].back());
        }
        {
          std::lock_guard<std::mutex> hold(eventLock);
          const auto listed = static_cast<size_t>(EventsShown(p));
          eventAges.push_back(listed < events.size() ? static_cast<double>(now - events[listed]) / 1000.0 : 0.0);
          age = std::max(age, eventAges.back());
        }
        if (p.marked) {
          markedYoung += age < markedYoungBelow;
          markedYoungest = markedYoungest < 0 ? age : std::min(markedYoungest, age);
        } else {
          unmarkedOld += age > liveAge;
          unmarkedOldest = std::max(unmarkedOldest, age);
        }
      }
      Pause(20);
    }
  }
  moving.store(false);
  mover.join();
  Report(state, "counter", counterAges);
  for (size_t b = 0; b < kClockBoxes.size(); ++b) Report(state, kClockNames[b], clockAges[b]);
  Report(state, "events", eventAges);
  state.counters["pictures"] = pictures;
  state.counters["marked_share"] = pictures > 0 ? static_cast<double>(marked) / pictures : 0.0;
  state.counters["unmarked_oldest_s"] = unmarkedOldest;
  state.counters["unmarked_over_live"] = unmarkedOld;
  state.counters["marked_youngest_s"] = markedYoungest;
  state.counters["marked_young"] = markedYoung;
  state.counters["clock_unknown"] = unknownClocks;
}
BENCHMARK(BM_ShownPictureAge)->Arg(200)->Arg(700)->Arg(1500)->Iterations(1)->Unit(benchmark::kSecond);

// ---- the panel-drawn screens ----

#define VISTELL_AGE_BAR                                                                               \
  "[Element]\nType=3\nSubType=1\nX=8\nY=10\nWidth=600\nHeight=30\nStyle=0\nBorderColor=0\n"           \
  "ReadMemLen=2\nReadMemFmt=3\nReadVar=0300A0\nMinValue=0\nMaxValue=1000\nBarStyle=1\n"             \
  "[State]\nValue=0\nFgColor=63488\nBgColor=65535\n"
#define VISTELL_AGE_CURVE(subtype, x)                                                                 \
  "[Element]\nType=8\nSubType=" subtype "\nX=" x "\nY=60\nWidth=370\nHeight=150\nStyle=2\n"          \
  "BorderColor=40179\nGridNumber=5\nHorizLine=3\nVertLine=3\nGridColor=42260\nnField=2\n"           \
  "CurveWidth1=2\nCurveColor1=63488\nCurveWidth2=1\nCurveColor2=1631\n[State]\nValue=0\nBgColor=65535\n"

// The trend screen of the demo: a trend and an X-Y curve the program draws,
// and a curve of 175 rows the panel draws, six bands of 32 rows.
constexpr const char* kTrendsProject =
    "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=31\n" VISTELL_AGE_BAR
    VISTELL_AGE_CURVE("1", "20") VISTELL_AGE_CURVE("2", "410")
    "[Element]\nType=8\nSubType=3\nX=600\nY=225\nWidth=180\nHeight=175\nStyle=0\nBorderColor=0\n"
    "HorizLine=3\nVertLine=3\nGridColor=42260\n[State]\nValue=0\nBgColor=2113\n";

// A B panel's alarm screen: the three tables the panel draws, one alarm.
constexpr const char* kBAlarmsProject =
    "@model B2801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n"
    "[Alarm]\nRecordNumber=100\nHold=1\nEanbleMovingSign=0\nAlarmCount=1\nReadVar=0400A0\n"
    "AlarmColor1=63488\nAlarmOn1=1\n"
    "[Screen]\nID=1\nBgColor=31\n" VISTELL_AGE_BAR
    "[Element]\nType=11\nSubType=1\nX=10\nY=60\nWidth=380\nHeight=213\nShowTime=1\nShowDate=1\nStateColor=0\n"
    "[State]\nValue=0\nBgColor=65535\n"
    "[Element]\nType=11\nSubType=2\nX=410\nY=60\nWidth=380\nHeight=150\nShowTime=1\nStateColor=0\n"
    "[State]\nValue=0\nBgColor=65535\n"
    "[Element]\nType=11\nSubType=3\nX=410\nY=330\nWidth=380\nHeight=140\nDisplayZero=1\nStateColor=0\n"
    "[State]\nValue=0\nBgColor=65535\n";

// Arg 0: the trend screen behind a 0.2 s relay; 1: the B panel's alarm
// screen on a direct link.
void BM_PanelDrawnPictureAge(benchmark::State& state) {
  App();
  ResetSettings();
  ResetShellGlobals();
  ScopedUiRecorder ui;
  const bool trends = state.range(0) == 0;
  const uint32_t roundTrip = trends ? 200 : 0;
  ScopedTempFolder temp;
  AgeSession session;
  if (!session.Open(temp.path, roundTrip, trends ? kTrendsProject : kBAlarmsProject)) {
    state.SkipWithError(session.error.c_str());
    return;
  }
  panelsim::PanelSim& sim = *session.sim;
  if (trends) sim.SetReply(kCmdElementImage, CurveBandAt(0));
  std::array<std::atomic<long long>, kCounterTop + 2> when{};
  const Clock::time_point start = Clock::now();
  const auto ms = [start] { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(); };
  std::atomic<int> count{0};
  std::atomic<bool> moving{true};
  // When each poll reached the panel, and whether a strip went before it.
  struct Poll {
    long long at;
    bool afterStrip;
  };
  std::mutex pollLock;
  std::vector<Poll> polls;
  bool stripAsked = false;
  sim.SetAnswerHandler([&](panelsim::PanelSim&, const RpcPacketHeader& request) {
    std::lock_guard<std::mutex> hold(pollLock);
    if (request.command == kCmdScreenData) {
      polls.push_back({ms(), stripAsked});
      stripAsked = false;
    } else if (request.command == kCmdElementImage || request.command == kCmdImage ||
               request.command == kCmdImageCompressed) {
      stripAsked = true;
    }
  });
  std::thread mover([&] {
    long long nextAlarm = kEventStepMs;
    int alarms = 0;
    while (moving.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kCountStepMs));
      if (count.load() < kCounterTop) {
        const int k = count.load() + 1;
        sim.SetValues(session.counterWord, {static_cast<uint32_t>(k)});
        if (trends) sim.SetReply(kCmdElementImage, CurveBandAt(k));
        when[static_cast<size_t>(count.load())].store(ms());
        count.store(k);
      }
      if (!trends && ms() >= nextAlarm) {
        nextAlarm += kEventStepMs;
        sim.SetValues(session.alarmWord, {static_cast<uint32_t>(++alarms % 2)});
      }
    }
  });
  const auto ageOf = [&](int shown, long long now) {
    return shown < count.load() ? static_cast<double>(now - when[static_cast<size_t>(shown)].load()) / 1000.0 : 0.0;
  };
  std::vector<double> counterAges, curveAges;
  int pictures = 0, marked = 0, unmarkedOld = 0;
  double unmarkedOldest = 0.0;
  for (auto _ : state) {
    const long long end = ms() + WatchSeconds() * 1000LL;
    Pause(3000);
    while (ms() < end) {
      const Picture p = Take(*session.view);
      const long long now = ms();
      if (p.OfScreen()) {
        ++pictures;
        marked += p.marked;
        double age = 0.0;
        const int shown = CountShown(p);
        if (shown >= 0) {
          counterAges.push_back(ageOf(shown, now));
          age = counterAges.back();
        }
        if (trends) {
          // Each band's colour, in its middle row; a band the panel has not
          // drawn yet dates nothing.
          double curve = -1.0;
          for (int top = 0; top < kPanelCurveHeight; top += kPanelCurveBand) {
            const int middle = top + std::min(kPanelCurveBand, kPanelCurveHeight - top) / 2;
            const int k = CountOfColour(p.At(kPanelCurveX + kPanelCurveWidth / 2, kPanelCurveY + middle));
            if (k >= 0 && k <= count.load()) curve = std::max(curve, ageOf(k, now));
          }
          if (curve >= 0.0) {
            curveAges.push_back(curve);
            age = std::max(age, curve);
          }
        }
        if (!p.marked) {
          unmarkedOld += age > 7.0;
          unmarkedOldest = std::max(unmarkedOldest, age);
        }
      }
      Pause(20);
    }
  }
  moving.store(false);
  mover.join();
  sim.SetAnswerHandler(nullptr);
  Report(state, "counter", counterAges);
  Report(state, "curve", curveAges);
  // The poll's cadence with and without strips between two polls.
  std::vector<double> pollGaps, passPollGaps;
  for (size_t i = 1; i < polls.size(); ++i)
    (polls[i].afterStrip ? passPollGaps : pollGaps).push_back(static_cast<double>(polls[i].at - polls[i - 1].at) / 1000.0);
  Report(state, "poll_gap", pollGaps);
  Report(state, "pass_poll_gap", passPollGaps);
  state.counters["pictures"] = pictures;
  state.counters["marked_share"] = pictures > 0 ? static_cast<double>(marked) / pictures : 0.0;
  state.counters["unmarked_oldest_s"] = unmarkedOldest;
  state.counters["unmarked_over_live"] = unmarkedOld;
  if (trends) {
    // What the bands one after the other and the pause allow: a band is
    // fetched again a pass of round trips and the pause after it was (the
    // polls that go between two bands come on top).
    const int bands = (kPanelCurveHeight + kPanelCurveBand - 1) / kPanelCurveBand;
    state.counters["curve_floor_s"] = bands * roundTrip / 1000.0 + 3.0;
  }
}
BENCHMARK(BM_PanelDrawnPictureAge)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// ---- the demo's screens ----

// Each screen of the demo project in turn, as scripts/demo runs it, on an A
// (arg 0) or B panel (arg 1) over a direct link: the share of pictures
// marked. Each screen carries a word lamp of 128 colours (e2e::TagColour)
// showing a count the panel moves on every 250 ms, so a picture is as old as
// the time since the count moved past the lamp's (within 32 s); screen n's
// stands at the top, n lamps from the right, so it also tells which screen
// shows, the sub-screen's in its window's top right corner.
constexpr int kLampSide = 24, kLampStates = e2e::kTagColours, kLampStepMs = 250;
constexpr const char* kLampWord = "0300F0";
// The sub-screen window (screen 10) and where its lamp is looked for: its
// column, and the rows its title bar may push it down to.
constexpr int kWindowLampX = 450 + 270, kWindowTop = 60, kWindowLampLowest = 120;

std::string LampElement(int x, int y) {
  std::ostringstream text;
  text << "[Element]\nType=2\nSubType=2\nX=" << x << "\nY=" << y << "\nWidth=" << kLampSide
       << "\nHeight=" << kLampSide << "\nStyle=0\nReadVar=" << kLampWord << "\nnState=" << kLampStates << "\n";
  for (int k = 0; k < kLampStates; ++k) text << "[State]\nValue=" << k << "\nFgColor=" << e2e::TagColour(k) << "\n";
  return text.str();
}

int MainLampX(int screen) { return 800 - kLampSide * screen; }

// The demo's description as the model given, each screen with its lamp
// last, so that it shows over the screen's own elements.
std::string DemoWithLamps(const char* model) {
  std::ifstream in(std::string(VISTELL_SOURCE_DIR) + "/data/demo/demo.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t modelAt = text.find("@model ");
  if (modelAt == std::string::npos) return {};
  text.replace(modelAt + 7, text.find('\n', modelAt) - modelAt - 7, model);
  std::string out;
  int screen = 0;
  const auto lampOfScreen = [&] {
    if (screen == 10) return LampElement(270, 2);
    return screen > 0 ? LampElement(MainLampX(screen), 0) : std::string();
  };
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line == "[Screen]") out += lampOfScreen();
    if (line.rfind("ID=", 0) == 0 && out.size() >= 9 && out.compare(out.size() - 9, 9, "[Screen]\n") == 0)
      screen = std::atoi(line.c_str() + 3);
    out += line + "\n";
  }
  return out + lampOfScreen();
}

// The count the lamp of the screens open shows; -1 when it does not show.
int LampShown(const Picture& p, const std::vector<uint16_t>& open) {
  if (p.width < 800 || p.height < 480) return -1;
  if (open.size() > 1) {
    for (int y = kWindowTop; y < kWindowLampLowest; ++y)
      if (const int k = e2e::TagOfColour(p.At(kWindowLampX + kLampSide / 2, y)); k >= 0) return k;
    return -1;
  }
  return e2e::TagOfColour(p.At(MainLampX(open.front()) + kLampSide / 2, kLampSide / 2));
}

int ScreenSeconds() {
  const char* text = std::getenv("VISTELL_SCREEN_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 20;
}

void BM_DemoScreenMarks(benchmark::State& state) {
  App();
  // The sub-screen opens in a window of the program's, as in the program.
  RegisterWindowClasses();
  ResetSettings();
  ResetShellGlobals();
  ScopedUiRecorder ui;
  const bool seriesB = state.range(0) == 1;
  const std::string description = DemoWithLamps(seriesB ? "B2801001" : "AE801001");
  ScopedTempFolder temp;
  AgeSession session;
  // The opening screen (4), the others as their buttons lead, the sub-screen
  // window over the touch screen; last the alarm and history screens again,
  // each after the other's visit (primed).
  const std::vector<std::vector<uint16_t>> visits{{4}, {1}, {2}, {5}, {6}, {7}, {7, 10}, {8}, {9}, {8}, {9}};
  if (!session.Open(temp.path, 0, description.c_str(), [](const Picture& p) { return LampShown(p, {4}) >= 0; })) {
    state.SkipWithError(session.error.c_str());
    return;
  }
  panelsim::PanelSim& sim = *session.sim;
  std::array<uint8_t, 20> lampWord{};
  ParseItemAddressText(kLampWord, lampWord.data());
  sim.StartAnimation(500);

  // movedPast[k] is when the panel's count moved past k.
  std::vector<std::atomic<long long>> movedPast(1 << 16);
  const Clock::time_point start = Clock::now();
  const auto ms = [start] { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(); };
  std::atomic<int> count{0};
  std::atomic<bool> moving{true};
  std::thread mover([&] {
    while (moving.load() && count.load() + 1 < static_cast<int>(movedPast.size())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kLampStepMs));
      const int k = count.load();
      // Noted before the panel has it, so no answer is younger than its note.
      movedPast[static_cast<size_t>(k)].store(ms());
      sim.SetValues(lampWord, {static_cast<uint32_t>((k + 1) % kLampStates)});
      count.store(k + 1);
    }
  });
  // The age of what shows count `shown` (mod 64) now.
  const auto ageOf = [&](int shown, long long now) {
    const int current = count.load();
    const int k = current - ((current - shown) % kLampStates + kLampStates) % kLampStates;
    return k >= current || k < 0 ? 0.0 : static_cast<double>(now - movedPast[static_cast<size_t>(k)].load()) / 1000.0;
  };
  struct Visit {
    std::string name;
    int pictures = 0, marked = 0, unmarkedOld = 0, markedYoung = 0;
    double firstShownS = -1.0, unmarkedOldest = 0.0;
  };
  std::vector<Visit> results;
  for (auto _ : state) {
    Pause(3000);
    for (const std::vector<uint16_t>& open : visits) {
      Visit visit;
      for (const uint16_t n : open) visit.name += (visit.name.empty() ? "" : "+") + std::to_string(n);
      for (const Visit& before : results)
        if (before.name == visit.name) visit.name += "'";
      const long long asked = ms();
      sim.SetOpenScreens(open);
      if (!PauseUntil([&] { return LampShown(Take(*session.view), open) >= 0; }, 20000)) {
        results.push_back(visit);
        continue;
      }
      visit.firstShownS = static_cast<double>(ms() - asked) / 1000.0;
      const long long end = ms() + ScreenSeconds() * 1000LL;
      while (ms() < end) {
        const Picture p = Take(*session.view);
        const long long now = ms();
        const int shown = LampShown(p, open);
        if (shown >= 0) {
          ++visit.pictures;
          const double age = ageOf(shown, now);
          if (p.marked) {
            ++visit.marked;
            visit.markedYoung += age < 7.0;
          } else {
            visit.unmarkedOld += age > 7.0;
            visit.unmarkedOldest = std::max(visit.unmarkedOldest, age);
          }
        }
        Pause(20);
      }
      results.push_back(visit);
    }
  }
  moving.store(false);
  mover.join();
  sim.StopAnimation();
  std::printf("%s panel, direct link, %d s a screen:\n%-6s %8s %8s %7s %13s %12s %12s\n", seriesB ? "B" : "A",
              ScreenSeconds(), "screen", "pictures", "marked", "share", "first_shown_s", "unmarked>7s",
              "marked<7s");
  for (const Visit& v : results) {
    const double share = v.pictures > 0 ? static_cast<double>(v.marked) / v.pictures : 0.0;
    std::printf("%-6s %8d %8d %6.1f%% %13.2f %12d %12d\n", v.name.c_str(), v.pictures, v.marked, share * 100.0,
                v.firstShownS, v.unmarkedOld, v.markedYoung);
    state.counters["s" + v.name + "_marked_share"] = share;
    state.counters["s" + v.name + "_unmarked_over_live"] = v.unmarkedOld;
  }
  std::fflush(stdout);
}
BENCHMARK(BM_DemoScreenMarks)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
