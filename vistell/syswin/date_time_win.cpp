/*
 * Mirrors the panel's date-and-time window in two looks. Refresh polls a 15-byte reply,
 * DecodePanelDateTime turns it into a record, and painting reads only that record, so the display
 * changes when the panel answers and not when a button is touched here. The CE class shares the
 * polling and the record but keeps its own read clock, paints with system pictures and forwards
 * touches itself.
 */
#include "vistell/syswin/date_time_win.h"

#include <algorithm>
#include <cstdio>

#include "platform/byte_io.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/read_trace.h"
#include "vistell/core/series.h"
#include "vistell/gfx/date_text.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_port.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/pipe_bevel.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_box.h"
#include "vistell/gfx/text_image.h"
#include "vistell/core/hmi_driver.h"
#include "vistell/syswin/ce_pictures.h"
#include "vistell/syswin/globals.h"
#include "vistell/syswin/message_map.h"
#include "vistell/syswin/window_sizes.h"

namespace {

constexpr uint32_t kReadPeriodMs = 100;
constexpr int kFieldCount = 6;

struct ButtonPlace {
  const char* caption;
  int row, column;
};
// Rows count from 1 because row 0 of the grid holds the display. The array order is the order in
// which the keys are added.
constexpr ButtonPlace kButtons[kFieldCount] = {
    {"\x11", 1, 0}, {"\x1B", 1, 1}, {"\x12", 1, 2}, {"\x1C", 2, 1}, {"Quit", 2, 0}, {"Save", 2, 2},
};

struct Grid {
  int mx, my, bw, bh;
};

// Splits the client area into three columns and three rows with a gap of a sixteenth on every
// side. For 320 x 160 the gaps are 20 and 10 and a cell is (320 - 20) / 3 - 20 = 80 wide and 40
// high, so 3 * 80 + 4 * 20 fills the width again.
Grid GridOf(const RECT& client) {
  const int w = client.right - client.left, h = client.bottom - client.top;
  const int mx = w >> 4, my = h >> 4;
  return {mx, my, (w - mx) / 3 - mx, (h - my) / 3 - my};
}

uint16_t FieldValue(const GfxDateTime& t, int field) {
  switch (field) {
    case 0: return t.year;
    case 1: return t.month;
    case 2: return t.day;
    case 3: return t.hour;
    case 4: return t.minute;
    // Also takes any field above 5, so callers keep to 0 to 5: SelectedField returns early and the
    // CE painting loops below kFieldCount.
    default: return t.second;
  }
}

}  // namespace

platform::ReadResult DecodePanelDateTime(const uint8_t* bytes, size_t length, PanelDateTimeRecord* out) {
  // Null bytes count as length 0 and so end as a short read.
  platform::ByteReader in(bytes, bytes ? length : 0);
  PanelDateTimeRecord r;
  // The order is fixed by the reply: seconds come first, and the weekday sits between month and
  // year. Year bytes E8 07 give 0x07E8 = 2024.
  r.time.second = in.U16LE();
  r.time.minute = in.U16LE();
  r.time.hour = in.U16LE();
  r.time.day = in.U16LE();
  r.time.month = in.U16LE();
  r.time.weekday = in.U16LE();
  r.time.year = in.U16LE();
  r.field = in.U8();
  // One check covers all eight reads. With 14 bytes the time is complete but the field is not, so
  // the record is still refused and out keeps its old value.
  if (!in.ok()) return platform::ReadResult::Short();
  *out = r;
  return platform::ReadResult::Valid();
}

// Reads into a copy so that a read the driver fails half-way never leaves a
// record that mixes two answers.
void CDateTimeWin::PollDateTime(KeypadReadClock& clock) {
  const std::optional<PanelReadAnswer> answer = PollRead(clock, kReadPeriodMs, [](PanelReadAnswer& a) {
    a.bytes.assign(kPanelDateTimeBytes, 0);
    a.result = ReadPanelDateTime(a.bytes.data());
  });
  // A short reply leaves the rest of the bytes unwritten: only that many are
  // read, and only a whole record is taken.
  if (!answer) return;
  bool took = false;
  // Zero and negative results are ruled out before the cast to size_t, where a negative one would
  // become huge. The min then caps the length: a result of 20 reads 15 bytes, and one of 14 is
  // decoded as short.
  if (answer->result > 0) {
    const size_t length = std::min(static_cast<size_t>(answer->result), answer->bytes.size());
    const platform::ReadResult read = DecodePanelDateTime(answer->bytes.data(), length, &record_);
    TraceUnreadReply(kDebugNetwork, "Date/time", read);
    took = static_cast<bool>(read);
  }
  // Runs for failed and short answers as well, with took false, while record_ still holds the last
  // whole answer.
  DateByAnswer(*answer, took);
}

