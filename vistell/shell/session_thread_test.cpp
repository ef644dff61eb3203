// A whole session against panelsim in the same process: opening, polling,
// drawing, a touch and its effect, a lost link with its reconnect, a changed
// project after the reconnect, giving up, and closing.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>

#include "platform/clock.h"
#include "platform/testing/timeout_skip.h"
#include "platform/timeout.h"
#include "platform/win_types.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/present_rects.h"
#include "vistell/core/globals.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/core/message_box.h"
#include "vistell/core/message_queue.h"
#include "vistell/core/not_live_mark.h"
#include "vistell/link/globals.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/shell/bezel_view.h"
#include "vistell/shell/child_view.h"
#include "vistell/shell/globals.h"
#include "vistell/shell/setting_dialog.h"
#include "vistell/shell/settings.h"
#include "vistell/shell/testing/shell_test_util.h"
#include "widgets/testing/armed_timer.h"

namespace {

std::string ProjectText(int firstColour) {
  char text[512];
  std::snprintf(text, sizeof text,
                "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n"
                "[Screen]\nID=1\nBgColor=%d\n[Screen]\nID=2\nBgColor=31\n",
                firstColour);
  return text;
}

std::vector<uint8_t> ProjectBytes(const std::string& folder, int firstColour) {
  cinmake::Project project;
  std::string error;
  EXPECT_TRUE(cinmake::BuildProject(ProjectText(firstColour), project, error)) << error;
  const std::string path = folder + "/made.cin";
  EXPECT_TRUE(cinmake::WriteProject(project, path, error)) << error;
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The model of the projects below (@model).
constexpr uint32_t kModel = 0xAE801001;

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The touches and pixels below stand at the bezel's offsets (48, 40); without
    // its picture the panel sits top left and they would wait out their minute.
    ASSERT_TRUE(BezelView().Load(kModel)) << "no bezel picture for " << std::hex << kModel << " beside the program";
    ResetSettings();
    ResetShellGlobals();
    EnvironmentSettings::RefreshTimeSpan = 33;
    EnvironmentSettings::nReconnect = 3;
    EnvironmentSettings::CommDelayTime = 50;
    project_ = ProjectBytes(temp_.path, 0xF800);
    panelsim::PanelSimConfig config;
    config.password = "pw";
    config.project = project_;
    sim_ = std::make_unique<panelsim::PanelSim>(config);
    sim_->SetScreens({panelsim::SimScreen{1, 0, {0, 0, 799, 479}, {}}, panelsim::SimScreen{2, 0, {0, 0, 799, 479}, {}}});
    sim_->SetOpenScreens({1});
    ASSERT_TRUE(sim_->Listen(0));
    view_ = std::make_unique<CChildView>(nullptr);
    view_->resize(896, 560);
    // The upload is the link's to test; here the project simply arrives.
    view_->SetUploader([this](const char*, uint16_t, const char* path, const char*) {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(project_.data()), static_cast<std::streamsize>(project_.size()));
      return out ? 1 : 0;
    });
  }
  void TearDown() override {
    view_.reset();
    sim_->Stop();
  }

  bool Open() { return view_->ConnectFromCommandLine("127.0.0.1", sim_->Port(), "pw") == 1 && view_->SessionOpen(); }

  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> texts;
    for (const auto& box : ui_.recorder.Boxes()) texts.push_back(box.text);
    return texts;
  }
  bool Shown(StringId id) const {
    for (const auto& text : BoxTexts())
      if (text == LoadStringById(id)) return true;
    return false;
  }

  ScopedTempFolder temp_;
  ScopedUiRecorder ui_;
  std::vector<uint8_t> project_;
  std::unique_ptr<panelsim::PanelSim> sim_;
  std::unique_ptr<CChildView> view_;
};

