#include "vistell/core/alarm_service.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/timeout.h"
#include "vistell/core/debug.h"
#include "vistell/core/globals.h"
#include "vistell/core/link_state.h"
#include "vistell/core/picture_bank.h"
#include "vistell/core/project_cursor.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"

namespace {

class AlarmServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCoreGlobals();
    g_TotalLanguage = 0;
    g_CurrentLanguage = 0;
    ResetAlarmPolling();
    platform::SetTickSource([this] { return now; });
    AllocAlarmTable();
  }
  void TearDown() override {
    FreeAlarmTable();
    g_PictureBank[3] = nullptr;
    platform::SetTickSource(nullptr);
    ResetCoreGlobals();
  }
  void Key(const char* key, const char* value) { ASSERT_EQ(1, ParseAlarmKey(cursor, key, value)) << key; }
  void Alarms(int n, const char* capacity = "0") {
    Key("AlarmCount", std::to_string(n).c_str());
    Key("RecordNumber", capacity);
    Key("Hold", "1");
  }
  static std::vector<uint8_t> States(const std::vector<std::array<uint16_t, 2>>& rows) {
    std::vector<uint8_t> out(rows.size() * kAlarmStateBytes);
    for (size_t i = 0; i < rows.size(); ++i) {
      platform::StoreU32LE(&out[i * 10], 0x01020304u + static_cast<uint32_t>(i));
      platform::StoreU16LE(&out[i * 10 + 4], 2026);
      platform::StoreU16LE(&out[i * 10 + 6], rows[i][0]);
      platform::StoreU16LE(&out[i * 10 + 8], rows[i][1]);
    }
    return out;
  }
  static std::vector<uint8_t> Events(uint16_t total, const std::vector<uint16_t>& alarms) {
    std::vector<uint8_t> out(2 + alarms.size() * 8);
    platform::StoreU16LE(out.data(), total);
    for (size_t i = 0; i < alarms.size(); ++i) {
      platform::StoreU32LE(&out[2 + i * 6], 100u + static_cast<uint32_t>(i));
      platform::StoreU16LE(&out[2 + alarms.size() * 6 + i * 2], alarms[i]);
    }
    return out;
  }

  uint32_t now = 1000;
  ProjectCursor cursor;
  ScriptedPanelDriver driver;
};

TEST_F(AlarmServiceTest, MessageKeysNameAlarmsAndMoveTheCursor) {
  Alarms(5);
  Key("Message0", "77");
  EXPECT_EQ(0, g_AlarmTable->messageCount);
  Key("Message12", "500");
  EXPECT_EQ(500, g_AlarmTable->records[4].textOffset);
  Key("AlarmColor12", "31");
  Key("AlarmOn12", "1");
  Key("Message2", "40");
  Key("AlarmScreenID2", "9");
  EXPECT_EQ(31u, g_AlarmTable->records[4].colour);
  EXPECT_EQ(1, g_AlarmTable->records[4].onLevel);
  EXPECT_EQ(9, g_AlarmTable->records[1].screen);
  EXPECT_EQ(2, g_AlarmTable->messageCount);
  EXPECT_EQ(0, ParseAlarmKey(cursor, "Unheard", "1"));
}

TEST_F(AlarmServiceTest, LanguageKeysStayInsideTheDeclaredLanguages) {
  g_TotalLanguage = 2;
  Alarms(3);
  Key("Message2-1", "64");
  Key("Message2-0", "32");
  Key("Message2-7", "999");  // no such language: taken, stored nowhere
  Key("Message9-0", "5");    // no such alarm
  Key("FontSize1-1", "4");
  Key("FontSize1-40", "6");
  ASSERT_EQ(2u, g_AlarmTable->records[1].textOffsets.size());
  EXPECT_EQ(32, g_AlarmTable->records[1].textOffsets[0]);
  EXPECT_EQ(64, g_AlarmTable->records[1].textOffsets[1]);
  EXPECT_EQ(1, g_AlarmTable->messageCount);
  EXPECT_EQ((std::vector<int32_t>{0, 4}), g_AlarmTable->messageFonts);
  CPrivateAVISBitmap bank;
  g_PictureBank[3] = &bank;
  g_CurrentLanguage = 1;
  EXPECT_EQ(64, GetAlarmTextOffset(1));
  EXPECT_EQ(-1, GetAlarmTextOffset(0));
  g_CurrentLanguage = 5;
  EXPECT_EQ(-1, GetAlarmTextOffset(1));
}

