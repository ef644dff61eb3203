/*
 * Holds the process's one alarm table: project keys set it up, polls fill it from the panel, and
 * lists, counts and the scrolling banner read it. PollAlarms sends its requests without the table
 * lock and takes it around digests, stored replies and dates, so a slow panel does not hold up
 * drawing. ParseAlarmKey needs AllocAlarmTable first, and its keys build on one another: sizes
 * come before what they size, and a message key picks the record that the colour, level and screen
 * keys then set. The poll timers live outside the table and have their own reset.
 */
#include "vistell/core/alarm_service.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "platform/timeout.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/picture_bank.h"
#include "vistell/core/project_cursor.h"
#include "vistell/core/read_trace.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture_format.h"
#include "vistell/gfx/gfx_port.h"
#include "vistell/gfx/pipe_bevel.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_box.h"

AlarmTable* g_AlarmTable = nullptr;

namespace {

constexpr uint32_t kStatePeriodMs = 500;
constexpr uint32_t kEventPeriodMs = 100;
constexpr uint32_t kRequestEvents = 34;
constexpr uint32_t kRequestStates = 35;

// Not part of the table, so replacing the table leaves the timers and the cursor running until
// ResetAlarmPolling clears them.
struct PollTimers {
  bool stateStarted = false;
  uint32_t lastState = 0;
  bool eventStarted = false;
  uint32_t lastEvent = 0;
  uint32_t eventCursor = 0;
};
PollTimers g_poll;

bool StartsWith(const char* key, const char* prefix) { return std::strncmp(key, prefix, std::strlen(prefix)) == 0; }

// "n-l" behind a key word: the alarm number and the language number.
bool ReadPair(const char* text, long& n, long& l) {
  // "3-1" gives n 3 and l 1; "3" and "3-" are refused. A refusal may already have written n or l,
  // so callers must not use them then.
  char* end = nullptr;
  n = std::strtol(text, &end, 10);
  if (end == text || *end != '-') return false;
  const char* rest = end + 1;
  l = std::strtol(rest, &end, 10);
  return end != rest;
}

// The cursor is where the last message or font key left it; null when that lies beyond the
// records, and the key is then dropped.
AlarmRecord* RecordAtCursor(AlarmTable& t) {
  return t.parseCursor < t.records.size() ? &t.records[t.parseCursor] : nullptr;
}

void AllocEventRing(AlarmTable& t) {
  platform::ScopedLock hold(AlarmTableLock());
  // Capacity zero empties only eventTimes. ReadAlarmEventReply takes the shortest of the three
  // vectors as the ring, so it then has no row to write.
  const size_t n = t.eventCapacity;
  if (n != 0) {
    t.events.assign(n, AlarmEvent{});
    t.eventAlarms.assign(n, 0);
  }
  t.eventTimes.assign(n, platform::TickCount());
  t.eventsRead.ClearRows(static_cast<uint32_t>(n));
}

// Returns 1 even when nothing is stored, since the key was recognised. With no languages a number
// past the end is held to the last record: 12 among 10 records sets index 9. With languages such a
// number is ignored.
int ParseMessageKey(AlarmTable& t, const char* rest, const char* value) {
  const int32_t number = ProjectNumber(value);
  if (g_TotalLanguage == 0) {
    const long n = std::strtol(rest, nullptr, 10);
    if (n <= 0 || t.records.empty()) return 1;
    const size_t index = std::min<size_t>(static_cast<size_t>(n), t.records.size()) - 1;
    t.records[index].textOffset = number;
    ++t.messageCount;
    t.parseCursor = static_cast<uint16_t>(index);
    return 1;
  }
  long n = 0, l = 0;
  if (!ReadPair(rest, n, l) || n < 1 || static_cast<size_t>(n) > t.records.size()) return 1;
  AlarmRecord& record = t.records[static_cast<size_t>(n) - 1];
  // The first text of an alarm makes its language slots and counts it once, so further languages
  // do not raise messageCount. A slot left at -1 means no text in that language.
  if (record.textOffsets.empty()) {
    ++t.messageCount;
    record.textOffsets.assign(g_TotalLanguage, -1);
  }
  // The language number comes from the project: only the languages it
  // declared have a slot.
  if (l >= 0 && static_cast<size_t>(l) < record.textOffsets.size()) record.textOffsets[static_cast<size_t>(l)] = number;
  // The colour, level and screen keys that follow carry no alarm number of their own; they go to
  // this record.
  t.parseCursor = static_cast<uint16_t>(n - 1);
  return 1;
}

// Fonts per language exist only when the project has languages; without them DrawAlarmMarquee uses
// messageFont instead.
int ParseFontKey(AlarmTable& t, const char* rest, const char* value) {
  if (g_TotalLanguage == 0) return 1;
  if (t.messageFonts.empty()) t.messageFonts.assign(g_TotalLanguage, 0);
  long n = 0, l = 0;
  if (!ReadPair(rest, n, l)) return 1;
  if (l >= 0 && static_cast<size_t>(l) < t.messageFonts.size()) t.messageFonts[static_cast<size_t>(l)] = ProjectNumber(value);
  // n is not checked here. An n of 0 becomes 65535, which RecordAtCursor turns into null because
  // alarmCount cannot exceed 65535 records.
  t.parseCursor = static_cast<uint16_t>(n - 1);
  return 1;
}

}  // namespace

