/*
 * Draws the project's alarms in three scrolling tables (history, active alarms, occurrence counts)
 * and in a banner that moves through its box. CAlarmTableBox::Paint takes the alarm table lock,
 * lets the derived PaintRows draw, and paints the scroll bar from the totals the rows have just
 * set. The history table draws rows its Refresh copied earlier; the other two walk the live
 * records at every paint. The banner's Refresh advances a pixel offset, which its Paint turns into
 * repeated copies of one strip. PaintRows and the table overload of MeasureBanner run with the
 * lock already held.
 */
#include "vistell/elements/alarm_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/byte_io.h"
#include "vistell/core/alarm_service.h"
#include "vistell/core/element_keys.h"
#include "vistell/core/globals.h"
#include "vistell/core/panel_stamp.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/date_text.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/pipe_bevel.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_box.h"
#include "vistell/gfx/text_draw.h"

namespace {

constexpr size_t kTextSize = 64;
constexpr int kGap = 10;
// The low 15 bits of a history word are the alarm's index and bit 15 is the level of the event:
// 0x8005 is index 5 at level 1.
constexpr uint16_t kIndexBits = 0x7FFF;
constexpr int kBandFrame = 5;

GfxColour Colour(uint32_t value) { return static_cast<GfxColour>(value); }

int TextWidth(const char* text, int font) { return GfxGetTextWidth(text, 0, font); }

// Width and height of an alarm's message picture; false without one.
bool MessagePicture(uint16_t index, int32_t* key, int* w, int* h) {
  *key = GetAlarmTextOffset(index);
  *w = *h = 0;
  // An alarm without a text skips the size call, so w and h stay 0 and callers can add the width
  // without testing the result.
  return *key != -1 && TextPictureSize(*key, w, h);
}

// The index must lie within records; the callers run it over records.size().
bool Listed(const AlarmTable& t, uint16_t index) REQUIRES(AlarmTableLock()) { return GetAlarmTextOffset(index) != -1 && IsAlarmActive(t.records[index]); }

}  // namespace

// With no languages the table's single message font serves. Otherwise the current language picks
// from messageFonts, and one past the end of the list gets font 0: with two fonts listed, language
// 2 falls back to 0.
int AlarmMessageFont(const AlarmTable& table) {
  if (g_TotalLanguage == 0) return table.messageFont;
  const size_t language = g_CurrentLanguage.load();
  return language < table.messageFonts.size() ? table.messageFonts[language] : 0;
}

// ---- what the three tables share ----

void CAlarmTableBox::Init() {
  CElement::Init();
  scroll_ = TableScroll{};
  scroll_.bar.barFlags = kGfxScrollHorizontal | kGfxScrollVertical;
  scroll_.bar.capture = 0;
}

void CAlarmTableBox::StartVisit() {
  // A table shown again starts as the layout left it: at the first row and
  // column, none counted. Kept from the visit before, its totals would lay
  // the thumb out against the far arrow and scroll the rows to their end.
  ResetTableScroll(scroll_.bar, drawingWidth_, drawingHeight_);
  scroll_.bar.vPage = VisibleRows();
  scroll_.bar.vTotal = scroll_.bar.hTotal = 0;
  SetDirty();
}

uint32_t CAlarmTableBox::ModeWord() const { return GfxDateTimeMode(showTime_, showDate_, timeFmt_, dateFmt_); }

// Whole rows that fit above the horizontal scroll bar: a height of 200 with a 20 pixel bar and 24
// pixel rows gives 180 / 24 = 7. Without an alarm table, a row height or any room the answer is 0.
uint16_t CAlarmTableBox::VisibleRows() const {
  const AlarmTable* t = g_AlarmTable;
  const int rowHeight = t ? GfxGetTextHeight("A", AlarmMessageFont(*t)) : 0;
  const int room = drawingHeight_ - g_GfxScrollBarWidth;
  return rowHeight > 0 && room > 0 ? static_cast<uint16_t>(room / rowHeight) : 0;
}