TEST_F(AlarmServiceTest, MailTextsAreSteppedOverInsideTheProject) {
  const uint8_t text[] = "mail-textRest";
  cursor = ProjectCursor(text, sizeof(text) - 1);
  Key("wAlarmMailSubjectLen", "9");
  EXPECT_EQ(9u, cursor.pos);
  Key("wAlarmMailContentLen", "100");
  EXPECT_TRUE(cursor.truncated);
}

TEST_F(AlarmServiceTest, ActiveWhenTheLevelsDifferAndTheLowOneIsOn) {
  platform::ScopedLock hold(AlarmTableLock());
  struct Case {
    uint16_t status, onLevel;
    bool active;
  } cases[] = {{0x11, 1, false}, {0x01, 1, true}, {0x10, 0, true}, {0x10, 1, false}, {0x00, 0, false}};
  for (const Case& c : cases) {
    AlarmRecord r;
    r.status = c.status;
    r.onLevel = c.onLevel;
    EXPECT_EQ(c.active, IsAlarmActive(r)) << std::hex << c.status;
  }
}

TEST_F(AlarmServiceTest, StatesEvery500MsAndResynchronisation) {
  platform::ScopedLock hold(AlarmTableLock());
  Alarms(3);
  CPrivateAVISBitmap bank;
  g_PictureBank[3] = &bank;
  Key("Message1", "0");
  Key("AlarmOn1", "1");
  // The panel answers for four alarms although the table has three.
  driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(States({{0x01, 7}, {0x01, 2}, {0, 3}, {1, 9}}), 4));
  PollAlarms();
  ASSERT_EQ(1u, driver.requests.size());
  EXPECT_EQ(35u, driver.requests[0].command);
  EXPECT_EQ(1u, driver.requests[0].first);
  EXPECT_EQ(3u, driver.requests[0].count);
  EXPECT_EQ(7, GetAlarmOccurrences(0));
  EXPECT_EQ(3, GetAlarmOccurrences(2));
  EXPECT_EQ(1, g_AlarmTable->records[0].onLevel);
  EXPECT_EQ(1, g_AlarmTable->records[0].status);
  EXPECT_EQ(0, GetAlarmTextOffset(0));
  EXPECT_EQ(1, g_AlarmTable->activeCount);  // alarm 2 is active but has no text
  EXPECT_EQ(2026, g_AlarmTable->records[0].year);

  now += 500;
  PollAlarms();
  EXPECT_EQ(1u, driver.requests.size()) << "not more than 500 ms yet";
  now += 1;
  ScriptedPanelDriver::Reply busy;
  busy.result = -3;
  busy.count = 3;
  driver.alarmReplies.push_back(busy);
  PollAlarms();
  EXPECT_EQ(-1, g_AlarmTable->syncState);
  EXPECT_EQ(0, GetAlarmOccurrences(0));
  now += 501;
  driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(States({{0x01, 8}}), 1));
  PollAlarms();
  EXPECT_EQ(0, g_AlarmTable->syncState);
  EXPECT_EQ(8, GetAlarmOccurrences(0));
  // The resynchronising answer held no record, so alarm 2 keeps its count.
  EXPECT_EQ(2, GetAlarmOccurrences(1));
}