void AllocAlarmTable() {
  // The old table goes first, so a pointer taken from g_AlarmTable before this call must not be
  // used after it.
  FreeAlarmTable();
  g_AlarmTable = new AlarmTable();
  platform::ScopedLock hold(AlarmTableLock());
  g_AlarmTable->statesRead.ShowsNoAnswer();
}

void FreeAlarmTable() {
  delete g_AlarmTable;
  g_AlarmTable = nullptr;
}

// The next PollAlarms then asks for the states at once, while events begin again at row 0 after
// one call that only starts their timer.
void ResetAlarmPolling() { g_poll = PollTimers{}; }

// Returns 1 for a key that belongs to the alarm table and 0 for an unknown key or a missing table.
// Exact names are compared before prefixes wherever one begins like the other.
int ParseAlarmKey(ProjectCursor& cursor, const char* key, const char* value) {
  if (!g_AlarmTable || !key || !value) return 0;
  AlarmTable& t = *g_AlarmTable;
  const int32_t v = ProjectNumber(value);
  if (std::strcmp(key, "SampleCycle") == 0) {
    // "0.5" is kept as 500. The fraction needs strtod, because v holds a whole number only.
    t.sampleCycle = static_cast<uint16_t>(static_cast<long long>(std::strtod(value, nullptr) * 1000.0));
  } else if (std::strcmp(key, "RecordNumber") == 0) {
    t.eventCapacity = static_cast<uint16_t>(v);
  } else if (std::strcmp(key, "Hold") == 0) {
    t.hold = v != 0;
    // The ring takes its size from eventCapacity here, so RecordNumber must be read before Hold.
    AllocEventRing(t);
  } else if (std::strcmp(key, "EanbleMovingSign") == 0) {
    t.bannerOn = v != 0;
  } else if (std::strcmp(key, "Position") == 0) {
    t.bannerPosition = static_cast<uint8_t>(v);
  } else if (std::strcmp(key, "Direction") == 0) {
    t.bannerDirection = static_cast<uint8_t>(v);
  } else if (std::strcmp(key, "MoveCount") == 0) {
    t.bannerStep = static_cast<uint8_t>(v);
  } else if (std::strcmp(key, "MoveTime") == 0) {
    t.bannerStepTime = static_cast<uint16_t>(v);
  } else if (std::strcmp(key, "BackgroundColor") == 0) {
    t.bannerBackground = static_cast<uint32_t>(v);
  } else if (std::strcmp(key, "AlarmCount") == 0) {
    t.alarmCount = static_cast<uint16_t>(v);
    // Replaces all records, so AlarmCount must come before the message, colour, level and screen
    // keys.
    t.records.assign(t.alarmCount, AlarmRecord{});
  } else if (std::strcmp(key, "ReadVar") == 0) {
    t.alarmBits.memLen = 2;
    // One 16-bit word for every 16 alarms, rounded up: 20 alarms need 2 words, and 32 also need 2.
    // AlarmCount must be known by now.
    t.alarmBits.count = static_cast<uint16_t>((t.alarmCount >> 4) + ((t.alarmCount & 15) ? 1 : 0));
    ParseItemAddress(0, 0, t.alarmBits, value, 0);
  } else if (std::strcmp(key, "MessageSize") == 0) {
    // Has to stand before the "Message" prefix: there "Size" would be read as an alarm number,
    // fail, and lose the font.
    t.messageFont = v;
  } else if (StartsWith(key, "FontSize")) {
    return ParseFontKey(t, key + 8, value);
  } else if (StartsWith(key, "Message")) {
    return ParseMessageKey(t, key + 7, value);
  } else if (StartsWith(key, "AlarmColor")) {
    if (AlarmRecord* r = RecordAtCursor(t)) r->colour = static_cast<uint32_t>(v);
  } else if (StartsWith(key, "AlarmOn")) {
    if (AlarmRecord* r = RecordAtCursor(t)) r->onLevel = static_cast<uint16_t>(v);
  } else if (StartsWith(key, "AlarmScreenID")) {
    if (AlarmRecord* r = RecordAtCursor(t)) r->screen = static_cast<uint16_t>(v);
  } else if (StartsWith(key, "Text")) {
  } else if (StartsWith(key, "AlarmExportCSV")) {
    t.csvExport = v != 0;
    t.csvSeen = 1;
  } else if (StartsWith(key, "wAlarmMailToLen") || StartsWith(key, "wAlarmMailCopyToLen") ||
             StartsWith(key, "wAlarmMailBlindCopyToLen") || StartsWith(key, "wAlarmMailSubjectLen") ||
             StartsWith(key, "wAlarmMailContentLen")) {
    // The value goes to the cursor as the amount to skip; the table keeps nothing of these keys.
    cursor.SkipBlock(v);
  } else {
    return 0;
  }
  return 1;
}

