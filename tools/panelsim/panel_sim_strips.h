// The alarm displays (Type 11) as the simulated panel draws them itself, for
// the viewers of its B and CE series, which show the panel's pictures of
// their rectangles instead of drawing them. Its own plain look:
//
//   tables     white, a one-pixel frame in "BorderColor"; from y = 2 one
//              row of 16 pixels per line, text from x = 4 in the built-in
//              bold font at half its size: the alarm number ("%03u",
//              "ShowAlarmNumber"), the date ("dd/mm", "ShowDate") and time
//              ("hh:mm:ss", "ShowTime") and "Alarm n". The alarm's
//              "AlarmColor<n>" (red when it has none) for an alarm that is
//              on or an event of its coming, grey (0x8410) for one that
//              went. "ShowGrid" draws a line in "GridColor" under each row.
//              History (SubType 1): the events, newest first, each marked
//              "O" (came) or "X" (went). Current alarms (2): the alarms on
//              now. Frequency (3): every alarm with its count after it, the
//              alarms never raised left out unless "DisplayZero".
//   sign (4)   black; the alarms on now, each as in the current table,
//              three blanks apart, sliding left by "MoveCount" pixels every
//              "MoveTime" ms (at least 1 ms).
//
// Touches: a pen down on a table row selects it (drawn white on blue), and
// while the pen is held the selection follows it from row to row; a pen
// down on the sign stops it, the next one lets it run on.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "tools/panelsim/panel_log.h"
#include "tools/panelsim/project_panel.h"

namespace panelsim {

// An alarm display drawn whole: its panel rectangle and pixels.
struct AlarmCanvas {
  RECT rect{};
  int width = 0;
  int height = 0;
  std::vector<uint16_t> pixels;  // rows top first
  bool Covers(int x, int y) const {
    return !pixels.empty() && x >= rect.left && x < rect.left + width && y >= rect.top && y < rect.top + height;
  }
  uint16_t At(int x, int y) const {
    return pixels[static_cast<size_t>(y - rect.top) * width + static_cast<size_t>(x - rect.left)];
  }
};

class AlarmDisplays {
 public:
  // The display of the main screen (the first of `open`) under the point
  // (x, y), drawn as it stands at nowMs; an empty canvas when there is none.
  // Only its rows from y to lastY carry text.
  AlarmCanvas Draw(const PanelProject& project, const std::vector<uint16_t>& open, const PanelLog& log, int x,
                   int y, int lastY, uint32_t nowMs) const;
  // A pen event (24, 25, 26) at a panel point of the screen.
  void Pen(const PanelProject& project, const std::vector<uint16_t>& open, uint32_t command, uint32_t screen,
           int32_t x, int32_t y, uint32_t nowMs);
  // The row selected in a table, -1 for none.
  int SelectedRow(uint16_t screen, uint32_t element) const;

  static constexpr int kRowHeight = 16;
  static constexpr int kFirstRow = 2;

 private:
  using Key = std::pair<uint16_t, uint32_t>;
  struct Sign {
    bool stopped = false;
    uint32_t heldOffset = 0;
  };
  std::map<Key, int> selected_;
  std::map<Key, Sign> signs_;
  Key held_{0, 0};
  bool holding_ = false;
};

}  // namespace panelsim