TEST_F(SessionTest, OpensPollsDrawsAndClosesTwice) {
  ASSERT_TRUE(Open()) << (BoxTexts().empty() ? "" : "a box was shown");
  EXPECT_EQ(800, g_PanelWidth);
  EXPECT_GE(sim_->LoginCount(), 1);
  ASSERT_TRUE(WaitFor([&] { return sim_->CountOf(kCmdScreenData) >= 3 && view_->FrameCount() >= 1; }));
  // The frame shows screen 1's red background inside the bezel.
  const QImage frame = view_->LastFrame();
  ASSERT_FALSE(frame.isNull());
  EXPECT_EQ(0xF80000u, frame.pixel(48 + 400, 40 + 240) & 0xFFFFFFu);
  // Polled on, an unchanged screen is shown no more, and once the first refreshes
  // found the panel as it is, not even drawn.
  const size_t settled = sim_->CountOf(kCmdScreenData);
  ASSERT_TRUE(WaitFor([&] { return sim_->CountOf(kCmdScreenData) >= settled + 3; }));
  const uint64_t shown = view_->FrameCount();
  const uint64_t rendered = view_->Drawer().RenderCount();
  const size_t polled = sim_->CountOf(kCmdScreenData);
  ASSERT_TRUE(WaitFor([&] { return sim_->CountOf(kCmdScreenData) >= polled + 5; }));
  EXPECT_EQ(shown, view_->FrameCount());
  EXPECT_EQ(rendered, view_->Drawer().RenderCount());
  // The panel changes its screen by itself: the next poll brings screen 2's blue.
  sim_->SetOpenScreens({2});
  ASSERT_TRUE(WaitFor([&] {
    const QImage frame = view_->LastFrame();
    return !frame.isNull() && (frame.pixel(48 + 400, 40 + 240) & 0xFFFFFF) == 0x0000F8;
  }));
  view_->CloseSession();
  EXPECT_FALSE(view_->SessionOpen());
  EXPECT_EQ(nullptr, SessionDesktop());
  {
    platform::ScopedLock hold(g_ViewMessageMutex);
    EXPECT_EQ(nullptr, g_MessageQueue);
  }
  const size_t polls = sim_->CountOf(kCmdScreenData);
  view_->CloseSession();
  platform::SleepMs(150);
  EXPECT_EQ(polls, sim_->CountOf(kCmdScreenData)) << "no thread polls after the close";
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SessionTest, TouchReachesThePanelAndItsEffectComesBack) {
  std::atomic<int> touches{0};
  sim_->SetPenHandler([&](panelsim::PanelSim& sim, uint32_t command, uint32_t, int32_t x, int32_t y) {
    if (command == kCmdPenUp && x == 100 && y == 50) {
      ++touches;
      sim.SetOpenScreens({2});
    }
  });
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitFor([&] { return view_->FrameCount() >= 1; }));
  // Window point = bezel offset + panel point at zoom 1.
  const QPointF at(48 + 100, 40 + 50);
  QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view_.get(), &press);
  QCoreApplication::sendEvent(view_.get(), &release);
  ASSERT_TRUE(WaitFor([&] { return touches.load() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return g_CurrentScreenId.load() == 2; }));
  // Screen 2's blue comes back in a later frame.
  ASSERT_TRUE(WaitFor([&] {
    const QImage frame = view_->LastFrame();
    return !frame.isNull() && (frame.pixel(48 + 400, 40 + 240) & 0xFFFFFF) == 0x0000F8;
  }));
}

