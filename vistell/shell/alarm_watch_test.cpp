// The alarm step's rule: flashing while an alarm is on, and the automatic
// recording in pieces of 180 seconds, on the step's own clock.
#include "vistell/shell/alarm_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the watch's asks; the recording request acts as the command's flag.
struct Recorder {
  std::vector<std::string> log;
  bool requested = false;
  AlarmWatch::Actions Actions() {
    AlarmWatch::Actions a;
    a.flash = [this](bool on) { log.push_back(on ? "flash" : "unflash"); };
    a.startRecording = [this] {
      log.push_back("start");
      requested = true;
    };
    a.recordingRequested = [this] { return requested; };
    a.stopRecording = [this] {
      log.push_back("stop");
      requested = false;
    };
    return a;
  }
};

TEST(AlarmWatch, FlashesOnlyWhileAnAlarmIsOnAndRecordsOnlyWhenAsked) {
  Recorder r;
  AlarmWatch watch(r.Actions());
  watch.Step(false, true, 0);
  EXPECT_TRUE(r.log.empty());
  watch.Step(true, false, 500);
  watch.Step(true, false, 1000);
  EXPECT_EQ((std::vector<std::string>{"flash"}), r.log) << "flashes once, records nothing without bAlarmRecord";
  watch.Step(false, false, 1500);
  EXPECT_EQ((std::vector<std::string>{"flash", "unflash"}), r.log);
  EXPECT_FALSE(watch.flashing());
}

TEST(AlarmWatch, RecordsInPiecesOf180SecondsWhileTheAlarmStays) {
  Recorder r;
  AlarmWatch watch(r.Actions());
  const uint32_t t0 = 0xFFFFF000u;  // the tick count wraps during the piece
  watch.Step(true, true, t0);
  EXPECT_EQ((std::vector<std::string>{"flash", "start"}), r.log);
  watch.Step(true, true, t0 + 180000);  // exactly 180 s: not more than
  EXPECT_EQ(2u, r.log.size());
  watch.Step(true, true, t0 + 180500);  // past it: the piece ends
  EXPECT_EQ((std::vector<std::string>{"flash", "start", "stop"}), r.log);
  EXPECT_FALSE(watch.alarmRecording());
  watch.Step(true, true, t0 + 181000);  // the next piece begins
  EXPECT_EQ((std::vector<std::string>{"flash", "start", "stop", "start"}), r.log);
  watch.Step(false, true, t0 + 181500);  // the alarm goes: recording and flashing stop
  EXPECT_EQ((std::vector<std::string>{"flash", "start", "stop", "start", "unflash", "stop"}), r.log);
  EXPECT_FALSE(r.requested);
}

TEST(AlarmWatch, LeavesTheUsersRecordingAloneAndKeepsAStoppedOneStopped) {
  Recorder r;
  AlarmWatch watch(r.Actions());
  r.requested = true;  // the user records already
  watch.Step(true, true, 0);
  EXPECT_EQ((std::vector<std::string>{"flash"}), r.log);
  watch.Step(false, true, 500);
  EXPECT_TRUE(r.requested) << "the user's recording is not the watch's to stop";

  r.requested = false;
  r.log.clear();
  watch.Step(true, true, 1000);
  EXPECT_EQ((std::vector<std::string>{"flash", "start"}), r.log);
  r.requested = false;  // the user stops the alarm recording
  watch.Step(true, true, 182000);
  watch.Step(true, true, 182500);
  EXPECT_EQ((std::vector<std::string>{"flash", "start"}), r.log) << "nothing restarts while the alarm stays";
  watch.Step(false, true, 183000);
  watch.Step(true, true, 183500);
  EXPECT_EQ((std::vector<std::string>{"flash", "start", "unflash", "flash", "start"}), r.log)
      << "a new alarm records again";
}

}  // namespace
