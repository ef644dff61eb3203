// Sessions ended in every way a session ends while its frames are being drawn:
// what the Drawing thread draws with (the desktop, its pictures, the system and
// project fonts) must outlive every frame it draws. Run under the sanitizers, a
// frame drawn from freed memory or a free that races a frame fails this test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/clock.h"
#include "platform/testing/timeout_skip.h"
#include "platform/win_types.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/globals.h"
#include "vistell/core/message_box.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/shell/child_view.h"
#include "vistell/shell/globals.h"
#include "vistell/shell/settings.h"
#include "vistell/shell/testing/shell_test_util.h"

namespace {

// Text in a system font that changes with the panel's value, and a sliding
// text picture that moves on every 50 ms: frames keep coming.
std::string ProjectText(int background) {
  char text[2048];
  std::snprintf(text, sizeof text,
                "@model AE801001\n[Application]\nFirmware=2.0500\nDefaultScreen=1\nTotalLanguage=1\n"
                "[Multi-Language]\nDefaultLanguage=0\nTotalLanguage=1\n"
                "[Text]\nSize=@pictures\n"
                "@textpicture name=slide A sliding text over a screen that ends\n"
                "[Screen]\nID=1\nBgColor=%d\n"
                "[Element]\nType=5\nSubType=1\nX=10\nY=50\nWidth=120\nHeight=40\nStyle=1\nBorderColor=40179\n"
                "ReadMemLen=2\nReadMemFmt=3\nReadVar=0200D1\nIntNum=4\nDotNum=0\n[State]\nValue=0\nBgColor=65535\n"
                "[Element]\nType=5\nSubType=7\nX=20\nY=120\nWidth=400\nHeight=50\nStyle=2\nBorderColor=40179\n"
                "ReadMemLen=2\nReadMemFmt=3\nReadVar=0200D2\nMoveCount=6\nMoveTime=50\nDirection=0\nnState=1\n"
                "[State]\nValue=0\nBgColor=0\nFontColor=65504\nFontAlign=32\nTextOffset0=@key slide\n",
                background);
  return text;
}

std::vector<uint8_t> ProjectBytes(const std::string& folder, int background) {
  cinmake::Project project;
  std::string error;
  EXPECT_TRUE(cinmake::BuildProject(ProjectText(background), project, error)) << error;
  const std::string path = folder + "/stress.cin";
  EXPECT_TRUE(cinmake::WriteProject(project, path, error)) << error;
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

enum class End { kUserDisconnect, kFailedUpload, kWrongPassword, kProjectChange, kLostLink, kProgramExit };
constexpr End kQuickEnds[] = {End::kUserDisconnect, End::kFailedUpload, End::kWrongPassword, End::kProgramExit};

// A changed project ends the session only after a reconnect (a few timer
// periods) and a lost link only after its try to connect again (a second):
// they come now and then among the quick ends.
End EndOf(int cycle) {
  if (cycle % 100 == 99) return End::kLostLink;
  if (cycle % 20 == 19) return End::kProjectChange;
  return kQuickEnds[cycle % std::size(kQuickEnds)];
}

const char* NameOf(End end) {
  switch (end) {
    case End::kUserDisconnect: return "user disconnect";
    case End::kFailedUpload: return "failed upload";
    case End::kWrongPassword: return "wrong password";
    case End::kProjectChange: return "project change after a reconnect";
    case End::kLostLink: return "lost link, not connected again";
    case End::kProgramExit: return "program exit";
  }
  return "";
}

class SessionEndStressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    ResetShellGlobals();
    EnvironmentSettings::RefreshTimeSpan = 20;
    EnvironmentSettings::nReconnect = 1;
    EnvironmentSettings::CommDelayTime = 0;
    projects_[0] = ProjectBytes(temp_.path, 31727);
    projects_[1] = ProjectBytes(temp_.path, 2016);
    panelsim::PanelSimConfig config;
    config.password = "pw";
    config.project = projects_[0];
    config.recordRequests = false;
    sim_ = std::make_unique<panelsim::PanelSim>(config);
    sim_->SetScreens({panelsim::SimScreen{1, 0, {0, 0, 799, 479}, {}}});
    sim_->SetOpenScreens({1});
    ASSERT_TRUE(sim_->Listen(0));
    port_ = sim_->Port();
    // Every box is answered at once; "connect again?" with No.
    ui_.recorder.SetAnswer(IDNO);
    NewView();
  }
  void TearDown() override {
    view_.reset();
    sim_->Stop();
  }