// While the panel holds its answer to a touch, a settings window's read or its
// message box's read, the view lock every frame needs stays free.
TEST_F(SessionTest, APanelThatAnswersLateHoldsUpNoFrame) {
  // Longer than a free lock takes on a loaded machine, within the link's time-out;
  // the hold ends once the lock was tried.
  constexpr uint32_t kHoldMs = 4500;
  constexpr auto kBound = std::chrono::seconds(3);
  using panelsim::SimSettingsWindow;
  const auto touch = [this] {
    const QPointF at(48 + 100, 40 + 50);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view_.get(), &press);
    QCoreApplication::sendEvent(view_.get(), &release);
  };
  panelsim::SimHead messageUp;
  messageUp.message[2] = 1;
  const struct {
    const char* name;
    uint32_t command;  // the request whose answer comes late
    std::function<void()> start, end;
  } cases[] = {
      {"touch", kCmdPenUp, touch, [] {}},
      {"date and time window", kCmdDateTime, [this] { sim_->OpenSettingsWindow(SimSettingsWindow::kDateTime); },
       [this] { sim_->OpenSettingsWindow(SimSettingsWindow::kNone); }},
      {"LCD window", kCmdLcdSettings, [this] { sim_->OpenSettingsWindow(SimSettingsWindow::kLcd); },
       [this] { sim_->OpenSettingsWindow(SimSettingsWindow::kNone); }},
      {"message box", kCmdSystemMessage, [this, messageUp] { sim_->SetHead(messageUp); },
       [this] { sim_->SetHead(panelsim::SimHead{}); }},
  };
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitFor([&] { return view_->FrameCount() >= 1; }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = sim_->CountOf(c.command);
    sim_->SetFault(panelsim::Fault::kLateReply, c.command, -1, kHoldMs);
    c.start();
    ASSERT_TRUE(WaitFor([&] { return sim_->CountOf(c.command) > before; }));
    auto drawn = std::async(std::launch::async, [] { platform::ScopedLock hold(g_Session.ViewLock()); });
    const bool free = drawn.wait_for(kBound) == std::future_status::ready;
    sim_->ClearFault();
    drawn.wait();
    EXPECT_TRUE(free) << "the view lock waited for the panel";
    // The held answer is gone once a poll came after it, so the next case's hold cannot catch it.
    const size_t polls = sim_->CountOf(kCmdScreenData);
    ASSERT_TRUE(WaitFor([&] { return sim_->CountOf(kCmdScreenData) > polls; }));
    c.end();
  }
}

TEST_F(SessionTest, LockedScreenPostsNothing) {
  ASSERT_TRUE(Open());
  view_->OnCommand(32784);
  std::mutex penLock;
  std::vector<std::pair<int32_t, int32_t>> pens;
  sim_->SetPenHandler([&](panelsim::PanelSim&, uint32_t, uint32_t, int32_t x, int32_t y) {
    std::lock_guard<std::mutex> hold(penLock);
    pens.emplace_back(x, y);
  });
  const auto touchAt = [&](const QPointF& at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view_.get(), &press);
    QCoreApplication::sendEvent(view_.get(), &release);
  };
  touchAt(QPointF(60, 60));
  view_->OnCommand(32785);  // no "-l": unlocks without a question
  EXPECT_EQ(0, g_ScreenLocked.load());
  // Unlocked, a touch at panel (100, 50) reaches the panel; the locked touch's would have come first.
  touchAt(QPointF(48 + 100, 40 + 50));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> hold(penLock);
    return !pens.empty();
  }));
  std::lock_guard<std::mutex> hold(penLock);
  EXPECT_EQ(pens.front(), std::make_pair(100, 50)) << "the locked screen posted its press";
}

TEST_F(SessionTest, ReconnectsAfterADroppedLinkAndResumes) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitFor([&] { return sim_->CountOf(kCmdScreenData) >= 2; }));
  const int logins = sim_->LoginCount();
  sim_->SetFault(panelsim::Fault::kDropConnection, kCmdScreenData, 1);
  ASSERT_TRUE(WaitFor([&] { return sim_->LoginCount() > logins; }));
  const size_t polls = sim_->CountOf(kCmdScreenData);
  ASSERT_TRUE(WaitFor([&] { return sim_->CountOf(kCmdScreenData) >= polls + 3; })) << "polling resumed";
  EXPECT_TRUE(view_->SessionOpen());
  EXPECT_FALSE(g_SessionLink.Lost());
  EXPECT_EQ(0, g_SessionLink.Tries());
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SessionTest, ChangedProjectAfterReconnectClosesWithItsMessage) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitFor([&] { return sim_->CountOf(kCmdScreenData) >= 2; }));
  sim_->ChangeProjectOnNextLogin(ProjectBytes(temp_.path, 0x07E0), {});
  sim_->SetFault(panelsim::Fault::kDropConnection, kCmdScreenData, 1);
  ASSERT_TRUE(WaitFor([&] { return !view_->SessionOpen(); }));
  EXPECT_TRUE(Shown(StringId::kScreensUpdatedReconnect));
  EXPECT_EQ(nullptr, SessionDesktop());
}