// The two low nibbles of the status must differ and the lowest must equal the on level. With on
// level 1, status 0x01 is active, while 0x11 and 0x10 are not.
bool IsAlarmActive(const AlarmRecord& record) {
  const uint16_t low = record.status & 0x0F;
  const uint16_t high = (record.status >> 4) & 0x0F;
  return low != high && low == record.onLevel;
}

// -1 means no text: no table or picture bank, an index past the records, or a language without a
// slot. The state reader and the banner both leave such alarms out.
int32_t GetAlarmTextOffset(uint16_t index) {
  if (!g_AlarmTable || !g_PictureBank[3] || index >= g_AlarmTable->records.size()) return -1;
  const AlarmRecord& r = g_AlarmTable->records[index];
  if (g_TotalLanguage == 0) return r.textOffset;
  const size_t language = g_CurrentLanguage.load();
  return language < r.textOffsets.size() ? r.textOffsets[language] : -1;
}

uint16_t GetAlarmOccurrences(uint16_t index) {
  // While syncState is -1 the panel's counts are void, so zero is given.
  if (!g_AlarmTable || g_AlarmTable->syncState == -1 || index >= g_AlarmTable->records.size()) return 0;
  return g_AlarmTable->records[index].occurrences;
}

platform::ReadResult ReadAlarmStateReply(AlarmTable& table, const uint8_t* payload, size_t length, uint32_t count,
                                         bool withOccurrences) {
  platform::ByteReader in(payload, payload ? length : 0);
  const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(table.records.size()));
  // Counted afresh from each reply, so after a cut one it covers only the records stored from it.
  table.activeCount = 0;
  uint32_t stored = 0;
  // A whole record must be there before its fields are read, so a cut never leaves a record half
  // written.
  for (uint32_t i = 0; i < n && in.Has(kAlarmStateBytes); ++i, ++stored) {
    AlarmRecord& r = table.records[i];
    r.dateTime = in.U32LE();
    r.year = in.U16LE();
    r.status = in.U16LE();
    // Read even when it is not kept, or the next record would start two bytes early.
    const uint16_t occurrences = in.U16LE();
    r.occurrences = withOccurrences ? occurrences : 0;
    if (GetAlarmTextOffset(static_cast<uint16_t>(i)) != -1 && IsAlarmActive(r)) ++table.activeCount;
  }
  // The records before a cut are the panel's latest word on them, so they stay.
  return stored == n ? platform::ReadResult::Valid(stored) : platform::ReadResult::PastEnd(stored);
}

