#include "vistell/elements/display_date.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/byte_io.h"
#include "platform/timeout.h"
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
constexpr int64_t kDaySeconds = 86400;

GfxDateTime ClockOf(const uint8_t (&bytes)[kClockBytes]) {
  platform::ByteReader in(bytes, sizeof bytes);
  uint16_t f[7];
  for (uint16_t& field : f) field = in.U16LE();
  return GfxDateTime{f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
}

// Days from 1970-01-01 on the Gregorian calendar, and back.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

void CivilFromDays(int64_t z, GfxDateTime& out) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  out.day = static_cast<uint16_t>(doy - (153 * mp + 2) / 5 + 1);
  out.month = static_cast<uint16_t>(m);
  out.year = static_cast<uint16_t>(yoe + era * 400 + (m <= 2));
}

bool IsCalendarTime(const GfxDateTime& t) {
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59) return false;
  GfxDateTime check{};
  CivilFromDays(DaysFromCivil(t.year, t.month, t.day), check);
  return check.day == t.day;
}

// Seconds from 1970 of a calendar time; nothing for a record that is none.
std::optional<int64_t> SecondsOf(const GfxDateTime& t) {
  if (!IsCalendarTime(t)) return std::nullopt;
  return DaysFromCivil(t.year, t.month, t.day) * kDaySeconds + t.hour * 3600 + t.minute * 60 + t.second;
}

// The clock `seconds` after `start`; a record that is no calendar time
// cannot run and stays as the panel gave it.
GfxDateTime ClockAfter(const GfxDateTime& start, int64_t seconds) {
  const std::optional<int64_t> from = SecondsOf(start);
  if (!from || seconds <= 0) return start;
  const int64_t at = *from + seconds;
  // Whole days round down, also before 1970.
  const int64_t day = (at >= 0 ? at : at - (kDaySeconds - 1)) / kDaySeconds;
  const int64_t fromDay = (*from >= 0 ? *from : *from - (kDaySeconds - 1)) / kDaySeconds;
  const int64_t days = day - fromDay;
  const int64_t inDay = at - day * kDaySeconds;
  GfxDateTime out = start;
  CivilFromDays(day, out);
  out.hour = static_cast<uint16_t>(inDay / 3600);
  out.minute = static_cast<uint16_t>(inDay / 60 % 60);
  out.second = static_cast<uint16_t>(inDay % 60);
  // The panel's own weekday runs on, whatever day its date makes.
  if (start.weekday < 7) out.weekday = static_cast<uint16_t>((start.weekday + days) % 7);
  return out;
}

}  // namespace

void CDisplayClock::Init() {
  CElement::Init();
  GfxGetLocalTime(&clock_);
  panelClock_.reset();
  stepTime_ = GfxRequestTickCount();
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
    if (const std::optional<ClockAnswer> answer = clockRead_.Take()) {
      if (answer->answered) panelClock_ = PanelClock{ClockOf(answer->bytes), clockRead_.SentAt().At()};
      // A panel that answered without a clock leaves what shows as old as
      // the answer it runs on from.
      clockRead_.Answered(answer->answered && answer->fromPanel);
    }
  }
  ShowClock(RunningClock());
  const uint32_t now = GfxRequestTickCount();
  if (now - stepTime_ < kReadPeriodMs || clockRead_.Asking()) return;
  stepTime_ = now;
  clockRead_.Ask([](ClockAnswer& next) {
    next.answered = ReadPanelClock(next.bytes) > 0;
    next.fromPanel = PanelAnsweredLast();
  });
}

GfxDateTime CDisplayClock::RunningClock() const {
  if (!panelClock_) {
    GfxDateTime pc{};
    GfxGetLocalTime(&pc);
    return pc;
  }
  // The panel read its clock no earlier than the request went: it runs on
  // from then, whether the panel answers again or not.
  const uint32_t passedMs = platform::TimeoutTickCount() - panelClock_->askedAt;
  return ClockAfter(panelClock_->clock, passedMs / 1000);
}

void CDisplayClock::ShowClock(const GfxDateTime& next) {
  // Two answers rounded to whole seconds may disagree by one: the clock
  // never steps back by that second, it waits for it.
  const std::optional<int64_t> shown = SecondsOf(clock_), coming = SecondsOf(next);
  if (shown && coming && *shown - *coming == 1) return;
  bool changed = false;
  switch (typeCode_ >> 16) {
    case kSubTypeDate:
      changed = next.day != clock_.day || next.month != clock_.month || next.year != clock_.year;
      break;
    case kSubTypeTime:
      changed = next.second != clock_.second || next.minute != clock_.minute || next.hour != clock_.hour;
      break;
    case kSubTypeWeek:
      changed = next.weekday != clock_.weekday;
      break;
    default:
      break;
  }
  clock_ = next;
  if (changed) SetDirty();
}

void CDisplayClock::StartVisit() {
  // The clock runs on from the panel's last answer, however long ago; a later
  // visit asks at once, so the panel's own shows within its answer.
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
