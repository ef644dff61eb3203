/*
 * Keeps the alarm states, alarm events and sampled history that the simulated panel reports.
 * Configure sizes the tables from key lines and fits value ranges to the trend elements. After
 * that the registers carry the data: Animate changes them, while FollowAlarms and Sample turn what
 * they hold into status changes, events and samples. States, Events and History cut a requested
 * stretch out of those tables as reply bytes. No method here takes a lock, so calls from several
 * threads need ordering by the caller.
 */
#include "tools/panelsim/panel_log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "vistell/core/item_descriptor.h"

namespace panelsim {

namespace {

bool StartsWith(const std::string& key, const char* prefix) { return key.rfind(prefix, 0) == 0; }
long Number(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

std::array<uint8_t, 20> Address(const std::string& text) {
  std::array<uint8_t, 20> address{};
  ParseItemAddressText(text.c_str(), address.data());
  return address;
}

// A register that was never written, or is shorter than asked, reads as 0.
uint32_t Word(const Registers& registers, const std::array<uint8_t, 20>& address, size_t i) {
  auto it = registers.find(address);
  return it != registers.end() && i < it->second.size() ? it->second[i] : 0;
}

}  // namespace

// Packs month, day, hour, minute and second from the top down, six bits for each below the month,
// so within a year a later time is a larger number. 5 March 14:07:09 gives 0x0314E1C9.
PanelStamp StampNow() {
  struct tm t{};
  platform::LocalTime(t);
  PanelStamp s;
  s.packed = (static_cast<uint32_t>(t.tm_mon + 1) << 24) | (static_cast<uint32_t>(t.tm_mday) << 18) |
             (static_cast<uint32_t>(t.tm_hour) << 12) | (static_cast<uint32_t>(t.tm_min) << 6) |
             static_cast<uint32_t>(t.tm_sec);
  s.year = static_cast<uint16_t>(t.tm_year + 1900);
  return s;
}

// The key lines are applied in order: a count must come before the keys of its entries, since
// assigning it replaces the whole table, and a Message or ReadVar key selects the entry that later
// keys fill.
void PanelLog::Configure(const KeyLines& alarmKeys, const KeyLines& historyKeys,
                         const std::vector<PanelScreen>& screens) {
  alarms_.clear();
  events_.clear();
  buffers_.clear();
  capacity_ = 0;
  size_t cursor = 0;
  for (const auto& [key, value] : alarmKeys) {
    if (key == "AlarmCount") {
      // The limit of 4096 also keeps an alarm's index within the low 15 bits of an event word.
      alarms_.assign(static_cast<size_t>(std::clamp(Number(value), 0L, 4096L)), Alarm{});
    } else if (key == "RecordNumber") {
      capacity_ = static_cast<uint16_t>(std::clamp(Number(value), 0L, 65535L));
    } else if (key == "ReadVar") {
      alarmAddress_ = Address(value);
    } else if (StartsWith(key, "Message")) {
      // The alarm the following per-alarm keys belong to, as the viewer reads it.
      const long n = Number(key.substr(7));
      // Messages count from 1; a number past the last alarm selects the last one.
      if (n >= 1 && !alarms_.empty()) cursor = std::min<size_t>(static_cast<size_t>(n), alarms_.size()) - 1;
    } else if (StartsWith(key, "AlarmOn") && cursor < alarms_.size()) {
      alarms_[cursor].onLevel = static_cast<uint16_t>(Number(value));
    }
  }
  // Every alarm starts off: its level is not its on level.
  for (Alarm& a : alarms_) a.level = a.status = a.onLevel == 0 ? 1 : 0;
  // The status holds one level in bit 0 and a second in bit 4, equal while the alarm is off: 0x00
  // or 0x11. An alarm that is on has 0x01 for on level 1 and 0x10 for on level 0.
  for (Alarm& a : alarms_) a.status = static_cast<uint16_t>(a.level | (a.level << 4));

  size_t buffer = 0;
  for (const auto& [key, value] : historyKeys) {
    if (key == "HistoryCount") {
      buffers_.assign(static_cast<size_t>(std::clamp(Number(value), 0L, 64L)), Buffer{});
    } else if (StartsWith(key, "ReadVar")) {
      // ReadVar2 selects the second buffer; a key without a number selects the first.
      buffer = static_cast<size_t>(std::max(Number(key.substr(7)) - 1, 0L));
      if (buffer < buffers_.size()) buffers_[buffer].source = Address(value);
    } else if (buffer >= buffers_.size()) {
      continue;
    } else if (StartsWith(key, "ReadMemLen")) {
      buffers_[buffer].words = static_cast<uint16_t>(std::clamp(Number(value), 1L, 64L));
    } else if (StartsWith(key, "SampleNumber")) {
      buffers_[buffer].length = static_cast<uint32_t>(std::clamp(Number(value), 0L, 100000L));
    } else if (StartsWith(key, "Save")) {
      buffers_[buffer].stamped = Number(value) != 0;
    } else if (StartsWith(key, "SampleCycle")) {
      // At least 1, because Sample and Animate divide by it.
      buffers_[buffer].period = static_cast<uint32_t>(std::clamp(Number(value), 1L, 3600L));
    }
  }
  // Comes last, as the ranges are sized by the word counts read above.
  FitToTrends(screens);
}

// Gives each buffer word the value range of the trend curve that draws it, so that animated values
// stay on the scale. Where several curves name the same word, the last one wins.
void PanelLog::FitToTrends(const std::vector<PanelScreen>& screens) {
  constexpr uint32_t kHistoryTrend = 9 | (1u << 16);
  for (const PanelScreen& screen : screens) {
    for (const PanelElement& e : screen.elements) {
      const int32_t buffer = e.Number("ReadBuffer", 0) - 1;
      if (e.typeCode != kHistoryTrend || buffer < 0 || static_cast<size_t>(buffer) >= buffers_.size()) continue;
      Buffer& b = buffers_[static_cast<size_t>(buffer)];
      // A scale's ends in raw units: the text with its digits after the point.
      double scale = 1;
      // With DotNum 1, a CurveMax of 25.5 becomes 255; the fallbacks are raw units already and are
      // not scaled.
      for (int32_t d = e.Number("DotNum", 0); d > 0; --d) scale *= 10;
      const auto raw = [&](const std::string& key, int64_t fallback) {
        const auto it = e.keys.find(key);
        return it == e.keys.end() ? fallback : static_cast<int64_t>(std::strtod(it->second.c_str(), nullptr) * scale);
      };
      const bool global = e.Number("GlobeMinMax", 0) != 0;
      const std::pair<int64_t, int64_t> whole{raw("CurveMin", 0), raw("CurveMax", 999)};
      // Resizing keeps the ranges an earlier trend on the same buffer has set.
      b.ranges.resize(b.words, {0, 999});
      for (int32_t n = 1; n <= e.Number("nField", 0); ++n) {
        const std::string curve = std::to_string(n);
        const int32_t word = e.Number("MemPos" + curve, n - 1);
        if (word < 0 || word >= b.words) continue;
        b.ranges[static_cast<size_t>(word)] =
            global ? whole : std::pair{raw("LineCurveMin" + curve, 0), raw("LineCurveMax" + curve, 999)};
      }
    }
  }
}

// Compares each alarm's bit with the level from the previous call, so a bit that flips and returns
// between two calls leaves no trace. Coming and going both make an event, but only coming counts
// as an occurrence.
void PanelLog::FollowAlarms(const Registers& registers, uint32_t stamp, uint16_t year) {
  for (size_t i = 0; i < alarms_.size(); ++i) {
    Alarm& a = alarms_[i];
    // Sixteen alarms share a word: index 20 is bit 4 of word 1.
    const auto level = static_cast<uint16_t>((Word(registers, alarmAddress_, i / 16) >> (i % 16)) & 1);
    if (level == a.level) continue;
    a.level = level;
    const bool on = level == a.onLevel;
    // The second level differs from the first while the alarm is on.
    a.status = static_cast<uint16_t>(level | ((on ? 1 - level : level) << 4));
    if (on) ++a.occurrences;
    a.stamp = stamp;
    a.year = year;
    if (capacity_ == 0) continue;
    // The level goes in bit 15 above the index: alarm 3 at level 1 is 0x8003.
    events_.push_back({stamp, year, static_cast<uint16_t>(i | (level << 15))});
    while (events_.size() > capacity_) events_.pop_front();
  }
}

void PanelLog::Sample(const Registers& registers, uint32_t stamp, uint16_t year, uint32_t step) {
  for (Buffer& b : buffers_) {
    if (b.length == 0 || step % b.period != 0) continue;
    std::vector<uint16_t> sample(b.words);
    for (size_t k = 0; k < sample.size(); ++k) sample[k] = static_cast<uint16_t>(Word(registers, b.source, k));
    b.samples.push_back(std::move(sample));
    b.stamps.emplace_back(stamp, year);
    // Goes on counting after old samples are dropped; History derives the newest sample's position
    // from it.
    ++b.appended;
    // Samples and stamps are dropped together, so one index serves both.
    while (b.samples.size() > b.length) {
      b.samples.pop_front();
      b.stamps.pop_front();
    }
  }
}

void PanelLog::Animate(Registers& registers, uint32_t step) const {
  if (!alarms_.empty() && step % 6 == 0) {
    // One alarm after another comes and, a while later, goes.
    const size_t i = (step / 6) % alarms_.size();
    // With 10 alarms, step 18 flips alarm 3 and step 78 flips it back.
    std::vector<uint32_t>& words = registers[alarmAddress_];
    if (words.size() < alarms_.size() / 16 + 1) words.resize(alarms_.size() / 16 + 1, 0);
    words[i / 16] ^= 1u << (i % 16);
  }
  for (const Buffer& b : buffers_) {
    std::vector<uint32_t>& values = registers[b.source];
    if (values.size() < b.words) values.resize(b.words, 0);
    // A one-word source picks one of a few messages; wider ones count.
    if (b.words == 1) {
      // With a period of 5, steps 0 to 4 give 0, 5 to 9 give 1 and 10 to 14 give 2.
      values[0] = (step / b.period) % 3;
      continue;
    }
    for (size_t k = 0; k < b.words; ++k) {
      const auto [low, high] = k < b.ranges.size() ? b.ranges[k] : std::pair<int64_t, int64_t>{0, 999};
      // Runs from 0 to 999, each word at its own speed, and is then stretched over the range: word
      // 0 at step 100 has 300, which becomes 76 on a scale of 0 to 255.
      const auto count = static_cast<int64_t>((step * (k + 3) + k * 100) % 1000);
      values[k] = static_cast<uint32_t>(low + count * (high - low) / 999);
    }
  }
}

std::vector<PanelLog::AlarmView> PanelLog::AlarmViews() const {
  std::vector<AlarmView> out;
  for (const Alarm& a : alarms_) out.push_back({a.level == a.onLevel, a.occurrences, {a.stamp, a.year}});
  return out;
}

std::vector<PanelLog::EventView> PanelLog::EventViews() const {
  std::vector<EventView> out;
  for (const Event& e : events_) {
    const uint16_t alarm = e.word & 0x7FFF;
    const uint16_t level = e.word >> 15;
    // The on level decides, not the bit alone: an alarm with on level 0 came when bit 15 is clear.
    const bool came = alarm < alarms_.size() && level == alarms_[alarm].onLevel;
    out.push_back({alarm, came, {e.stamp, e.year}});
  }
  return out;
}

std::vector<uint8_t> PanelLog::States(uint32_t first, uint32_t wanted, uint32_t* count) const {
  platform::ByteWriter out;
  const size_t from = first == 0 ? 0 : first - 1;
  // Clips to the alarms there are: with 10 alarms, first 9 and wanted 5 yield two.
  const size_t n = from < alarms_.size() ? std::min<size_t>(wanted, alarms_.size() - from) : 0;
  for (size_t i = from; i < from + n; ++i) {
    out.U32LE(alarms_[i].stamp);
    out.U16LE(alarms_[i].year);
    out.U16LE(alarms_[i].status);
    out.U16LE(alarms_[i].occurrences);
  }
  *count = static_cast<uint32_t>(n);
  return out.Release();
}

// Here first counts from 0, unlike in States and History. The reply holds the total number of
// events, then the stamps of the chosen ones, then their words.
std::vector<uint8_t> PanelLog::Events(uint32_t first, uint32_t wanted, uint32_t* count) const {
  platform::ByteWriter out;
  out.U16LE(static_cast<uint16_t>(events_.size()));
  const size_t n = first < events_.size() ? std::min<size_t>(wanted, events_.size() - first) : 0;
  for (size_t i = first; i < first + n; ++i) {
    out.U32LE(events_[i].stamp);
    out.U16LE(events_[i].year);
  }
  for (size_t i = first; i < first + n; ++i) out.U16LE(events_[i].word);
  *count = static_cast<uint32_t>(n);
  return out.Release();
}

bool PanelLog::History(const std::vector<uint8_t>& request, std::vector<uint8_t>* reply) const {
  platform::ByteReader in(request);
  const uint16_t number = in.U16LE();
  const uint16_t flag = in.U16LE();
  const uint32_t first = in.U32LE();
  const uint32_t wanted = in.U32LE();
  // A short request or an unknown buffer number is refused with the reply left untouched.
  if (!in.ok() || number == 0 || number > buffers_.size()) return false;
  const Buffer& b = buffers_[number - 1u];
  const size_t from = first == 0 ? 0 : first - 1;
  const size_t n = from < b.samples.size() ? std::min<size_t>(wanted, b.samples.size() - from) : 0;
  const bool stamped = flag != 0 && b.stamped;
  platform::ByteWriter out;
  out.Zeros(6);
  out.U8(stamped ? 1 : 0);
  out.Zeros(5);
  out.U32LE(static_cast<uint32_t>(n));
  out.U32LE(static_cast<uint32_t>(b.samples.size()));
  // The newest sample's place in a ring of b.length slots: 12 appended with length 10 gives 1.
  out.U32LE(b.length ? (b.appended + b.length - 1) % b.length : 0);
  if (stamped) {
    for (size_t i = from; i < from + n; ++i) {
      out.U32LE(b.stamps[i].first);
      out.U16LE(b.stamps[i].second);
    }
  }
  // Sample words go out high byte first, unlike the little-endian fields before them.
  for (size_t i = from; i < from + n; ++i)
    for (uint16_t w : b.samples[i]) out.U16BE(w);
  *reply = out.Release();
  return true;
}

}  // namespace panelsim