platform::ReadResult ReadAlarmEventReply(AlarmTable& table, const uint8_t* payload, size_t length, uint32_t count,
                                         uint32_t cursor, uint32_t asked, uint32_t now) {
  // A null payload counts as empty, so the total cannot be read and the reply is reported short.
  platform::ByteReader in(payload, payload ? length : 0);
  const uint16_t total = in.U16LE();
  if (!in.ok()) return platform::ReadResult::Short();
  const size_t ring = std::min({table.events.size(), table.eventAlarms.size(), table.eventTimes.size()});
  // No row is left to fill at this cursor, but the total is still good and is taken.
  if (cursor >= ring) {
    table.eventTotal = std::min<uint16_t>(total, static_cast<uint16_t>(ring));
    return platform::ReadResult::Valid();
  }
  // The stamps come first, then the alarm numbers: a reply too short for the
  // count the panel gave has no place where its numbers begin.
  if (static_cast<uint64_t>(count) * (kAlarmEventBytes + 2) > in.remaining()) return platform::ReadResult::PastEnd();
  // The smallest of what came, what was asked and what fits: with a ring of 200, cursor 125, 75
  // asked and a count of 125, 75 rows are stored.
  const uint32_t n = std::min<uint32_t>({count, asked, static_cast<uint32_t>(ring - cursor)});
  // Split by the panel's count, not by n: if 3 events come and 2 are wanted, the numbers still
  // begin behind the third stamp.
  platform::ByteReader stamps(in.Take(static_cast<size_t>(count) * kAlarmEventBytes));
  platform::ByteReader numbers(in.Take(static_cast<size_t>(count) * 2));
  for (uint32_t k = 0; k < n; ++k) {
    AlarmEvent& e = table.events[cursor + k];
    e.dateTime = stamps.U32LE();
    e.year = stamps.U16LE();
    table.eventAlarms[cursor + k] = numbers.U16LE();
    table.eventTimes[cursor + k] = now;
  }
  // The ring holds no more than its capacity, whatever the panel counts.
  table.eventTotal = std::min<uint16_t>(total, static_cast<uint16_t>(ring));
  return platform::ReadResult::Valid(n);
}

