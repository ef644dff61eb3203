// The program's mirror of the panel's alarms: configured from the project's
// "[Alarm]" section, refreshed from the panel by PollAlarms (states every
// 500 ms, events every 100 ms) and drawn as a moving banner over the screen.
// One table per open project, reached through g_AlarmTable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/read_result.h"
#include "platform/sync.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/core/panel_read.h"

struct ProjectCursor;
struct GfxContext;

// 6 bytes on the wire: packed date and time, then the year.
struct AlarmEvent {
  uint32_t dateTime = 0;
  uint16_t year = 0;
};
constexpr size_t kAlarmEventBytes = 6;
constexpr size_t kAlarmStateBytes = 10;
// Events asked of the panel in one request.
constexpr uint32_t kAlarmEventsPerRequest = 125;

// Guards the members marked with it: what the alarm step and the moving
// banner change while a session runs. What the project set stays as loaded.
platform::CriticalSection& AlarmTableLock();

struct AlarmRecord {
  uint32_t dateTime GUARDED_BY(AlarmTableLock()) = 0;
  uint16_t year GUARDED_BY(AlarmTableLock()) = 0;
  uint16_t occurrences GUARDED_BY(AlarmTableLock()) = 0;
  int32_t textOffset = -1;
  // One key a language once the project names one; empty otherwise.
  std::vector<int32_t> textOffsets;
  uint32_t colour = 0;
  uint16_t onLevel = 0;
  uint16_t status GUARDED_BY(AlarmTableLock()) = 0;
  uint16_t screen = 0;
};

struct AlarmTable {
  int32_t syncState GUARDED_BY(AlarmTableLock()) = 0;
  uint16_t alarmCount = 0;
  uint16_t messageCount = 0;
  ItemDescriptor alarmBits;
  std::vector<AlarmRecord> records;
  uint16_t eventTotal GUARDED_BY(AlarmTableLock()) = 0;
  uint16_t eventCapacity = 0;
  uint16_t sampleCycle = 0;
  int32_t messageFont = 0;
  std::vector<int32_t> messageFonts;
  std::vector<uint32_t> eventTimes GUARDED_BY(AlarmTableLock());
  uint8_t hold = 0;
  std::vector<AlarmEvent> events GUARDED_BY(AlarmTableLock());
  // Alarm index in bits 0-14, the alarm's level at the event in bit 15.
  std::vector<uint16_t> eventAlarms GUARDED_BY(AlarmTableLock());
  uint16_t activeCount GUARDED_BY(AlarmTableLock()) = 0;
  uint16_t parseCursor = 0;
  uint8_t bannerOn = 0;
  uint8_t bannerPosition = 0;
  uint8_t bannerDirection = 0;
  uint32_t bannerLastStep GUARDED_BY(AlarmTableLock()) = 0;
  uint32_t bannerBackground = 0;
  uint8_t bannerStep = 0;
  uint16_t bannerStepTime = 0;
  uint16_t bannerOffset GUARDED_BY(AlarmTableLock()) = 0;
  uint8_t csvExport = 0;
  uint8_t csvSeen = 0;
  // When the panel's answers the table holds were asked: the states as one
  // read, the event ring event by event (a row each).
  ReadList reads GUARDED_BY(AlarmTableLock());
  DatedRead statesRead GUARDED_BY(AlarmTableLock()){reads, ReadAnswer::kNeeded};
  DatedRead eventsRead GUARDED_BY(AlarmTableLock()){reads, ReadAnswer::kNeeded};
};

extern AlarmTable* g_AlarmTable;

void AllocAlarmTable();
void FreeAlarmTable();
// One "[Alarm]" key; 1 when taken.
int ParseAlarmKey(ProjectCursor& cursor, const char* key, const char* value);

// Active: the two levels of the status differ and the low one is the on level.
bool IsAlarmActive(const AlarmRecord& record) REQUIRES(AlarmTableLock());
int32_t GetAlarmTextOffset(uint16_t index);
uint16_t GetAlarmOccurrences(uint16_t index) REQUIRES(AlarmTableLock());

// One step of the mirror (the session's requests thread). It runs outside the view and
// desktop locks, so the panel's answers never hold up the drawing; the
// table's records and events change only under AlarmTableLock, which every
// reader on another thread (painting) holds while it reads them. True when
// what the alarm elements show of the table changed.
// `changed` is called when what they show changed, before the table's date
// takes the step's answers.
bool PollAlarms(const std::function<void()>& changed = {});
// The date of what the table shows, as a picture showing it is dated: the
// states are as old as the read that brought them, the events as the oldest
// read of the ring. Until the panel's states and its whole ring were read,
// the table holds what no panel said (every alarm off, no event) and is too
// old to be live. Unknown without a table.
PictureDate AlarmTableDate();
// Whether a frame shows what the table holds: a screen with alarm elements,
// or the moving banner, whose absence says no alarm is on.
bool FrameShowsAlarmTable(bool screensShowAlarms);
// Alarms that are on now (active, with or without a message).
int CountAlarmsOn();
// The step timers and the event cursor are program-wide; tests put them back.
void ResetAlarmPolling();

// Reply readers of the state (35) and event (34) requests, bounded by the
// payload length, the count the panel gave and the table's own sizes.
// The state reader stores up to `count` 10-byte records (the occurrences are
// skipped when `withOccurrences` is false); taken() says how many it stored,
// past the end when the payload ends before the records the table has room for.
platform::ReadResult ReadAlarmStateReply(AlarmTable& table, const uint8_t* payload, size_t length, uint32_t count,
                             bool withOccurrences) REQUIRES(AlarmTableLock());
// The event reader copies the reply into the ring from `cursor` on, at most
// `asked` entries; taken() says how many it copied. A reply without its
// head is short, one shorter than its count past the end: both copy nothing.
platform::ReadResult ReadAlarmEventReply(AlarmTable& table, const uint8_t* payload, size_t length, uint32_t count,
                             uint32_t cursor, uint32_t asked, uint32_t now) REQUIRES(AlarmTableLock());

struct AlarmCopyRequest {
  uint8_t* stamps = nullptr;     // count x 6 bytes, may be null
  uint16_t* alarms = nullptr;    // count words, may be null
  uint16_t count = 0;            // in: rows wanted; out: rows copied
  uint16_t first = 0;
  uint16_t total = 0;            // out: the ring's event total the rows came from
};
int CopyActiveAlarms(AlarmCopyRequest& request, int filter);
// A reply buffer (pass ReplyBuffer::Out()) of the event total, n stamps and
// n alarm numbers.
int BuildActiveAlarmList(uint16_t first, uint16_t* count, uint8_t** out, int filter);

void DrawAlarmMarquee(GfxContext* context);