  void NewView() {
    view_ = std::make_unique<CChildView>(nullptr);
    view_->resize(896, 560);
    view_->SetProgressShowDelay(60000);
    // The upload itself is the link's (and tested there): here the panel's
    // project arrives, or the upload fails as the link's does, with its box.
    view_->SetUploader([this](const char*, uint16_t, const char* path, const char* password) {
      if (std::string(password) != "pw") {
        MessageBoxById(MB_OK, StringId::kUploadFailedWrongPassword);
        return 0;
      }
      if (failUpload_) {
        failUpload_ = false;
        return 0;
      }
      std::ofstream out(path, std::ios::binary);
      const std::vector<uint8_t>& project = projects_[nextProject_];
      out.write(reinterpret_cast<const char*>(project.data()), static_cast<std::streamsize>(project.size()));
      return out ? 1 : 0;
    });
  }

  int Connect(const char* password) { return view_->ConnectFromCommandLine("127.0.0.1", port_, password); }

  // Ends the open session the given way, with frames being drawn.
  void EndSession(End end) {
    switch (end) {
      case End::kUserDisconnect:
        view_->OnCloseConnection();
        break;
      case End::kFailedUpload:
        // A new connection whose upload breaks off ends the running session.
        failUpload_ = true;
        EXPECT_EQ(0, Connect("pw"));
        break;
      case End::kWrongPassword:
        EXPECT_EQ(0, Connect("not the password"));
        break;
      case End::kProjectChange:
        nextProject_ ^= 1;
        sim_->ChangeProjectOnNextLogin(projects_[nextProject_], {});
        sim_->SetFault(panelsim::Fault::kDropConnection, kCmdScreenData, 1);
        EXPECT_TRUE(WaitFor([&] { return !view_->SessionOpen(); }));
        break;
      case End::kLostLink: {
        // The one try finds nobody; the question is answered with No. The
        // pause after the try passes at once.
        platform::ScopedTimeoutSkip skip;
        sim_->Stop();
        EXPECT_TRUE(WaitFor([&] { return !view_->SessionOpen(); }));
        ASSERT_TRUE(sim_->Listen(port_));
        break;
      }
      case End::kProgramExit:
        view_.reset();
        NewView();
        break;
    }
  }

  ScopedTempFolder temp_;
  ScopedUiRecorder ui_;
  std::vector<uint8_t> projects_[2];
  int nextProject_ = 0;
  bool failUpload_ = false;
  std::unique_ptr<panelsim::PanelSim> sim_;
  uint16_t port_ = 0;
  std::unique_ptr<CChildView> view_;
};

TEST_F(SessionEndStressTest, EveryWayASessionEndsLeavesNothingDrawnFromFreedMemory) {
  constexpr int kCycles = 200;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    const End end = EndOf(cycle);
    SCOPED_TRACE(std::string("cycle ") + std::to_string(cycle) + ", " + NameOf(end));
    ASSERT_EQ(1, Connect("pw"));
    ASSERT_TRUE(view_->SessionOpen());
    // Ends come at once, after a render, or in the middle of the next ones.
    const uint64_t renders = view_->Drawer().RenderCount();
    if (cycle % 3 != 0) {
      ASSERT_TRUE(WaitFor([&] { return view_->Drawer().RenderCount() > renders; }));
    }
    if (cycle % 3 == 2) platform::SleepMs(static_cast<uint32_t>(cycle % 7) * 3);
    EndSession(end);
    ASSERT_FALSE(view_->SessionOpen());
    ASSERT_EQ(nullptr, SessionDesktop());
  }
}

// The two would share the desktop, the fonts and the threads, and the first
// one's failure would free what the second one's Drawing thread draws with.
TEST_F(SessionEndStressTest, ANewConnectionWhileOneIsMadeWaitsItsTurn) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    int nested = -1;
    QTimer::singleShot(0, view_.get(), [&] { nested = Connect("pw"); });
    EXPECT_EQ(1, Connect("pw"));
    ASSERT_TRUE(WaitFor([&] { return nested != -1; }));
    EXPECT_EQ(0, nested) << "the second connection is refused while the first one is made";
    ASSERT_TRUE(view_->SessionOpen());
    ASSERT_TRUE(WaitFor([&] { return view_->FrameCount() >= 1; }));
    view_->OnCloseConnection();
    ASSERT_EQ(nullptr, SessionDesktop());
  }
}

}  // namespace