namespace {

// What the alarm elements draw of the table (not when the program saw each
// event, nor the banner's steps): equal digests, an unchanged picture.
uint64_t ShownDigest(const AlarmTable& t) REQUIRES(AlarmTableLock()) {
  uint64_t sum = 1469598103934665603ull;
  // Multiplying after each xor makes the order count, so the same values in swapped rows give
  // another digest.
  auto mix = [&sum](uint64_t v) { sum = (sum ^ v) * 1099511628211ull; };
  mix(static_cast<uint32_t>(t.syncState)), mix(t.eventTotal), mix(t.activeCount), mix(t.parseCursor);
  mix(t.bannerOn);
  for (const AlarmRecord& r : t.records) mix(r.dateTime), mix(r.year), mix(r.occurrences), mix(r.status);
  for (const AlarmEvent& e : t.events) mix(e.dateTime), mix(e.year);
  for (uint16_t alarm : t.eventAlarms) mix(alarm);
  return sum;
}

// The dates a step's answers give the table, kept until what they brought
// was told.
struct StepDates {
  bool statesRead = false;
  bool statesAnswered = false;
  uint32_t statesAskedAt = 0;
  struct Events {
    bool drew = false;
    // The rows that were asked for, not those copied; an answered part counts as read even if it
    // held fewer events.
    uint32_t first = 0, count = 0, askedAt = 0;
  } events;
};

void PollAlarmTable(AlarmTable* t, StepDates& dates);

}  // namespace

// Returns whether the shown content differs, and calls `changed` in that case. Without records
// nothing is asked, not even for events.
bool PollAlarms(const std::function<void()>& changed) {
  AlarmTable* t = g_AlarmTable;
  if (!t || t->records.empty()) return false;
  uint64_t before = 0;
  {
    platform::ScopedLock hold(AlarmTableLock());
    before = ShownDigest(*t);
  }
  StepDates dates;
  PollAlarmTable(t, dates);
  bool differs = false;
  {
    platform::ScopedLock hold(AlarmTableLock());
    differs = ShownDigest(*t) != before;
  }
  // Told before the table's date moves on: whoever dates a picture by the
  // new date has then been told to draw what the answers changed, and no
  // picture drawn before them is dated by them.
  if (differs && changed) changed();
  platform::ScopedLock hold(AlarmTableLock());
  if (dates.statesRead) {
    t->statesRead.Asked(dates.statesAskedAt);
    t->statesRead.Answered(dates.statesAnswered);
  }
  if (dates.events.drew) {
    t->eventsRead.Asked(dates.events.askedAt);
    t->eventsRead.DrewRows(dates.events.first, dates.events.count, dates.events.askedAt);
    t->eventsRead.Answered(true);
  }
  return differs;
}

