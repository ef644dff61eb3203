// The services' tables as the desktop opens a project: the "[Alarm]" and
// "[History]" sections filled, the system-message map of the model, alarm
// polling in every refresh, and all of it gone with the desktop.
#include <gtest/gtest.h>

#include <string>

#include "desktop_fixture.h"
#include "scenario.h"
#include "vistell/core/alarm_service.h"
#include "vistell/core/desktop.h"
#include "vistell/core/globals.h"
#include "vistell/core/history_service.h"
#include "vistell/core/session.h"
#include "vistell/syswin/message_map.h"

namespace {

std::string WithServices() {
  std::string text = kScenarioProject;
  text += R"(
[Alarm]
AlarmCount=20
RecordNumber=50
Hold=1
Message3=0
AlarmOn3=1
[History]
HistoryCount=1
ReadVar1=0100A0
ReadMemLen=2
SampleNumber=10
Hold=1
)";
  return text;
}

class ServiceTablesTest : public DesktopTest {};

TEST_F(ServiceTablesTest, ProjectSectionsFillTheTablesAndTheAlarmStepPollsThem) {
  ASSERT_EQ(Open(WithServices()), 0);
  ASSERT_NE(nullptr, g_AlarmTable);
  EXPECT_EQ(20, g_AlarmTable->alarmCount);
  {
    platform::ScopedLock hold(AlarmTableLock());
    EXPECT_EQ(50u, g_AlarmTable->events.size());
  }
  EXPECT_EQ(1, g_AlarmTable->records[2].onLevel);
  ASSERT_EQ(1u, HistoryBuffers.buffers.size());
  EXPECT_EQ(20u, HistoryBuffers.buffers[0].ring.size());
  EXPECT_EQ(172u, MessageIdFromText("OK"));
  EXPECT_EQ(147, GetMessageWidth(0)) << "the built-in table of the model is current";

  // The refresh asks nothing of the alarms: the session's alarm step does,
  // queued among the elements' requests, outside the desktop's lock.
  driver.ClearCalls();
  desktop->Refresh();
  EXPECT_TRUE(driver.CallsNamed("ReadAlarms").empty());
  PollAlarms();
  const auto alarms = driver.CallsNamed("ReadAlarms");
  ASSERT_FALSE(alarms.empty());
  EXPECT_EQ(35, alarms[0].args[0]);

  delete desktop;
  desktop = nullptr;
  g_Session.SetDesktop(nullptr);
  EXPECT_EQ(nullptr, g_AlarmTable);
  EXPECT_TRUE(HistoryBuffers.buffers.empty());
  EXPECT_EQ(kUnknownMessageId, MessageIdFromText("OK"));
}

}  // namespace