// A resynchronising answer (-3) still brings the states and time stamps of
// its records; only the occurrence counts are dropped.
TEST_F(AlarmServiceTest, ResynchronisingAnswerRefreshesStatesWithoutCounts) {
  platform::ScopedLock hold(AlarmTableLock());
  Alarms(3);
  CPrivateAVISBitmap bank;
  g_PictureBank[3] = &bank;
  for (const char* key : {"Message1", "Message2"}) Key(key, "0");
  Key("AlarmOn2", "1");
  driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(States({{0x00, 4}, {0x10, 5}, {0x00, 6}}), 3));
  PollAlarms();
  EXPECT_EQ(0, g_AlarmTable->activeCount);

  now += 501;
  ScriptedPanelDriver::Reply resync = ScriptedPanelDriver::Payload(States({{0x10, 9}, {0x01, 9}}), 2);
  resync.result = -3;
  driver.alarmReplies.push_back(resync);
  PollAlarms();
  EXPECT_EQ(-1, g_AlarmTable->syncState);
  EXPECT_EQ(0x10, g_AlarmTable->records[0].status);
  EXPECT_EQ(0x01, g_AlarmTable->records[1].status);
  EXPECT_EQ(0x01020305u, g_AlarmTable->records[1].dateTime);
  EXPECT_EQ(0x00, g_AlarmTable->records[2].status) << "the third record was not in the answer";
  EXPECT_EQ(2, g_AlarmTable->activeCount);  // alarm 1 on at level 0, alarm 2 at level 1
  EXPECT_EQ(0, g_AlarmTable->records[1].occurrences);
  EXPECT_EQ(0, GetAlarmOccurrences(1));
}

TEST_F(AlarmServiceTest, EventRingIsPagedIn125s) {
  platform::ScopedLock hold(AlarmTableLock());
  Alarms(1, "300");
  std::vector<uint32_t> firsts, counts;
  driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(States({{0, 0}}), 1));
  PollAlarms();  // the event timer starts with the first step
  now += 501;
  for (int step = 0; step < 4; ++step) {
    driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(States({{0, 0}}), 1));
    driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(Events(300, std::vector<uint16_t>(125, 0x8000)), 125));
    PollAlarms();
    now += 501;
  }
  for (const auto& r : driver.requests)
    if (r.command == 34) {
      firsts.push_back(r.first);
      counts.push_back(r.count);
    }
  EXPECT_EQ((std::vector<uint32_t>{0, 125, 250, 0}), firsts);
  EXPECT_EQ((std::vector<uint32_t>{125, 125, 50, 125}), counts);
  EXPECT_EQ(300, g_AlarmTable->eventTotal);
  EXPECT_EQ(0x8000, g_AlarmTable->eventAlarms[299]);
  EXPECT_EQ(now - 501, g_AlarmTable->eventTimes[0]);
}

TEST_F(AlarmServiceTest, EventRepliesAreBoundedByTheRingAndTheirLength) {
  platform::ScopedLock hold(AlarmTableLock());
  Alarms(2, "4");
  AlarmTable& t = *g_AlarmTable;
  const auto reply = Events(900, {1, 0x8001, 1, 1, 1, 1});
  // The panel sends six events where the ring has room for four after 0.
  EXPECT_EQ(4u, ReadAlarmEventReply(t, reply.data(), reply.size(), 6, 0, 125, 5).taken());
  EXPECT_EQ(4, t.eventTotal);
  // A reply shorter than its count announces copies nothing.
  const auto cut = std::vector<uint8_t>(reply.begin(), reply.end() - 1);
  t.eventAlarms.assign(4, 0);
  EXPECT_EQ(0u, ReadAlarmEventReply(t, cut.data(), cut.size(), 6, 0, 4, 5).taken());
  EXPECT_EQ(0, t.eventAlarms[0]);
  // A cursor past the ring copies nothing.
  EXPECT_EQ(0u, ReadAlarmEventReply(t, reply.data(), reply.size(), 6, 9, 4, 5).taken());
}