namespace {

void PollAlarmTable(AlarmTable* t, StepDates& dates) {
  const uint32_t now = platform::TickCount();
  // The unsigned difference survives the tick counter's wrap: from 0xFFFFFF00 to 0x100 it is 512,
  // which is over 500, so the states are due.
  if (!g_poll.stateStarted || now - g_poll.lastState > kStatePeriodMs) {
    g_poll.stateStarted = true;
    g_poll.lastState = now;
    uint32_t count = t->alarmCount;
    ReplyBuffer reply;
    // Taken before the request, so the date given to the table is not later than what the panel
    // answers.
    const uint32_t askedAt = platform::TimeoutTickCount();
    const int result = FetchAlarmRecords(kRequestStates, 1, &count, reply.Out());
    dates.statesRead = true;
    dates.statesAskedAt = askedAt;
    dates.statesAnswered = PanelAnsweredLast();
    platform::ScopedLock hold(AlarmTableLock());
    if (result > 0) {
      t->syncState = 0;
      TraceUnreadReply(kDebugNetwork, "Alarm states",
                       ReadAlarmStateReply(*t, reply.get(), static_cast<size_t>(result), count, true));
    } else if (result == -3) {
      // A resynchronising panel still sends the states and time stamps; only
      // its occurrence counts are void until the next normal answer. Its
      // length is not handed on: the driver holds the count to the whole
      // records the reply carries.
      t->syncState = -1;
      const size_t length = reply ? size_t{count} * kAlarmStateBytes : 0;
      TraceUnreadReply(kDebugNetwork, "Alarm states", ReadAlarmStateReply(*t, reply.get(), length, count, false));
    } else {
      // Any other result leaves the records as they were, but ends the void state of the
      // occurrence counts.
      t->syncState = 0;
    }
  }
  if (!g_poll.eventStarted) {
    g_poll.eventStarted = true;
    g_poll.lastEvent = now;
    return;
  }
  if (now - g_poll.lastEvent <= kEventPeriodMs || t->eventCapacity == 0) return;
  g_poll.lastEvent = now;
  if (g_poll.eventCursor >= t->eventCapacity) g_poll.eventCursor = 0;
  // The last part is cut at the capacity: with a limit of 100 and a capacity of 250, polls ask for
  // 100, 100 and 50, then start over at 0.
  const uint32_t asked = std::min<uint32_t>(kAlarmEventsPerRequest, t->eventCapacity - g_poll.eventCursor);
  // Goes in as the number wanted and is read afterwards as the number delivered; the test for no
  // events relies on that.
  uint32_t count = asked;
  ReplyBuffer reply;
  const uint32_t askedAt = platform::TimeoutTickCount();
  const int result = FetchAlarmRecords(kRequestEvents, g_poll.eventCursor, &count, reply.Out());
  platform::ScopedLock hold(AlarmTableLock());
  // Answered, the part asked is as the panel had it then, whatever it held.
  if (PanelAnsweredLast()) dates.events = {true, g_poll.eventCursor, asked, askedAt};
  if (result > 0) {
    // A cut reply copies nothing: the ring and its total stay as they were,
    // and the cursor moves on all the same.
    const platform::ReadResult read =
        ReadAlarmEventReply(*t, reply.get(), static_cast<size_t>(result), count, g_poll.eventCursor, asked, now);
    TraceUnreadReply(kDebugNetwork, "Alarm events", read);
  } else if (result != -2 && count == 0) {
    t->eventTotal = 0;
    g_poll.eventCursor = 0;
    // No event, by the panel's word: the table shows none of the ring, so
    // all of it is as the panel had it. The cursor, moved on from the start,
    // would never reach the ring's end while the panel keeps saying so.
    if (PanelAnsweredLast()) dates.events = {true, 0, t->eventCapacity, askedAt};
  }
  // Moves on after a failed request too, so a missed part is asked for again only when the cursor
  // comes round.
  g_poll.eventCursor += asked;
}

}  // namespace

PictureDate AlarmTableDate() {
  const AlarmTable* t = g_AlarmTable;
  if (!t) return {};
  platform::ScopedLock hold(AlarmTableLock());
  // Unlike a picture's rows not yet drawn, which date nothing, a ring not
  // read whole stands for no panel's word, however the states are dated.
  if (!t->eventsRead.AllRowsDrawn()) return TooOldToBeLive();
  return t->reads.Date();
}

// A running banner shows alarms on whatever screen is up, so it counts even when the screens hold
// no alarm element.
bool FrameShowsAlarmTable(bool screensShowAlarms) {
  const AlarmTable* t = g_AlarmTable;
  return t != nullptr && !t->records.empty() && (screensShowAlarms || t->bannerOn != 0);
}

platform::CriticalSection& AlarmTableLock() {
  // Built on the first call, so code that runs during static initialisation can take the lock as
  // well.
  static platform::CriticalSection lock;
  return lock;
}

// Counts active alarms without a text too, so it can exceed activeCount, which leaves them out.
int CountAlarmsOn() {
  AlarmTable* t = g_AlarmTable;
  if (!t) return 0;
  platform::ScopedLock hold(AlarmTableLock());
  return static_cast<int>(std::count_if(t->records.begin(), t->records.end(), IsAlarmActive));
}

