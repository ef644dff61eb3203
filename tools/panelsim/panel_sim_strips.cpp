/*
 * Paints one alarm display into a buffer of 16-bit pixels and keeps the touch state that alters
 * the picture. Drawing and pen handling both find their element by panel point through the same
 * lookup, so a touch acts on the display that is seen there. Pen events write the selected row or
 * the stopped sign under a pair of screen number and element id; drawing only reads that state. A
 * picture is rebuilt from the log on each call: log entries become coloured text lines, and these
 * become rows of a table or one moving band.
 */
#include "tools/panelsim/panel_sim_strips.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vistell/gfx/font_blob.h"
#include "vistell/gfx/text_image.h"
#include "vistell/link/rpc_packet.h"

namespace panelsim {

namespace {

constexpr uint16_t kTypeAlarm = 11;
// RGB565 values: red in the top five bits, blue in the lowest five.
constexpr uint16_t kWhite = 0xFFFF, kBlack = 0x0000, kGrey = 0x8410, kRed = 0xF800, kBlue = 0x001F;
constexpr int kTextLeft = 4;
constexpr int kMaxSide = 1024;

// Borrows the pixel buffer, which must already hold w * h entries, rows top first, and must
// outlive the canvas.
struct Canvas {
  int w, h;
  std::vector<uint16_t>& px;
  // Points outside are dropped, so text may start left of the canvas or run past its edges; the
  // moving sign depends on this.
  void Put(int x, int y, uint16_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
  }
  // Both corners are included, so a one-pixel line passes the same coordinate twice. The range is
  // clipped to the canvas.
  void Fill(int x0, int y0, int x1, int y1, uint16_t c) {
    for (int y = std::max(y0, 0); y <= std::min(y1, h - 1); ++y)
      for (int x = std::max(x0, 0); x <= std::min(x1, w - 1); ++x) px[static_cast<size_t>(y) * w + x] = c;
  }
};

// The drawing library's built-in bold font at half size, read from the font's
// bytes: ink where two or more of the four pixels it stands for are.
GfxGlyph Glyph(unsigned char c) {
  const GfxFontBlob font{kGfxTextImageFont, kGfxTextImageFontBytes};
  GfxGlyph glyph;
  // Codes outside 0x20..0x7F are read as a blank.
  GfxReadBlobGlyph(font, GfxBlobLayout::kByte, c < 0x20 || c > 0x7F ? 0x20 : c, &glyph);
  return glyph;
}

// Must halve and round up exactly as DrawText advances (a glyph 7 wide takes 4), or the sign's
// parts would overlap or drift apart.
int TextWidth(const std::string& text) {
  int w = 0;
  for (unsigned char c : text) w += (Glyph(c).width + 1) / 2;
  return w;
}

void DrawText(Canvas& canvas, int x, int y, const std::string& text, uint16_t colour) {
  for (unsigned char c : text) {
    const GfxGlyph glyph = Glyph(c);
    const GfxRowKind kind = GfxGlyphRowKind(glyph);
    const int w = (glyph.width + 1) / 2, h = (glyph.height + 1) / 2;
    // A glyph that fails this test leaves no ink but still moves x on, which keeps the text as
    // long as TextWidth says.
    if (GfxGlyphFits(glyph, kind) && w > 0 && h > 0) {
      std::vector<uint8_t> ink(static_cast<size_t>(w) * h, 0);
      // Counts ink per 2 x 2 block: the source pixel in column 5, row 3 adds to cell (2, 1).
      GfxForEachGlyphBit(glyph.bits, glyph.width, glyph.height, kind,
                         [&](int k, int r) { ++ink[static_cast<size_t>(r / 2) * w + k / 2]; });
      for (int r = 0; r < h; ++r)
        for (int k = 0; k < w; ++k)
          if (ink[static_cast<size_t>(r) * w + k] >= 2) canvas.Put(x + k, y + r, colour);
    }
    x += w;
  }
}

std::string TwoDigits(uint32_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", v % 100);
  return text;
}

// Number, date and time of a row, as the element's keys ask.
std::string RowHead(const PanelElement& e, uint16_t alarm, const PanelStamp& stamp) {
  std::string head;
  if (e.Number("ShowAlarmNumber", 0)) {
    char number[8];
    // Alarms are counted from 0 inside and from 1 on the display: index 0 gives "001 ", and index
    // 999 wraps to "000 ".
    std::snprintf(number, sizeof number, "%03u ", static_cast<unsigned>(alarm + 1) % 1000);
    head += number;
  }
  // Seconds sit in bits 0-5, minutes in 6-11, hours in 12-16, the day in 18-22 and the month in
  // 24-27. So 0x031491DE reads as "05/03 " and "09:07:30 ".
  const uint32_t p = stamp.packed;
  if (e.Number("ShowDate", 0)) head += TwoDigits((p >> 18) & 0x1F) + "/" + TwoDigits((p >> 24) & 0xF) + " ";
  if (e.Number("ShowTime", 0))
    head += TwoDigits((p >> 12) & 0x1F) + ":" + TwoDigits((p >> 6) & 0x3F) + ":" + TwoDigits(p & 0x3F) + " ";
  return head;
}

std::string Message(uint16_t alarm) { return "Alarm " + std::to_string(alarm + 1); }

// The first matching key wins. Its value is read as decimal, so text that doesn't start with a
// number gives 0, which is black, not the red default.
uint16_t AlarmColour(const PanelProject& project, uint16_t alarm) {
  const std::string key = "AlarmColor" + std::to_string(alarm + 1);
  for (const auto& [k, v] : project.alarmKeys)
    if (k == key) return static_cast<uint16_t>(std::strtol(v.c_str(), nullptr, 10));
  return kRed;
}

struct Line {
  std::string text;
  uint16_t colour;
};

// A line's place in the result is its table row. The selection is kept by row, not by alarm, so it
// stays in place when the lines change.
std::vector<Line> TableLines(const PanelProject& project, const PanelElement& e, const PanelLog& log) {
  std::vector<Line> lines;
  const std::vector<PanelLog::AlarmView> alarms = log.AlarmViews();
  switch (e.SubType()) {
    case 1: {
      const std::vector<PanelLog::EventView> events = log.EventViews();
      // Walked from the back, which puts the list's last event in row 0.
      for (auto it = events.rbegin(); it != events.rend(); ++it)
        lines.push_back({RowHead(e, it->alarm, it->stamp) + (it->came ? "O " : "X ") + Message(it->alarm),
                         it->came ? AlarmColour(project, it->alarm) : kGrey});
      break;
    }
    case 2:
      for (size_t i = 0; i < alarms.size(); ++i)
        if (alarms[i].on)
          lines.push_back({RowHead(e, static_cast<uint16_t>(i), alarms[i].stamp) + Message(static_cast<uint16_t>(i)),
                           AlarmColour(project, static_cast<uint16_t>(i))});
      break;
    case 3:
      for (size_t i = 0; i < alarms.size(); ++i) {
        // A skipped alarm moves those after it up one row, so row and alarm index are sure to
        // agree only with "DisplayZero" set.
        if (alarms[i].occurrences == 0 && !e.Number("DisplayZero", 0)) continue;
        const auto alarm = static_cast<uint16_t>(i);
        lines.push_back({RowHead(e, alarm, alarms[i].stamp) + Message(alarm) + "  " +
                             std::to_string(alarms[i].occurrences),
                         alarms[i].on ? AlarmColour(project, alarm) : kGrey});
      }
      break;
    default:
      break;
  }
  return lines;
}

// Text only in the rows that meet the element's rows from..to.
void DrawTable(Canvas& c, const PanelProject& project, const PanelElement& e, const PanelLog& log, int selected,
               int from, int to) {
  c.Fill(0, 0, c.w - 1, c.h - 1, kWhite);
  const std::vector<Line> lines = TableLines(project, e, log);
  const bool grid = e.Number("ShowGrid", 0) != 0;
  const auto gridColour = static_cast<uint16_t>(e.Number("GridColor", kGrey));
  // Runs on to a last row that is cut off: at height 100 the tops are 2, 18 and so on to 98, seven
  // rows, of which Pen lets six be selected. Lines beyond that are not shown.
  for (int row = 0; AlarmDisplays::kFirstRow + row * AlarmDisplays::kRowHeight < c.h; ++row) {
    const int top = AlarmDisplays::kFirstRow + row * AlarmDisplays::kRowHeight;
    const int bottom = top + AlarmDisplays::kRowHeight - 1;
    const bool chosen = row == selected;
    // Filled before the text, which would otherwise be covered. A selected row is marked even when
    // it has no line.
    if (chosen) c.Fill(1, top, c.w - 2, bottom, kBlue);
    // With from 20 and to 30, row 1 (18..33) gets its text and row 0 (2..17) doesn't.
    if (static_cast<size_t>(row) < lines.size() && bottom >= from && top <= to)
      DrawText(c, kTextLeft, top, lines[row].text, chosen ? kWhite : lines[row].colour);
    if (grid) c.Fill(1, bottom, c.w - 2, bottom, gridColour);
  }
  const auto border = static_cast<uint16_t>(e.Number("BorderColor", kBlack));
  // The frame comes last because long text may have run over it.
  c.Fill(0, 0, c.w - 1, 0, border);
  c.Fill(0, c.h - 1, c.w - 1, c.h - 1, border);
  c.Fill(0, 0, 0, c.h - 1, border);
  c.Fill(c.w - 1, 0, c.w - 1, c.h - 1, border);
}

// Depends on the clock alone, so drawings at the same nowMs agree. The division comes first and
// makes whole steps: at 100 ms, with 40 ms a step and 3 pixels each, it gives 2 * 3 = 6. The lower
// bounds prevent a division by zero and a move to the right.
uint32_t SignOffset(const PanelElement& e, uint32_t nowMs) {
  const auto step = static_cast<uint32_t>(std::max(e.Number("MoveTime", 40), 1));
  return nowMs / step * static_cast<uint32_t>(std::max(e.Number("MoveCount", 1), 0));
}

void DrawSign(Canvas& c, const PanelProject& project, const PanelElement& e, const PanelLog& log, uint32_t offset) {
  c.Fill(0, 0, c.w - 1, c.h - 1, kBlack);
  const std::vector<PanelLog::AlarmView> alarms = log.AlarmViews();
  std::vector<Line> parts;
  int band = 0;
  for (size_t i = 0; i < alarms.size(); ++i) {
    if (!alarms[i].on) continue;
    const auto alarm = static_cast<uint16_t>(i);
    parts.push_back({RowHead(e, alarm, alarms[i].stamp) + Message(alarm) + "   ", AlarmColour(project, alarm)});
    band += TextWidth(parts.back().text);
  }
  // With no alarm on, the sign stays black.
  if (parts.empty() || band <= 0) return;
  // The band enters at the right edge and leaves at the left.
  const int run = band + c.w;
  // For a band of 300 on a width of 200, run is 500: offset 0 puts x at 200, just off the right
  // edge, offset 499 at -299 with one column left, and 500 starts over.
  int x = c.w - static_cast<int>(offset % static_cast<uint32_t>(run));
  const int y = (c.h - AlarmDisplays::kRowHeight) / 2;
  for (const Line& part : parts) {
    DrawText(c, x, y, part.text, part.colour);
    x += TextWidth(part.text);
  }
}

// Right and bottom belong to the rectangle, hence the + 1 wherever a width or height is taken from
// it.
bool Inside(const RECT& r, int32_t x, int32_t y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

// The topmost alarm display of the main screen under the point.
const PanelElement* DisplayAt(const PanelProject& project, const std::vector<uint16_t>& open, int32_t x, int32_t y,
                              uint16_t* screen) {
  if (open.empty()) return nullptr;
  const PanelElement* hit = nullptr;
  for (const PanelScreen& s : project.screens) {
    // Only the first open screen counts. The search doesn't stop at a hit, so of overlapping
    // displays the last in the list wins.
    if (s.number != open.front()) continue;
    for (const PanelElement& e : s.elements)
      if (e.Type() == kTypeAlarm && e.SubType() >= 1 && e.SubType() <= 4 && Inside(e.rect, x, y)) hit = &e;
    *screen = s.number;
  }
  return hit;
}

}  // namespace

AlarmCanvas AlarmDisplays::Draw(const PanelProject& project, const std::vector<uint16_t>& open, const PanelLog& log,
                                int x, int y, int lastY, uint32_t nowMs) const {
  AlarmCanvas out;
  uint16_t screen = 0;
  const PanelElement* e = DisplayAt(project, open, x, y, &screen);
  if (!e) return out;
  const int w = e->rect.right - e->rect.left + 1, h = e->rect.bottom - e->rect.top + 1;
  // The canvas returned here has no pixels, so its Covers is false everywhere.
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return out;
  out.rect = e->rect;
  out.width = w;
  out.height = h;
  out.pixels.assign(static_cast<size_t>(w) * h, kWhite);
  Canvas canvas{w, h, out.pixels};
  const Key key{screen, e->id};
  if (e->SubType() == 4) {
    // Looked up without inserting, as Draw is const; a sign never touched has no entry and runs.
    auto sign = signs_.find(key);
    const bool stopped = sign != signs_.end() && sign->second.stopped;
    DrawSign(canvas, project, *e, log, stopped ? sign->second.heldOffset : SignOffset(*e, nowMs));
  } else {
    // The text range turns from panel rows into canvas rows here.
    DrawTable(canvas, project, *e, log, SelectedRow(screen, e->id), y - e->rect.top, lastY - e->rect.top);
  }
  return out;
}

void AlarmDisplays::Pen(const PanelProject& project, const std::vector<uint16_t>& open, uint32_t command,
                        uint32_t screen, int32_t x, int32_t y, uint32_t nowMs) {
  // Ends the drag only; the selection and a stopped sign stay as they are.
  if (command == kCmdPenUp) {
    holding_ = false;
    return;
  }
  const PanelElement* e = nullptr;
  if (command == kCmdPenDown) {
    holding_ = false;
    uint16_t shown = 0;
    e = DisplayAt(project, open, x, y, &shown);
    // The press must name the main screen, or a touch meant for another window would act on the
    // display beneath it.
    if (!e || shown != screen) return;
    holding_ = true;
    held_ = {shown, e->id};
    if (e->SubType() == 4) {
      Sign& sign = signs_[held_];
      // Draw reads this offset only while the sign is stopped; a running sign takes its place from
      // the clock.
      sign.heldOffset = SignOffset(*e, nowMs);
      sign.stopped = !sign.stopped;
      return;
    }
  } else if (command == kCmdPenMove && holding_) {
    // Finds the held table by its key, not by the point, so the drag goes on when the pen leaves
    // the rectangle.
    for (const PanelScreen& s : project.screens)
      if (s.number == held_.first)
        for (const PanelElement& candidate : s.elements)
          if (candidate.id == held_.second) e = &candidate;
    if (!e || e->SubType() == 4) return;
  } else {
    return;
  }
  // The row under the pen, held to the rows the table has room for.
  const int rows = std::max((e->rect.bottom - e->rect.top + 1 - kFirstRow) / kRowHeight, 1);
  // With the table's top at 50, a pen at y 90 gives (90 - 50 - 2) / 16 = row 2.
  const int row = (y - e->rect.top - kFirstRow) / kRowHeight;
  // Above the first row counts as row 0, below the last full row as that row. Since rows is at
  // least 1, the clamp's bounds stay in order.
  selected_[held_] = std::clamp(y < e->rect.top + kFirstRow ? 0 : row, 0, rows - 1);
}

// The -1 matches no row in DrawTable, so an untouched table shows no highlight.
int AlarmDisplays::SelectedRow(uint16_t screen, uint32_t element) const {
  auto it = selected_.find({screen, element});
  return it == selected_.end() ? -1 : it->second;
}

}  // namespace panelsim