TEST_F(AlarmServiceTest, FailedEventAnswerEmptiesTheList) {
  platform::ScopedLock hold(AlarmTableLock());
  Alarms(1, "10");
  g_AlarmTable->eventTotal = 5;
  PollAlarms();  // states (unscripted) and the event timer start
  now += 101;
  ScriptedPanelDriver::Reply busy;
  busy.result = -2;
  driver.alarmReplies.push_back(busy);
  PollAlarms();
  EXPECT_EQ(5, g_AlarmTable->eventTotal);
  now += 101;
  driver.alarmReplies.push_back(ScriptedPanelDriver::Payload({}, 0));  // no events: 0 with a count of 0
  PollAlarms();
  EXPECT_EQ(0, g_AlarmTable->eventTotal);
}

// Replies cut short through the poll: the states before the cut are taken,
// a cut event reply takes nothing, and the network trace says what fell short.
TEST_F(AlarmServiceTest, CutRepliesKeepTheLastWholeValuesAndAreTraced) {
  platform::ScopedLock hold(AlarmTableLock());
  Alarms(2, "4");
  g_AlarmTable->eventTotal = 3;
  g_AlarmTable->eventAlarms.assign(4, 7);
  const std::vector<uint8_t> states = States({{0x01, 5}, {0x10, 6}});
  const std::vector<uint8_t> events = Events(9, {1, 2});
  const struct {
    const char* name;
    ScriptedPanelDriver::Reply states, events;
    uint16_t occurrences0, occurrences1;
    const char* trace;
  } cases[] = {
      {"whole", ScriptedPanelDriver::Payload(states, 2), ScriptedPanelDriver::Payload(events, 2), 5, 6, ""},
      {"second state cut", ScriptedPanelDriver::Payload({states.begin(), states.end() - 1}, 2),
       ScriptedPanelDriver::Payload(events, 2), 5, 0, "Alarm states: runs past its end, 1 taken"},
      {"last alarm number cut", ScriptedPanelDriver::Payload(states, 2),
       ScriptedPanelDriver::Payload({events.begin(), events.end() - 1}, 2), 5, 6,
       "Alarm events: runs past its end, 0 taken"},
      {"event total cut", ScriptedPanelDriver::Payload(states, 2), ScriptedPanelDriver::Payload({9}, 2), 5, 6,
       "Alarm events: cut short, 0 taken"},
  };
  const uint32_t level = g_DebugLevel.load();
  for (const auto& c : cases) {
    ResetAlarmPolling();
    for (AlarmRecord& r : g_AlarmTable->records) r.occurrences = 0;
    driver.alarmReplies.push_back(c.states);
    driver.alarmReplies.push_back(c.events);
    g_DebugLevel = level | kDebugNetwork;
    testing::internal::CaptureStderr();
    PollAlarms();  // states; the event timer starts
    now += 101;
    PollAlarms();  // events
    g_DebugLevel = level;
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.occurrences0, g_AlarmTable->records[0].occurrences) << c.name;
    EXPECT_EQ(c.occurrences1, g_AlarmTable->records[1].occurrences) << c.name;
    const bool eventsWhole = c.events.payload.size() == events.size();
    EXPECT_EQ(eventsWhole ? 4 : 3, g_AlarmTable->eventTotal) << c.name << ": the ring holds four";
    EXPECT_EQ(eventsWhole ? 1 : 7, g_AlarmTable->eventAlarms[0]) << c.name;
    if (*c.trace)
      EXPECT_NE(std::string::npos, trace.find(c.trace)) << c.name << ": " << trace;
    else
      EXPECT_EQ(std::string::npos, trace.find("Alarm")) << c.name << ": " << trace;
    g_AlarmTable->eventTotal = 3;
    g_AlarmTable->eventAlarms.assign(4, 7);
    now += 501;
  }
}

