// Between two polls each question goes to the panel once at the most: only
// what acts on the panel (a touch, a key, a window's position, a write) may
// go again. Through the running program against panelsim, with the turn of
// the elements' reads held up in each way one is: by the operator's touches
// (also while the screens change), by a slow answer or one that never
// comes, and by a pass of panel-drawn strips that lets the polls go between
// its strips; directly and behind a relay that delays every byte. The
// panel's log of what it was asked, in order, is cut at each poll.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/delaying_relay.h"
#include "tests/e2e/panel_picture.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"
#include "vistell/link/rpc_packet.h"

namespace {

using e2e::WaitUntil;
using Clock = std::chrono::steady_clock;

// What acts on the panel rather than asks it: it goes as often as it is made.
const std::set<uint32_t> kActs = {
    kCmdWriteItem, kCmdPenDown, kCmdPenMove, kCmdPenUp, kCmdWindowPosition, kCmdAuxKey, kCmdLoginWindowPosition};

// A question as the panel tells them apart: command, arguments, payload.
std::string QuestionOf(const panelsim::RecordedRequest& r) {
  std::string key = std::to_string(r.header.command) + "(" + std::to_string(r.header.arg0) + "," +
                    std::to_string(r.header.arg1) + "," + std::to_string(r.header.arg2);
  for (uint8_t byte : r.payload) key += "," + std::to_string(byte);
  return key + ")";
}

// The first question asked twice between two polls of the session's
// connection, with what went between them; "" when none was.
std::string FirstTwice(const std::vector<panelsim::RecordedRequest>& requests, int* polls) {
  int32_t session = -1;
  for (const panelsim::RecordedRequest& r : requests)
    if (r.header.command == kCmdScreenData) session = r.connection;
  *polls = 0;
  std::map<std::string, int> asked;
  std::string between;
  bool afterPoll = false;
  for (const panelsim::RecordedRequest& r : requests) {
    if (r.connection != session) continue;
    if (r.header.command == kCmdScreenData) {
      ++*polls;
      afterPoll = true;
      asked.clear();
      between.clear();
      continue;
    }
    // What goes before the first poll is not between two.
    if (!afterPoll) continue;
    between += std::to_string(r.header.command) + " ";
    if (kActs.count(r.header.command) != 0) continue;
    const std::string question = QuestionOf(r);
    if (++asked[question] == 2) return question + " twice after poll " + std::to_string(*polls) + ": " + between;
  }
  return "";
}

struct Case {
  const char* name;
  bool trends;           // the demo's trend screen, with its panel-drawn curve
  bool touches;          // the operator touches the panel all along
  uint32_t slowCommand;  // answered slowMs late (0: none)
  uint32_t slowMs;
  uint32_t oneWayMs;           // a relay's delay each way (0: none)
  uint32_t silentCommand = 0;  // never answered (0: none)
  bool screenChanges = false;  // the panel goes from screen to screen all along
};

// The blue screen of the counter's bar and three clock boxes, or the demo's
// trend screen (its colour 27469 in 5-6-5 bits).
std::string ProjectOf(const Case& c) {
  if (!c.trends) return e2e::kClockScreenProject;
  std::string demo = e2e::DemoDescription();
  const size_t at = demo.find("DefaultScreen=");
  if (at != std::string::npos) demo.replace(at, demo.find('\n', at) - at, "DefaultScreen=6");
  return demo;
}
uint32_t ScreenColourOf(const Case& c) { return c.trends ? 0x686868u : 0x0000F8u; }
// A spot of both screens where no element lies: a touch there changes nothing.
constexpr int kBlankX = 700, kBlankY = 440;

class ReadsBetweenPolls : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override {
    vistell_.reset();
    relay_.reset();
    if (sim_) sim_->Stop();
    if (!work_.empty()) platform::RemoveTree(work_);
  }
  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
  std::unique_ptr<e2e::DelayingRelay> relay_;
  std::unique_ptr<e2e::VistellProcess> vistell_;
};

TEST_P(ReadsBetweenPolls, NoQuestionGoesTwiceBetweenTwoPolls) {
  const Case& c = GetParam();
  work_ = platform::MakePrivateTempFolder("vistell_reads_between_polls");
  ASSERT_FALSE(work_.empty());
  ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(ProjectOf(c), sim_));
  if (c.trends) sim_->StartAnimation(100);
  if (c.silentCommand != 0) sim_->SetFault(panelsim::Fault::kStopAnswering, c.silentCommand, -1);
  if (c.slowCommand != 0) sim_->SetFault(panelsim::Fault::kLateReply, c.slowCommand, -1, c.slowMs);
  uint16_t port = sim_->Port();
  if (c.oneWayMs != 0) {
    relay_ = std::make_unique<e2e::DelayingRelay>(sim_->Port(), c.oneWayMs, 0, false);
    port = relay_->Port();
  }
  vistell_ = std::make_unique<e2e::VistellProcess>(
      work_, std::vector<std::string>{"127.0.0.1", std::to_string(port), "secret"}, "",
      e2e::ProgramFolderFor(work_, port));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
  ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdScreenData) >= 3; }));
  QPoint panel(0, 0);
  if (c.touches) {
    const std::string shot = work_ + "/view.png";
    ASSERT_TRUE(WaitUntil([&] {
      return vistell_->Ask("grab " + shot) == "ok" &&
             e2e::FindPanelOf(QImage(QString::fromStdString(shot)), ScreenColourOf(c), &panel);
    }));
  }
  sim_->ClearRequests();
  // Behind the relay a cycle with a whole pass of the curve's bands takes
  // some 3 s.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(c.oneWayMs == 0 ? 12 : 20);
  int step = 0;
  while (Clock::now() < end) {
    if (c.screenChanges && ++step % 3 == 0) sim_->SetOpenScreens({static_cast<uint16_t>(step % 2 + 1)});
    if (c.touches) {
      EXPECT_EQ("ok", vistell_->Ask("click " + std::to_string(panel.x() + kBlankX) + " " +
                                    std::to_string(panel.y() + kBlankY)));
    }
    // Touches as often as the link carries them beside the polls.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.oneWayMs == 0 ? 120 : 6 * c.oneWayMs));
  }
  int polls = 0;
  const std::string twice = FirstTwice(sim_->Requests(), &polls);
  std::printf("%s: %d polls, %zu touches\n", c.name, polls, sim_->CountOf(kCmdPenUp));
  EXPECT_GE(polls, 5) << "the session hardly polled";
  if (c.touches) {
    EXPECT_GE(sim_->CountOf(kCmdPenUp), 10u) << "the touches did not reach the panel";
  }
  EXPECT_EQ("", twice);
  sim_->ClearFault();
  EXPECT_EQ("ok", vistell_->Ask("close", 60000));
  EXPECT_EQ(0, vistell_->WaitExit());
}

INSTANTIATE_TEST_SUITE_P(
    HeldTurns, ReadsBetweenPolls,
    ::testing::Values(Case{"Touches", false, true, 0, 0, 0}, Case{"TouchesBehindRelay", false, true, 0, 0, 100},
                      Case{"SlowClock", false, false, kCmdClock, 400, 0},
                      Case{"CurveSwitchNeverAnswered", true, false, 0, 0, 0, kCmdHistoryCurveEnable},
                      Case{"StripPass", true, false, 0, 0, 0}, Case{"StripPassBehindRelay", true, false, 0, 0, 100},
                      Case{"ScreenChangesWithTouches", false, true, 0, 0, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