// Returns how many rows pass the filter, not how many were copied, so a caller can page through
// them with request.first.
int CopyActiveAlarms(AlarmCopyRequest& request, int filter) {
  platform::ScopedLock hold(AlarmTableLock());
  AlarmTable* t = g_AlarmTable;
  if (!t || t->records.empty()) {
    request.count = 0;
    return 0;
  }
  // Read with the rows, under the lock: the poll moves it on between two reads.
  request.total = t->eventTotal;
  const size_t ring = std::min<size_t>({t->eventTotal, t->events.size(), t->eventAlarms.size()});
  if (ring == 0) return 0;
  std::vector<size_t> rows;
  rows.reserve(ring);
  for (size_t i = 0; i < ring; ++i) {
    if (filter) {
      const uint16_t number = t->eventAlarms[i];
      // The low 15 bits are the record index and the top bit is the level: 0x8003 is index 3 at
      // level 1, and passes only if that record's on level is 1.
      const size_t alarm = number & 0x7FFF;
      // An alarm number beyond the table names no alarm and no on level.
      if (alarm >= t->records.size() || ((number >> 15) & 1) != t->records[alarm].onLevel) continue;
    }
    rows.push_back(i);
  }
  const size_t length = rows.size();
  size_t first = request.first;
  // A start past the end goes back to the first row. Of 12 rows, first 10 with room for 5 copies
  // 2, first 12 copies none and first 13 begins at 0.
  if (first > length) first = 0;
  const size_t n = std::min<size_t>(request.count, length - first);
  for (size_t k = 0; k < n; ++k) {
    const size_t i = rows[first + k];
    // Either output may be null, and is then left out.
    if (request.stamps) {
      platform::StoreU32LE(request.stamps + k * kAlarmEventBytes, t->events[i].dateTime);
      platform::StoreU16LE(request.stamps + k * kAlarmEventBytes + 4, t->events[i].year);
    }
    if (request.alarms) request.alarms[k] = t->eventAlarms[i];
  }
  request.count = static_cast<uint16_t>(n);
  return static_cast<int>(length);
}

int BuildActiveAlarmList(uint16_t first, uint16_t* count, uint8_t** out, int filter) {
  if (!count || !out) return 0;
  // The rows are copied into local vectors under the lock, so the reply buffer is allocated and
  // filled without holding it.
  std::vector<uint8_t> stamps(static_cast<size_t>(*count) * kAlarmEventBytes);
  std::vector<uint16_t> alarms(*count);
  AlarmCopyRequest request{stamps.data(), alarms.data(), *count, first};
  CopyActiveAlarms(request, filter);
  const size_t n = std::min<size_t>(request.count, *count);
  // Without rows nothing is allocated, and *out keeps what the caller had in it.
  if (n == 0) {
    *count = 0;
    return 0;
  }
  // Two bytes for the total, then 8 for each row, a stamp and a 2-byte number: 3 rows take 26. The
  // 8 must follow kAlarmEventBytes if that changes.
  const size_t size = n * 8 + 2;
  uint8_t* buffer = AllocRpcBuffer(size);
  if (!buffer) {
    *count = 0;
    return 0;
  }
  platform::StoreU16LE(buffer, request.total);
  std::memcpy(buffer + 2, stamps.data(), n * kAlarmEventBytes);
  for (size_t k = 0; k < n; ++k) platform::StoreU16LE(buffer + 2 + n * kAlarmEventBytes + k * 2, alarms[k]);
  *out = buffer;
  *count = static_cast<uint16_t>(n);
  return static_cast<int>(size);
}

namespace {

// The alarms that the banner shows: active, with a text picture.
std::vector<std::pair<const uint8_t*, uint32_t>> BannerPictures(const AlarmTable& t) REQUIRES(AlarmTableLock()) {
  std::vector<std::pair<const uint8_t*, uint32_t>> shown;
  for (size_t i = 0; i < t.records.size(); ++i) {
    if (!IsAlarmActive(t.records[i])) continue;
    const int32_t key = GetAlarmTextOffset(static_cast<uint16_t>(i));
    // An active alarm may still lack a picture, so the list can be empty while activeCount is not
    // zero.
    const uint8_t* picture = key == -1 || !g_PictureBank[3] ? nullptr : g_PictureBank[3]->GetPicture(key);
    if (picture) shown.emplace_back(picture, t.records[i].colour);
  }
  return shown;
}

}  // namespace