TEST_F(AlarmServiceTest, CopyActiveAlarmsFiltersAndRestartsAtRowZero) {
  platform::ScopedLock hold(AlarmTableLock());
  Alarms(2, "8");
  AlarmTable& t = *g_AlarmTable;
  t.records[0].onLevel = 1;
  const auto reply = Events(4, {0x8000, 0x0000, 0x0001, 0x7FFF});
  ASSERT_EQ(4u, ReadAlarmEventReply(t, reply.data(), reply.size(), 4, 0, 8, 0).taken());
  uint16_t alarms[8] = {};
  uint8_t stamps[48] = {};
  AlarmCopyRequest request{stamps, alarms, 8, 10};
  EXPECT_EQ(4, CopyActiveAlarms(request, 0));
  EXPECT_EQ(4, request.count);
  EXPECT_EQ(0x0001, alarms[2]);
  EXPECT_EQ(102u, platform::LoadU32LE(stamps + 12));
  request = {nullptr, alarms, 8, 0};
  // On events: alarm 0 at level 1, alarm 1 at level 0; 0x7FFF names no alarm.
  EXPECT_EQ(2, CopyActiveAlarms(request, 1));
  EXPECT_EQ(0x8000, alarms[0]);
  EXPECT_EQ(0x0001, alarms[1]);

  uint16_t count = 3;
  ReplyBuffer list;
  ASSERT_EQ(3 * 8 + 2, BuildActiveAlarmList(1, &count, list.Out(), 0));
  EXPECT_EQ(4, platform::LoadU16LE(list.get()));
  EXPECT_EQ(0x0001, platform::LoadU16LE(list.get() + 2 + 18 + 2));
}

TEST_F(AlarmServiceTest, WithoutAlarmsNothingIsAsked) {
  PollAlarms();
  AlarmCopyRequest request{nullptr, nullptr, 5, 0};
  EXPECT_EQ(0, CopyActiveAlarms(request, 0));
  EXPECT_EQ(0, request.count);
  EXPECT_TRUE(driver.requests.empty());
}

}  // namespace

namespace {

TEST_F(AlarmServiceTest, BannerOffsetScrollsAndWrapsBack) {
  platform::ScopedLock hold(AlarmTableLock());
  Alarms(1);
  Key("Message1", "0");
  Key("AlarmOn1", "1");
  Key("EanbleMovingSign", "1");
  Key("Direction", "0");
  Key("MoveCount", "30");
  Key("MoveTime", "50");
  g_PanelWidth = 320;
  g_PanelHeight = 240;
  // One 190-pixel text picture: a pass is 200 pixels long.
  std::vector<uint8_t> block(12 + 24 * 10, 0);
  block[1] = 190;
  block[3] = 10;
  block[4] = 1;
  block.push_back('\r');
  block.push_back('\n');
  ProjectCursor blockCursor(block.data(), block.size());
  CPrivateAVISBitmap bank;
  ASSERT_EQ(0, bank.ReadPictureBlocks(blockCursor, static_cast<long long>(block.size() - 2)));
  g_PictureBank[3] = &bank;
  g_AlarmTable->records[0].status = 0x01;
  g_AlarmTable->activeCount = 1;
  std::vector<int> offsets;
  for (int i = 0; i < 21; ++i) {
    now += 51;
    DrawAlarmMarquee(nullptr);
    offsets.push_back(g_AlarmTable->bannerOffset);
  }
  EXPECT_EQ(30, offsets[0]);
  EXPECT_EQ(540, offsets[17]) << "grows while below the panel width plus a pass";
  EXPECT_EQ(370, offsets[18]) << "then shrinks by the pass less the step";
  EXPECT_EQ(400, offsets[19]);
  // Without an active alarm nothing moves.
  g_AlarmTable->activeCount = 0;
  now += 51;
  DrawAlarmMarquee(nullptr);
  EXPECT_EQ(offsets[20], g_AlarmTable->bannerOffset);
}

TEST(SystemPictureFileTest, TheRecordsTheProjectLoaderSelectsAreThere) {
  const std::vector<int32_t> wanted = {46, 47, 52, 53, 55, 60, 61, 62, 64, 66, 198, 199, 200, 201};
  CPrivateAVISBitmap bank;
  bank.LoadImgFileSelected(platform::JoinPath(platform::ProgramFolder(), "SYSIMG.IMG"), 2, wanted);
  EXPECT_EQ(wanted, bank.Keys());
  const uint8_t* track = bank.GetPicture(61);
  ASSERT_NE(nullptr, track);
  EXPECT_EQ(318, (track[0] << 8) | track[1]);
}

}  // namespace