CDateTimeWin::CDateTimeWin(const RECT& rect, CHmiView* parent) : CKeypadWin(rect, parent) {
  SetTypeName("CDateTimeWin");
  SetTitle("Date/Time");
  SetCollapseButton(0);
  titleHeight_ = GetSysWinTitleHeight();
  if (IsSeriesB()) {
    SetTitleColor(g_GfxDarkBlueColour);
    SetTitleFont(4);
  }
  // Gives the window a real date to paint until the first answer arrives, with the year as the
  // selected field.
  GfxGetLocalTime(&record_.time);
  record_.field = 0;
  // The PC's time is no time the panel gave.
  ShowStandIn();
  RECT client{};
  GetClientRect(client);
  const Grid g = GridOf(client);
  for (const ButtonPlace& b : kButtons) {
    const int left = b.column * g.bw + (b.column + 1) * g.mx;
    // Continuing the 320 x 160 example, Save in row 2, column 2 gets left 2 * 80 + 3 * 20 = 220
    // and top 2 * 40 + 3 * 10 = 110.
    const int top = b.row == 1 ? g.bh + 2 * g.my : 2 * g.bh + 3 * g.my;
    CButtonCtrl* key = AddKey({0, 0, 0, 0}, b.caption, g_GfxDarkBlueColour);
    PlaceKey(key, left, top, left + g.bw, top + g.bh);
  }
}

CDateTimeWin::~CDateTimeWin() = default;

void CDateTimeWin::Refresh() { PollDateTime(g_DateTimeRead); }

int CDateTimeWin::DisplayFont() {
  if (g_PanelWidth == 320) return 1;
  if (g_PanelWidth == 480) return g_SystemFontStep + 1;
  if (g_PanelWidth == 800) return g_SystemFontStep + 2;
  return g_SystemFontStep + 3;
}

std::string CDateTimeWin::DisplayText() const {
  char date[kGfxDateTextSize] = {}, time[kGfxDateTextSize] = {};
  GfxFormatDate(record_.time, date, 3);
  GfxFormatTime(record_.time, time, 0);
  return std::string(date) + " " + time;
}

// Measures the text in front of the field to find where the highlight starts, so the formats here
// must match the layout DisplayText produces. At 2024.03.05 14:07:09 with field 3, the offset is
// the width of "2024.03.05 " and the text is "14".
CDateTimeWin::Highlight CDateTimeWin::SelectedField(int font) const {
  const GfxDateTime& t = record_.time;
  const int field = record_.field;
  if (field >= kFieldCount) {
    const std::string all = DisplayText();
    return {0, GfxGetTextWidth(all.c_str(), 0, font), all};
  }
  // The text in front of each field, filled with the current values.
  char before[48] = {};
  switch (field) {
    case 1: std::snprintf(before, sizeof before, "%04u.", t.year); break;
    case 2: std::snprintf(before, sizeof before, "%04u.%02u.", t.year, t.month); break;
    case 3: std::snprintf(before, sizeof before, "%04u.%02u.%02u ", t.year, t.month, t.day); break;
    case 4: std::snprintf(before, sizeof before, "%04u.%02u.%02u %02u:", t.year, t.month, t.day, t.hour); break;
    case 5:
      std::snprintf(before, sizeof before, "%04u.%02u.%02u %02u:%02u:", t.year, t.month, t.day, t.hour, t.minute);
      break;
    default: break;
  }
  char own[8] = {};
  std::snprintf(own, sizeof own, field == 0 ? "%04u" : "%02u", static_cast<unsigned>(FieldValue(t, field)));
  const int offset = before[0] ? GfxGetTextWidth(before, 0, font) : 0;
  // The year is measured as "8888", so its highlight keeps one width whatever the digits are.
  const int width = GfxGetTextWidth(field == 0 ? "8888" : own, 0, font);
  return {offset, width, own};
}

void CDateTimeWin::PaintClient(GfxContext* context) {
  RECT client{};
  GetClientRect(client);
  GfxFillRect(context, client.left, client.top, client.right, client.bottom, static_cast<GfxColour>(backColour_));
  PaintKeys(context);
  const Grid g = GridOf(client);
  const int font = DisplayFont();
  // x2 is the right edge of the third button column, which lines the display up with the buttons
  // below.
  const int x1 = g.mx, y1 = g.my, x2 = 3 * g.mx + 3 * g.bw, y2 = g.my + g.bh;
  GfxDrawFrame3D(context, x1, y1, x2, y2, 10);
  const std::string text = DisplayText();
  GfxDrawTextBox(context, x1 + 5, y1, x2, y2, font, g_GfxBlackColour, 0x21, 0, 0, text.c_str(), 0, 0);
  const Highlight h = SelectedField(font);
  const int th = GfxGetTextHeight("8", font);
  // The 5 matches the inset of the text above; if the two differ, the white digits no longer cover
  // the black ones. With my 10, bh 40 and th 16, y is (60 - 16) / 2 = 22.
  const int x = g.mx + 5 + h.offset, y = (g.my + (g.my + g.bh) - th) >> 1;
  GfxFillRect(context, x, y, x + h.width, y + th - 1, g_GfxBlackColour);
  GfxDrawTextBox(context, x, y, x + h.width, y + th - 1, font, g_GfxWhiteColour, 0x11, 0, 0, h.text.c_str(), 0, 0);
}

CDateTimeWinCE::CDateTimeWinCE(const RECT& rect, CHmiView* parent) : CDateTimeWin(rect, parent) {
  SetTypeName("CDateTimeWinCE");
}