int CAlarmTableBox::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<CAlarmTableBox> keys{
      {element_keys::kShowTime,
       [](CAlarmTableBox& self, const KeyArgs& a) {
         self.showTime_ = a.Flag();
         ResetTableScroll(self.scroll_.bar, self.drawingWidth_, self.drawingHeight_);
         self.scroll_.bar.vPage = self.VisibleRows();
       }},
      {element_keys::kTimeFmt,
       [](CAlarmTableBox& self, const KeyArgs& a) { self.timeFmt_ = static_cast<uint8_t>(a.Number()); }},
      {element_keys::kShowDate, [](CAlarmTableBox& self, const KeyArgs& a) { self.showDate_ = a.Flag(); }},
      {element_keys::kDateFmt,
       [](CAlarmTableBox& self, const KeyArgs& a) { self.dateFmt_ = static_cast<uint8_t>(a.Number()); }},
      {"ShowAlarmNumber", [](CAlarmTableBox& self, const KeyArgs& a) { self.showNumber_ = a.Flag(); }},
      {"StateColor",
       [](CAlarmTableBox& self, const KeyArgs& a) { self.stateColour_ = static_cast<uint32_t>(a.Number()); }},
      {"DisplayZero",
       [](CAlarmTableBox& self, const KeyArgs& a) { self.displayZero_ = static_cast<uint8_t>(a.Number()); }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

int CAlarmTableBox::PenDown(int x, int y) { return TablePenDown(scroll_, *this, x, y, TablePress::kStepOrArm); }
int CAlarmTableBox::PenUp(int, int) { return TablePenUp(scroll_); }
int CAlarmTableBox::PenMove(int x, int y) { return TablePenMove(scroll_, *this, x, y); }

void CAlarmTableBox::PaintScrollBar(GfxContext* ctx, int x, int y) {
  PaintTableScrollBar(ctx, x, y, drawingWidth_, drawingHeight_, scroll_, borderColour_);
}

// The order matters: PaintRows sets the scroll totals, so the bar comes after it, and bar and
// outline are drawn over rows that run past the row area. The lock is held for the rows only.
// Without an alarm table the box stays empty but keeps its bar and outline.
void CAlarmTableBox::Paint(GfxContext* ctx) {
  const ElementState& state = PaintState(*this);
  GfxFillRect(ctx, 0, 0, drawingWidth_ - 1, drawingHeight_ - 1, Colour(state.backColour));
  if (g_AlarmTable) {
    platform::ScopedLock hold(AlarmTableLock());
    PaintRows(ctx, 0, 0);
  }
  PaintScrollBar(ctx, 0, 0);
  GfxSetPenColour(ctx, Colour(borderColour_));
  GfxDrawBoxOutline(ctx, 0, 0, drawingWidth_ - 1, drawingHeight_ - 1);
}

void CAlarmTableBox::ClearTotals() {
  // A table that stays empty is laid out once, when its last row goes, and not at every paint.
  if (scroll_.bar.vTotal == 0) return;
  scroll_.bar.vTotal = 0;
  scroll_.bar.hTotal = 0;
  GfxLayoutScrollBars(drawingWidth_, drawingHeight_, &scroll_.bar, 0, 0, 0);
}

// The vertical bar is laid out at every call, the horizontal one only when its range changes. A
// column is one scroll bar width in pixels, the unit PaintRows multiplies back into a shift: a
// widest row of 410 with a 20 pixel bar gives 410 / 20 + 1 = 21 columns.
void CAlarmTableBox::KeepTotals(uint32_t rows, int widest) {
  GfxScrollBar& bar = scroll_.bar;
  bar.vTotal = rows;
  GfxLayoutVerticalScrollBar(drawingWidth_, drawingHeight_, &bar, 0, 0, 0);
  const uint32_t columns = static_cast<uint32_t>(std::max(widest, 0) / g_GfxScrollBarWidth + 1);
  if (columns != bar.hTotal) {
    bar.hTotal = columns;
    // The thumb follows the column the operator left the rows at: kept in
    // place, a thumb that filled the track would lie against the far arrow
    // and pull the rows to their last columns.
    if (bar.hTotal > bar.hPage) bar.hPosition = std::min<uint32_t>(bar.hPosition, bar.hTotal - bar.hPage);
    GfxLayoutHorizontalScrollBar(drawingWidth_, drawingHeight_, &bar, 1, 0, 0);
  }
}

// One drop serves all rows, measured on the message of the record at parseCursor: 24 pixel rows
// and an 18 pixel picture give 6 / 2 + 1 = 4. Without such a record or picture it is 0.
int CAlarmTableBox::PictureDrop(const AlarmTable& t, int rowHeight) const {
  int32_t key = -1;
  int w = 0, h = 0;
  if (t.parseCursor >= t.records.size() || !MessagePicture(t.parseCursor, &key, &w, &h)) return 0;
  return std::abs(rowHeight - h) / 2 + 1;
}

// Numbers start at 1 and have at least three digits: index 0 reads 001, index 1234 reads 1235.
void CAlarmTableBox::NumberText(uint16_t index, char* text, size_t size) {
  std::snprintf(text, size, "%03u", static_cast<unsigned>(index) + 1);
}

void CAlarmTableBox::StampText(uint32_t packed, uint16_t year, char* text, size_t size) const {
  // The formatter adds to what the buffer holds for an unknown time form.
  text[0] = '\0';
  GfxFormatDateTime(ModeWord(), packed, year, text, size);
}

// Measured from sample digits and the date form, not from the row's own text, so all rows of a
// table get the same head width. This serves the scroll range; PaintRowHead places its parts by
// their real widths.
int CAlarmTableBox::RowHeadWidth(const AlarmTable& t, uint16_t index, int font) const {
  (void)t;
  (void)index;
  int width = showNumber_ ? TextWidth("888 ", font) : 0;
  if (showTime_ || showDate_) width += GfxGetDateTimeTextWidth(ModeWord(), font);
  return width;
}

// Returns how far from x the message starts, 0 when number and stamp are both hidden. A number 30
// pixels wide puts the stamp at 40; the 2 pixel inset of the number is not counted. The index must
// lie within t.records.
int CAlarmTableBox::PaintRowHead(GfxContext* ctx, const AlarmTable& t, uint16_t index, int x, int y, int font) const {
  const AlarmRecord& r = t.records[index];
  char text[kTextSize];
  int x0 = 0;
  if (showNumber_) {
    NumberText(index, text, sizeof text);
    GfxSetPenColour(ctx, Colour(r.colour));
    GfxDrawText(ctx, x + x0 + 2, y, text);
    x0 += TextWidth(text, font) + kGap;
  }
  if (showTime_ || showDate_) {
    StampText(r.dateTime, r.year, text, sizeof text);
    GfxSetPenColour(ctx, Colour(stateColour_));
    GfxDrawText(ctx, x + x0, y, text);
    x0 += TextWidth(text, font) + kGap;
  }
  return x0;
}

// ---- alarm history ----

void CAlarmPart1Box::Init() {
  CAlarmTableBox::Init();
  // Stays false until the project gives a StateColor; until then the table copies no events and
  // paints an empty box.
  hasRows_ = false;
  rowStamps_.clear();
  rowAlarms_.clear();
}

void CAlarmPart1Box::StartVisit() {
  CAlarmTableBox::StartVisit();
  // The rows copied on the visit before are not shown again: this visit's first
  // refresh copies them anew, and the picture carries their date.
  rowStamps_.clear();
  rowAlarms_.clear();
}

int CAlarmPart1Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  // The rows are counted again from the font at every paint (the first
  // project of a run is read before the system fonts are), so the arrays are
  // made by the first refresh that finds events.
  static const ElementKeys<CAlarmPart1Box> keys{
      {"StateColor",
       [](CAlarmPart1Box& self, const KeyArgs&) {
         self.hasRows_ = true;
         self.rowStamps_.clear();
         self.rowAlarms_.clear();
       }},
  };
  // StateColor is taken twice: the base stores the colour, then the keys above switch the rows on.
  // The answer returned is the base's, which has already passed keys it does not know to CElement.
  const int handled = CAlarmTableBox::ParseProperty(cursor, key, value);
  keys.Parse(*this, cursor, key, value);
  return handled;
}

// Copies the page of events under the thumb for PaintRows to draw later. The layout has to come
// before the copy, since it may move vPosition, from which the list is built. When no list can be
// built, the rows copied before stay.
void CAlarmPart1Box::Refresh() {
  if (!hasRows_) return;
  scroll_.bar.vPage = VisibleRows();
  uint16_t count = scroll_.bar.vPage;
  // The rows are copied from where the paint puts the thumb for the event
  // total: a thumb at the end follows the newest events, and rows copied
  // from the first row of a table shown anew would stand under it.
  platform::ScopedLock hold(AlarmTableLock());
  if (g_AlarmTable != nullptr && g_AlarmTable->eventTotal != 0 && g_AlarmTable->eventTotal != scroll_.bar.vTotal) {
    scroll_.bar.vTotal = g_AlarmTable->eventTotal;
    GfxLayoutVerticalScrollBar(drawingWidth_, drawingHeight_, &scroll_.bar, 0, 0, 0);
  }
  ReplyBuffer list;
  const int size = BuildActiveAlarmList(static_cast<uint16_t>(scroll_.bar.vPosition), &count, list.Out(), 0);
  if (size <= 0 || !list) return;
  // The list holds the event total, n stamps and n alarm words.
  const size_t n = (static_cast<size_t>(size) - 2) / 8;
  // Eight bytes a row are one stamp and a two-byte word, so a reply of 42 bytes holds (42 - 2) / 8
  // = 5 rows. All stamps come before the first word, so they are taken from the reader even when
  // neither time nor date is shown.
  platform::ByteReader in(list.get(), static_cast<size_t>(size));
  in.Skip(2);
  const std::string_view stamps = in.Take(n * kAlarmEventBytes);
  rowStamps_.clear();
  if (showTime_ || showDate_) rowStamps_.assign(stamps.begin(), stamps.end());
  rowAlarms_.resize(n);
  for (size_t k = 0; k < n; ++k) rowAlarms_[k] = in.U16LE();
}

void CAlarmPart1Box::Paint(GfxContext* ctx) {
  if (hasRows_) {
    CAlarmTableBox::Paint(ctx);
    return;
  }
  const ElementState& state = PaintState(*this);
  GfxFillRect(ctx, 0, 0, drawingWidth_ - 1, drawingHeight_ - 1, Colour(state.backColour));
  PaintScrollBar(ctx, 0, 0);
  GfxSetPenColour(ctx, Colour(borderColour_));
  GfxDrawBoxOutline(ctx, 0, 0, drawingWidth_ - 1, drawingHeight_ - 1);
}

// Goes over the copied rows twice: first to find the widest for the scroll bar, then to draw. An
// index the alarm table does not hold ends both passes; the second puts an error text in that row
// and draws nothing below it.
void CAlarmPart1Box::PaintRows(GfxContext* ctx, int x, int y) {
  const AlarmTable& t = *g_AlarmTable;
  const int font = AlarmMessageFont(t);
  const int rowHeight = GfxGetTextHeight("A", font);
  scroll_.bar.vPage = VisibleRows();
  GfxSetFont(ctx, font);
  if (t.eventTotal == 0) return ClearTotals();
  // The page or the event total may have changed since the refresh copied the rows, so the
  // smallest of the three counts holds.
  const size_t rows = std::min({rowAlarms_.size(), size_t{scroll_.bar.vPage}, size_t{t.eventTotal}});
  const int shift = static_cast<int>(scroll_.bar.hPosition) * g_GfxScrollBarWidth;
  const int xWidth = TextWidth("X", font);
  int prefix = xWidth + kGap + (showNumber_ ? TextWidth("888 ", font) : 0);
  if (showTime_ || showDate_) prefix += GfxGetDateTimeTextWidth(ModeWord(), font);
  int widest = 0;
  for (size_t i = 0; i < rows; ++i) {
    const uint16_t index = rowAlarms_[i] & kIndexBits;
    if (index >= t.alarmCount || index >= t.records.size()) break;
    int32_t key = -1;
    int pw = 0, ph = 0;
    const bool picture = MessagePicture(index, &key, &pw, &ph);
    widest = std::max(widest, prefix + xWidth + kGap + (picture ? pw + kGap : 0));
  }
  KeepTotals(t.eventTotal, widest);
  const int drop = PictureDrop(t, rowHeight);
  char text[kTextSize];
  for (size_t i = 0; i < rows; ++i) {
    const int top = y + static_cast<int>(i) * rowHeight;
    const int left = x - shift;
    const uint16_t word = rowAlarms_[i];
    const uint16_t index = word & kIndexBits;
    if (index >= t.alarmCount || index >= t.records.size()) {
      GfxSetPenColour(ctx, g_GfxBrightRedColour);
      GfxDrawText(ctx, left + 2, top, "Alarm Data Error !!!");
      return;
    }
    const AlarmRecord& r = t.records[index];
    GfxSetPenColour(ctx, Colour(r.colour));
    // O marks an event at the alarm's on level, X one at the other level: with onLevel 1, word
    // 0x8005 shows O and 0x0005 shows X.
    GfxDrawText(ctx, left + 2, top, ((word >> 15) & 1u) == r.onLevel ? "O" : "X");
    int x0 = xWidth + kGap;
    if (showNumber_) {
      NumberText(index, text, sizeof text);
      GfxDrawText(ctx, left + x0 + 2, top, text);
      x0 += TextWidth(text, font) + kGap;
    }
    // The stamps are missing when time and date were both hidden at the refresh, hence the test on
    // their size.
    if ((showTime_ || showDate_) && rowStamps_.size() >= (i + 1) * kAlarmEventBytes) {
      const PanelStamp stamp = StampAt(rowStamps_, i);
      StampText(stamp.dateTime, stamp.year, text, sizeof text);
      GfxSetPenColour(ctx, Colour(stateColour_));
      GfxDrawText(ctx, left + x0, top, text);
      x0 += TextWidth(text, font) + kGap;
    }
    const int32_t key = GetAlarmTextOffset(index);
    if (key != -1) {
      GfxSetPenColour(ctx, Colour(r.colour));
      GfxDrawTextPictureAt(ctx, left + x0, top + drop, key, nullptr);
    }
  }
}

// ---- current alarms ----

void CAlarmPart2Box::PaintRows(GfxContext* ctx, int x, int y) {
  // The first loop gathers the rows in view and the second draws them, once KeepTotals has their
  // widest. Only gathered rows are measured, so the horizontal range can change as the operator
  // scrolls down.
  const AlarmTable& t = *g_AlarmTable;
  const int font = AlarmMessageFont(t);
  const int rowHeight = GfxGetTextHeight("A", font);
  scroll_.bar.vPage = VisibleRows();
  GfxSetFont(ctx, font);
  if (t.activeCount == 0) return ClearTotals();
  if (scroll_.bar.vPage == 0) return;
  const int shift = static_cast<int>(scroll_.bar.hPosition) * g_GfxScrollBarWidth;
  const int drop = PictureDrop(t, rowHeight);
  struct Row {
    uint16_t index;
    int32_t key;
    int width;
  };
  std::vector<Row> rows;
  uint32_t listed = 0;
  int widest = 0;
  // Stops at vPage + 1 rows, the last one for the part row at the bottom: with vPage 7 and
  // vPosition 3, three listed alarms are passed over and up to eight gathered.
  for (size_t i = 0; i < t.records.size() && rows.size() <= scroll_.bar.vPage; ++i) {
    const auto index = static_cast<uint16_t>(i);
    if (!Listed(t, index)) continue;
    if (listed++ < scroll_.bar.vPosition) continue;
    int32_t key = -1;
    int pw = 0, ph = 0;
    MessagePicture(index, &key, &pw, &ph);
    const int width = RowHeadWidth(t, index, font) + pw + kGap;
    widest = std::max(widest, width);
    rows.push_back({index, key, width});
  }
  KeepTotals(t.activeCount, widest);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int top = y + static_cast<int>(i) * rowHeight;
    const int left = x - shift;
    const int x0 = PaintRowHead(ctx, t, rows[i].index, left, top, font);
    GfxSetPenColour(ctx, Colour(t.records[rows[i].index].colour));
    GfxDrawTextPictureAt(ctx, left + x0, top + drop, rows[i].key, nullptr);
  }
}