namespace {

// Whether a frame drawn now and showing the table could be live, as the
// frame judges its date (7 s).
bool TableLiveNow() {
  const PictureDate date = AlarmTableDate();
  return date.known &&
         static_cast<int32_t>(platform::TimeoutTickCount() - date.at) < static_cast<int32_t>(LinkState::kLiveAgeMs);
}

// What the table shows is as old as the reads the panel answered: the
// states as the last one, the events as the oldest part of the ring. Until
// the panel's states and the whole ring came, what stands (every alarm off,
// no event) is no panel's. A read left unanswered dates nothing.
TEST_F(AlarmServiceTest, TheTableIsDatedByTheReadsThePanelAnswered) {
  Alarms(1, "300");
  EXPECT_FALSE(TableLiveNow()) << "nothing read yet";
  // The first step reads the states alone and starts the event timer.
  driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(States({{0, 0}}), 1));
  PollAlarms();
  EXPECT_FALSE(TableLiveNow()) << "the states read, no event yet";
  // A step: the states and the next part of the ring (125 events), each
  // answered or not; the clock moves on gapMs after it.
  const auto step = [&](bool answered, uint32_t gapMs) {
    now += 501;
    if (answered) {
      driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(States({{0, 0}}), 1));
      driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(Events(300, std::vector<uint16_t>(125, 0)), 125));
    }
    PollAlarms();
    platform::AdvanceTimeoutClock(gapMs);
  };
  step(true, 3000);  // events 0-124
  step(true, 3000);  // 125-249
  EXPECT_FALSE(TableLiveNow()) << "a part of the ring unread";
  step(true, 0);  // 250-299
  EXPECT_TRUE(TableLiveNow()) << "the whole ring read, its oldest part 6 s ago";
  platform::AdvanceTimeoutClock(1500);
  EXPECT_FALSE(TableLiveNow()) << "the first part of the ring 7.5 s old, though the states are 1.5 s old";
  step(true, 0);  // 0-124 again
  EXPECT_TRUE(TableLiveNow()) << "every part read within 7 s";
  // The panel stops answering: the reads asked date nothing, and what the
  // table holds ages.
  for (int i = 0; i < 4; ++i) step(false, 2000);
  EXPECT_FALSE(TableLiveNow()) << "8 s without an answer";
  // Answers again: the states come at once, the ring part by part.
  step(true, 0);
  EXPECT_FALSE(TableLiveNow()) << "two parts of the ring older than 7 s";
  step(true, 0);
  step(true, 0);
  EXPECT_TRUE(TableLiveNow());
}

// A slow panel: each read is answered a second after it was asked. What
// it brings is as old as its asking: the states, read every 500 ms, and
// the ring's oldest part, each dated so, whichever of them is the oldest.
TEST_F(AlarmServiceTest, AReadAnsweredLateIsDatedByItsAsking) {
  const struct {
    const char* capacity;
    uint32_t secondStepMs;  // 501: states and events; 101: events alone
    const char* what;
  } cases[] = {{"100", 101, "the states read 3 s before the last events"},
               {"250", 501, "the ring's first part read 2 s before the second"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetAlarmPolling();
    AllocAlarmTable();
    Alarms(1, c.capacity);
    driver.onRequest = [](const PanelRequest&) { platform::AdvanceTimeoutClock(1000); };
    const auto step = [&](uint32_t ms, bool events) {
      now += ms;
      if (ms > 500) driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(States({{0, 0}}), 1));
      if (events) driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(Events(1, std::vector<uint16_t>(1, 0)), 1));
    };
    step(501, false);
    PollAlarms();  // the states alone: asked at 0, answered at 1 s
    step(501, true);
    PollAlarms();  // the states at 1 s, the ring's first part at 2 s
    step(c.secondStepMs, true);
    PollAlarms();  // the events at 3 s (and the states at 3 s before them)
    ASSERT_TRUE(driver.alarmReplies.empty());
    driver.onRequest = nullptr;
    // The oldest content was asked 3 s before now.
    EXPECT_TRUE(TableLiveNow());
    platform::AdvanceTimeoutClock(4500);
    EXPECT_FALSE(TableLiveNow()) << "the oldest content asked 7.5 s ago";
  }
}