// Alarms read on the requests' thread, dating frames on Processing and drawn on
// Drawing, across a close and a second session: each alarm word change shows.
TEST_F(SessionTest, AlarmsReadBesideTheRequestsShowInEverySession) {
  cinmake::Project project;
  std::string error;
  ASSERT_TRUE(cinmake::BuildProject(
      "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n"
      "[Text]\nSize=@pictures\n@textpicture name=a Boiler too hot\n"
      "[Alarm]\nRecordNumber=20\nHold=1\nAlarmCount=1\nReadVar=0400A0\nMessageSize=14\n"
      "EanbleMovingSign=1\nPosition=1\nDirection=0\nMoveCount=8\nMoveTime=30\nBackgroundColor=2016\n"
      "Message1=@key a\nAlarmColor1=63488\nAlarmOn1=1\n"
      "[Screen]\nID=1\nBgColor=31\n"
      "[Element]\nType=11\nSubType=2\nX=10\nY=100\nWidth=300\nHeight=116\nShowTime=0\nStateColor=0\n"
      "[State]\nValue=0\nBgColor=65535\n",
      project, error))
      << error;
  const std::string path = temp_.path + "/alarms.cin";
  ASSERT_TRUE(cinmake::WriteProject(project, path, error)) << error;
  std::ifstream in(path, std::ios::binary);
  project_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  sim_->Stop();
  panelsim::PanelSimConfig config;
  config.password = "pw";
  config.project = project_;
  sim_ = std::make_unique<panelsim::PanelSim>(config);
  ASSERT_TRUE(sim_->UseProject(&error)) << error;
  ASSERT_TRUE(sim_->Listen(0));
  std::array<uint8_t, 20> word{};
  ParseItemAddressText("0400A0", word.data());
  // The table's red text (the sign along the panel's foot lies outside the picture here).
  const auto shows = [&](bool alarm) {
    const QImage frame = view_->LastFrame();
    if (frame.isNull() || frame.width() < 48 + 300 || frame.height() < 40 + 216) return false;
    bool text = false;
    for (int y = 102; y < 214 && !text; ++y)
      for (int x = 12; x < 290 && !text; ++x) text = (frame.pixel(48 + x, 40 + y) & 0xFFFFFFu) == 0xF80000u;
    return text == alarm;
  };
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    sim_->SetValues(word, {1});
    ASSERT_TRUE(Open());
    ASSERT_TRUE(WaitFor([&] { return shows(true); })) << "the alarm never showed";
    sim_->SetValues(word, {0});
    ASSERT_TRUE(WaitFor([&] { return shows(false); })) << "the alarm never went";
    sim_->SetValues(word, {1});
    ASSERT_TRUE(WaitFor([&] { return shows(true); })) << "the alarm never came back";
    view_->CloseSession();
  }
  EXPECT_TRUE(BoxTexts().empty());
}

// Runs the event loop for ms on the session's wait clock (which skipped time-outs
// move) and returns the time that clock ran: a skipped pause moves it whole.
uint32_t WaitOutOnTheClock(uint32_t ms) {
  const uint32_t from = platform::TimeoutTickCount();
  WaitFor([&] { return platform::TimeoutTickCount() - from >= ms; });
  return platform::TimeoutTickCount() - from;
}

