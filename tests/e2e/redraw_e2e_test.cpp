// The running program redraws only what changed: against panelsim, with its
// test control checking after every render that the window holds exactly
// what a whole render of the same state gives, and counting the renders.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/folders.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/link/rpc_packet.h"

namespace {

using e2e::ServeProject;
using e2e::VistellProcess;
using e2e::WaitUntil;

// A sliding text (moving a step every `moveTime` ms) between a number
// display it partly covers and a message display lying over it.
std::string OverlapProject(int moveTime) {
  char text[2048];
  std::snprintf(text, sizeof text,
                "@model AE801001\n[Application]\nFirmware=2.0500\nDefaultScreen=1\nTotalLanguage=1\n"
                "[Multi-Language]\nDefaultLanguage=0\nTotalLanguage=1\n"
                "[Text]\nSize=@pictures\n"
                "@textpicture name=slide A sliding text between still elements\n"
                "@textpicture name=still STILL\n"
                "[Screen]\nID=1\nBgColor=31727\n"
                "[Element]\nType=5\nSubType=1\nX=10\nY=50\nWidth=120\nHeight=40\nStyle=1\nBorderColor=40179\n"
                "ReadMemLen=2\nReadMemFmt=3\nReadVar=0200D1\nIntNum=4\nDotNum=0\n[State]\nValue=0\nBgColor=65535\n"
                "[Element]\nType=5\nSubType=7\nX=20\nY=20\nWidth=400\nHeight=50\nStyle=2\nBorderColor=40179\n"
                "ReadMemLen=2\nReadMemFmt=3\nReadVar=0200D2\nMoveCount=6\nMoveTime=%d\nDirection=0\nnState=1\n"
                "[State]\nValue=0\nBgColor=0\nFontColor=65504\nFontAlign=32\nTextOffset0=@key slide\n"
                "[Element]\nType=5\nSubType=6\nX=300\nY=30\nWidth=200\nHeight=60\nStyle=1\nBorderColor=40179\n"
                "ReadMemLen=2\nReadMemFmt=3\nReadVar=0200D3\nnState=1\n"
                "[State]\nValue=0\nBgColor=2016\nFontColor=0\nFontAlign=34\nTextOffset0=@key still\n",
                moveTime);
  return text;
}

// The demo project, opening on `screen` (0: its own opening screen).
std::string DemoProject(int screen = 0) {
  std::string text = e2e::DemoDescription();
  if (screen == 0) return text;
  const std::string key = "\nDefaultScreen=";
  const size_t at = text.find(key);
  if (at == std::string::npos) return text;
  const size_t end = text.find('\n', at + key.size());
  return text.replace(at + key.size(), end - at - key.size(), std::to_string(screen));
}

// The counts of the test control's "frames" answer.
struct Renders {
  long renders = -1, elements = -1, checked = -1, wrong = -1;
};
Renders RendersOf(VistellProcess& vistell, const std::string& ask = "frames") {
  Renders r;
  const std::string answer = vistell.Ask(ask);
  std::sscanf(answer.c_str(), "renders %ld elements %ld checked %ld wrong %ld", &r.renders, &r.elements, &r.checked,
              &r.wrong);
  return r;
}

class ChangedElementsOnly : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_redraw");
    ASSERT_FALSE(work_.empty());
  }
  void TearDown() override {
    if (sim_) sim_->Stop();
    platform::RemoveTree(work_);
  }
  // Checks `frames` more frames, `elementFrames` of them renders of changed
  // elements alone; none of those checked may differ.
  void ExpectEveryFrameWhole(VistellProcess& vistell, long frames, long elementFrames) {
    const Renders from = RendersOf(vistell, "frames check");
    ASSERT_GE(from.renders, 0) << vistell.Ask("frames");
    Renders now;
    EXPECT_TRUE(WaitUntil(
        [&] {
          now = RendersOf(vistell);
          return now.elements >= from.elements + elementFrames && now.checked >= from.checked + frames;
        },
        30000))
        << vistell.Ask("frames");
    EXPECT_EQ(now.wrong, 0) << "of " << now.checked << " frames checked";
  }

  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
};

TEST_F(ChangedElementsOnly, DemoOpeningScreenEqualsAWholeRenderAfterEveryFrame) {
  ASSERT_NO_FATAL_FAILURE(ServeProject(e2e::DemoDescription(), sim_));
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
  // The sliding text alone moves; then every value changes each poll too,
  // and the displays whose values changed are drawn with it, not the frame.
  ExpectEveryFrameWhole(vistell, 12, 12);
  sim_->StartAnimation(100);
  const Renders before = RendersOf(vistell);
  ExpectEveryFrameWhole(vistell, 24, 12);
  const Renders after = RendersOf(vistell);
  const long wholeRenders = (after.renders - after.elements) - (before.renders - before.elements);
  EXPECT_GT(after.elements - before.elements, wholeRenders) << "whole renders while values changed";
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

TEST_F(ChangedElementsOnly, DemoTrendAndProcessScreensWithChangingValuesEqualAWholeRenderAfterEveryFrame) {
  // The trends' curves come in answers of their own; the process screen's
  // tank, bars, pies, pipes and moving parts read items, some step in time.
  for (const int screen : {6, 5}) {
    SCOPED_TRACE(std::string("screen ").append(std::to_string(screen)));
    ASSERT_NO_FATAL_FAILURE(ServeProject(DemoProject(screen), sim_));
    sim_->StartAnimation(50);  // a step every second poll or so: the frames come sooner
    VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"});
    ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
    ExpectEveryFrameWhole(vistell, 30, 20);
    EXPECT_EQ("ok", vistell.Ask("close"));
    EXPECT_EQ(0, vistell.WaitExit());
    sim_->Stop();
    sim_.reset();
  }
}

TEST_F(ChangedElementsOnly, ATextSlidingBetweenStillElementsEqualsAWholeRenderAfterEveryFrame) {
  ASSERT_NO_FATAL_FAILURE(ServeProject(OverlapProject(50), sim_));
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
  ExpectEveryFrameWhole(vistell, 20, 20);
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

TEST_F(ChangedElementsOnly, ASlowSlidingTextIsRenderedOnlyWhenItSteps) {
  // A step every 1.5 s, and nothing else changes: between steps no frame is
  // rendered, though the panel is polled and refreshed every 100 ms.
  ASSERT_NO_FATAL_FAILURE(ServeProject(OverlapProject(1500), sim_));
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
  ASSERT_TRUE(WaitUntil([&] { return RendersOf(vistell).elements >= 1; }, 20000)) << vistell.Ask("frames");
  const Renders from = RendersOf(vistell);
  const auto start = std::chrono::steady_clock::now();
  const size_t polled = sim_->CountOf(kCmdScreenData);
  ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdScreenData) >= polled + 40; }, 60000));
  const Renders to = RendersOf(vistell);
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(to.elements, from.elements + 1);
  // One render a step at most, and a step can fall at each end.
  EXPECT_LE(to.renders - from.renders, spent.count() / 1500 + 2) << "renders in " << spent.count() << " ms";
  EXPECT_EQ(to.renders - from.renders, to.elements - from.elements) << "whole renders of a still panel";
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

}  // namespace
