// The demo project's own screens, unchanged, on A, B and CE panels, direct
// and behind a relay that delays every byte (0.2, 0.7 and 1.5 s round
// trips): a whole session against panelsim in this process, each screen shown
// by the panel in turn, every picture taken as the web view and the
// recordings take it (mark and all) and dated by the panel's own content:
// - poll: the bench moves a count on every 250 ms and writes it to every
//   item the screens show (bars, meters, numbers, lamps, inputs), each
//   element's picture of each count learnt first on a direct link;
// - clock: the panel's clock moves a second a second within one day, the
//   date, time and weekday boxes' pictures of each learnt the same way;
// - alarms, events: an alarm comes or goes every second, in a cycle of 14
//   sets of alarms on, so the current-alarm table's colours tell the step,
//   and the colours of the event table's newest three rows the events shown;
// - history: every second a sample whose message (0, 1, 2) follows a
//   sequence in which three samples in a row tell where they stand;
// - curve: the panel draws each band of its curve in the colour of the count.
// A picture is as old as its oldest content: the time since the panel moved
// past what it shows. Per cell: pictures, the share marked, how long the
// screen took to show, the oldest unmarked picture and those older than 7 s,
// each content's age (median/max in s over unmarked pictures; "?n": n
// unmarked pictures showed it unreadable: an empty table, a table or curve
// the panel is still drawing), the share of pictures marked though every
// content was read and at most 7 s old (mk_young; a content under the mark
// cannot be read, so this counts no more than there are), and the floor:
// what the link allows, one poll (100 ms and a round trip), a round trip
// for each of the R distinct reads of the screen and for each of the S strips of its passes (both
// counted on a direct link), and a pass's pause (3 s after the curve, 0.5 s
// after a panel-drawn table). On the wire, between two polls, every question
// counted by command ("*": one the screen does not ask on a direct link, left
// from the screen before; "!n": n cycles asked an identical question twice),
// and each read's age: the time since the panel answered the newest asking of
// it whose answer could have come back.
//
// Run (release preset), the whole matrix or a part of it:
//   build/release/bin/demo_matrix_bench
//   VISTELL_MATRIX_SERIES=A,B VISTELL_MATRIX_LINKS=0,700 VISTELL_MATRIX_SCREENS=4,6,8
//     VISTELL_MATRIX_SECONDS=20 build/release/bin/demo_matrix_bench
// (the variables on the command's line): series A, B, CE; links as round
// trips in ms (0 is direct); screens as the demo numbers them, 7+10 the
// sub-screen window over screen 7, a screen named twice visited again;
// seconds a screen (20). VISTELL_MATRIX_PICTURES=folder keeps, per cell, its
// last unmarked picture and the first unmarked one too old or unreadable.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/picture_age_util.h"
#include "platform/byte_io.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/panel_sim_animate.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/shell/globals.h"
#include "vistell/shell/settings.h"
#include "vistell/shell/testing/shell_test_util.h"
#include "vistell/syswin/register_windows.h"