// An unanswered project-size question is one more failed try, not a changed
// project; tries come a second apart whatever the delay setting says.
TEST_F(SessionTest, UnansweredSizeQuestionRetriesInsteadOfClosing) {
  EnvironmentSettings::nReconnect = 20;
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitFor([&] { return sim_->CountOf(kCmdScreenData) >= 2; }));
  const uint16_t port = sim_->Port();
  {
    // The pauses between tries pass at once, on the clock as in full.
    platform::ScopedTimeoutSkip skip;
    sim_->Stop();
    ASSERT_TRUE(WaitFor([&] { return g_SessionLink.Tries() >= 1; }));
    const int firstTries = g_SessionLink.Tries();
    const uint32_t waited = WaitOutOnTheClock(2500);
    // CommDelayTime is 50 ms: without the floor some fifty tries would be made.
    EXPECT_LE(g_SessionLink.Tries() - firstTries, static_cast<int>(waited / 1000 + 1)) << waited << " ms";
    EXPECT_GE(g_SessionLink.Tries() - firstTries, 1);

    sim_->SetFault(panelsim::Fault::kDropConnection, kCmdProjectSize, 1);
    ASSERT_TRUE(sim_->Listen(port));
    ASSERT_TRUE(WaitFor([&] { return sim_->CountOf(kCmdProjectSize) >= 2; }, 15000));
  }
  const size_t polls = sim_->CountOf(kCmdScreenData);
  ASSERT_TRUE(WaitFor([&] { return sim_->CountOf(kCmdScreenData) >= polls + 3; })) << "polling resumed";
  EXPECT_TRUE(view_->SessionOpen());
  EXPECT_FALSE(Shown(StringId::kScreensUpdatedReconnect));
  EXPECT_FALSE(g_SessionLink.Lost());
}

TEST_F(SessionTest, GivingUpAsksAndNoCloses) {
  EnvironmentSettings::nReconnect = 2;
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitFor([&] { return sim_->CountOf(kCmdScreenData) >= 2; }));
  ui_.recorder.SetAnswer(IDNO);
  platform::ScopedTimeoutSkip skip;  // the pauses between tries
  sim_->Stop();
  ASSERT_TRUE(WaitFor([&] { return !view_->SessionOpen(); }, 20000));
  EXPECT_TRUE(Shown(StringId::kLinkLostReconnectQuestion));
  EXPECT_FALSE(g_SessionLink.Lost());
}

// Whether the picture carries the not-live mark whole where it stands.
bool CarriesTheWholeMark(const std::vector<uint32_t>& pixels, int32_t w, int32_t h) {
  const NotLiveMark& mark = g_NotLiveMark;
  if (mark.width() <= 0 || mark.left() < 0 || mark.top() < 0 || mark.left() + mark.width() > w ||
      mark.top() + mark.height() > h)
    return false;
  for (int y = 0; y < mark.height(); ++y)
    for (int x = 0; x < mark.width(); ++x)
      if (pixels[static_cast<size_t>(mark.top() + y) * w + static_cast<size_t>(mark.left() + x)] !=
          mark.pixels()[static_cast<size_t>(y) * mark.width() + x])
        return false;
  return true;
}

