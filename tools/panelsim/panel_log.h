// The panel's own alarm table and history buffers, set up from the project's
// [Alarm] and [History] keys. Alarms follow the alarm words of the panel's
// registers (one bit an alarm, at the [Alarm] ReadVar address): every change of
// a bit is an event, and the alarm's state and count follow. History buffers
// take a sample of their source registers (the [History] ReadVar addresses)
// whenever asked to, oldest first, dropping the oldest once full.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/panelsim/project_panel.h"

namespace panelsim {

using Registers = std::map<std::array<uint8_t, 20>, std::vector<uint32_t>>;
using KeyLines = std::vector<std::pair<std::string, std::string>>;

// A time stamp as the panel stores it: packed date and time, and the year.
struct PanelStamp {
  uint32_t packed = 0;
  uint16_t year = 0;
};
PanelStamp StampNow();

class PanelLog {
 public:
  // The alarms and history buffers of a project; the words of a buffer a
  // history trend of its screens reads keep within that trend's scale
  // (CurveMin/CurveMax, or each curve's own) when animated.
  void Configure(const KeyLines& alarmKeys, const KeyLines& historyKeys, const std::vector<PanelScreen>& screens);

  // Follows the alarm words; `stamp` and `year` mark the events it finds.
  void FollowAlarms(const Registers& registers, uint32_t stamp, uint16_t year);
  // One sample of every buffer whose period has come (step counts the calls).
  void Sample(const Registers& registers, uint32_t stamp, uint16_t year, uint32_t step);
  // Moves the alarm words and the history sources on for a demo: an alarm
  // changes every sixth step; one-word sources go round 0, 1, 2 (a message's
  // state), wider ones count.
  void Animate(Registers& registers, uint32_t step) const;

  // Replies: request 35 (states from the 1-based `first`), 34 (events from the
  // 0-based `first`) and 33 (its 12-byte payload); the count in *count.
  std::vector<uint8_t> States(uint32_t first, uint32_t wanted, uint32_t* count) const;
  std::vector<uint8_t> Events(uint32_t first, uint32_t wanted, uint32_t* count) const;
  // Empty when the project has no such buffer.
  bool History(const std::vector<uint8_t>& request, std::vector<uint8_t>* reply) const;

  // What the panel's own alarm displays show: each alarm as it stands, and
  // the events oldest first.
  struct AlarmView {
    bool on = false;
    uint16_t occurrences = 0;
    PanelStamp stamp;
  };
  struct EventView {
    uint16_t alarm = 0;  // 0-based
    bool came = false;
    PanelStamp stamp;
  };
  std::vector<AlarmView> AlarmViews() const;
  std::vector<EventView> EventViews() const;

  uint16_t AlarmCount() const { return static_cast<uint16_t>(alarms_.size()); }
  size_t SampleCount(size_t buffer) const { return buffer < buffers_.size() ? buffers_[buffer].samples.size() : 0; }

 private:
  struct Alarm {
    uint16_t onLevel = 0;
    uint16_t level = 0;
    uint16_t status = 0;
    uint16_t occurrences = 0;
    uint32_t stamp = 0;
    uint16_t year = 0;
  };
  struct Event {
    uint32_t stamp = 0;
    uint16_t year = 0;
    uint16_t word = 0;
  };
  void FitToTrends(const std::vector<PanelScreen>& screens);

  struct Buffer {
    std::array<uint8_t, 20> source{};
    uint16_t words = 1;
    uint32_t length = 0;
    bool stamped = false;
    uint32_t period = 1;
    uint32_t appended = 0;
    // Each word's raw range while animated (0 to 999 unless a trend shows it).
    std::vector<std::pair<int64_t, int64_t>> ranges;
    std::deque<std::vector<uint16_t>> samples;
    std::deque<std::pair<uint32_t, uint16_t>> stamps;
  };

  std::array<uint8_t, 20> alarmAddress_{};
  std::vector<Alarm> alarms_;
  uint16_t capacity_ = 0;
  std::deque<Event> events_;
  std::vector<Buffer> buffers_;
};

}  // namespace panelsim