// ---- frequency ----

void CAlarmPart3Box::Init() {
  CAlarmTableBox::Init();
  displayZero_ = 0;
}

// Lists alarms that have a message and, unless displayZero_ is set, at least one occurrence, with
// the count after the message. They keep the order of the records and are not sorted by count.
void CAlarmPart3Box::PaintRows(GfxContext* ctx, int x, int y) {
  const AlarmTable& t = *g_AlarmTable;
  const int font = AlarmMessageFont(t);
  const int rowHeight = GfxGetTextHeight("A", font);
  scroll_.bar.vPage = VisibleRows();
  GfxSetFont(ctx, font);
  if (t.messageCount == 0) return ClearTotals();
  if (scroll_.bar.vPage == 0) return;
  const int shift = static_cast<int>(scroll_.bar.hPosition) * g_GfxScrollBarWidth;
  const int drop = PictureDrop(t, rowHeight);
  char text[kTextSize];
  uint32_t counted = 0;
  uint32_t painted = 0;
  int widest = 0;
  std::vector<uint16_t> rows;
  for (size_t i = 0; i < t.records.size(); ++i) {
    const auto index = static_cast<uint16_t>(i);
    if (GetAlarmTextOffset(index) == -1) continue;
    if (GetAlarmOccurrences(index) == 0 && !displayZero_) continue;
    // The walk counts up to and including the first alarm below the rows.
    ++counted;
    if (counted <= scroll_.bar.vPosition) continue;
    if (painted > scroll_.bar.vPage) break;
    int32_t key = -1;
    int pw = 0, ph = 0;
    MessagePicture(index, &key, &pw, &ph);
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(GetAlarmOccurrences(index)));
    widest = std::max(widest, RowHeadWidth(t, index, font) + pw + kGap + TextWidth(text, font) + kGap);
    rows.push_back(index);
    ++painted;
  }
  // The total is what the walk has counted, not all alarms that qualify: with vPage 7 and
  // vPosition 3 it passes three, gathers eight and stops at the twelfth, so 12 is kept even if 50
  // qualify. It grows as the operator scrolls down.
  KeepTotals(counted, widest);
  for (size_t i = 0; i < rows.size(); ++i) {
    const uint16_t index = rows[i];
    const int top = y + static_cast<int>(i) * rowHeight;
    const int left = x - shift;
    int x0 = PaintRowHead(ctx, t, index, left, top, font);
    int32_t key = -1;
    int pw = 0, ph = 0;
    MessagePicture(index, &key, &pw, &ph);
    GfxSetPenColour(ctx, Colour(t.records[index].colour));
    GfxDrawTextPictureAt(ctx, left + x0, top + drop, key, nullptr);
    x0 += pw + kGap;
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(GetAlarmOccurrences(index)));
    GfxDrawText(ctx, left + x0, top, text);
  }
}