// The web picture is the window's frame; while the panel is silent (also with a
// touch waiting on it) it carries the same not-live mark, pixel for pixel.
TEST_F(SessionTest, TheWebPictureIsTheWindowsFrameWithTheSameMarkWhileThePanelIsSilent) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitFor([&] { return view_->FrameCount() >= 1; }));
  // Copied on another thread while screens switch: each copy is the red or blue
  // screen, or it with the mark laid whole (a late poll is a doubt on a busy
  // machine). Never a torn or foreign picture, or a mark laid in part.
  std::atomic<bool> copying{true};
  std::atomic<int> copies{0}, marked{0}, wrong{0};
  std::thread web([&] {
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    while (copying.load()) {
      if (!view_->GrabWebFrame(&pixels, &w, &h)) continue;
      ++copies;
      if (w != 800 || h != 480) {
        ++wrong;
      } else if (CarriesTheWholeMark(pixels, w, h)) {
        ++marked;
      } else {
        const uint32_t centre = pixels[static_cast<size_t>(240) * w + 400];
        if (centre != 0xFFF80000u && centre != 0xFF0000F8u) ++wrong;
      }
    }
  });
  for (int i = 0; i < 6; ++i) {
    sim_->SetOpenScreens({static_cast<uint16_t>(i % 2 == 0 ? 2 : 1)});
    const uint32_t colour = i % 2 == 0 ? 0x0000F8u : 0xF80000u;
    EXPECT_TRUE(WaitFor([&] { return (view_->LastFrame().pixel(48 + 400, 40 + 240) & 0xFFFFFFu) == colour; }));
  }
  copying = false;
  web.join();
  EXPECT_GT(copies.load(), 0);
  EXPECT_EQ(0, wrong.load()) << "of " << copies.load() << " copies, " << marked.load() << " marked";

  const auto webPixel = [this](int x, int y) {
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    return view_->GrabWebFrame(&pixels, &w, &h) ? pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFFu : 0xDEADu;
  };
  sim_->SetFault(panelsim::Fault::kStopAnswering, 0, -1);
  const QPointF at(48 + 100, 40 + 50);
  QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view_.get(), &press);
  // Inside the reconnect box (250, 190 to 550, 290), clear of its frame and text: the system's red.
  ASSERT_TRUE(WaitFor([&] { return webPixel(262, 200) == 0xD80000u; }, 15000)) << std::hex << webPixel(262, 200);
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(view_->GrabWebFrame(&pixels, &w, &h));
  ASSERT_TRUE(WaitFor([&] { return (view_->grab().toImage().pixel(48 + 262, 40 + 200) & 0xFFFFFFu) == 0xD80000u; }));
  const QImage window = view_->grab().toImage();
  int differ = 0;
  for (int y = 190; y <= 290; ++y)
    for (int x = 250; x <= 550; ++x)
      differ += (window.pixel(48 + x, 40 + y) & 0xFFFFFFu) != (pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFFu);
  EXPECT_EQ(0, differ) << "pixels of the mark that differ between the window and the web picture";
  sim_->ClearFault();
  // Screen 1's red background, where the box was.
  EXPECT_TRUE(WaitFor([&] { return webPixel(262, 200) == 0xF80000u; }, 15000)) << std::hex << webPixel(262, 200);
}

// A recording that cannot write (no file may pass 1 KB, as on a full disk): the
// user is told and the record commands show nothing records.
TEST_F(SessionTest, ARecordingThatCannotWriteSaysSoAndShowsStopped) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitFor([&] { return view_->FrameCount() >= 1; }));
  ASSERT_TRUE(platform::CopyToField(EnvironmentSettings::RecordPath, temp_.path));
  bool enabled = false;
  struct rlimit before {};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &before));
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 1024;  // the headers fit, no frame does
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
  view_->OnCommand(32798);
  // The limit holds for every file of this process (a log too): only until the first frame failed.
  const bool stopped = WaitFor([&] { return view_->OnUpdateCommand(32799, enabled) && !enabled; }, 60000);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_TRUE(stopped) << "stop still offered";
  // The box of a recording that ran and stopped, not of one never made. (Whether
  // stop showed in between is a race: the first frame may fail before it is asked.)
  EXPECT_TRUE(WaitFor([&] { return Shown(StringId::kRecordingStoppedUnwritable); }, 60000))
      << "no box told of the failed recording";
  EXPECT_FALSE(Shown(StringId::kRecordingNotStartedInFolder)) << "the headers were not written";
  ASSERT_TRUE(view_->OnUpdateCommand(32798, enabled));
  EXPECT_TRUE(enabled) << "a new recording can be started";
  EXPECT_EQ(1u, BoxTexts().size());
  view_->OnCommand(32798);
  ASSERT_TRUE(view_->OnUpdateCommand(32799, enabled));
  EXPECT_TRUE(enabled) << "the start command did nothing";
  view_->OnCommand(32799);
}

