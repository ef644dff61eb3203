// When the driver's mirror of the panel is live, and what a poll without a
// usable answer does, against the link's hand-written loopback panel. The
// poll's replies are built here from the packet layout: screen data (22) is
// a 32-bit head length H = 44, the head fields (level, language, five
// message words, two focus pairs, window x and y, the flag byte, the keypad
// page), then one 23-byte record per open window (length, screen, flags,
// four rectangle words); login items (84) are four unread bytes, a count
// and the items; the remote lock (66) is carried by its arguments.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/testing/timeout_skip.h"
#include "platform/timeout.h"
#include "platform/ui_services.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/globals.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/link/globals.h"
#include "vistell/link/testing/hand_panel.h"
#include "vistell/link/virtual_comm.h"

namespace {

using handpanel::HandPanel;
using handpanel::How;
using handpanel::Step;

// Waits for an answer that does not come pass after this much real time: long
// enough for one that comes, also on a busy machine.
constexpr uint32_t kSkipSliceMs = 1000;

constexpr uint32_t kPoll = 22, kLoginItems = 84, kRemoteLock = 66, kClock = 30, kInputText = 38, kVisibility = 44;

std::vector<uint8_t> ScreenData(uint32_t head = 44, uint8_t flags = 0) {
  platform::ByteWriter w;
  w.U32LE(head);
  w.U8(1);  // level
  w.U8(0);  // language
  w.Zeros(20 + 6 + 6 + 8);
  w.U8(flags);
  w.U8(0);  // keypad page
  w.U32LE(23);
  w.U16LE(1);
  w.U8(0);
  w.Zeros(16);
  return w.Release();
}

// A login-item list of one account-and-password item, whole or cut.
std::vector<uint8_t> LoginItems(bool whole) {
  platform::ByteWriter w;
  w.Zeros(4);
  w.U8(1);  // one item
  w.U8(1);  // type 1
  w.Zeros(12);
  w.U8(1);
  w.U8(2);
  w.U32LE(4);
  w.Bytes("user");
  w.U32LE(4);
  w.Bytes(whole ? "pass" : "pa");
  return w.Release();
}

// Answers polls with screen data, login items with an empty list and the
// rest in time, except where `fault` says otherwise.
handpanel::Plan Panel(std::function<Step(uint32_t command, int nth)> fault = nullptr) {
  return [fault](uint32_t command, int nth) {
    if (fault) {
      Step step = fault(command, nth);
      if (step.how != How::kInTime || !step.payload.empty()) return step;
    }
    Step step;
    if (command == kPoll) step.payload = ScreenData();
    if (command == kRemoteLock) step.arg1 = 0;
    return step;
  };
}

class MirrorLive : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLinkGlobals();
    ResetCoreGlobals();
    platform::SetUiServices(&ui_);
    g_SessionLink.Open();
  }
  static bool NotLive() {
    const OverlayChoice answer = g_SessionLink.Overlay(platform::TimeoutTickCount(), g_SessionLink.NewestPoll());
    return answer.overlay != LinkOverlay::kNone;
  }
  void TearDown() override {
    platform::SetUiServices(nullptr);
    ResetLinkGlobals();
    ResetCoreGlobals();
  }
  static void Connect(VirtualComm& vc, const HandPanel& panel) {
    ASSERT_NE(0, panel.Port());
    ASSERT_NE(0, vc.Client().Connect(panel.Port(), "127.0.0.1"));
  }
  platform::RecordingUiServices ui_;
};

// Whatever kept a poll from a usable answer marks the mirror, and only a
// poll answered and taken whole after it clears the mark.
TEST_F(MirrorLive, APollWithoutAUsableAnswerMarksItUntilOneIsTakenWhole) {
  const struct {
    const char* name;
    Step second;  // the second poll's answer
    bool linkLost;
  } cases[] = {
      {"silent", Step{How::kNever}, false},
      {"late", Step{How::kAfterTheNextRequest, ScreenData()}, false},
      {"closed", Step{How::kDrop}, true},
      {"header without the magic", Step{How::kBadMagic, ScreenData()}, true},
      {"screen data of no head", Step{How::kInTime, ScreenData(0)}, false},
      {"screen data cut", Step{How::kInTime, [] {
         std::vector<uint8_t> cut = ScreenData();
         cut.erase(cut.end() - 5, cut.end());
         return cut;
       }()}, false},
  };
  platform::ScopedTimeoutSkip skip(kSkipSliceMs);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_SessionLink.Open();
    const Step second = c.second;
    HandPanel panel(Panel([second](uint32_t command, int nth) {
      return command == kPoll && nth == 1 ? second : Step{};
    }));
    VirtualComm vc;
    ASSERT_NO_FATAL_FAILURE(Connect(vc, panel));
    ::testing::internal::CaptureStderr();
    vc.Poll();
    EXPECT_FALSE(NotLive()) << "the first poll answered";
    vc.Poll();
    EXPECT_TRUE(NotLive());
    EXPECT_EQ(c.linkLost, g_SessionLink.Lost());
    if (!vc.Client().HasHandle()) {
      ASSERT_NO_FATAL_FAILURE(Connect(vc, panel));
    }
    // The session's try brought the link back.
    g_SessionLink.TryEnded(true, 0, 0, 0, 0, 0);
    vc.Poll();
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(NotLive()) << "answered again";
    EXPECT_FALSE(g_SessionLink.Lost());
  }
}