namespace {

using namespace picture_age;
using Address = std::array<uint8_t, 20>;

constexpr int kCountStepMs = 250, kCountValues = 64;
constexpr int kClockStepMs = 1000, kClockValues = 40;

// The panel's clock k seconds after 01:00:00 on one day. Its date and
// weekday hold, as a real clock's do within a day: the program runs a clock
// box on from the panel's last answer, so a date that moved every second
// would date a right date box as old.
panelsim::CannedReply ClockOfDay(int k) { return ClockReply({k % 60, k / 60 % 60, 1 + k / 3600, 1, 1, 1, 2001}); }
constexpr int kAlarms = 5;
constexpr int kHistoryStepMs = 1000;
constexpr int kCurveValues = 2048;
// What the program's own pooling period is at the default settings.
constexpr double kPollPeriodS = 0.1;
constexpr double kCurvePauseS = 3.0, kTablePauseS = 0.5;
constexpr double kLiveS = 7.0;
// The not-live mark's box: what lies under it cannot be read while it shows.
constexpr Box kMarkBox{250, 190, 300, 100};
constexpr int kTile = 40;

// Commands whose answers are pictures of strips of a pass.
bool IsStrip(uint32_t command) {
  return command == kCmdElementImage || command == kCmdImage || command == kCmdImageCompressed;
}

std::vector<std::string> Listed(const char* name, const char* fallback) {
  const char* text = std::getenv(name);
  std::stringstream in(text != nullptr && *text != '\0' ? text : fallback);
  std::vector<std::string> out;
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

int ScreenSeconds() {
  const char* text = std::getenv("VISTELL_MATRIX_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 20;
}

const char* ModelOf(const std::string& series) {
  if (series == "A") return "AE801001";
  if (series == "B") return "B2801001";
  if (series == "CE") return "CE801001";
  return nullptr;
}

std::string DemoAs(const char* model) {
  std::ifstream in(std::string(VISTELL_SOURCE_DIR) + "/data/demo/demo.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = text.find("@model ");
  if (at == std::string::npos) return {};
  return text.replace(at + 7, text.find('\n', at) - at - 7, model);
}

// A value the panel moves on step by step, and when it moved past each step;
// a picture shows it as residues of `modulus`.
class Dial {
 public:
  explicit Dial(int modulus) : modulus_(modulus) {}
  // Noted before the panel has the next value, so no answer is younger than
  // its note.
  void Step(long long nowMs) {
    std::lock_guard<std::mutex> hold(lock_);
    movedPast_.push_back(nowMs);
  }
  int Current() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(movedPast_.size());
  }
  // The age of what shows one of the residues: none while the current value
  // is among them, else since the panel moved past the newest value shown
  // (within one turn of the modulus); -1 when none was ever shown.
  double AgeOf(const std::vector<bool>& residues, long long nowMs) const {
    std::lock_guard<std::mutex> hold(lock_);
    const int current = static_cast<int>(movedPast_.size());
    for (int v = current; v >= 0 && v > current - modulus_; --v) {
      if (!residues[static_cast<size_t>(v % modulus_)]) continue;
      return v == current ? 0.0 : static_cast<double>(nowMs - movedPast_[static_cast<size_t>(v)]) / 1000.0;
    }
    return -1.0;
  }

 private:
  const int modulus_;
  mutable std::mutex lock_;
  std::vector<long long> movedPast_;
};

std::vector<bool> Only(int residue, int modulus) {
  std::vector<bool> set(static_cast<size_t>(modulus), false);
  set[static_cast<size_t>(residue)] = true;
  return set;
}

bool Overlaps(const Box& a, const Box& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
Box BoxOf(const RECT& r) {
  return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left + 1),
          static_cast<int>(r.bottom - r.top + 1)};
}
Box Clipped(Box b) {
  b.w = std::min(b.x + b.w, 800) - std::max(b.x, 0);
  b.h = std::min(b.y + b.h, 480) - std::max(b.y, 0);
  b.x = std::max(b.x, 0);
  b.y = std::max(b.y, 0);
  return b;
}

uint16_t To565(uint32_t rgb) {
  return static_cast<uint16_t>(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
}

// ---- what the panel shows and how the bench moves it ----

uint32_t OfFormat(int32_t format, uint8_t memLen, int64_t n) {
  uint32_t v = static_cast<uint32_t>(n);
  if (format == 1 || format == 7) {
    uint32_t bcd = 0, rest = static_cast<uint32_t>(n < 0 ? -n : n) % 10000;
    for (int shift = 0; rest != 0; shift += 4, rest /= 10) bcd |= (rest % 10) << shift;
    v = bcd;
  }
  if (format == 6) {
    const float f = static_cast<float>(n);
    std::memcpy(&v, &f, sizeof v);
  }
  return memLen == 2 ? (v & 0xFFFF) : v;
}

// The values of an element's item at count k: panelsim's own animation step
// k, but each count one place of a scale (not a sweep up and down) and the
// touch kinds, which panelsim leaves alone, moved too.
std::vector<uint32_t> ValuesAt(const panelsim::PanelElement& e, const panelsim::PanelItem& item, int k) {
  std::vector<uint32_t> v(std::max<size_t>(item.count, 1), 0);
  panelsim::AnimateValues(e, item, static_cast<uint32_t>(k), v);
  const int32_t format = e.Number("ReadMemFmt", 3);
  const uint16_t type = e.Type(), sub = e.SubType();
  const auto scaled = [&](int64_t low, int64_t high) {
    return OfFormat(format, item.memLen, low + k % std::max<int64_t>(high - low + 1, 1));
  };
  const bool scale = type == 3 || type == 4 || type == 13 || type == 16 || (type == 14 && (sub == 1 || sub == 2));
  if (item.memLen == 255) {
    const std::string text = std::to_string(k);
    for (size_t i = 0; i < v.size(); ++i) v[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
  } else if (item.memLen == 1) {
    for (uint32_t& x : v) x = static_cast<uint32_t>(k & 1);
  } else if (scale && e.keys.count("MinValue") != 0 && e.keys.count("MaxValue") != 0) {
    v[0] = scaled(e.Number("MinValue", 0), e.Number("MaxValue", 100));
  } else if (type == 6 && sub == 1) {
    v[0] = e.limited ? OfFormat(0, item.memLen, e.minValue + k % std::max<int64_t>(e.maxValue - e.minValue + 1, 1))
                     : OfFormat(format, item.memLen, k);
    if (v.size() >= 3) {
      v[1] = e.limited ? e.minValue : 0;
      v[2] = e.limited ? e.maxValue : 0xFFFF;
    }
  } else if (type == 1 || type == 2) {
    v[0] = static_cast<uint32_t>(k % std::max(e.Number("nState", 2), 1));
  }
  return v;
}

// The panel content the bench moves itself, and the items it leaves alone.
struct PanelSources {
  Address alarmWord{};
  std::set<Address> historyWords;
  Address messageWord{};  // the one-word source of the message history
  std::vector<Address> otherHistory;
};

PanelSources SourcesOf(const panelsim::PanelProject& project) {
  PanelSources s;
  for (const auto& [key, value] : project.alarmKeys)
    if (key == "ReadVar") ParseItemAddressText(value.c_str(), s.alarmWord.data());
  size_t buffer = 0;
  for (const auto& [key, value] : project.historyKeys) {
    if (key.rfind("ReadVar", 0) != 0) continue;
    Address a{};
    ParseItemAddressText(value.c_str(), a.data());
    s.historyWords.insert(a);
    if (buffer < project.historyWords.size() && project.historyWords[buffer] == 1)
      s.messageWord = a;
    else
      s.otherHistory.push_back(a);
    ++buffer;
  }
  return s;
}

bool IsClockBox(const panelsim::PanelElement& e) { return e.Type() == 5 && e.SubType() >= 3 && e.SubType() <= 5; }
// Elements whose picture moves with what the bench moves apart from the
// count, or by itself: never part of a screen's fixed look.
bool MovesApart(const panelsim::PanelElement& e) {
  return IsClockBox(e) || e.Type() == 8 || e.Type() == 9 || e.Type() == 11 || e.Type() == 19;
}

// A screen's elements the count moves: the items and their values.
struct Driven {
  const panelsim::PanelElement* element;
  panelsim::PanelItem item;
};

std::vector<Driven> DrivenOf(const panelsim::PanelScreen& screen, const PanelSources& sources) {
  std::vector<Driven> out;
  for (const panelsim::PanelElement& e : screen.elements) {
    const panelsim::PanelItem item = panelsim::PolledItemOf(e);
    if (!item.Set() || IsClockBox(e) || item.address == sources.alarmWord || sources.historyWords.count(item.address))
      continue;
    out.push_back({&e, item});
  }
  return out;
}

// ---- one visit: what it shows where, and what was learnt of it ----

struct Visit {
  std::string name;
  std::vector<uint16_t> open;
  // Regions dated by the count (one an element; a sub-screen window is one).
  std::vector<Box> counted;
  std::vector<Box> clocks;
  std::vector<Box> currentAlarms, eventTables, messageHistories;
  bool panelCurve = false;
  // The main screen's background; the distinct reads it asks besides the
  // poll, and what its panel-drawn elements cost: the strips of a whole pass
  // and the pause after it (counted on a direct link).
  uint16_t background = 0;
  int reads = 0, strips = 0;
  double pauseS = 0.0;
  // Every question it asks there (Asked::read).
  std::set<std::string> ownReads;
  // Learnt: each region's prints, each with the residues it showed.
  std::vector<std::map<uint64_t, std::vector<bool>>> countPrints, clockPrints;
  // The tiles of the screen's fixed look, with their prints.
  std::vector<std::pair<Box, uint64_t>> look;
};

const panelsim::PanelScreen* ScreenOf(const panelsim::PanelProject& project, uint16_t number) {
  for (const panelsim::PanelScreen& s : project.screens)
    if (s.number == number) return &s;
  return nullptr;
}

// A sub-screen window's place with room for its title bar under it.
Box WindowOf(const panelsim::PanelScreen& s) {
  Box b = BoxOf(s.rect);
  b.h += 30;
  return Clipped(b);
}

bool MakeVisit(const panelsim::PanelProject& project, const PanelSources& sources, const std::string& name,
               Visit* visit) {
  visit->name = name;
  std::stringstream in(name);
  for (std::string n; std::getline(in, n, '+');) visit->open.push_back(static_cast<uint16_t>(std::atoi(n.c_str())));
  for (size_t i = 0; i < visit->open.size(); ++i) {
    const panelsim::PanelScreen* s = ScreenOf(project, visit->open[i]);
    if (s == nullptr || (i == 0) == s->subScreen) return false;
    if (i > 0) {
      if (!DrivenOf(*s, sources).empty()) visit->counted.push_back(WindowOf(*s));
      continue;
    }
    for (const Driven& d : DrivenOf(*s, sources)) visit->counted.push_back(Clipped(BoxOf(d.element->rect)));
    for (const panelsim::PanelElement& e : s->elements) {
      const Box b = Clipped(BoxOf(e.rect));
      if (IsClockBox(e)) visit->clocks.push_back(b);
      if (e.Type() == 11 && e.SubType() == 2) visit->currentAlarms.push_back(b);
      if (e.Type() == 11 && e.SubType() == 1) visit->eventTables.push_back(b);
      if (e.Type() == 9 && e.SubType() == 3) visit->messageHistories.push_back(b);
      if (e.Type() == 8 && e.SubType() == 3) visit->panelCurve = true;
    }
  }
  return true;
}

// The tiles no element that moves apart from the count touches, nor the mark.
std::vector<Box> FixedTiles(const panelsim::PanelProject& project, const Visit& visit) {
  std::vector<Box> apart{kMarkBox};
  for (size_t i = 0; i < visit.open.size(); ++i) {
    const panelsim::PanelScreen* s = ScreenOf(project, visit.open[i]);
    for (const panelsim::PanelElement& e : s->elements)
      if (MovesApart(e)) apart.push_back(i == 0 ? BoxOf(e.rect) : WindowOf(*s));
  }
  std::vector<Box> tiles;
  for (int y = 0; y + kTile <= 480; y += kTile)
    for (int x = 0; x + kTile <= 800; x += kTile) {
      const Box t{x, y, kTile, kTile};
      if (std::none_of(apart.begin(), apart.end(), [&](const Box& a) { return Overlaps(a, t); })) tiles.push_back(t);
    }
  return tiles;
}

// Whether the picture shows the visit's screens: nine in ten of its fixed
// tiles as learnt (a tile may hold a cursor that blinks).
bool Shows(const Picture& p, const Visit& v) {
  if (p.width < 800 || p.height < 480 || v.look.empty()) return false;
  size_t same = 0;
  for (const auto& [tile, print] : v.look) same += Print(p, tile) == print;
  return same * 10 >= v.look.size() * 9;
}

// ---- reading the tables by their colours ----

// The demo's alarm colours, alarm by alarm, and the grey of an alarm gone.
constexpr std::array<uint16_t, kAlarms> kAlarmColours{63488, 31, 33808, 64512, 1024};
constexpr uint16_t kGoneGrey = 0x8410;

// The alarms a table shows: each alarm colour in at least a few pixels.
std::vector<bool> AlarmColoursIn(const Picture& p, const Box& b) {
  std::array<int, kAlarms> seen{};
  for (int y = b.y + 1; y < b.y + b.h - 1; ++y)
    for (int x = b.x + 1; x < b.x + b.w - 1; ++x) {
      const uint16_t c = To565(p.At(x, y));
      for (int a = 0; a < kAlarms; ++a) seen[static_cast<size_t>(a)] += c == kAlarmColours[static_cast<size_t>(a)];
    }
  std::vector<bool> on(kAlarms);
  for (int a = 0; a < kAlarms; ++a) on[static_cast<size_t>(a)] = seen[static_cast<size_t>(a)] >= 4;
  return on;
}

// The alarms on, step after step, one alarm coming or going at each: every
// set of at most three of alarms 1, 2, 4 and 5 but one, each once in the
// cycle (alarm 3's grey is that of an alarm gone, and a current table of the
// demo shows three rows).
constexpr std::array<uint32_t, 14> kAlarmsOn{0, 1, 3, 2, 10, 11, 9, 8, 24, 25, 17, 19, 18, 16};
constexpr int kAlarmCycle = static_cast<int>(kAlarmsOn.size());
constexpr int kAlarmStepMs = 1000;

// The steps (mod the cycle) a current-alarm table's colours tell.
std::vector<bool> CurrentAlarmSteps(const Picture& p, const Box& b) {
  const std::vector<bool> shown = AlarmColoursIn(p, b);
  uint32_t on = 0;
  for (int a = 0; a < kAlarms; ++a) on |= shown[static_cast<size_t>(a)] ? 1u << a : 0u;
  std::vector<bool> steps(kAlarmCycle, false);
  for (int r = 0; r < kAlarmCycle; ++r) steps[static_cast<size_t>(r)] = kAlarmsOn[static_cast<size_t>(r)] == on;
  return steps;
}

// The colours of an event table's rows, from the top: each band of rows that
// carry an alarm colour (or the grey of one gone), the colour most of it has.
std::vector<uint16_t> RowColours(const Picture& p, const Box& b) {
  std::vector<uint16_t> rows;
  std::map<uint16_t, int> band;
  const auto close = [&] {
    if (band.empty()) return;
    rows.push_back(std::max_element(band.begin(), band.end(), [](auto& l, auto& r) { return l.second < r.second; })
                       ->first);
    band.clear();
  };
  for (int y = b.y + 1; y < b.y + b.h - 1; ++y) {
    std::map<uint16_t, int> line;
    for (int x = b.x + 1; x < b.x + b.w - 1; ++x) {
      const uint16_t c = To565(p.At(x, y));
      if (c == kGoneGrey || std::find(kAlarmColours.begin(), kAlarmColours.end(), c) != kAlarmColours.end()) ++line[c];
    }
    if (line.empty()) {
      close();
    } else {
      for (const auto& [c, n] : line) band[c] += n;
    }
  }
  close();
  return rows;
}

// The steps an event table's newest three rows tell. Event e is step e's
// alarm coming or going, in the alarm's colour, or the grey of one gone.
// The panel lists them newest first, the program newest last.
std::vector<bool> EventSteps(const Picture& p, const Box& b, bool newestFirst) {
  std::vector<uint16_t> rows = RowColours(p, b);
  if (!newestFirst) std::reverse(rows.begin(), rows.end());
  rows.resize(std::min<size_t>(rows.size(), 3));
  std::vector<bool> steps(kAlarmCycle, false);
  if (rows.empty()) return steps;
  for (int e = 0; e < kAlarmCycle; ++e) {
    bool fits = true;
    for (size_t i = 0; i < rows.size() && fits; ++i) {
      const int event = (e - static_cast<int>(i) + kAlarmCycle) % kAlarmCycle;
      const uint32_t before = kAlarmsOn[static_cast<size_t>(event)];
      const uint32_t after = kAlarmsOn[static_cast<size_t>((event + 1) % kAlarmCycle)];
      const int alarm = std::countr_zero(before ^ after);
      const bool gone = (after & (1u << alarm)) == 0;
      fits = rows[i] == kAlarmColours[static_cast<size_t>(alarm)] || (gone && rows[i] == kGoneGrey);
    }
    steps[static_cast<size_t>((e + 1) % kAlarmCycle)] = fits;
  }
  return steps;
}

// The message history's messages, 0 to 2 as the samples carry them: 27
// samples in which each three in a row stand once.
constexpr std::array<int, 27> kMessages{0, 0, 0, 1, 0, 0, 2, 0, 1, 1, 0, 1, 2, 0,
                                        2, 1, 0, 2, 2, 1, 1, 1, 2, 1, 2, 2, 2};
constexpr int kMessageCycle = static_cast<int>(kMessages.size());
// The demo's message colours (RUNNING, STOPPED, ALARM); STOPPED's is also
// the time's, so a row with neither of the others is STOPPED.
constexpr uint16_t kRunningColour = 1024, kAlarmMessageColour = 63488;

std::vector<int> MessageRows(const Picture& p, const Box& b) {
  std::vector<int> rows;
  bool inRow = false;
  int kind = 1;
  for (int y = b.y + 1; y < b.y + b.h - 1; ++y) {
    bool any = false;
    for (int x = b.x + 1; x < b.x + b.w - 1; ++x) {
      const uint16_t c = To565(p.At(x, y));
      if (c == kRunningColour) kind = 0;
      if (c == kAlarmMessageColour) kind = 2;
      any = any || c == kRunningColour || c == kAlarmMessageColour || c == 20;
    }
    if (any) inRow = true;
    if (!any && inRow) {
      rows.push_back(kind);
      inRow = false;
      kind = 1;
    }
  }
  return rows;
}

// The samples (mod the cycle) the newest three rows tell, the newest row the
// last.
std::vector<bool> MessageSteps(const Picture& p, const Box& b) {
  std::vector<int> rows = MessageRows(p, b);
  std::reverse(rows.begin(), rows.end());
  rows.resize(std::min<size_t>(rows.size(), 3));
  std::vector<bool> steps(kMessageCycle, false);
  if (rows.empty()) return steps;
  for (int n = 0; n < kMessageCycle; ++n) {
    bool fits = true;
    for (size_t i = 0; i < rows.size() && fits; ++i)
      fits = rows[i] == kMessages[static_cast<size_t>((n - static_cast<int>(i) + kMessageCycle) % kMessageCycle)];
    steps[static_cast<size_t>((n + 1) % kMessageCycle)] = fits;
  }
  return steps;
}

// ---- the panel moving on ----

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// What went on the wire: when the panel answered each question (by its
// sequence and command), and how many polls and clock questions so far.
struct WireLog {
  std::mutex lock;
  std::map<std::pair<uint32_t, uint32_t>, long long> answered;
  std::atomic<int> polls{0}, clocks{0};
};

// The panel's content as the bench moves it, each step noted on its dial
// before the panel has it.
class PanelMover {
 public:
  PanelMover(panelsim::PanelSim& sim, const PanelSources& sources, Clock::time_point start)
      : sim_(sim), sources_(sources), start_(start) {
    for (const panelsim::PanelScreen& s : sim.Project().screens)
      for (const Driven& d : DrivenOf(s, sources)) driven_.push_back(d);
  }
  ~PanelMover() { Stop(); }
  void WriteCount(int k) {
    for (const Driven& d : driven_) sim_.SetValues(d.item.address, ValuesAt(*d.element, d.item, k % kCountValues));
    sim_.SetReply(kCmdElementImage, CurveBandAt(k % kCurveValues));
  }
  void Start() {
    running_.store(true);
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    running_.store(false);
    if (thread_.joinable()) thread_.join();
  }
  Dial count{kCountValues}, curve{kCurveValues}, clock{kClockValues}, alarms{kAlarmCycle}, history{kMessageCycle};

 private:
  void Run() {
    long long nextCount = kCountStepMs, nextClock = kClockStepMs, nextHistory = kHistoryStepMs;
    int ticks = 0;
    while (running_.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const long long now = MsSince(start_);
      if (now >= nextCount) {
        nextCount += kCountStepMs;
        count.Step(now);
        curve.Step(now);
        WriteCount(count.Current());
      }
      if (now >= nextClock) {
        nextClock += kClockStepMs;
        clock.Step(now);
        sim_.SetReply(kCmdClock, ClockOfDay(clock.Current() % kClockValues));
      }
      if (now >= nextHistory) {
        nextHistory += kHistoryStepMs;
        // The alarm moves first: the samples have the panel note it at once.
        if (++ticks * kHistoryStepMs % kAlarmStepMs == 0) {
          alarms.Step(now);
          sim_.SetValues(sources_.alarmWord, {kAlarmsOn[static_cast<size_t>(alarms.Current() % kAlarmCycle)]});
        }
        const int n = history.Current();
        history.Step(now);
        const int message = kMessages[static_cast<size_t>(n % kMessageCycle)];
        sim_.SetValues(sources_.messageWord, {static_cast<uint32_t>(message)});
        for (const Address& a : sources_.otherHistory)
          sim_.SetValues(a, {static_cast<uint32_t>(n % 100), static_cast<uint32_t>(n * 7 % 100),
                             static_cast<uint32_t>(n % 16)});
        // A buffer sampled every second time takes one of the two.
        sim_.SampleHistory();
        sim_.SampleHistory();
      }
    }
  }
  panelsim::PanelSim& sim_;
  const PanelSources& sources_;
  const Clock::time_point start_;
  std::vector<Driven> driven_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// ---- learning each region's pictures of the count and the clock ----

std::vector<uint64_t> PrintsOf(const Picture& p, const std::vector<Box>& boxes) {
  std::vector<uint64_t> prints;
  for (const Box& b : boxes) prints.push_back(Print(p, b));
  return prints;
}

// The prints of the boxes in three unmarked pictures over 300 ms; a box
// whose prints differ is left out (0). Up to four tries while one differs.
std::vector<uint64_t> SteadyPrints(CChildView& view, const std::vector<Box>& boxes) {
  std::vector<uint64_t> steady(boxes.size(), 0);
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::vector<std::vector<uint64_t>> seen;
    for (const int wait : {0, 60, 240}) {
      Pause(wait);
      const Picture p = Take(view);
      if (p.width < 800 || p.marked) break;
      seen.push_back(PrintsOf(p, boxes));
    }
    if (seen.size() < 3) continue;
    bool all = true;
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (seen[0][i] == seen[1][i] && seen[1][i] == seen[2][i]) steady[i] = seen[0][i];
      all = all && steady[i] != 0;
    }
    if (all) break;
  }
  return steady;
}

void Learnt(std::map<uint64_t, std::vector<bool>>& prints, uint64_t print, int value, int modulus) {
  if (print == 0) return;
  std::vector<bool>& values = prints[print];
  values.resize(static_cast<size_t>(modulus), false);
  values[static_cast<size_t>(value)] = true;
}

// On a direct link, with the count and the clock held: the visit's fixed
// look, and each region's picture of every count and clock value. A value is
// taken once two polls (and two clock answers, 1.5 s) went since it was set.
bool Learn(AgeSession& session, PanelMover& mover, WireLog& wire, const panelsim::PanelProject& project, Visit& visit,
           std::string* error) {
  panelsim::PanelSim& sim = *session.sim;
  sim.SetOpenScreens(visit.open);
  const int polls = wire.polls.load();
  PauseUntil([&] { return wire.polls.load() >= polls + 3; }, 10000);
  Pause(1000);
  const std::vector<Box> tiles = FixedTiles(project, visit);
  std::vector<Box> boxes = visit.counted;
  boxes.insert(boxes.end(), visit.clocks.begin(), visit.clocks.end());
  boxes.insert(boxes.end(), tiles.begin(), tiles.end());
  // The steady prints of every box once the count (and the clock) at k was
  // read; empty when the program stopped asking.
  const auto shownAt = [&](int k, bool clockToo) {
    mover.WriteCount(k);
    if (clockToo) sim.SetReply(kCmdClock, ClockOfDay(k));
    const int polled = wire.polls.load(), clocked = wire.clocks.load();
    const Clock::time_point set = Clock::now();
    const bool taken = PauseUntil(
        [&] {
          const long long ms = MsSince(set);
          return wire.polls.load() >= polled + 2 && ms >= 300 &&
                 (!clockToo || (wire.clocks.load() >= clocked + 2 && ms >= 1500));
        },
        15000);
    return taken ? SteadyPrints(*session.view, boxes) : std::vector<uint64_t>();
  };
  std::vector<uint64_t> look;
  std::vector<bool> fixed(tiles.size(), true);
  visit.countPrints.assign(visit.counted.size(), {});
  visit.clockPrints.assign(visit.clocks.size(), {});
  const bool clocks = !visit.clocks.empty();
  // A screen nothing counts on: a few values tell its fixed look.
  const int values = clocks || !visit.counted.empty() ? kCountValues : 4;
  for (int k = 0; k < values; ++k) {
    const bool clockToo = clocks && k < kClockValues;
    const std::vector<uint64_t> prints = shownAt(k, clockToo);
    if (prints.empty()) {
      *error = "screen " + visit.name + ": the program stopped asking the panel";
      return false;
    }
    size_t i = 0;
    for (; i < visit.counted.size(); ++i) Learnt(visit.countPrints[i], prints[i], k, kCountValues);
    for (size_t c = 0; c < visit.clocks.size(); ++c, ++i)
      if (clockToo) Learnt(visit.clockPrints[c], prints[i], k, kClockValues);
    for (size_t t = 0; t < tiles.size(); ++t, ++i) {
      if (look.size() < tiles.size()) look.push_back(prints[i]);
      fixed[t] = fixed[t] && prints[i] != 0 && prints[i] == look[t];
    }
  }
  // A region that moves by itself (a sliding text, a picture that steps on)
  // is steady only now and then: one that learnt fewer than half the values,
  // or shows another than it learnt when a value comes again, dates nothing.
  for (auto& prints : visit.countPrints) {
    int learnt = 0;
    for (const auto& [print, shown] : prints) learnt += static_cast<int>(std::count(shown.begin(), shown.end(), true));
    if (learnt < kCountValues / 2) prints.clear();
  }
  for (int k = 5; k < values && !visit.counted.empty(); k += 13) {
    const std::vector<uint64_t> prints = shownAt(k, false);
    for (size_t i = 0; i < visit.counted.size() && !prints.empty(); ++i) {
      const auto found = visit.countPrints[i].find(prints[i]);
      if (found == visit.countPrints[i].end() || !found->second[static_cast<size_t>(k)]) visit.countPrints[i].clear();
    }
  }
  visit.look.clear();
  for (size_t t = 0; t < tiles.size(); ++t)
    if (fixed[t]) visit.look.emplace_back(tiles[t], look[t]);
  if (visit.look.empty()) {
    *error = "screen " + visit.name + ": no part of it stays as it is";
    return false;
  }
  return true;
}

// ---- measuring one visit ----

// Each kind of content a picture is dated by.
enum Content { kPollShown, kClockShown, kAlarmsShown, kEventsShown, kHistoryShown, kCurveShown, kContents };
constexpr const char* kContentNames[kContents] = {"poll", "clock", "alarms", "events", "history", "curve"};

struct ReadFigures {
  std::string label;  // the command; "*" after one the screen does not ask
  double perCycle = 0.0;
  int twice = 0;
  std::vector<double> wireAges;
};

struct Cell {
  std::string series, screen;
  uint32_t link = 0;
  int pictures = 0, marked = 0, unmarkedOld = 0;
  // Marked pictures whose every content was read and at most 7 s old: a
  // mark the content does not bear out.
  int markedYoung = 0;
  double shownS = -1.0, oldestUnmarked = 0.0;
  std::array<std::vector<double>, kContents> ages;
  // Unmarked pictures in which a content the screen shows could not be read
  // (an empty table, for one).
  std::array<int, kContents> unread{};
  int reads = 0, strips = 0, cycles = 0;
  double floorS = 0.0;
  std::vector<ReadFigures> wire;
};

double AgeBy(const Dial& dial, const std::vector<bool>& residues, long long now) {
  return std::find(residues.begin(), residues.end(), true) == residues.end() ? -1.0 : dial.AgeOf(residues, now);
}

// The age of each kind of content the picture shows (-1: not read), parts
// under the mark left out when it shows.
std::array<double, kContents> ContentAges(const Picture& p, const Visit& v, const PanelMover& m, long long now,
                                          bool panelDrawsAlarms) {
  std::array<double, kContents> age;
  age.fill(-1.0);
  const auto readable = [&](const Box& b) { return !p.marked || !Overlaps(b, kMarkBox); };
  // An alarm table the panel draws strip by strip is read once its first
  // pass is whole: its bottom line no longer shows the screen behind it.
  const auto readableAlarms = [&](const Box& b) {
    if (!readable(b)) return false;
    for (int x = b.x + 1; x < b.x + b.w - 1 && panelDrawsAlarms; ++x)
      if (To565(p.At(x, b.y + b.h - 1)) == v.background) return false;
    return true;
  };
  const auto oldest = [&](Content c, double a) { age[c] = std::max(age[c], a); };
  for (size_t i = 0; i < v.counted.size(); ++i) {
    const auto found = v.countPrints[i].find(Print(p, v.counted[i]));
    if (found != v.countPrints[i].end()) oldest(kPollShown, m.count.AgeOf(found->second, now));
  }
  for (size_t i = 0; i < v.clocks.size(); ++i) {
    const auto found = v.clockPrints[i].find(Print(p, v.clocks[i]));
    if (found != v.clockPrints[i].end()) oldest(kClockShown, m.clock.AgeOf(found->second, now));
  }
  for (const Box& b : v.currentAlarms)
    if (readableAlarms(b)) oldest(kAlarmsShown, AgeBy(m.alarms, CurrentAlarmSteps(p, b), now));
  for (const Box& b : v.eventTables)
    if (readableAlarms(b)) oldest(kEventsShown, AgeBy(m.alarms, EventSteps(p, b, panelDrawsAlarms), now));
  for (const Box& b : v.messageHistories)
    if (readable(b)) oldest(kHistoryShown, AgeBy(m.history, MessageSteps(p, b), now));
  if (v.panelCurve) {
    // Each band's colour in its middle row; a band not drawn yet dates nothing.
    for (int top = 0; top < kPanelCurveHeight; top += kPanelCurveBand) {
      const int middle = top + std::min(kPanelCurveBand, kPanelCurveHeight - top) / 2;
      const int k = CountOfColour(p.At(kPanelCurveX + kPanelCurveWidth / 2, kPanelCurveY + middle));
      if (k >= 0) oldest(kCurveShown, AgeBy(m.curve, Only(k, kCurveValues), now));
    }
  }
  return age;
}

struct Asked {
  long long at;
  panelsim::RecordedRequest request;
  std::string key;   // the command, its arguments and its payload
  std::string read;  // what stays of it from one asking to the next
  uint32_t Command() const { return request.header.command; }
};

// The questions of the visit in the order the panel had them, each with
// the moment the panel answered it.
std::vector<Asked> QuestionsAsked(panelsim::PanelSim& sim, WireLog& wire) {
  std::vector<Asked> asked;
  const std::vector<panelsim::RecordedRequest> requests = sim.Requests();
  std::lock_guard<std::mutex> hold(wire.lock);
  for (const panelsim::RecordedRequest& r : requests) {
    const auto found = wire.answered.find({r.header.sequence, r.header.command});
    if (found == wire.answered.end()) continue;
    std::string key(reinterpret_cast<const char*>(&r.header.command), 16);
    key.append(r.payload.begin(), r.payload.end());
    // A history table asks the records in view, which move on as samples
    // come: its read is its buffer's.
    std::string read = key;
    if (r.header.command == kCmdHistory) read.resize(std::min<size_t>(read.size(), 16 + 4));
    asked.push_back({found->second, r, key, read});
  }
  return asked;
}

// Whether the panel draws the element, strip by strip: its curve, and the
// alarm displays and history display of the series that draw them.
bool PanelDrawn(const panelsim::PanelElement& e) {
  return (e.Type() == 8 && e.SubType() == 3) || e.Type() == 11 || (e.Type() == 9 && e.SubType() == 4);
}

// The element of the screen a strip was asked for; null for another screen's.
const panelsim::PanelElement* StripOf(const Asked& a, const panelsim::PanelScreen& screen, int* rows) {
  const RpcPacketHeader& h = a.request.header;
  if (h.command == kCmdElementImage && a.request.payload.size() >= 8 && h.arg1 == screen.number) {
    const uint32_t from = platform::LoadU32LE(a.request.payload.data()),
                   to = platform::LoadU32LE(a.request.payload.data() + 4);
    *rows = static_cast<int>(to >> 16) - static_cast<int>(from >> 16) + 1;
    for (const panelsim::PanelElement& e : screen.elements)
      if (e.id == h.arg2 && PanelDrawn(e)) return &e;
  } else if (h.command == kCmdImage || h.command == kCmdImageCompressed) {
    const int x = static_cast<int16_t>(h.arg1 & 0xFFFF), y = static_cast<int16_t>(h.arg1 >> 16);
    *rows = static_cast<int16_t>(h.arg2 >> 16) - y + 1;
    for (const panelsim::PanelElement& e : screen.elements)
      if (PanelDrawn(e) && x >= e.rect.left && x <= e.rect.right && y >= e.rect.top && y <= e.rect.bottom) return &e;
  }
  return nullptr;
}

// The strips of a whole pass over every element the panel draws that the
// visit asked for (each element's height over the most rows a strip of it
// carried), and the pause after a pass.
int StripsAPass(const std::vector<Asked>& asked, const panelsim::PanelScreen& screen, double* pauseS) {
  std::map<const panelsim::PanelElement*, int> rows;
  for (const Asked& a : asked) {
    int strip = 0;
    if (const panelsim::PanelElement* e = StripOf(a, screen, &strip); e != nullptr && strip > 0)
      rows[e] = std::max(rows[e], strip);
  }
  int strips = 0;
  *pauseS = 0.0;
  for (const auto& [e, most] : rows) {
    strips += (static_cast<int>(e->rect.bottom - e->rect.top) + most) / most;
    *pauseS = std::max(*pauseS, e->Type() == 8 ? kCurvePauseS : kTablePauseS);
  }
  return strips;
}

// The distinct reads besides the poll and the strips asked at least twice.
int DistinctReads(const std::vector<Asked>& asked) {
  std::map<std::string, int> times;
  for (const Asked& a : asked)
    if (a.Command() != kCmdScreenData && !IsStrip(a.Command())) ++times[a.read];
  return static_cast<int>(std::count_if(times.begin(), times.end(), [](const auto& t) { return t.second >= 2; }));
}

// The wire's figures of the visit: questions per poll cycle by command,
// cycles that asked one twice, each read's age at each picture's moment,
// and the floor.
void WireFigures(const std::vector<Asked>& asked, const std::vector<long long>& pictureTimes, long long from,
                 long long to, uint32_t link, const Visit& visit, Cell& cell) {
  const auto labelOf = [&](const Asked& a) {
    return std::to_string(a.Command()) + (visit.ownReads.count(a.read) == 0 ? "*" : "");
  };
  std::map<std::string, std::vector<long long>> byRead;
  std::map<std::string, uint32_t> commandOf;
  std::map<std::string, std::string> label;
  std::map<std::string, int> whileShown;
  for (const Asked& a : asked) {
    if (a.at > to) continue;
    byRead[a.read].push_back(a.at);
    commandOf[a.read] = a.Command();
    label[a.read] = labelOf(a);
    whileShown[a.read] += a.at >= from;
  }
  // Asked at least twice while the screen showed: its own reads, not a last
  // one of the screen before nor a question asked once at a change.
  std::set<std::string> regular;
  for (const auto& [read, n] : whileShown)
    if (n >= 2 && !IsStrip(commandOf[read])) regular.insert(read);
  cell.reads = visit.reads;
  cell.strips = visit.strips;
  cell.floorS = kPollPeriodS + link / 1000.0 * (1 + cell.reads + cell.strips) + visit.pauseS;
  // Whole cycles from one poll to the next within the measured time; the
  // last one never ended.
  std::map<std::string, ReadFigures> reads;
  std::map<std::string, int> counts, inCounts;
  std::set<std::string> inCycle, twiceInCycle;
  bool open = false;
  for (const Asked& a : asked) {
    if (a.at < from || a.at > to) continue;
    const std::string l = labelOf(a);
    reads[l].label = l;
    if (a.Command() == kCmdScreenData) {
      if (open) {
        ++cell.cycles;
        for (const std::string& c : twiceInCycle) ++reads[c].twice;
        for (const auto& [c, n] : inCounts) counts[c] += n;
      }
      open = true;
      inCycle.clear();
      twiceInCycle.clear();
      inCounts.clear();
    }
    if (!open) continue;
    ++inCounts[l];
    if (!inCycle.insert(a.key).second) twiceInCycle.insert(l);
  }
  // Each read's age: since the panel answered the newest asking whose answer
  // could have come back by then (half a round trip later). A strip is a
  // read of its own, asked once a pass, which may take longer than the visit.
  const long long back = link / 2;
  for (const auto& [read, times] : byRead) {
    if (regular.count(read) == 0 && !(IsStrip(commandOf[read]) && whileShown[read] >= 1)) continue;
    ReadFigures& r = reads[label[read]];
    r.label = label[read];
    r.wireAges.resize(pictureTimes.size(), -1.0);
    for (size_t i = 0; i < pictureTimes.size(); ++i) {
      const auto after = std::upper_bound(times.begin(), times.end(), pictureTimes[i] - back);
      if (after != times.begin())
        r.wireAges[i] = std::max(r.wireAges[i], static_cast<double>(pictureTimes[i] - *std::prev(after)) / 1000.0);
    }
  }
  for (auto& [l, r] : reads) {
    r.perCycle = cell.cycles > 0 ? static_cast<double>(counts[l]) / cell.cycles : 0.0;
    r.wireAges.erase(std::remove(r.wireAges.begin(), r.wireAges.end(), -1.0), r.wireAges.end());
    cell.wire.push_back(r);
  }
}

// Whether the panel draws the event table (B and CE), which lists the newest
// first.
bool PanelDrawsAlarms(const std::string& series) { return series != "A"; }

// With VISTELL_MATRIX_PICTURES a folder, a picture goes there as `name`.png.
void Keep(const Picture& p, const std::string& name) {
  const char* folder = std::getenv("VISTELL_MATRIX_PICTURES");
  if (folder == nullptr || p.width <= 0) return;
  QImage(reinterpret_cast<const uchar*>(p.pixels.data()), p.width, p.height, QImage::Format_RGB32)
      .save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

Cell Measure(AgeSession& session, PanelMover& mover, WireLog& wire, const Visit& visit, const std::string& series,
             uint32_t link, Clock::time_point start) {
  Cell cell;
  cell.series = series;
  cell.screen = visit.name;
  cell.link = link;
  const std::string name = series + "-" + std::to_string(link) + "-" + visit.name;
  panelsim::PanelSim& sim = *session.sim;
  sim.ClearRequests();
  const long long asked = MsSince(start);
  sim.SetOpenScreens(visit.open);
  if (!PauseUntil([&] { return Shows(Take(*session.view), visit); }, 30000)) return cell;
  const long long from = MsSince(start);
  cell.shownS = static_cast<double>(from - asked) / 1000.0;
  std::vector<long long> pictureTimes;
  const long long end = from + ScreenSeconds() * 1000LL;
  std::array<bool, kContents> expected{};
  expected[kPollShown] = std::any_of(visit.countPrints.begin(), visit.countPrints.end(),
                                     [](const auto& prints) { return !prints.empty(); });
  expected[kClockShown] = !visit.clocks.empty();
  expected[kAlarmsShown] = !visit.currentAlarms.empty();
  expected[kEventsShown] = !visit.eventTables.empty();
  expected[kHistoryShown] = !visit.messageHistories.empty();
  expected[kCurveShown] = visit.panelCurve;
  Picture last;
  while (MsSince(start) < end) {
    const Picture p = Take(*session.view);
    const long long now = MsSince(start);
    if (Shows(p, visit)) {
      ++cell.pictures;
      cell.marked += p.marked;
      pictureTimes.push_back(now);
      const std::array<double, kContents> ages = ContentAges(p, visit, mover, now, PanelDrawsAlarms(series));
      double age = 0.0;
      bool allRead = true;
      for (int c = 0; c < kContents; ++c) {
        if (!p.marked && ages[c] < 0.0 && expected[c] && ++cell.unread[c] == 1)
          Keep(p, name + "-unread-" + kContentNames[c]);
        allRead = allRead && (ages[c] >= 0.0 || !expected[c]);
        if (ages[c] < 0.0) continue;
        age = std::max(age, ages[c]);
        if (!p.marked) cell.ages[c].push_back(ages[c]);
      }
      cell.markedYoung += p.marked && allRead && age <= kLiveS;
      if (!p.marked) {
        if (age > kLiveS && cell.unmarkedOld == 0) Keep(p, name + "-old");
        cell.unmarkedOld += age > kLiveS;
        cell.oldestUnmarked = std::max(cell.oldestUnmarked, age);
        last = p;
      }
    }
    Pause(20);
  }
  Keep(last, name);
  WireFigures(QuestionsAsked(sim, wire), pictureTimes, from, end, link, visit, cell);
  return cell;
}

// ---- the matrix ----

std::string MedianMax(std::vector<double> ages) {
  if (ages.empty()) return "-";
  std::sort(ages.begin(), ages.end());
  char text[32];
  std::snprintf(text, sizeof text, "%.1f/%.1f", ages[ages.size() / 2], ages.back());
  return text;
}

void PrintCells(const std::vector<Cell>& cells) {
  std::printf("\n%-6s %5s %-6s %6s %7s %7s %8s %6s %6s %3s %3s", "series", "link", "screen", "pics", "marked",
              "shown_s", "unm_old", "unm>7s", "floor", "R", "S");
  for (const char* name : kContentNames) std::printf(" %12s", name);
  std::printf(" %8s\n", "mk_young");
  for (const Cell& c : cells) {
    const double share = c.pictures > 0 ? 100.0 * c.marked / c.pictures : 0.0;
    std::printf("%-6s %5.1f %-6s %6d %6.1f%% %7.2f %8.1f %6d %6.2f %3d %3d", c.series.c_str(), c.link / 1000.0,
                c.screen.c_str(), c.pictures, share, c.shownS, c.oldestUnmarked, c.unmarkedOld, c.floorS, c.reads,
                c.strips);
    for (int k = 0; k < kContents; ++k) {
      std::string figure = MedianMax(c.ages[k]);
      if (c.unread[k] > 0) figure += "?" + std::to_string(c.unread[k]);
      std::printf(" %12s", figure.c_str());
    }
    std::printf(" %7.1f%%\n", c.pictures > 0 ? 100.0 * c.markedYoung / c.pictures : 0.0);
  }
  std::printf("\nEach read on the wire: command, questions a poll cycle (!n: n cycles asked an identical one "
              "twice; *: one the screen does not ask itself), age median/max in s, max over the floor\n");
  for (const Cell& c : cells) {
    std::printf("%-6s %5.1f %-6s %4d cycles:", c.series.c_str(), c.link / 1000.0, c.screen.c_str(), c.cycles);
    for (const ReadFigures& r : c.wire) {
      std::vector<double> ages = r.wireAges;
      std::sort(ages.begin(), ages.end());
      const double most = ages.empty() ? 0.0 : ages.back();
      std::printf("  %s %.2f", r.label.c_str(), r.perCycle);
      if (r.twice > 0) std::printf("!%d", r.twice);
      std::printf(" %s x%.1f", MedianMax(r.wireAges).c_str(), c.floorS > 0 ? most / c.floorS : 0.0);
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

// A screen's background colour as the project's description gives it.
uint16_t BackgroundOf(const std::string& description, uint16_t screen) {
  std::istringstream lines(description);
  bool inScreen = false, found = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind('[', 0) == 0) inScreen = line == "[Screen]", found = false;
    if (inScreen && line.rfind("ID=", 0) == 0) found = std::atoi(line.c_str() + 3) == screen;
    if (found && line.rfind("BgColor=", 0) == 0) return static_cast<uint16_t>(std::atoi(line.c_str() + 8));
  }
  return 0;
}

// One session of the series over the link: every visit in turn, measured.
bool RunLink(const std::string& series, const std::string& description, uint32_t link, std::vector<Visit>& visits,
             bool learn, std::vector<Cell>* cells, std::string* error) {
  ScopedTempFolder temp;
  AgeSession session;
  if (!session.Open(temp.path, link, description.c_str(), [](const Picture& p) { return p.width >= 800; })) {
    *error = series + ": " + session.error;
    return false;
  }
  panelsim::PanelSim& sim = *session.sim;
  const PanelSources sources = SourcesOf(sim.Project());
  const Clock::time_point start = Clock::now();
  WireLog wire;
  panelsim::ScopedAnswerHandler log(sim, [&](panelsim::PanelSim&, const RpcPacketHeader& request) {
    {
      std::lock_guard<std::mutex> hold(wire.lock);
      wire.answered[{request.sequence, request.command}] = MsSince(start);
    }
    if (request.command == kCmdScreenData) wire.polls.fetch_add(1);
    if (request.command == kCmdClock) wire.clocks.fetch_add(1);
  });
  PanelMover mover(sim, sources, start);
  if (learn) {
    for (size_t i = 0; i < visits.size(); ++i) {
      Visit& v = visits[i];
      const auto again = std::find_if(visits.begin(), visits.begin() + static_cast<long>(i),
                                      [&](const Visit& before) { return before.name == v.name; });
      if (again != visits.begin() + static_cast<long>(i)) {
        v = *again;
        continue;
      }
      if (!MakeVisit(sim.Project(), sources, v.name, &v)) {
        *error = "no screen " + v.name + " in the demo";
        return false;
      }
      std::fprintf(stderr, "%s: learning screen %s\n", series.c_str(), v.name.c_str());
      if (!Learn(session, mover, wire, sim.Project(), v, error)) return false;
      // On a direct link whole passes of the panel-drawn elements go in 5 s.
      sim.ClearRequests();
      Pause(5000);
      const std::vector<Asked> asked = QuestionsAsked(sim, wire);
      v.strips = StripsAPass(asked, *ScreenOf(sim.Project(), v.open[0]), &v.pauseS);
      v.reads = DistinctReads(asked);
      for (const Asked& a : asked) v.ownReads.insert(a.read);
      v.background = BackgroundOf(description, v.open[0]);
    }
    return true;
  }
  mover.WriteCount(0);
  sim.SetReply(kCmdClock, ClockOfDay(0));
  mover.Start();
  Pause(3000);
  for (const Visit& v : visits) {
    std::fprintf(stderr, "%s, %u ms: screen %s\n", series.c_str(), link, v.name.c_str());
    {
      std::lock_guard<std::mutex> hold(wire.lock);
      wire.answered.clear();
    }
    cells->push_back(Measure(session, mover, wire, v, series, link, start));
    // A screen shown again is told apart from its first visit.
    for (size_t c = 0; c + 1 < cells->size(); ++c)
      if (cells->at(c).series == series && cells->at(c).link == link && cells->at(c).screen == cells->back().screen)
        cells->back().screen += "'";
  }
  mover.Stop();
  return true;
}

void BM_DemoMatrix(benchmark::State& state) {
  App();
  // The sub-screen opens in a window of the program's, as in the program.
  RegisterWindowClasses();
  ScopedUiRecorder ui;
  std::vector<Cell> cells;
  for (auto _ : state) {
    for (const std::string& series : Listed("VISTELL_MATRIX_SERIES", "A,B,CE")) {
      const char* model = ModelOf(series);
      if (model == nullptr) {
        state.SkipWithError(("no series " + series).c_str());
        return;
      }
      const std::string description = DemoAs(model);
      std::vector<Visit> visits;
      for (const std::string& name : Listed("VISTELL_MATRIX_SCREENS", "4,1,2,5,6,7,7+10,8,9")) {
        visits.emplace_back();
        visits.back().name = name;
      }
      std::string error;
      ResetSettings();
      ResetShellGlobals();
      if (!RunLink(series, description, 0, visits, true, nullptr, &error)) {
        state.SkipWithError(error.c_str());
        return;
      }
      for (const std::string& link : Listed("VISTELL_MATRIX_LINKS", "0,200,700,1500")) {
        ResetSettings();
        ResetShellGlobals();
        if (!RunLink(series, description, static_cast<uint32_t>(std::atoi(link.c_str())), visits, false, &cells,
                     &error)) {
          state.SkipWithError(error.c_str());
          return;
        }
      }
    }
  }
  PrintCells(cells);
}
BENCHMARK(BM_DemoMatrix)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