TEST_F(SessionTest, SettingsCommandChangesTheRunningSession) {
  ASSERT_TRUE(Open());
  EXPECT_EQ(100u, view_->PoolingPeriod());
  // Answers the command's dialog: a new refresh period, endless reconnecting, recording on alarms.
  const auto answer = widgets::testing::ArmedTimer::Once(0, [] {
    CSettingDialog* dialog = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if ((dialog = qobject_cast<CSettingDialog*>(w)) != nullptr && dialog->isVisible()) return true;
      return false;
    }));
    Control<QLineEdit>(dialog, 1004)->setText("1000");
    Control<QCheckBox>(dialog, 1011)->setChecked(true);
    Control<QCheckBox>(dialog, 1008)->setChecked(true);
    dialog->accept();
  });
  view_->OnCommand(32797);
  EXPECT_EQ(1000, EnvironmentSettings::RefreshTimeSpan.load());
  EXPECT_EQ(900u, view_->PoolingPeriod()) << "the Pooling thread's next sleep";
  EXPECT_EQ(1, EnvironmentSettings::bReconnect.load());
  EXPECT_TRUE(g_SessionLink.Overlay(platform::TimeoutTickCount(), g_SessionLink.NewestPoll()).overlay ==
              LinkOverlay::kNone) << "a live session shows no box";
  EXPECT_EQ(1, EnvironmentSettings::bAlarmRecord.load());
  // The Pooling thread now waits 900 ms between polls.
  const size_t polls = sim_->CountOf(kCmdScreenData);
  platform::SleepMs(1000);
  EXPECT_LE(sim_->CountOf(kCmdScreenData), polls + 3);
}

TEST_F(SessionTest, WithoutABezelPictureThePanelSitsAtTheTopLeftWhole) {
  view_->SetBezelFolder(temp_.path);  // no pictures there
  view_->show();  // the painter follows the size of a shown window
  ASSERT_TRUE(Open());
  EXPECT_EQ(0, g_BezelOffsetX);
  EXPECT_EQ(0, g_BezelOffsetY);
  EXPECT_EQ(QSize(800, 480), view_->size()) << "the window is the panel's size";
  ASSERT_TRUE(WaitFor([&] { return view_->LastFrame().size() == QSize(800, 480); }));
  const QImage frame = view_->LastFrame();
  // Screen 1's red reaches every corner of the panel, all inside the window.
  for (QPoint p : {QPoint(0, 0), QPoint(799, 0), QPoint(0, 479), QPoint(799, 479)})
    EXPECT_EQ(0xF80000u, frame.pixel(p) & 0xFFFFFFu) << p.x() << "," << p.y();
}

// One element moves (a sliding text), the rest stands still: frames move only
// the text's pixels, in the window's zoom and turn.
class MovingTextTest : public SessionTest, public ::testing::WithParamInterface<int> {
 protected:
  static std::string MovingTextProject() {
    return "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\nTotalLanguage=1\n"
                  "[Multi-Language]\nDefaultLanguage=0\nTotalLanguage=1\n"
                  "[Text]\nSize=@pictures\n@textpicture name=slogan Only this text moves across its box\n"
                  "[Screen]\nID=1\nBgColor=31727\n"
                  "[Element]\nType=5\nSubType=7\nX=100\nY=80\nWidth=300\nHeight=50\nStyle=2\nBorderColor=40179\n"
                  "ReadMemLen=2\nReadMemFmt=3\nReadVar=0200C5\nMoveCount=6\nMoveTime=50\nDirection=0\nnState=1\n"
                  "[State]\nValue=0\nBgColor=0\nFontColor=65504\nFontAlign=32\nTextOffset0=@key slogan\n";
  }

  // The window pixel that shows panel point (x, y).
  static QPoint WindowPointOf(int x, int y) {
    CEmuPainter* painter = GfxGetPainter();
    const GfxDeviceContext* window = painter->GetWindowDC();
    const GfxDeviceContext* back = painter->GetBackBufferDC();
    const POINT origin = back->Origin();
    const RECT r = GfxPresentedRect(painter->GetRenderer()->ComputePresentTransform(), origin,
                                    RECT{origin.x + x, origin.y + y, origin.x + x + 1, origin.y + y + 1},
                                    window->Width(), window->Height());
    return QPoint(r.left, r.top);
  }