// An unanswered optional question never marks a panel whose polls are answered,
// until its last poll is over 7 s old.
TEST_F(MirrorLive, AnUnansweredRequestMarksItUntilAPollIsAnswered) {
  platform::ScopedTimeoutSkip skip(kSkipSliceMs);
  HandPanel panel(Panel([](uint32_t command, int) {
    return command == kInputText || command == kVisibility ? Step{How::kNever} : Step{};
  }));
  VirtualComm vc;
  ASSERT_NO_FATAL_FAILURE(Connect(vc, panel));
  ::testing::internal::CaptureStderr();
  vc.Poll();
  ASSERT_FALSE(NotLive());

  ReplyBuffer text;
  EXPECT_EQ(0, vc.ReadInputText(text.Out(), nullptr));
  EXPECT_TRUE(NotLive()) << "the typed text went unanswered";
  vc.Poll();
  EXPECT_FALSE(NotLive());

  ReplyBuffer visibility;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(0, vc.ReadElementVisibility(visibility.Out()));
    platform::AdvanceTimeoutClock(1500);
    EXPECT_FALSE(NotLive()) << "an optional question, " << i + 1 << " times unanswered";
    vc.Poll();
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(NotLive());
  EXPECT_TRUE(vc.Client().HasHandle()) << "the link was given up";
  EXPECT_FALSE(g_SessionLink.Lost());
}

// The driver tells the caller whether the panel answered its request at
// all, even with nothing, or none came: an element's picture is dated anew
// only by the first. Each case is a fresh connection.
TEST_F(MirrorLive, TheDriverTellsAPanelsAnswerFromNone) {
  platform::ScopedTimeoutSkip skip(kSkipSliceMs);
  const struct {
    Step clock;
    bool answered;
  } cases[] = {
      {Step{How::kInTime, std::vector<uint8_t>(14, 1)}, true},
      {Step{How::kInTime}, true},  // with no bytes: no clock, yet an answer
      {Step{How::kNever}, false},
      {Step{How::kBadMagic, std::vector<uint8_t>(14, 1)}, false},
      {Step{How::kForeignThenSilence}, false},
      {Step{How::kDrop}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.clock.how));
    HandPanel panel(Panel([&c](uint32_t command, int) { return command == kClock ? c.clock : Step{}; }));
    VirtualComm vc;
    ASSERT_NO_FATAL_FAILURE(Connect(vc, panel));
    ::testing::internal::CaptureStderr();
    NotePanelAnswered(!c.answered);
    uint8_t clock[14] = {};
    vc.ReadClock(clock);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(PanelAnsweredLast(), c.answered);
  }
}

// A reconnect has mirrored nothing until its first poll is answered.
TEST_F(MirrorLive, ANewConnectionIsNotLiveUntilItsFirstPollIsAnswered) {
  HandPanel panel(Panel());
  ConnectionSettings::Connect = 1;
  std::snprintf(ConnectionSettings::ConnIP, sizeof ConnectionSettings::ConnIP, "127.0.0.1");
  ConnectionSettings::ConnPort = panel.Port();
  VirtualComm vc;
  ASSERT_EQ(1, vc.Connect());
  vc.Poll();
  ASSERT_FALSE(NotLive());
  uint32_t connected = 0;
  ASSERT_EQ(1, vc.Control(0, &connected));
  EXPECT_TRUE(NotLive());
  vc.Poll();
  EXPECT_FALSE(NotLive());
  EXPECT_EQ(2, panel.Connections()) << "the session's connection and the reconnect";
}

// As a silent panel's link is lost. A silent poll is one failure, though both
// its wait and its screen data say so, whatever the requests between get.
TEST_F(MirrorLive, ThreeUnusableOrSilentPollsInARowLoseTheLink) {
  platform::ScopedTimeoutSkip skip(kSkipSliceMs);
  for (const Step& answer : {Step{How::kInTime, ScreenData(0)}, Step{How::kNever}}) {
    SCOPED_TRACE(answer.how == How::kNever ? "silent" : "unusable");
    g_SessionLink.Open();
    HandPanel panel(
        Panel([answer](uint32_t command, int nth) { return command == kPoll && nth >= 1 ? answer : Step{}; }));
    VirtualComm vc;
    ASSERT_NO_FATAL_FAILURE(Connect(vc, panel));
    ::testing::internal::CaptureStderr();
    vc.Poll();
    vc.Poll();
    vc.Poll();
    EXPECT_TRUE(vc.Client().HasHandle()) << "two polls without a usable answer";
    EXPECT_FALSE(g_SessionLink.Lost());
    vc.Poll();
    const std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(vc.Client().HasHandle()) << trace;
    EXPECT_TRUE(g_SessionLink.Lost()) << trace;
    EXPECT_TRUE(NotLive());
  }
}

// On a CE panel the login items alone say whether the login window is open:
// a list that was not read whole says nothing, and the last whole one stands.
TEST_F(MirrorLive, ACutLoginItemListKeepsTheLoginWindowAsItWas) {
  g_ModelId = 0xCE000010;
  HandPanel panel(Panel([](uint32_t command, int nth) {
    return command == kLoginItems ? Step{How::kInTime, LoginItems(nth == 0)} : Step{};
  }));
  VirtualComm vc;
  ASSERT_NO_FATAL_FAILURE(Connect(vc, panel));
  vc.Poll();
  ASSERT_EQ(1, g_LoginWindowOpen.load()) << "the whole list";
  vc.Poll();
  EXPECT_EQ(1, g_LoginWindowOpen.load()) << "the cut list";
}

}  // namespace
