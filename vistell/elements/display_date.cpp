#include "vistell/elements/display_date.h"

#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/byte_io.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element_keys.h"
#include "vistell/elements/element_paint.h"
#include "vistell/gfx/date_text.h"
#include "vistell/gfx/text_box.h"

namespace {

constexpr uint16_t kSubTypeDate = 3, kSubTypeTime = 4, kSubTypeWeek = 5;
constexpr uint32_t kReadPeriodMs = 1000;
constexpr size_t kClockBytes = 14;

GfxDateTime ClockOf(const uint8_t (&bytes)[kClockBytes]) {
  platform::ByteReader in(bytes, sizeof bytes);
  uint16_t f[7];
  for (uint16_t& field : f) field = in.U16LE();
  return GfxDateTime{f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
}

}  // namespace

void CDisplayClock::Init() {
  CElement::Init();
  ShowPcClock();
  stepTime_ = GfxRequestTickCount();
}

void CDisplayClock::ShowPcClock() {
  GfxGetLocalTime(&clock_);
  // The PC's clock stands in for the panel's and dates nothing: the read is
  // an optional one, which dates the picture only once the panel's shows.
  showsPanelClock_ = false;
}

int CDisplayClock::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static const ElementKeys<CDisplayClock> keys{
      {"DataFmt", [](CDisplayClock& self, const KeyArgs& a) { self.dataFmt_ = static_cast<uint8_t>(a.Number()); }},
      {"FontOffset", [](CDisplayClock& self, const KeyArgs& a) { self.fontOffset_ = a.Number(); }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseProperty(cursor, key, value);
}

int CDisplayWeek::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  // The weekday is a picture: a project font means nothing to it.
  static constexpr std::string_view kFontOffset = "FontOffset";
  if (kFontOffset == key) return CElement::ParseProperty(cursor, key, value);
  return CDisplayClock::ParseProperty(cursor, key, value);
}

int CDisplayClock::ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) {
  if (element_keys::kFontSize == key) return ParseFontSizeKey(state_, value);
  return CElement::ParseStateProperty(cursor, key, value);
}

void CDisplayClock::Refresh() {
  // The panel may take long to answer: the clock is asked after the view lock
  // is let go and taken at the next refresh, so frames keep coming.
  if (clockRead_.Asking()) {
    const std::optional<ClockAnswer> answer = clockRead_.Take();
    if (!answer) return;
    const bool changed = answer->answered && TakeClock(answer->bytes);
    // A panel that answered without a clock leaves what shows as old as it
    // was: its own earlier answer, which a time display shows frozen while
    // the panel's clock runs on, or the PC's, which dates nothing.
    clockRead_.Answered(answer->answered && answer->fromPanel && showsPanelClock_);
    if (changed) SetDirty();
  }
  const uint32_t now = GfxRequestTickCount();
  if (now - stepTime_ < kReadPeriodMs) return;
  stepTime_ = now;
  clockRead_.Ask([](ClockAnswer& next) {
    next.answered = ReadPanelClock(next.bytes) > 0;
    next.fromPanel = PanelAnsweredLast();
  });
}

bool CDisplayClock::TakeClock(const uint8_t* answer) {
  uint8_t bytes[kClockBytes];
  std::memcpy(bytes, answer, sizeof bytes);
  const GfxDateTime read = ClockOf(bytes);
  bool changed = false;
  switch (typeCode_ >> 16) {
    case kSubTypeDate:
      changed = read.day != clock_.day || read.month != clock_.month || read.year != clock_.year;
      break;
    case kSubTypeTime:
      changed = read.second != clock_.second;
      break;
    case kSubTypeWeek:
      changed = read.weekday != clock_.weekday;
      break;
    default:
      break;
  }
  if (changed) clock_ = read;
  // Only the part of the clock the display compares is taken, so what it
  // shows may still hold the PC's hour and minute beside the panel's second.
  switch (typeCode_ >> 16) {
    case kSubTypeDate:
      showsPanelClock_ = read.day == clock_.day && read.month == clock_.month && read.year == clock_.year;
      break;
    case kSubTypeTime:
      showsPanelClock_ = read.hour == clock_.hour && read.minute == clock_.minute && read.second == clock_.second;
      break;
    case kSubTypeWeek:
      showsPanelClock_ = read.weekday == clock_.weekday;
      break;
    default:
      showsPanelClock_ = true;  // nothing of the clock shows
      break;
  }
  return changed;
}

void CDisplayClock::StartVisit() {
  // The clock of an earlier visit may be minutes old: the PC's shows, dating
  // nothing, until the panel's is read. A later visit reads it at once, so
  // the mark stands no longer than the panel takes to answer.
  ShowPcClock();
  stepTime_ = GfxRequestTickCount() - (visited_ ? kReadPeriodMs : 0);
  visited_ = true;
  SetDirty();
}

void CDisplayClock::FormatClock(char* text) const {
  text[0] = '\0';
  if ((typeCode_ >> 16) == kSubTypeDate) GfxFormatDate(clock_, text, dataFmt_);
  if ((typeCode_ >> 16) == kSubTypeTime) GfxFormatTime(clock_, text, dataFmt_);
}

void CDisplayClock::Paint(GfxContext* context) {
  const uint16_t subType = static_cast<uint16_t>(typeCode_ >> 16);
  if (subType == kSubTypeWeek) SelectState(clock_.weekday);
  const ElementState& state = PaintState(*this);
  const DisplayFrame kind = subType == kSubTypeWeek ? DisplayFrame::kInsetDeep : DisplayFrame::kInset;
  const RECT box = PaintDisplayFrame(context, *this, state, drawingWidth_, drawingHeight_, kind);
  if (subType == kSubTypeWeek) {
    DrawStateTextPicture(context, box, state);
    return;
  }
  char text[kGfxDateTextSize];
  FormatClock(text);
  DrawDisplayText(context, box, state, fontOffset_, text);
}