// A step that changed what the tables show tells so while the table still
// carries the date of the answers before: the refresh takes the date, then
// the news, then the tables' copies, so a frame dated by the new answers is
// always one drawn anew from them. Told after the date moved, a refresh in
// between keeps the frame it has and dates it by answers it lacks.
TEST_F(AlarmServiceTest, AStepTellsItsChangeBeforeItsAnswersDateTheTable) {
  Alarms(1, "100");
  driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(States({{0, 0}}), 1));
  PollAlarms();
  now += 501;
  driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(States({{0, 0}}), 1));
  driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(Events(1, {0x8000}), 1));
  PollAlarms();
  const PictureDate before = AlarmTableDate();
  ASSERT_TRUE(TableLiveNow());
  platform::AdvanceTimeoutClock(3000);
  // Then the alarm comes, and goes: a state and an event more.
  now += 501;
  driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(States({{1, 0}}), 1));
  driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(Events(2, {0x8000, 0}), 2));
  int told = 0;
  PictureDate whenTold;
  EXPECT_TRUE(PollAlarms([&] {
    ++told;
    whenTold = AlarmTableDate();
  }));
  ASSERT_EQ(1, told);
  EXPECT_EQ(before.at, whenTold.at) << "the change was told after the new answers dated the table";
  EXPECT_NE(before.at, AlarmTableDate().at) << "the step's answers date the table once it returns";
}

// A panel that holds no event may answer the event reads with nothing: the
// ring is empty by its word, and the cursor, put back to the start and
// moved on, never reaches the ring's end. What the table shows dates from
// those answers all the same.
TEST_F(AlarmServiceTest, AnEmptyRingAnsweredWithNothingIsDatedByThatAnswer) {
  Alarms(1, "300");
  // The first step reads the states alone and starts the event timer.
  driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(States({{0, 0}}), 1));
  PollAlarms();
  for (int i = 0; i < 6; ++i) {
    now += 501;
    driver.alarmReplies.push_back(ScriptedPanelDriver::Payload(States({{0, 0}}), 1));
    driver.alarmReplies.push_back(ScriptedPanelDriver::Payload({}, 0));  // no events: 0 with a count of 0
    PollAlarms();
  }
  ASSERT_TRUE(driver.alarmReplies.empty());
  EXPECT_TRUE(TableLiveNow()) << "the states and the empty ring came at once";
  platform::AdvanceTimeoutClock(7500);
  EXPECT_FALSE(TableLiveNow()) << "7.5 s without an answer";
}

// A frame shows the table when a screen it shows has an alarm element, or
// when the moving sign is set up: its absence then says no alarm is on.
TEST_F(AlarmServiceTest, AFrameShowsTheTableThroughAnAlarmElementOrTheMovingSign) {
  EXPECT_FALSE(FrameShowsAlarmTable(true)) << "a project without alarms";
  Alarms(2);
  const struct {
    const char* sign;
    bool elements, shows;
  } cases[] = {{"0", false, false}, {"0", true, true}, {"1", false, true}, {"1", true, true}};
  for (const auto& c : cases) {
    Key("EanbleMovingSign", c.sign);
    EXPECT_EQ(c.shows, FrameShowsAlarmTable(c.elements)) << "sign " << c.sign << ", elements " << c.elements;
  }
  FreeAlarmTable();
  EXPECT_FALSE(FrameShowsAlarmTable(true)) << "no table";
  EXPECT_FALSE(AlarmTableDate().known);
}

}  // namespace
