// The date of a frame that shows what elements asked the panel for on their
// own: the newest poll's, or the oldest element date when older, judged by
// the link's 7 s rule. Times on the link's time-out clock, moved by the test.
#include <gtest/gtest.h>

#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "platform/byte_io.h"
#include "platform/clock.h"
#include "platform/timeout.h"
#include "vistell/core/alarm_service.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/desktop.h"
#include "vistell/core/desktop_services.h"
#include "vistell/core/globals.h"
#include "vistell/core/link_state.h"
#include "vistell/core/screen.h"
#include "vistell/core/testing/panel_answer.h"
#include "vistell/elements/display_date.h"

namespace {

constexpr uint32_t kPoll = 1;

// Screen 1: a time display and a number display; screen 2: a number display
// alone; screen 3, shown in a window: a time display.
constexpr const char* kProject =
    "@model AE641001\n[Application]\nFirmware=3.0\nDefaultScreen=1\n"
    "[Screen]\nID=1\nBgColor=0\n"
    "[Element]\nType=5\nSubType=4\nX=0\nY=30\nWidth=120\nHeight=24\nDataFmt=0\n[State]\nValue=0\nFontSize=4\n"
    "[Element]\nType=5\nSubType=1\nX=0\nY=60\nWidth=120\nHeight=24\nReadMemLen=2\nReadMemFmt=3\n"
    "ReadVar=0100A0\nIntNum=3\n[State]\nValue=0\nFontSize=4\n"
    "[Screen]\nID=2\nBgColor=0\n"
    "[Element]\nType=5\nSubType=1\nX=0\nY=60\nWidth=120\nHeight=24\nReadMemLen=2\nReadMemFmt=3\n"
    "ReadVar=0100A0\nIntNum=3\n[State]\nValue=0\nFontSize=4\n"
    "[Screen]\nID=3\nIsSubScreen=1\nSubScreenX=40\nSubScreenY=30\nWidth=200\nHeight=100\nBgColor=0\n"
    "[Element]\nType=5\nSubType=4\nX=0\nY=30\nWidth=120\nHeight=24\nDataFmt=0\n[State]\nValue=0\nFontSize=4\n";

std::string Describe(const OverlayChoice& choice) {
  switch (choice.overlay) {
    case LinkOverlay::kNone:
      return "live";
    case LinkOverlay::kMark:
      return "marked";
    case LinkOverlay::kReconnectBox:
      return "box";
  }
  return "?";
}

// Screen 1: an alarm table (the active alarms); screen 2: a number display
// alone; sub-screen 3: an alarm table. The project's alarm table has one
// alarm and no event ring.
constexpr const char* kAlarmProject =
    "@model AE641001\n[Application]\nFirmware=3.0\nDefaultScreen=1\n"
    "[Alarm]\nAlarmCount=1\nRecordNumber=0\nHold=1\nMessage1=0\nAlarmOn1=1\n"
    "[Screen]\nID=1\nBgColor=0\n"
    "[Element]\nType=11\nSubType=2\nX=0\nY=0\nWidth=200\nHeight=100\n[State]\nValue=0\nBgColor=65535\n"
    "[Screen]\nID=2\nBgColor=0\n"
    "[Element]\nType=5\nSubType=1\nX=0\nY=60\nWidth=120\nHeight=24\nReadMemLen=2\nReadMemFmt=3\n"
    "ReadVar=0100A0\nIntNum=3\n[State]\nValue=0\nFontSize=4\n"
    "[Screen]\nID=3\nIsSubScreen=1\nIsUseTitleBar=1\nSubScreenX=40\nSubScreenY=30\nWidth=200\nHeight=120\n"
    "[Element]\nType=11\nSubType=2\nX=0\nY=0\nWidth=150\nHeight=80\n[State]\nValue=0\nBgColor=65535\n";

class ContentDateTest : public DesktopTest {
 protected:
  virtual const char* Project() const { return kProject; }
  void SetUp() override {
    DesktopTest::SetUp();
    platform::SetTickSource([this] { return tick_; });
    OpenDrawn(Project(), 1);
    driver.screens = {Record(1)};
    // The clock display takes the panel's clock only when its second differs
    // from the PC's, so the panel's lies half a minute away.
    driver.SetClock(static_cast<uint16_t>((std::time(nullptr) + 30) % 60), 5, 9, 5, 3, 3, 2024);
    link_.Open();
    PollNow();
  }
  void TearDown() override {
    link_.Close();
    platform::SetTickSource(nullptr);
    DesktopTest::TearDown();
  }
  // A poll answered and taken whole now, as the link reports one.
  void PollNow() {
    const uint32_t now = platform::TimeoutTickCount();
    link_.RequestWaiting(++request_, now);
    link_.RequestAnswered(kPoll, LinkRequest::kPoll);
    link_.RequestEnded(now);
    link_.PollTaken(request_, kPoll, true, now);
  }
  // A refresh ms after the last on the elements' clock (the clock display
  // asks once a second of it), and the requests it asked for answered.
  void Refresh(uint32_t ms) {
    tick_ += ms;
    desktop->Refresh();
    RunDeferredPanelRequests();
  }
  // The clock display shows an answer asked lateMs ago; all else is young.
  void ClockAnsweredLate(uint32_t lateMs) {
    driver.whileClockRead = [lateMs] { platform::AdvanceTimeoutClock(lateMs); };
    Refresh(1000);
    driver.whileClockRead = nullptr;
    PollNow();
    Refresh(100);
  }
  // What a frame drawn after the last refresh carries, as the session
  // dates it: the newest poll, or the elements' date when older.
  std::string Frame() const {
    const PictureDate shows = OlderDate(link_.NewestPoll(), desktop->ContentDate());
    return Describe(link_.Overlay(platform::TimeoutTickCount(), shows));
  }
  CDisplayClock* Clock() { return dynamic_cast<CDisplayClock*>(desktop->GetScreens().at(0)->GetElements().at(0)); }