void CDateTimeWinCE::Refresh() { PollDateTime(g_DateTimeReadCE); }

// The two value pictures are 213 and 173 wide, 386 together, and the rest is split into three
// equal gaps. Date fields lie behind one gap and time fields behind two. With left 0 and width 476
// a gap is 30, so the hour box runs from 60 + 219 = 279 to 329. The field is not range-checked and
// must be 0 to 5.
RECT CDateTimeWinCE::ValueBox(int field, int left, int width) {
  const int g = (width - 386) / 3;
  struct Box {
    int base, extraGaps, width;
  };
  static constexpr Box kBoxes[kFieldCount] = {{6, 1, 90}, {99, 1, 55}, {156, 1, 50},
                                              {219, 2, 50}, {272, 2, 54}, {330, 2, 49}};
  const Box& b = kBoxes[field];
  const int x = left + b.extraGaps * g + b.base;
  return {x, 0, x + b.width, 0};
}

void CDateTimeWinCE::PaintClient(GfxContext* context) {
  RECT client{};
  GetClientRect(client);
  const int w = client.right - client.left + 1, h = client.bottom - client.top + 1;
  const int left = client.left, top = client.top;
  const int font = g_SystemFontStep + 3;
  const int th = GfxGetTextHeight("8", font);
  const int g = (w - 386) / 3;
  const int yp = top + h / 10;
  // With top 0, h 300 and th 20, yp is 30, yv is 30 + 120 + 60 + 20 = 230 and yvEnd is 270; the
  // arrows then take 200 to 220 and 280 to 300.
  const int yv = yp + h * 40 / 100 + 60 + th, yvEnd = yv + 2 * th;
  GfxFillRect(context, client.left, client.top, client.right, client.bottom, kCeWindowFace);

  const int m = CeSystemPictureHeight(46);
  const int x0 = left + g, x1 = x0 + g + 213;
  DrawCeSystemPicture(context, 52, 0x21, x0, yv, x0 + 213, yvEnd);
  DrawCeSystemPicture(context, 46, 0x22, x0, yp, x0 + 213, yp + m);
  DrawCeSystemPicture(context, 53, 0x21, x1, yv, x1 + 173, yvEnd);
  DrawCeSystemPicture(context, 47, 0x22, x1, yp, x1 + 173, yp + m);

  // The labels stand in a row as high as the tallest of the window's three.
  int labelHeight = 0;
  for (uint32_t id : {408u, 409u, 410u}) labelHeight = std::max(labelHeight, GetMessageHeight(id));
  const int ly = yp + m + 3;
  GfxSetPenColour(context, kCeLabelColour);
  // DrawCeLabel would size each box by its own message; the shared height gives both labels one
  // bottom edge. Message 410 counts for the height only.
  DrawMessageById(context, 408, RECT{x0, ly, x0 + 213, ly + labelHeight}, 0x42);
  DrawMessageById(context, 409, RECT{x1, ly, x1 + 173, ly + labelHeight}, 0x42);

  const GfxDateTime& t = record_.time;
  for (int field = 0; field < kFieldCount; ++field) {
    const RECT box = ValueBox(field, left, w);
    char text[8] = {};
    std::snprintf(text, sizeof text, field == 0 ? "%04u" : field == 5 ? "%02u " : "%02u",
                  static_cast<unsigned>(FieldValue(t, field)));
    // A field above 5 matches none of the boxes, so no value turns yellow and no arrows appear,
    // unlike the other look, which highlights the whole text.
    const bool selected = record_.field == field;
    GfxTextImageStyle style;
    style.colour = selected ? g_GfxYellowColour : g_GfxWhiteColour;
    style.alignment = 0x22;
    style.font = font;
    GfxDrawTextImage(context, text, box.left, yv, box.right, yvEnd, style);
    if (!selected) continue;
    const int cx = (box.left + box.right) / 2;
    // The shadow lies 5 pixels right of the arrow: it is drawn there first
    // and the arrow is shifted back over it.
    GfxFillShadowedArrow(context, RECT{cx - 40 + 5, yv - 30, cx + 40 + 5, yv - 10}, 0, 0x0B35, 0x3186, 5, 1);
    GfxFillShadowedArrow(context, RECT{cx - 40 + 5, yvEnd + 10, cx + 40 + 5, yvEnd + 30}, 1, 0x0B35, 0x3186, 5, 1);
  }
}

void CDateTimeWinCE::ClientPenDown(uint32_t, int x, int y) {
  POINT p{x, y};
  ClientToPanelPoint(p);
  SendTouchEvent(kTouchPenDown, g_CurrentScreenId.load(), p.x, p.y);
}

void CDateTimeWinCE::ClientPenUp(uint32_t, int x, int y) {
  RECT client{};
  GetClientRect(client);
  // A release outside the client area is not sent; the right and bottom edges already count as
  // outside.
  if (x < client.left || x >= client.right || y < client.top || y >= client.bottom) return;
  POINT p{x, y};
  ClientToPanelPoint(p);
  SendTouchEvent(kTouchPenUp, g_CurrentScreenId.load(), p.x, p.y);
}