// Directions 0 and 1 run the texts left and right, 2 and 3 up and down. Each call draws the whole
// strip, but the offset moves only when a step is due.
void DrawAlarmMarquee(GfxContext*) {
  platform::ScopedLock hold(AlarmTableLock());
  AlarmTable* t = g_AlarmTable;
  if (!t || !t->bannerOn || t->activeCount == 0 || t->bannerDirection > 3) return;
  int font = t->messageFont;
  if (g_TotalLanguage != 0) {
    const size_t language = g_CurrentLanguage.load();
    font = language < t->messageFonts.size() ? t->messageFonts[language] : 0;
  }
  const int h = GfxGetTextHeight("A", font);
  const bool across = t->bannerDirection <= 1;
  const auto shown = BannerPictures(*t);
  long long L = 0;
  // The length of one round of all texts: pictures 90 and 40 wide give 100 + 50 = 150 across; up
  // and down, each text takes one strip height.
  for (const auto& [picture, colour] : shown) L += across ? GfxGetPictureWidth(picture) + 10 : h;
  const uint32_t now = GfxGetTickCount();
  const bool due = now - t->bannerLastStep > t->bannerStepTime;
  // Must come before the remainders and divisions by L below.
  if (L <= 0) {
    if (due) t->bannerLastStep = now;
    return;
  }
  if (due) {
    t->bannerLastStep = now;
    const long long step = t->bannerStep % L;
    const long long limit = across ? g_PanelWidth + L : L + h;
    const long long offset = t->bannerOffset;
    // Going back by L - step keeps the motion even. With a panel 800 wide, L 150 and step 5,
    // offset 950 becomes 805, and the remainder by L goes from 50 to 55 as in any other step.
    t->bannerOffset = static_cast<uint16_t>(offset < limit ? offset + step : offset - (L - step));
  }
  // Drawn off screen and presented in one go, so the cleared background is never seen without its
  // texts.
  GfxScopedContext scoped(g_PanelWidth - 1, h);
  GfxContext* banner = scoped.get();
  if (!banner) return;
  GfxClearContext(banner, t->bannerBackground);
  const long long offset = t->bannerOffset;
  // Repeats the round until the strip is covered: at offset 805 with L 150 and a width of 800, r
  // runs to 5 and the leftmost round starts at 800 - 750 - 55 = -5.
  for (long long r = 0; r <= offset / L; ++r) {
    long long p = 0;
    for (const auto& [picture, colour] : shown) {
      const int pw = GfxGetPictureWidth(picture);
      const int ph = GfxGetPictureHeight(picture);
      GfxSetPenColour(banner, colour);
      if (across) {
        const long long x = t->bannerDirection == 0 ? g_PanelWidth + p - r * L - offset % L : r * L + p + offset % L - L;
        // Later texts of this round lie further right still, so the round can end here; one off
        // the left edge is only skipped, and p moves on.
        if (x > g_PanelWidth) break;
        if (x + pw >= 0) GfxDrawPictureClipped(banner, static_cast<int>(x), (h - ph) / 2, picture, nullptr);
        p += pw + 10;
      } else {
        const long long y = t->bannerDirection == 2 ? p + h - r * L - offset % L : r * L + p + offset % L - L;
        if (y > g_PanelHeight) break;
        if (y + h >= 0) GfxDrawPictureClipped(banner, (g_PanelWidth - pw) / 2, static_cast<int>(y), picture, nullptr);
        p += h;
      }
    }
  }
  // Position 1 puts the strip at the bottom, at 459 for a panel 480 high and h 20; other values
  // put it at the top.
  const int y = t->bannerPosition == 1 ? g_PanelHeight - 1 - h : 0;
  GfxPresentContextRegion(banner, 0, 0, g_PanelWidth - 1, h, 0, y);
}