  uint32_t tick_ = 100000;
  LinkState link_;
  uint64_t request_ = 0;
};

// However fresh the polls, a frame that shows a clock asked for 7 s ago or
// more is marked; one whose every content is younger is live.
TEST_F(ContentDateTest, AFrameShowingAClockAnsweredLongAgoIsMarkedThoughThePollsAreFresh) {
  EXPECT_EQ("live", Frame()) << "the PC's clock shows, dating nothing";
  Refresh(1000);  // the clock asks
  EXPECT_EQ("live", Frame()) << "the PC's clock shows, the panel's on its way";
  Refresh(100);   // and takes the answer
  ASSERT_NE(Clock(), nullptr);
  ASSERT_TRUE(Clock()->ContentDate().known);
  EXPECT_EQ("live", Frame()) << "every content young";
  const struct {
    uint32_t lateMs;
    const char* frame;
  } cases[] = {{6500, "live"}, {8000, "marked"}, {100, "live"}, {12000, "marked"}};
  for (const auto& c : cases) {
    ClockAnsweredLate(c.lateMs);
    EXPECT_EQ(c.frame, Frame()) << "the clock answered " << c.lateMs << " ms late";
  }
}

// A screen shown again starts with nothing asked for on an earlier visit.
TEST_F(ContentDateTest, OnlyTheElementsAFrameShowsDateIt) {
  Refresh(1000);
  Refresh(100);
  ClockAnsweredLate(8000);
  ASSERT_EQ("marked", Frame());
  Clock()->SetHidden(1);
  EXPECT_EQ("live", Frame()) << "the clock hidden";
  Clock()->SetHidden(0);
  EXPECT_EQ("marked", Frame()) << "the clock shown again";
  ShowScreen(2);
  EXPECT_EQ("live", Frame()) << "the clock on a screen not shown";
  ShowScreen(1);
  // Neither what the clock took on its last visit nor its answer dates the
  // frame: the PC's clock shows, dating nothing, until the panel's is taken.
  EXPECT_EQ("live", Frame()) << "the PC's clock shows";
  Refresh(100);
  Refresh(100);
  EXPECT_EQ("live", Frame()) << "the panel's clock asked at once on the new visit";
}

// A screen shown in a window dates the frame as the screen under it does.
TEST_F(ContentDateTest, AClockInAWindowDatesTheFrame) {
  ShowScreen(2);
  ASSERT_EQ("live", Frame());
  ShowScreen(3);
  EXPECT_EQ("live", Frame()) << "the PC's clock in the window dates nothing";
  Refresh(1000);  // its screen's first visit: the clock is asked a second on
  Refresh(100);
  EXPECT_EQ("live", Frame()) << "the panel's clock in the window";
  ClockAnsweredLate(8000);
  EXPECT_EQ("marked", Frame()) << "the window's clock answered 8000 ms late";
}

// The panel's date-and-time window mirrored over the screen shows the PC's
// time until the panel's record is read: every frame meanwhile is marked.
TEST_F(ContentDateTest, TheDateTimeWindowMarksTheFrameUntilThePanelsRecordShows) {
  Refresh(1000);
  Refresh(100);
  ASSERT_EQ("live", Frame());
  // 2030-12-31 23:59:58, a Tuesday, the year selected.
  std::vector<uint8_t> record;
  for (uint16_t field : {58, 59, 23, 31, 12, 2, 2030})
    record.insert(record.end(), {static_cast<uint8_t>(field), static_cast<uint8_t>(field >> 8)});
  record.push_back(0);
  driver.Answer(panel_request::kDateTime, PanelAnswer::Silent());
  PanelStatus.dateTimeWindow = 1;
  Refresh(100);
  ASSERT_NE(nullptr, desktop->GetOpenSystemWindow());
  EXPECT_EQ("marked", Frame()) << "the PC's time in the window";
  for (int i = 0; i < 4; ++i) {
    Refresh(101);
    PollNow();
  }
  EXPECT_EQ("marked", Frame()) << "the PC's time in the window, the panel silent";
  driver.Answer(panel_request::kDateTime, PanelAnswer::Bytes(record));
  for (int i = 0; i < 3; ++i) Refresh(101);
  EXPECT_EQ("live", Frame()) << "the panel's time in the window";
  PanelStatus.dateTimeWindow = 0;
  Refresh(100);
  EXPECT_EQ(nullptr, desktop->GetOpenSystemWindow());
  EXPECT_EQ("live", Frame());
}

// A frame is as old as the asking of the read the panel answered last; the
// box closed dates nothing.
TEST_F(ContentDateTest, TheMessageBoxDatesTheFrameByTheReadsOfItsTexts) {
  driver.screens = {Record(2)};
  ShowScreen(2);
  ASSERT_EQ("live", Frame());
  PanelStatus.message[2] = 1;
  driver.messageResult = 10;
  driver.messageText = "Hello";
  driver.messageTitle = "Note";
  Refresh(100);
  Refresh(100);
  ASSERT_NE(nullptr, g_SysMsgBox);
  EXPECT_EQ("live", Frame()) << "the panel's texts in the box";
  driver.messageResult = 0;
  for (int i = 0; i < 4; ++i) {
    platform::AdvanceTimeoutClock(2000);
    Refresh(100);
    PollNow();
  }
  EXPECT_EQ("marked", Frame()) << "the polls fresh, the box's texts 8 s old";
  driver.messageResult = 10;
  Refresh(100);
  Refresh(100);
  EXPECT_EQ("live", Frame()) << "the panel answered again";
  platform::AdvanceTimeoutClock(8000);
  PollNow();
  EXPECT_EQ("marked", Frame()) << "the box's texts 8 s old";
  PanelStatus.message[2] = 0;
  Refresh(100);
  EXPECT_EQ(nullptr, g_SysMsgBox);
  EXPECT_EQ("live", Frame()) << "the box closed";
}

// Every table drawn from rows it asks the panel for, as each series makes
// it: the history data and event tables and the data list.
struct TableCase {
  const char* name;
  const char* model;
  const char* element;
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }
constexpr const char* kDataTable =
    "[Element]\nType=9\nSubType=2\nX=0\nY=0\nWidth=200\nHeight=100\nFontSize=1\nReadBuffer=1\nnField=1\n"
    "MemLen1=2\nMemFmt1=3\nMemPos1=0\nFieldColor1=31\nIntNum1=4\nDotNum1=0\n[State]\nValue=0\n";
constexpr const char* kEventTable =
    "[Element]\nType=9\nSubType=3\nX=0\nY=0\nWidth=200\nHeight=100\nReadBuffer=1\nMemLen=2\nMemPos=0\n"
    "MemFmt=3\nMessageSize=1\n[State]\nValue=0\n";
constexpr const char* kDataList =
    "[Element]\nType=19\nSubType=3\nX=0\nY=0\nWidth=200\nHeight=100\nColCount=1\nRowsPerPage=5\n"
    "RowCount=2\n[ListColumn]\nColType=0\nColWidth=40\nColNumMemLen=1\nColNumMemFmt=0\n";

class TableContentDateTest : public ContentDateTest, public ::testing::WithParamInterface<TableCase> {
 protected:
  TableContentDateTest()
      : project_(std::string("@model ") + GetParam().model +
                 "\n[Application]\nFirmware=3.0\nDefaultScreen=1\n[History]\nHistoryCount=1\nReadVar1=0200C0\n"
                 "ReadMemLen1=1\nSampleNumber1=100\nSampleCycle1=1\n[Screen]\nID=1\nBgColor=0\n" +
                 GetParam().element + "[Screen]\nID=2\nBgColor=0\n") {}
  const char* Project() const override { return project_.c_str(); }
  // The panel's rows: one history record of the value 7, or a list page of
  // one item.
  static PanelAnswer Rows(uint32_t command) {
    platform::ByteWriter out;
    if (command == panel_request::kHistory) {
      out.Zeros(12);
      for (const uint32_t v : {1u, 1u, 0u}) out.U32LE(v);
      out.U16BE(7);
    } else {
      for (const uint32_t v : {1u, 1u, 0u, 0u, 0u}) out.U32LE(v);
      out.U32LE(0);
      out.U16LE(7);
    }
    return PanelAnswer::Bytes(out.Release());
  }
  std::string project_;
};

// An empty table would say the panel holds no row: a frame showing one that
// waits for its rows is marked until they come, on the first visit and on a
// later one.
TEST_P(TableContentDateTest, AFrameShowingATableWaitingForItsRowsIsMarkedUntilTheyCome) {
  const uint32_t command = std::string(GetParam().element).find("Type=19") != std::string::npos
                               ? panel_request::kListPage
                               : panel_request::kHistory;
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE("visit " + std::to_string(visit));
    if (visit == 1) {
      ShowScreen(2);
      ShowScreen(1);
    }
    // Two refreshes: the rows are asked for, not yet sent.
    for (int i = 0; i < 2; ++i) {
      tick_ += 100;
      desktop->Refresh();
    }
    EXPECT_EQ("marked", Frame()) << "asked, not answered";
    driver.Answer(command, Rows(command));
    RunDeferredPanelRequests();
    Refresh(100);
    EXPECT_EQ("live", Frame()) << "the rows shown";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Series, TableContentDateTest,
    ::testing::Values(TableCase{"DataTableA", "AE641001", kDataTable}, TableCase{"DataTableB", "B2641001", kDataTable},
                      TableCase{"DataTableCE", "CE641001", kDataTable}, TableCase{"EventTableA", "AE641001", kEventTable},
                      TableCase{"EventTableB", "B2641001", kEventTable},
                      TableCase{"EventTableCE", "CE641001", kEventTable}, TableCase{"DataListA", "AE641001", kDataList},
                      TableCase{"DataListB", "B2641001", kDataList}, TableCase{"DataListCE", "CE641001", kDataList}),
    [](const auto& info) { return std::string(info.param.name); });

class AlarmContentDateTest : public ContentDateTest {
 protected:
  const char* Project() const override { return kAlarmProject; }
  // An alarm step now (its states due), the panel answering or silent.
  void AlarmStep(bool answered) {
    tick_ += 501;
    const std::vector<uint8_t> states = {4, 3, 2, 1, 0xEA, 0x07, 0, 0, 0, 0};
    driver.Answer(35, answered ? PanelAnswer{PanelAnswer::Kind::kAnswered, 0, 0, 1, states} : PanelAnswer::Silent());
    PollAlarms();
  }
};

// Read on steps of its own, not with the poll; marked before the first read.
TEST_F(AlarmContentDateTest, AFrameShowingTheAlarmTableIsDatedByItsReads) {
  ASSERT_NE(nullptr, g_AlarmTable);
  EXPECT_EQ("marked", Frame()) << "no alarm state read yet";
  AlarmStep(false);
  EXPECT_EQ("marked", Frame()) << "the panel silent";
  AlarmStep(true);
  EXPECT_EQ("live", Frame()) << "the panel's states shown";
  platform::AdvanceTimeoutClock(4000);
  AlarmStep(false);
  platform::AdvanceTimeoutClock(3500);
  PollNow();
  EXPECT_EQ("marked", Frame()) << "the polls fresh, the states 7.5 s old";
  ShowScreen(2);
  EXPECT_EQ("live", Frame()) << "a screen without the table";
  g_AlarmTable->bannerOn = 1;
  EXPECT_EQ("marked", Frame()) << "the moving sign shows the table";
  AlarmStep(true);
  EXPECT_EQ("live", Frame());
}

// A window shows the table through an alarm element of its sub-screen as
// the screen under it would.
TEST_F(AlarmContentDateTest, AWindowWithAnAlarmElementShowsTheTable) {
  driver.screens = {Record(2), Record(3, 0, 40, 30, 200, 120)};
  desktop->Refresh();
  ASSERT_EQ(2, desktop->GetCurrentScreen()->GetId());
  EXPECT_EQ("marked", Frame()) << "no alarm state read yet";
  AlarmStep(true);
  EXPECT_EQ("live", Frame()) << "the panel's states shown";
  platform::AdvanceTimeoutClock(7500);
  PollNow();
  EXPECT_EQ("marked", Frame()) << "the polls fresh, the states 7.5 s old";
  driver.screens = {Record(2)};
  desktop->Refresh();
  EXPECT_EQ("live", Frame()) << "the window closed";
}

}  // namespace