// ---- moving sign ----

void CAlarmPart4Box::Init() {
  CElement::Init();
  offset_ = 0;
  lastStep_ = 0;
  lastActive_ = 0;
}

int CAlarmPart4Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<CAlarmPart4Box> keys{
      {element_keys::kShowTime, [](CAlarmPart4Box& self, const KeyArgs& a) { self.showTime_ = a.Flag(); }},
      {element_keys::kShowDate, [](CAlarmPart4Box& self, const KeyArgs& a) { self.showDate_ = a.Flag(); }},
      {"ShowAlarmNumber", [](CAlarmPart4Box& self, const KeyArgs& a) { self.showNumber_ = a.Flag(); }},
      {element_keys::kTimeFmt,
       [](CAlarmPart4Box& self, const KeyArgs& a) { self.timeFmt_ = static_cast<uint8_t>(a.Number()); }},
      {element_keys::kDateFmt,
       [](CAlarmPart4Box& self, const KeyArgs& a) { self.dateFmt_ = static_cast<uint8_t>(a.Number()); }},
      {"StateColor",
       [](CAlarmPart4Box& self, const KeyArgs& a) { self.stateColour_ = static_cast<uint32_t>(a.Number()); }},
      {"MoveCount", [](CAlarmPart4Box& self, const KeyArgs& a) { self.moveCount_ = static_cast<uint8_t>(a.Number()); }},
      {"MoveTime", [](CAlarmPart4Box& self, const KeyArgs& a) { self.moveTime_ = static_cast<uint16_t>(a.Number()); }},
      {"Direction", [](CAlarmPart4Box& self, const KeyArgs& a) { self.direction_ = static_cast<uint8_t>(a.Number()); }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

// For Refresh, which has released the lock by then. Paint holds it already and calls the overload
// below.
uint16_t CAlarmPart4Box::MeasureBanner() const {
  if (!g_AlarmTable) return 0;
  platform::ScopedLock hold(AlarmTableLock());
  return MeasureBanner(*g_AlarmTable);
}

// Length of one copy of the strip along its way. For directions 0 and 1 it adds the widths of the
// shown parts, each with a gap after it; for 2 and 3 it is one common row height for each listed
// alarm that has a message picture. Other directions give 0, and Paint then draws no text.
uint16_t CAlarmPart4Box::MeasureBanner(const AlarmTable& t) const {
  const int font = AlarmMessageFont(t);
  const uint32_t mode = GfxDateTimeMode(showTime_, showDate_, timeFmt_, dateFmt_);
  char text[kTextSize];
  long long length = 0;
  if (direction_ <= 1) {
    for (size_t i = 0; i < t.records.size(); ++i) {
      const auto index = static_cast<uint16_t>(i);
      if (!Listed(t, index)) continue;
      if (showNumber_) {
        std::snprintf(text, sizeof text, "%03u", static_cast<unsigned>(index) + 1);
        length += TextWidth(text, font) + kGap;
      }
      if (showTime_ || showDate_) {
        text[0] = '\0';
        GfxFormatDateTime(mode, t.records[i].dateTime, t.records[i].year, text, sizeof text);
        length += TextWidth(text, font) + kGap;
      }
      int32_t key = -1;
      int pw = 0, ph = 0;
      MessagePicture(index, &key, &pw, &ph);
      length += pw + kGap;
    }
  } else if (direction_ <= 3) {
    int32_t key = -1;
    int pw = 0, row = 0;
    if (t.parseCursor < t.records.size()) MessagePicture(t.parseCursor, &key, &pw, &row);
    if (ShowsHead()) row = std::max(row, GfxGetTextHeight("8", font));
    for (size_t i = 0; i < t.records.size(); ++i) {
      int ph = 0;
      if (Listed(t, static_cast<uint16_t>(i)) && MessagePicture(static_cast<uint16_t>(i), &key, &pw, &ph)) length += row;
    }
  }
  return static_cast<uint16_t>(length);
}

void CAlarmPart4Box::Refresh() {
  uint16_t active = 0;
  if (g_AlarmTable) {
    platform::ScopedLock hold(AlarmTableLock());
    active = g_AlarmTable->activeCount;
  }
  // A change in the number of active alarms holds the strip for one refresh: the new count is
  // remembered, and movement resumes when a later refresh finds it unchanged. With no active alarm
  // the strip stands still. The offset is kept in both cases.
  if (active == 0 || active != lastActive_) {
    lastActive_ = active;
    return;
  }
  const uint32_t now = GfxGetTickCount();
  // The wait must be exceeded, not just reached: with moveTime_ 100, a difference of 100 stays and
  // 101 moves.
  if (now - lastStep_ <= moveTime_) return;
  if (direction_ <= 3) {
    const long long length = MeasureBanner();
    long long limit = length + (direction_ <= 1 ? drawingWidth_ : drawingHeight_);
    if (Framed()) limit -= 8;
    const long long offset = offset_;
    // At the limit the leading copy has crossed the view, so one length is taken off without a
    // visible jump. A length of 300 in an unframed width of 480 gives a limit of 780: from there a
    // move of 4 leads to 484 instead of 784, and both leave 184 when divided by 300.
    const long long next = offset < limit ? offset + moveCount_ : offset - length + moveCount_;
    offset_ = static_cast<uint32_t>(std::max<long long>(next, 0));
  }
  lastStep_ = now;
}

// The frame is painted last, so that it covers text running out of the inner box.
void CAlarmPart4Box::Paint(GfxContext* ctx) {
  const ElementState& state = PaintState(*this);
  RECT box{0, 0, drawingWidth_ - 1, drawingHeight_ - 1};
  if (frameStyle_ == kFrameStyleOf3) {
    GfxFillRect(ctx, box.left, box.top, box.right, box.bottom, g_GfxTransparentKey);
    GfxSetTransparentColour(ctx, g_GfxTransparentKey);
  } else {
    if (Framed()) GfxDeflateRect(&box, kBandFrame, kBandFrame);
    GfxFillRect(ctx, box.left, box.top, box.right, box.bottom, Colour(state.backColour));
  }
  if (g_AlarmTable) {
    const AlarmTable& t = *g_AlarmTable;
    platform::ScopedLock hold(AlarmTableLock());
    const long long L = MeasureBanner(t);
    // L must not be 0 here, as the offset is divided by it below.
    if (t.activeCount != 0 && L != 0 && direction_ <= 3) {
      const int font = AlarmMessageFont(t);
      const uint32_t mode = GfxDateTimeMode(showTime_, showDate_, timeFmt_, dateFmt_);
      int32_t key = -1;
      int pw = 0, R = 0, D = 0;
      if (t.parseCursor < t.records.size()) MessagePicture(t.parseCursor, &key, &pw, &R);
      if (ShowsHead()) {
        const int T = GfxGetTextHeight("A", font);
        // Moves the message down beside a taller number or stamp: text of 24 and a picture of 18
        // give D = 3, and R becomes 24.
        D = std::abs(T - R) / 2;
        R = std::max(R, T);
      }
      // The high half of fontAlign places the strip of directions 0 and 1 (0x20 middle, 0x40
      // bottom, otherwise top). The low half places the rows of directions 2 and 3 (2 middle, 4
      // right, otherwise left).
      const uint8_t vertical = state.fontAlign & 0xF0, horizontal = state.fontAlign & 0x0F;
      const int bandTop = vertical == 0x20 ? (box.top + box.bottom - R) / 2 : vertical == 0x40 ? box.bottom - R : box.top;
      GfxSetFont(ctx, font);
      const long long s = offset_ % L;
      char number[kTextSize], stamp[kTextSize];
      // An offset of 780 with L 300 gives s = 180 and copies 0 to 2, which in direction 0 start
      // 180, 480 and 780 pixels left of the right edge.
      for (long long k = 0; k <= offset_ / L; ++k) {
        long long p = 0;
        for (size_t i = 0; i < t.records.size(); ++i) {
          const auto index = static_cast<uint16_t>(i);
          if (!Listed(t, index)) continue;
          const AlarmRecord& r = t.records[i];
          std::snprintf(number, sizeof number, "%03u", static_cast<unsigned>(index) + 1);
          stamp[0] = '\0';
          GfxFormatDateTime(mode, r.dateTime, r.year, stamp, sizeof stamp);
          // A hidden part has width 0, gap included, so the parts after it close up.
          const int nw = showNumber_ ? TextWidth(number, font) + kGap : 0;
          const int sw = showTime_ || showDate_ ? TextWidth(stamp, font) + kGap : 0;
          int ph = 0;
          MessagePicture(index, &key, &pw, &ph);
          if (direction_ <= 1) {
            // Direction 0 enters at the right edge and moves left. Direction 1 starts one full
            // length before the left edge and moves right.
            const long long origin = direction_ == 0 ? box.right - k * L - s : box.left + k * L + s - L;
            const int at = static_cast<int>(origin + p);
            GfxSetPenColour(ctx, Colour(r.colour));
            if (showNumber_) GfxDrawText(ctx, at, bandTop, number);
            GfxSetPenColour(ctx, Colour(stateColour_));
            if (sw) GfxDrawText(ctx, at + nw, bandTop, stamp);
            GfxSetPenColour(ctx, Colour(r.colour));
            GfxDrawTextPictureAt(ctx, at + nw + sw, bandTop + D, key, nullptr);
            // These are the parts and gaps MeasureBanner adds up, so p ends at L and the next copy
            // joins without overlap or hole. Change both together.
            p += nw + sw + pw + kGap;
          } else {
            // Direction 2 enters at the bottom and moves up; direction 3 starts one length above
            // the top and moves down.
            const long long origin = direction_ == 2 ? box.bottom - k * L - s : box.top + k * L + s - L;
            const int rowTop = static_cast<int>(origin + p);
            const int P = nw + sw + pw;
            const int x = horizontal == 2 ? (box.left + box.right - P) / 2 : horizontal == 4 ? box.right - P : box.left;
            GfxSetPenColour(ctx, Colour(r.colour));
            if (showNumber_) GfxDrawText(ctx, x, rowTop, number);
            GfxSetPenColour(ctx, Colour(stateColour_));
            if (sw) GfxDrawText(ctx, x + nw, rowTop, stamp);
            GfxSetPenColour(ctx, Colour(r.colour));
            GfxDrawTextPictureAt(ctx, x + nw + sw, rowTop + D, key, nullptr);
            p += R;
          }
        }
      }
    }
  }
  if (Framed()) {
    const GfxColour border = Colour(borderColour_);
    // Fills the margin that was taken off the box above; the top and bottom strips include the
    // corners.
    GfxFillRect(ctx, box.right, box.top, box.right + kBandFrame, box.bottom, border);
    GfxFillRect(ctx, box.left - kBandFrame, box.top, box.left, box.bottom, border);
    GfxFillRect(ctx, box.left - kBandFrame, box.top - kBandFrame, box.right + kBandFrame, box.top, border);
    GfxFillRect(ctx, box.left - kBandFrame, box.bottom, box.right + kBandFrame, box.bottom + kBandFrame, border);
    CElement::DrawBorder(ctx, box.left, box.top, box.right, box.bottom, frameStyle_ == kFrameStyleOf1 ? 5 : 10);
  }
}