  // Waits for `frames` more frames, stops Drawing and checks the window against a whole frame.
  void CheckFrames(int frames, const char* what) {
    SCOPED_TRACE(what);
    // A frame from before the last resize may still be on its way: start from one of the present size.
    ASSERT_TRUE(WaitFor([&] {
      QSize size;
      {
        platform::ScopedLock hold(g_Session.ViewLock());
        const GfxDeviceContext* window = GfxGetPainter()->GetWindowDC();
        size = QSize(window->Width(), window->Height());
      }
      return view_->LastFrame().size() == size;
    })) << "no frame of the window's size";
    for (int i = 0; i < frames; ++i) {
      const uint64_t before = view_->FrameCount();
      ASSERT_TRUE(WaitFor([&] { return view_->FrameCount() > before; }))
        << "frames " << before << ", renders " << view_->Drawer().RenderCount() << ", link lost " << g_SessionLink.Lost();
      view_->StopDrawing();
      QCoreApplication::processEvents();  // the frame handed over last
      const QImage shown = view_->LastFrame().convertToFormat(QImage::Format_RGB32);
      // A still pixel spoilt in the window after the last check: no frame since moved it.
      if (spoilt_.x() >= 0) {
        EXPECT_NE(kSpoilt, shown.pixel(spoilt_) & 0xFFFFFFu) << "frame " << i << ": a still pixel was copied again";
      }
      CEmuPainter* painter = GfxGetPainter();
      std::vector<uint32_t> whole;
      int w = 0, h = 0;
      {
        platform::ScopedLock hold(g_Session.ViewLock());
        painter->Present();
        painter->CopyWindow(&whole, &w, &h);
      }
      ASSERT_EQ(QSize(w, h), shown.size());
      int differ = 0;
      for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(shown.constScanLine(y));
        for (int x = 0; x < w; ++x) differ += (row[x] & 0xFFFFFFu) != (whole[static_cast<size_t>(y) * w + x] & 0xFFFFFFu);
      }
      EXPECT_EQ(0, differ) << "frame " << i << ": pixels the window shows that a whole frame does not";
      // The Drawing thread is stopped.
      spoilt_ = WindowPointOf(700, 400);
      GfxDeviceContext* window = painter->GetWindowDC();
      window->Pixels()[static_cast<size_t>(spoilt_.y()) * window->Width() + spoilt_.x()] = 0xFF000000u | kSpoilt;
      view_->StartDrawing();
    }
  }

  static constexpr uint32_t kSpoilt = 0xFF00FF;
  QPoint spoilt_{-1, -1};
};

TEST_P(MovingTextTest, TheWindowShowsTheWholeFrameThoughOnlyTheTextMoves) {
  const int rotation = GetParam();
  project_ = [&] {
    cinmake::Project project;
    std::string error;
    EXPECT_TRUE(cinmake::BuildProject(MovingTextProject(), project, error)) << error;
    const std::string path = temp_.path + "/moving.cin";
    EXPECT_TRUE(cinmake::WriteProject(project, path, error)) << error;
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }();
  // The panel serves this project instead.
  sim_->Stop();
  panelsim::PanelSimConfig config;
  config.password = "pw";
  config.project = project_;
  sim_ = std::make_unique<panelsim::PanelSim>(config);
  std::string error;
  ASSERT_TRUE(sim_->UseProject(&error)) << error;
  ASSERT_TRUE(sim_->Listen(0));
  view_->SetBezelFolder(temp_.path);  // no bezel: the panel alone
  view_->show();
  ASSERT_TRUE(Open());
  // The viewer opens no turned panel's project, but the painter turns the picture as any view change.
  {
    platform::ScopedLock hold(g_Session.ViewLock());
    GfxGetPainter()->SetRotation(rotation);
  }
  view_->resize(1000, 1000);
  CheckFrames(4, "zoom 1");
  // Zoom 2 in a window large enough: the first frame after is whole, the next move the text alone.
  spoilt_ = QPoint(-1, -1);
  for (int i = 0; i < 4; ++i) view_->OnCommand(command::kZoomIn);
  ASSERT_EQ(2.0f, view_->ZoomX());
  view_->resize(1700, 1700);
  CheckFrames(4, "zoom 2");
  EXPECT_TRUE(BoxTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(Turns, MovingTextTest, ::testing::Values(0, 90, 180, 270));

}  // namespace
