// Vistell as a program against panelsim: started by its command line on the
// offscreen platform, driven and watched through its test control folder
// (VISTELL_TEST_CONTROL) and through the requests panelsim records.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <set>
#include <utility>
#include <vector>

#include "platform/byte_io.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "tests/e2e/keypad_points.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/web_view.h"
#include "tests/headless_browser.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "tools/panelsim/testing/sim_session_test_util.h"
#include "vistell/core/message_box.h"
#include "vistell/link/base64.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/link/sha1.h"
#include "vistell/syswin/hex_keypad_win.h"
#include "vistell/syswin/num_keypad_win.h"
#include "vistell/syswin/window_controls.h"
#include "vistell/syswin/window_sizes.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using e2e::VistellProcess;
using e2e::DigestTextOf;
using e2e::FreeLoopbackPort;
using e2e::PrivateProgramFolder;
using e2e::RunCommand;
using e2e::WaitUntil;

std::vector<uint8_t> MakeProject(const std::string& folder, const char* name, int screen1Colour) {
  char text[600];
  std::snprintf(text, sizeof text,
                "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n"
                "[Screen]\nID=1\nBgColor=%d\n[Element]\nType=7\nSubType=1\nX=10\nY=10\nWidth=50\nHeight=20\n"
                "ReadMemLen=2\nReadMemFmt=3\nReadVar=0200A0\n[State]\nValue=0\n"
                "[Screen]\nID=2\nBgColor=31\n",
                screen1Colour);
  cinmake::Project project;
  std::string error;
  EXPECT_TRUE(cinmake::BuildProject(text, project, error)) << error;
  const std::string path = folder + "/" + name;
  EXPECT_TRUE(cinmake::WriteProject(project, path, error)) << error;
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Base64Of(const std::string& text) {
  char out[256] = {};
  int32_t length = 0;
  EXPECT_TRUE(Base64Encode(text.data(), static_cast<int32_t>(text.size()), out, sizeof out, &length, false));
  return std::string(out, static_cast<size_t>(length));
}

// A panel rectangle of an element, and its inside in the view's picture
// (the panel sits at 48, 40 in it; the element's border is left out).
struct PanelPlace {
  const char* what;
  int x, y, w, h;
};
QImage Inside(const QImage& shot, const PanelPlace& p) {
  return shot.copy(48 + p.x + 1, 40 + p.y + 1, p.w - 2, p.h - 2);
}

class SessionEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_e2e");
    ASSERT_FALSE(work_.empty());
    panelsim::PanelSimConfig config;
    config.password = "secret";
    config.project = MakeProject(work_, "first.cin", 0xF800);
    sim_ = std::make_unique<panelsim::PanelSim>(config);
    std::string error;
    ASSERT_TRUE(sim_->UseProject(&error)) << error;
    sim_->StartAnimation(100);
    ASSERT_TRUE(sim_->Listen(0));
  }
  void TearDown() override {
    sim_->Stop();
    platform::RemoveTree(work_);
  }

  // The colour at a panel point of the view's picture (bezel offset 48, 40).
  uint32_t PanelColourAt(VistellProcess& vistell, int x, int y) {
    const std::string shot = work_ + "/shot.png";
    if (vistell.Ask("grab " + shot) != "ok") return 0xDEAD;
    QImage image(QString::fromStdString(shot));
    if (image.isNull()) return 0xDEAD;
    return image.pixel(48 + x, 40 + y) & 0xFFFFFFu;
  }

  // How long after `from` the program was last seen without what `shows`
  // looks for; -1 when it never showed. Each look is a picture taken after the
  // look began, so a busy machine's slow looks never make the program late.
  static long long LastLookWithout(const std::function<bool()>& shows, std::chrono::steady_clock::time_point from) {
    auto lastWithout = from;
    const bool shown = WaitUntil(
        [&] {
          const auto look = std::chrono::steady_clock::now();
          if (shows()) return true;
          lastWithout = look;
          return false;
        },
        60000, 100);
    if (!shown) return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(lastWithout - from).count();
  }

  // How many pixels of a panel rectangle of the view's picture are black.
  int BlackPixelsIn(VistellProcess& vistell, int x1, int y1, int x2, int y2) {
    const std::string shot = work_ + "/shot.png";
    if (vistell.Ask("grab " + shot) != "ok") return -1;
    QImage image(QString::fromStdString(shot));
    if (image.isNull()) return -1;
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += (image.pixel(48 + x, 40 + y) & 0xFFFFFFu) == 0;
    return n;
  }

  // panelsim serving DESCRIPTION's project, counting its values every 200 ms.
  void ServeAnimated(const std::string& description, const std::string& file) {
    sim_->Stop();
    cinmake::Project project;
    std::string error;
    ASSERT_TRUE(cinmake::BuildProject(description, project, error)) << error;
    const std::string cin = work_ + "/" + file;
    ASSERT_TRUE(cinmake::WriteProject(project, cin, error)) << error;
    std::ifstream in(cin, std::ios::binary);
    panelsim::PanelSimConfig config;
    config.password = "secret";
    config.project.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    sim_ = std::make_unique<panelsim::PanelSim>(config);
    ASSERT_TRUE(sim_->UseProject(&error)) << error;
    sim_->StartAnimation(200);
    ASSERT_TRUE(sim_->Listen(0));
  }

  // The view's picture, saved as NAME.png in the work folder.
  QImage Grab(VistellProcess& vistell, const std::string& name) {
    const std::string shot = work_ + "/" + name + ".png";
    EXPECT_EQ("ok", vistell.Ask("grab " + shot));
    return QImage(QString::fromStdString(shot));
  }

  // Each place's inside differs from FIRST in one of up to SHOTS later
  // pictures taken PERIOD apart.
  void ExpectEachPlaceChanges(VistellProcess& vistell, const QImage& first, const std::vector<PanelPlace>& places,
                              int shots, std::chrono::milliseconds period) {
    std::vector<bool> moved(places.size(), false);
    for (int shot = 0; shot < shots && std::count(moved.begin(), moved.end(), false) > 0; ++shot) {
      std::this_thread::sleep_for(period);
      const QImage later = Grab(vistell, "b");
      for (size_t i = 0; i < places.size(); ++i)
        if (!later.isNull() && Inside(first, places[i]) != Inside(later, places[i])) moved[i] = true;
    }
    for (size_t i = 0; i < places.size(); ++i) EXPECT_TRUE(moved[i]) << places[i].what << " did not move";
  }

  // panelsim serving the demo project in place of the fixture's own, stored
  // by and answering with the codec given.
  void ServeDemoProject(panelsim::Codec codec = panelsim::Codec::kViewer) {
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(e2e::DemoDescription(), sim_, codec));
    sim_->SetPenHandler([this](panelsim::PanelSim&, uint32_t command, uint32_t screen, int32_t x, int32_t y) {
      std::lock_guard<std::mutex> hold(penLock_);
      pens_ += std::to_string(command) + "/" + std::to_string(screen) + "@" + std::to_string(x) + "," +
               std::to_string(y) + " ";
    });
  }
  // The pen events panelsim heard since the last take, as "24/7@550,75 ...".
  std::string PeekPens() {
    std::lock_guard<std::mutex> hold(penLock_);
    return pens_;
  }
  std::string TakePens() {
    std::lock_guard<std::mutex> hold(penLock_);
    return std::exchange(pens_, std::string());
  }
  // Waits for exactly these pen events, then a little longer for any more.
  void ExpectPens(const std::string& expected) {
    EXPECT_TRUE(WaitUntil([&] { return PeekPens().size() >= expected.size(); })) << PeekPens();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(TakePens(), expected);
  }

  // Runs a session and ends it in each way, with spoil() making the link
  // what the state names shortly before the end.
  void EndInEachWay(const char* state, const std::function<void()>& spoil);

  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
  std::mutex penLock_;
  std::string pens_;
};

TEST_F(SessionEndToEnd, RunsReconnectsClosesOnAChangedProjectAndExitsClean) {
  std::atomic<int> touches{0};
  const panelsim::ScopedPenHandler penHandler(*sim_, [&](panelsim::PanelSim& sim, uint32_t command, uint32_t screen, int32_t x, int32_t y) {
    if (command == kCmdPenUp && screen == 1 && x == 300 && y == 200) {
      ++touches;
      sim.SetOpenScreens({2});
    }
  });
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50", "-Reconnect",
                                 "3", "-DelayTime", "100"});

  // Upload, login and the session.
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
  EXPECT_GT(sim_->CountOf(kCmdProjectPiece), 0u);
  EXPECT_GE(sim_->LoginCount(), 2) << "the upload's login and the session's";
  const std::string status = vistell.Ask("status");
  EXPECT_NE(std::string::npos, status.find("Vistell-127.0.0.1:" + std::to_string(sim_->Port()))) << status;

  // Polling, and screen 1's red in the picture.
  const size_t polls = sim_->CountOf(kCmdScreenData);
  ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdScreenData) >= polls + 5; }));
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, 400, 240) == 0xF80000u; }));

  // A touch reaches the panel; the panel's answer (screen 2, blue) comes back.
  EXPECT_EQ("ok", vistell.Ask("click " + std::to_string(48 + 300) + " " + std::to_string(40 + 200)));
  ASSERT_TRUE(WaitUntil([&] { return touches.load() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, 400, 240) == 0x0000F8u; }))
      << std::hex << PanelColourAt(vistell, 400, 240) << " " << vistell.Ask("status");

  // A dropped link: the session logs in again and goes on polling.
  int logins = sim_->LoginCount();
  sim_->SetFault(panelsim::Fault::kDropConnection, kCmdScreenData, 1);
  ASSERT_TRUE(WaitUntil([&] { return sim_->LoginCount() > logins; }));
  const size_t afterReconnect = sim_->CountOf(kCmdScreenData);
  ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdScreenData) >= afterReconnect + 5; }));
  EXPECT_TRUE(vistell.SessionOpen());
  EXPECT_EQ("none", vistell.Ask("box"));

  // The panel got another project meanwhile: message 115 and no session.
  sim_->ChangeProjectOnNextLogin(MakeProject(work_, "second.cin", 0x07E0), {});
  logins = sim_->LoginCount();
  sim_->SetFault(panelsim::Fault::kDropConnection, kCmdScreenData, 1);
  EXPECT_EQ("box " + WideToUtf8(LoadStringById(StringId::kScreensUpdatedReconnect)), vistell.AnswerBox());
  ASSERT_TRUE(WaitUntil([&] { return !vistell.SessionOpen(); }));
  const size_t closedPolls = sim_->CountOf(kCmdScreenData);

  // A clean exit: status 0, settings saved, no temporary file left.
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
  EXPECT_EQ(closedPolls, sim_->CountOf(kCmdScreenData));
  EXPECT_TRUE(fs::is_empty(work_ + "/tmp")) << "temporary files left";
  bool settingsSaved = false;
  for (const auto& entry : fs::recursive_directory_iterator(work_ + "/config"))
    if (entry.path().filename() == "Vistell.env") settingsSaved = true;
  EXPECT_TRUE(settingsSaved);
}

TEST_F(SessionEndToEnd, WebViewServesThePictureLogsInAndClicks) {
  std::mutex touchLock;
  std::string touches;  // the releases the panel heard, as "x,y "
  const panelsim::ScopedPenHandler penHandler(*sim_, [&](panelsim::PanelSim&, uint32_t command, uint32_t screen, int32_t x, int32_t y) {
    std::lock_guard<std::mutex> hold(touchLock);
    if (command == kCmdPenUp && screen == 1) touches += std::to_string(x) + "," + std::to_string(y) + " ";
  });
  const auto touched = [&] {
    std::lock_guard<std::mutex> hold(touchLock);
    return touches;
  };
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
  const uint16_t port = FreeLoopbackPort();
  ASSERT_NE(0, port);
  ASSERT_EQ("ok", vistell.Ask("web " + std::to_string(port)));
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  const std::string token = Base64Of(DigestTextOf("secret"));
  const std::string curl = "curl -s --max-time 10 ";
  const auto picture = [&](const std::string& givenToken, const std::string& file) {
    return RunCommand(curl + "-o " + file + " -w '%{http_code}' '" + base + "Screen.jpg?h=" + givenToken + "&t=1'");
  };

  // The picture with the right token is a JPEG that decodes whole.
  const std::string jpeg = work_ + "/screen.jpg";
  ASSERT_TRUE(WaitUntil([&] { return picture(token, jpeg) == "200" && fs::file_size(jpeg) > 0; }));
  const std::string probe = RunCommand(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=codec_name,width,height,nb_read_frames -of csv=p=0 " +
      jpeg + " 2>&1");
  EXPECT_EQ(0u, probe.rfind("mjpeg,", 0)) << probe;
  EXPECT_NE(std::string::npos, probe.find(",1")) << "one decoded frame: " << probe;

  // A wrong token gets no picture.
  const std::string wrong = Base64Of(DigestTextOf("guess"));
  EXPECT_NE("200", picture(wrong, work_ + "/refused.jpg"));
  // A wrong guess makes this address wait 0.25 s before its next try counts.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));

  // The log-in answers the token for the right password's digest, and
  // nothing usable for a wrong one.
  EXPECT_EQ(token, RunCommand(curl + "--data-raw 'account=x&pwd=" + DigestTextOf("secret") + "' " + base));
  EXPECT_NE(token, RunCommand(curl + "--data-raw 'account=x&pwd=" + DigestTextOf("guess") + "' " + base));

  // A click with a wrong token does nothing; the right one reaches the panel
  // as a touch of the picture's point, bezel or not. It is sent once the wrong
  // one was answered, so a touch of the wrong one would have come first.
  RunCommand(curl + "--data-raw 'x=100&y=100&h=" + wrong + "' " + base);
  RunCommand(curl + "--data-raw 'x=300&y=200&h=" + token + "' " + base);
  ASSERT_TRUE(WaitUntil([&] { return !touched().empty(); })) << "the click with the right token never came";
  EXPECT_EQ("300,200 ", touched()) << "only the click with the right token";

  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

TEST_F(SessionEndToEnd, HeadlessBrowserLoadsThePageLogsInAndClicksThePanel) {
  const std::string browser = browser_test::ChromiumPath();
  if (browser.empty()) GTEST_SKIP() << "chromium is not installed: the browser test is skipped";

  std::atomic<int> touches{0};
  std::atomic<int> otherTouches{0};
  const panelsim::ScopedPenHandler penHandler(*sim_, [&](panelsim::PanelSim&, uint32_t command, uint32_t screen, int32_t x, int32_t y) {
    if (command != kCmdPenUp) return;
    if (screen == 1 && x == 300 && y == 200)
      ++touches;
    else
      ++otherTouches;
  });
  // The program runs in a folder whose "public" holds the shipped page and
  // the page that drives it.
  const std::string site = work_ + "/site";
  fs::create_directories(site + "/public");
  fs::copy_file(platform::JoinPath(platform::ProgramFolder(), "public/index.htm"), site + "/public/index.htm");
  {
    std::ofstream out(site + "/public/drive.htm");
    out << browser_test::DriverPage("secret", 300, 200);
  }
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"}, site);
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
  const uint16_t port = FreeLoopbackPort();
  ASSERT_NE(0, port);
  ASSERT_EQ("ok", vistell.Ask("web " + std::to_string(port)));

  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/drive.htm";
  bool clicked = false;
  {
    browser_test::HeadlessBrowser chromium(browser, url, work_ + "/profile");
    ASSERT_TRUE(chromium.Started());
    // Chromium's start alone takes most of a minute on a busy machine.
    clicked = WaitUntil([&] { return touches.load() >= 1; }, 120000);
  }
  EXPECT_TRUE(clicked) << "the browser's click did not reach the panel at 300, 200 (" << otherTouches.load()
                       << " touches elsewhere)";
  EXPECT_EQ(0, otherTouches.load());

  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

TEST_F(SessionEndToEnd, AFailedCommandLineConnectionEndsTheProgram) {
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "wrong"});
  // The login failure and message 109 each wait for an answer.
  for (int i = 0; i < 2; ++i) ASSERT_NE("", vistell.AnswerBox());
  EXPECT_EQ(1, vistell.WaitExit()) << "a failed command-line connection ends with a failure status";
  EXPECT_TRUE(fs::is_empty(work_ + "/tmp")) << "temporary files left";
}

// The second, never logged in, is not taken to have said what the first said.
TEST_F(SessionEndToEnd, EachProgramOnAWorkFolderIsHeardAloneAfterAnEarlierOne) {
  {
    VistellProcess first(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"});
    ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdScreenData) >= 3; }));
    ASSERT_EQ(0u, first.Ask("status").rfind("session 1", 0));
  }
  VistellProcess second(work_, {"127.0.0.1", std::to_string(sim_->Port()), "wrong"});
  const std::string status = second.Ask("status");
  EXPECT_NE(0u, status.rfind("session 1", 0)) << status;
}

// The program reacts to the signal at once; the bound tells that apart from
// waiting out a dialog or an upload, with room for a sanitizer build's exit.
constexpr int kPromptEndMs = 5000;

// How long a program takes to end after SIGTERM, by its own time (what a
// busy machine adds is left out); -1 when it did not within the time.
int MsToEndAfterSigterm(VistellProcess& vistell, int* status, int timeoutMs = 60000) {
  const e2e::OwnStopwatch watch(vistell);
  vistell.Signal(SIGTERM);
  *status = vistell.WaitExit(timeoutMs);
  if (*status < 0) return -1;
  return static_cast<int>(watch.Ms());
}

bool WaitForBox(VistellProcess& vistell, std::string* text = nullptr) {
  return WaitUntil([&] {
    const std::string reply = vistell.Ask("peek");
    if (reply.rfind("box ", 0) != 0) return false;
    if (text) *text = reply.substr(4);
    return true;
  });
}

TEST_F(SessionEndToEnd, SigtermWhileAMessageBoxIsOpenEndsTheProgram) {
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  // The language command asks its question and waits for the answer.
  ASSERT_EQ("ok", vistell.Ask("command 32776"));
  ASSERT_TRUE(WaitForBox(vistell));
  int status = 0;
  const int ms = MsToEndAfterSigterm(vistell, &status);
  ASSERT_GE(ms, 0) << "still running";
  EXPECT_LT(ms, kPromptEndMs);
  EXPECT_EQ(0, status);
  EXPECT_TRUE(fs::is_empty(work_ + "/tmp")) << "temporary files left";
}

// The processes but this one whose environment names the folder: every
// program a test starts has it there (its settings and control folders).
std::vector<std::string> ProcessesOf(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(::getpid())) continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    const std::string environment{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (environment.find(folder) != std::string::npos) found.push_back(pid);
  }
  return found;
}

// A script, a terminal or a launcher that waits for the program still has it,
// and its signals still end it.
TEST_F(SessionEndToEnd, ALanguageRestartIsTheSameRunAndAnEndAfterYesStartsNoOther) {
  {
    VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"});
    ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
    ASSERT_EQ("ok", vistell.Ask("command 32776"));
    ASSERT_TRUE(WaitForBox(vistell));
    ASSERT_EQ(0u, vistell.Ask("box yes").rfind("box ", 0));
    // Started again without the command line: the connection dialog asks.
    ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 500"; })) << vistell.Ask("dialog");
    EXPECT_EQ(-1, vistell.WaitExit(0)) << "the program the test started ended: another one runs in its place";
    vistell.Signal(SIGINT);
    EXPECT_EQ(0, vistell.WaitExit());
    EXPECT_EQ(std::vector<std::string>{}, ProcessesOf(work_)) << "a program runs on";
  }
  // The signal right after Yes is clicked (it may come while the session
  // closes to start again), or once the box is gone.
  for (const bool boxGone : {false, true}) {
    for (const int sig : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (boxGone ? " once the box is gone" : " right after Yes"));
      VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"});
      ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
      ASSERT_EQ("ok", vistell.Ask("command 32776"));
      ASSERT_TRUE(WaitForBox(vistell));
      ASSERT_EQ(0u, vistell.Ask("box yes").rfind("box ", 0));
      if (boxGone) {
        ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("peek") == "none"; }));
      }
      vistell.Signal(sig);
      const int status = vistell.WaitExit();
      // Ended by the program, or by the signal itself once the end signals
      // were given back for the new program.
      EXPECT_TRUE(status == 0 || status == 128 + sig) << "status " << status;
      EXPECT_EQ(std::vector<std::string>{}, ProcessesOf(work_)) << "a new program started after the end";
    }
  }
}

// An upgrade renames a new program file over the running one.
TEST_F(SessionEndToEnd, ALanguageRestartAfterTheProgramFileWasReplacedRunsTheRunningProgram) {
  const std::string program = PrivateProgramFolder(work_ + "/replaced", "[Environment]\r\nLanguage=English\r\n");
  VistellProcess vistell(work_ + "/replaced", {"127.0.0.1", std::to_string(sim_->Port()), "secret"}, "", program);
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  const std::string marker = work_ + "/replaced/new-file-ran";
  {
    std::ofstream script(program + "/vistell.new");
    script << "#!/bin/sh\ntouch '" << marker << "'\nexit 9\n";
  }
  fs::permissions(program + "/vistell.new", fs::perms::owner_all);
  fs::rename(program + "/vistell.new", program + "/vistell");
  ASSERT_EQ("ok", vistell.Ask("command 32776"));
  ASSERT_TRUE(WaitForBox(vistell));
  ASSERT_EQ(0u, vistell.Ask("box yes").rfind("box ", 0));
  // Started again without the command line: the connection dialog asks.
  int ended = -1;
  const bool again = WaitUntil([&] {
    ended = vistell.WaitExit(0);
    return ended >= 0 || vistell.Ask("dialog", 2000) == "dialog 500";
  });
  EXPECT_FALSE(fs::exists(marker)) << "the new file ran";
  ASSERT_TRUE(again && ended < 0) << "the program did not start again; status " << ended;
  vistell.Signal(SIGINT);
  EXPECT_EQ(0, vistell.WaitExit());
}

// A folder of the work folder as private as the work folder itself (the
// program's runtime folder must be).
std::string PrivateFolder(const std::string& path) {
  fs::create_directories(path);
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// The settings file the program saved for this user, "" when none.
std::string SavedSettings(const std::string& work) {
  for (const auto& entry : fs::recursive_directory_iterator(work + "/config"))
    if (entry.path().filename() == "Vistell.env") {
      std::ifstream in(entry.path(), std::ios::binary);
      return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
  return "";
}

struct EndSignal {
  int number;
  const char* name;
};
constexpr EndSignal kEndSignals[] = {{SIGHUP, "SIGHUP"}, {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}};

// Ends the program by the signal; it must end at once, with `status`, and
// with its settings saved whole.
void ExpectEndsBySignal(VistellProcess& vistell, const std::string& work, const EndSignal& signal, int status = 0) {
  const e2e::OwnStopwatch watch(vistell);
  vistell.Signal(signal.number);
  const int ended = vistell.WaitExit(60000);
  ASSERT_GE(ended, 0) << signal.name << ": still running";
  EXPECT_LT(watch.Ms(), kPromptEndMs) << signal.name;
  EXPECT_EQ(status, ended) << signal.name;
  const std::string saved = SavedSettings(work);
  EXPECT_EQ(0u, saved.rfind("[Environment]\r\n", 0)) << signal.name << ": settings not saved";
  EXPECT_NE(std::string::npos, saved.find("\r\nHttpPort=")) << signal.name << ": settings cut";
}

// The start-up's message box (no settings file anywhere) waits for an
// answer; each ending signal closes it and ends the program.
TEST_F(SessionEndToEnd, EachEndSignalEndsTheProgramAtItsStartUpBox) {
  for (const EndSignal& signal : kEndSignals) {
    SCOPED_TRACE(signal.name);
    const std::string work = PrivateFolder(work_ + "/" + signal.name);
    const std::string program = PrivateProgramFolder(work, "");
    VistellProcess vistell(work, {"127.0.0.1", std::to_string(sim_->Port()), "secret"}, "", program);
    std::string text;
    ASSERT_TRUE(WaitForBox(vistell, &text));
    EXPECT_EQ("Open " + program + "/Vistell.env fail", text);
    const int logins = sim_->LoginCount();
    ExpectEndsBySignal(vistell, work, signal);
    EXPECT_EQ(logins, sim_->LoginCount()) << "no connection is begun after the signal";
  }
}

TEST_F(SessionEndToEnd, EachEndSignalEndsASessionWithTheSettingsSaved) {
  for (const EndSignal& signal : kEndSignals) {
    SCOPED_TRACE(signal.name);
    const std::string work = PrivateFolder(work_ + "/" + signal.name);
    VistellProcess vistell(work, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "120"});
    ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
    ExpectEndsBySignal(vistell, work, signal);
    EXPECT_NE(std::string::npos, SavedSettings(work).find("\r\nRefreshTimeSpan=120\r\n"));
    std::string left;
    for (const auto& entry : fs::recursive_directory_iterator(work + "/tmp")) left += entry.path().string() + " ";
    EXPECT_EQ("", left) << "temporary files left";
  }
}

// A video being recorded when the signal comes is closed properly: ffprobe
// reads its duration from the counts and index written at its end.
TEST_F(SessionEndToEnd, EachEndSignalClosesTheVideoBeingRecorded) {
  for (const EndSignal& signal : kEndSignals) {
    SCOPED_TRACE(signal.name);
    const std::string work = PrivateFolder(work_ + "/" + signal.name);
    const std::string videos = work + "/videos";
    fs::create_directories(videos);
    const std::string program =
        PrivateProgramFolder(work, "[Environment]\r\nRecordPath=" + videos + "\r\nRefreshTimeSpan=50\r\n");
    VistellProcess vistell(work, {"127.0.0.1", std::to_string(sim_->Port()), "secret"}, "", program);
    ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
    ASSERT_EQ("ok", vistell.Ask("command 32798"));  // start recording
    std::string video;
    ASSERT_TRUE(WaitUntil([&] {
      for (const auto& entry : fs::directory_iterator(videos)) video = entry.path().string();
      return !video.empty();
    }));
    // A few frames at two a second: each goes to the file as it is taken,
    // so once the file has grown three times since it was found (its
    // headers, a frame, the next frame begun) at least one frame is whole.
    const auto bytes = [&video] {
      std::error_code error;
      const uintmax_t size = fs::file_size(video, error);
      return error ? uintmax_t{0} : size;
    };
    uintmax_t last = bytes();
    int grown = 0;
    ASSERT_TRUE(WaitUntil([&] {
      const uintmax_t now = bytes();
      if (now > last) ++grown;
      last = std::max(last, now);
      return grown >= 3;
    }));
    ExpectEndsBySignal(vistell, work, signal);
    std::string said;
    EXPECT_GT(e2e::VideoSeconds(video, &said), 0) << "ffprobe: " << said;
    EXPECT_NE(std::string::npos, SavedSettings(work).find("\r\nRecordPath=" + videos + "\r\n"));
  }
}

// A hung panel (connected, answering nothing): the mirror tries to reconnect
// as for a closed link, and once the panel answers again the user's yes
// brings the session back.
TEST_F(SessionEndToEnd, APanelThatStopsAnsweringIsALostLinkTheMirrorReports) {
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50", "-Reconnect",
                                 "1", "-DelayTime", "100"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  const size_t polls = sim_->CountOf(kCmdScreenData);
  ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdScreenData) >= polls + 5; }));
  const int logins = sim_->LoginCount();
  // Three 5 s time-outs, then one reconnect whose login goes unanswered: all
  // of them pass at once, as if waited out.
  ASSERT_EQ("ok", vistell.Ask("timeouts 200"));
  sim_->SetFault(panelsim::Fault::kStopAnswering, 0, -1);
  std::string box;
  ASSERT_TRUE(WaitUntil(
      [&] {
        box = vistell.Ask("peek");
        return box.rfind("box ", 0) == 0;
      },
      60000))
      << "the mirror never reported the lost link";
  EXPECT_EQ("box " + WideToUtf8(LoadStringById(StringId::kLinkLostReconnectQuestion)), box);
  EXPECT_GT(sim_->LoginCount(), logins) << "a reconnect was tried";

  ASSERT_EQ("ok", vistell.Ask("timeouts 0"));
  sim_->ClearFault();
  const int before = sim_->LoginCount();
  EXPECT_EQ(box, vistell.Ask("box"));  // yes: try again
  ASSERT_TRUE(WaitUntil([&] { return sim_->LoginCount() > before; }));
  const size_t resumed = sim_->CountOf(kCmdScreenData);
  ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdScreenData) >= resumed + 5; })) << "polls did not resume";
  EXPECT_TRUE(vistell.SessionOpen());
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

// The disconnect box a mirror that is not live shows: the reconnect box's
// red, centred on the 800 x 480 panel (300 x 100 at 250, 190); a point
// inside it, clear of its frame and text, and the lower band where the
// reconnect box's count line falls.
constexpr int kBoxInsideX = 262, kBoxInsideY = 200;
constexpr uint32_t kBoxRed = 0xD80000u, kScreen2Blue = 0x0000F8u;

// Text pixels (light grey to white) in the lower part of the box: only the
// reconnect box's second line ("Try to connect 1 times") reaches there.
int WhiteInBoxLowerBand(const QImage& shot) {
  int n = 0;
  for (int y = 250; y < 286; ++y)
    for (int x = 256; x < 545; ++x) {
      const QRgb c = shot.pixel(48 + x, 40 + y);
      n += qRed(c) >= 0xC0 && qGreen(c) >= 0xC0 && qBlue(c) >= 0xC0;
    }
  return n;
}

// Said once the poll after the last answer timed out (5 s, or 10 s when an
// optional question was on its way first), before the link is given up.
TEST_F(SessionEndToEnd, AMirrorIsMarkedNotLiveWhileThePanelDoesNotAnswer) {
  sim_->SetOpenScreens({2});
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, kBoxInsideX, kBoxInsideY) == kScreen2Blue; }))
      << std::hex << PanelColourAt(vistell, kBoxInsideX, kBoxInsideY);
  const int logins = sim_->LoginCount();

  sim_->SetFault(panelsim::Fault::kStopAnswering, 0, -1);
  const auto silent = std::chrono::steady_clock::now();
  const long long unmarkedAfter =
      LastLookWithout([&] { return PanelColourAt(vistell, kBoxInsideX, kBoxInsideY) == kBoxRed; }, silent);
  ASSERT_GE(unmarkedAfter, 0) << "never marked";
  std::printf("not yet marked %lld ms after the last answer\n", unmarkedAfter);
  // Two time-outs and room for a loaded machine; the order is what holds.
  EXPECT_LT(unmarkedAfter, 15000);
  const QImage marked = Grab(vistell, "marked");
  EXPECT_EQ(0, WhiteInBoxLowerBand(marked)) << "the box, not yet a reconnect";

  sim_->ClearFault();
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, kBoxInsideX, kBoxInsideY) == kScreen2Blue; }))
      << "still marked once the panel answers";
  EXPECT_EQ(logins, sim_->LoginCount()) << "no reconnect was needed";
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

// Polls answered 7 s late (the time-out is 5 s), everything else in time:
// marked at once, lost after three polls in a row.
TEST_F(SessionEndToEnd, APanelThatAnswersThePollTooLateIsReportedLost) {
  sim_->SetOpenScreens({2});
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50",
                                 "-Reconnect", "1", "-DelayTime", "100"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, kBoxInsideX, kBoxInsideY) == kScreen2Blue; }));

  sim_->SetFault(panelsim::Fault::kLateReply, kCmdScreenData, -1, 7000);
  const auto late = std::chrono::steady_clock::now();
  const long long unmarkedAfter =
      LastLookWithout([&] { return PanelColourAt(vistell, kBoxInsideX, kBoxInsideY) == kBoxRed; }, late);
  ASSERT_GE(unmarkedAfter, 0) << "never marked";
  // Halfway between one time-out (5 s) and two.
  EXPECT_LT(unmarkedAfter, 7500);
  // Lost: the box gains the reconnect's count line.
  const long long notLostAfter = LastLookWithout([&] { return WhiteInBoxLowerBand(Grab(vistell, "lost")) > 0; }, late);
  ASSERT_GE(notLostAfter, 0) << "never reported lost";
  std::printf("late polls: not yet marked after %lld ms, not yet reported lost after %lld ms\n", unmarkedAfter,
              notLostAfter);
  EXPECT_LT(notLostAfter, 25000);
  sim_->ClearFault();
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit(15000));
}

// Every way of ending ends at once whatever the link is doing, with the
// settings saved and (after a signal) the video being recorded closed.
struct Ending {
  const char* name;
  int signal;           // 0: the control command below
  const char* command;  // "close" (the window's close) or "command ID"
};
constexpr Ending kEndings[] = {{"SIGTERM", SIGTERM, nullptr},
                               {"SIGINT", SIGINT, nullptr},
                               {"SIGHUP", SIGHUP, nullptr},
                               {"window close", 0, "close"},
                               {"Exit", 0, "command 32773"}};
// Generous for a sanitizer build; a panel's time-out is 5 s, and the
// request waiting when the ending comes was sent at most 1.5 s before, so
// an ending that waits out even one request fails it.
constexpr int kLinkEndMs = 3000;

void SessionEndToEnd::EndInEachWay(const char* state, const std::function<void()>& spoil) {
  for (const Ending& ending : kEndings) {
    SCOPED_TRACE(std::string(state) + ", " + ending.name);
    const std::string work = PrivateFolder(work_ + "/" + state + "-" + std::to_string(&ending - kEndings));
    const std::string videos = work + "/videos";
    fs::create_directories(videos);
    const std::string program =
        PrivateProgramFolder(work, "[Environment]\r\nRecordPath=" + videos + "\r\nRefreshTimeSpan=50\r\n");
    VistellProcess vistell(work, {"127.0.0.1", std::to_string(sim_->Port()), "secret"}, "", program);
    ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }, 30000));
    std::string video;
    if (ending.signal == SIGTERM) {
      ASSERT_EQ("ok", vistell.Ask("command 32798"));  // start recording
      ASSERT_TRUE(WaitUntil([&] {
        for (const auto& entry : fs::directory_iterator(videos)) video = entry.path().string();
        return !video.empty();
      }));
    }
    spoil();
    // Long enough for requests to wait on the panel and for recorded frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const e2e::OwnStopwatch watch(vistell);
    if (ending.signal != 0)
      vistell.Signal(ending.signal);
    else
      ASSERT_EQ("ok", vistell.Ask(ending.command));
    const int status = vistell.WaitExit(60000);
    const long long ms = watch.Ms();
    std::printf("%s, %s: ended after %lld ms of its own (%lld ms waiting for a processor)\n", state, ending.name, ms,
                watch.QueuedMs());
    ASSERT_GE(status, 0) << "still running";
    EXPECT_LT(ms, kLinkEndMs);
    EXPECT_EQ(0, status);
    EXPECT_NE(std::string::npos, SavedSettings(work).find("\r\nRecordPath=" + videos + "\r\n")) << "settings not saved";
    if (!video.empty()) {
      std::string said;
      EXPECT_GT(e2e::VideoSeconds(video, &said), 0) << "ffprobe: " << said;
    }
    sim_->ClearFault();
  }
}

TEST_F(SessionEndToEnd, EachEndingIsPromptWithAHealthyPanel) {
  EndInEachWay("healthy", [] {});
}

TEST_F(SessionEndToEnd, EachEndingIsPromptWithAStalledPanel) {
  EndInEachWay("stalled", [this] { sim_->SetFault(panelsim::Fault::kStopAnswering, 0, -1); });
}

// Its polls answered 7 s late, after their time-out.
TEST_F(SessionEndToEnd, EachEndingIsPromptWithASlowPanel) {
  EndInEachWay("slow", [this] { sim_->SetFault(panelsim::Fault::kLateReply, kCmdScreenData, -1, 7000); });
}

TEST_F(SessionEndToEnd, AProjectThatWillNotOpenEndsTheProgramWithAFailure) {
  // The upload works but the model is none the program knows.
  panelsim::PanelSimConfig config;
  config.password = "pw";
  cinmake::Project project;
  std::string error;
  ASSERT_TRUE(cinmake::BuildProject("@model 12345678\n[Application]\nDefaultScreen=1\n[Screen]\nID=1\n", project, error))
      << error;
  ASSERT_TRUE(cinmake::WriteProject(project, work_ + "/unknown.cin", error)) << error;
  std::ifstream in(work_ + "/unknown.cin", std::ios::binary);
  config.project.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  panelsim::PanelSim sim(config);
  ASSERT_TRUE(sim.Listen(0));
  {
    // Answered: the program ends by itself, with a failure status.
    VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim.Port()), "pw"});
    std::string text;
    ASSERT_TRUE(WaitForBox(vistell, &text));
    EXPECT_EQ("Not support this model...", text);
    EXPECT_EQ("box Not support this model...", vistell.Ask("box"));
    EXPECT_EQ(1, vistell.WaitExit(5000));
  }
  {
    // Not answered: SIGTERM ends it at once, still with a failure status.
    VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim.Port()), "pw"});
    ASSERT_TRUE(WaitForBox(vistell));
    int status = 0;
    const int ms = MsToEndAfterSigterm(vistell, &status);
    ASSERT_GE(ms, 0) << "still running";
    EXPECT_LT(ms, kPromptEndMs);
    EXPECT_EQ(1, status);
  }
  sim.Stop();
  EXPECT_TRUE(fs::is_empty(work_ + "/tmp")) << "temporary files left";
}

TEST_F(SessionEndToEnd, SigtermDuringASlowUploadCancelsItAndLeavesNoFolder) {
  // Every piece of the project comes 400 ms late: the signal meets the
  // upload while it waits for one.
  sim_->SetFault(panelsim::Fault::kLateReply, kCmdProjectPiece, -1, 400);
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"});
  ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdProjectPiece) >= 1; }, 20000, 5));
  ASSERT_FALSE(fs::is_empty(work_ + "/tmp")) << "the upload has its folder";
  int status = 0;
  const int ms = MsToEndAfterSigterm(vistell, &status);
  ASSERT_GE(ms, 0) << "still running";
  EXPECT_LT(ms, kPromptEndMs);
  EXPECT_NE(0, status) << "the connection did not happen";
  EXPECT_TRUE(fs::is_empty(work_ + "/tmp")) << "the upload's folder is left";
}

TEST_F(SessionEndToEnd, StartUpRemovesUploadFoldersOfKilledRuns) {
  // A run that was killed left its folder, whose lock nobody holds now; an
  // older run left one without a lock file, long ago, and its process is
  // gone. A running one holds the lock in its folder, whatever its id says.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string stale = work_ + "/tmp/vistell-upload-" + std::to_string(gone) + "-abcdef";
  const std::string staleUnheld = work_ + "/tmp/vistell-upload-" + std::to_string(gone) + "-ghijkl";
  const std::string alive = work_ + "/tmp/vistell-upload-" + std::to_string(gone) + "-mnopqr";
  const std::string other = work_ + "/tmp/vistell-upload-x-abcdef";
  for (const std::string& folder : {stale, staleUnheld, alive, other}) {
    fs::create_directories(folder);
    std::ofstream(folder + "/b0.cin") << "x";
  }
  std::ofstream(stale + "/.held") << "";
  std::ofstream(alive + "/.held") << "";
  const int held = open((alive + "/.held").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(0, flock(held, LOCK_EX | LOCK_NB));
  const struct timespec longAgo[2] = {{std::time(nullptr) - 600, 0}, {std::time(nullptr) - 600, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, staleUnheld.c_str(), longAgo, 0));
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(staleUnheld));
  EXPECT_TRUE(fs::exists(alive)) << "a running process holds it";
  close(held);
  EXPECT_TRUE(fs::exists(other)) << "not a folder of ours";
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

// Off screen with no test control nobody can answer a message box: the
// failure's boxes go to standard error and the program ends by itself
// (timeout's 124 would mean it waited on a box nobody sees).
TEST(VistellOffScreen, AFailedConnectionWritesItsBoxesAndEnds) {
  const std::string program = platform::JoinPath(platform::ProgramFolder(), "vistell");
  std::string pattern = platform::TempFolder() + "/vistell-offscreen.XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern.data()));
  const std::string work = pattern;
  fs::create_directories(work + "/config");
  fs::create_directories(work + "/tmp");
  // Port 1 on loopback: nothing listens there, the connection is refused.
  const std::string out = RunCommand("env -u VISTELL_TEST_CONTROL QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + work +
                                     "/config' TMPDIR='" + work + "/tmp' timeout 60 '" + program +
                                     "' 127.0.0.1 1 password 2>&1 >/dev/null; echo \"exit $?\"");
  EXPECT_NE(std::string::npos, out.find("exit 1\n")) << out;
  EXPECT_EQ(0u, out.find("Vistell: ")) << "the first box, captioned with the program's name: " << out;
  EXPECT_GT(out.find("exit"), std::string("Vistell: ").size() + 1) << "the box's text: " << out;
  fs::remove_all(work);
}

// With no printer set up the print command says so instead of opening a
// dialog that lists nothing; the session goes on.
TEST_F(SessionEndToEnd, PrintWithoutAPrinterSaysNoneIsSetUp) {
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  ASSERT_EQ("ok", vistell.Ask("command 32793"));
  std::string text;
  ASSERT_TRUE(WaitForBox(vistell, &text)) << "dialog: " << vistell.Ask("dialog");
  // In the built-in language (English.lng says "No printer is set up, ...").
  EXPECT_EQ("尚未設定印表機，請先在系統中新增印表機!!", text);
  EXPECT_EQ("box " + text, vistell.Ask("box"));
  EXPECT_EQ("none", vistell.Ask("dialog"));
  EXPECT_TRUE(vistell.SessionOpen());
}

TEST(VistellWithoutDisplay, SaysSoInOneLineAndFails) {
  const std::string program = platform::JoinPath(platform::ProgramFolder(), "vistell");
  const std::string out =
      RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + program + "' 2>&1; echo \"exit $?\"");
  EXPECT_EQ(0u, out.find("vistell: no display")) << out;
  EXPECT_EQ(2, std::count(out.begin(), out.end(), '\n')) << "one line, then the status: " << out;
  EXPECT_NE(std::string::npos, out.find("exit 1\n")) << out;
}

// A count, a clock, a text, a message, a sliding text and a meter against
// panelsim --animate: the poll lines up with what the viewer registered.
TEST_F(SessionEndToEnd, DisplaysAndMetersMoveFromFrameToFrame) {
  const std::string state = "[State]\nValue=0\nBgColor=65535\nFontColor=0\nFontSize=6\nFontAlign=34\n";
  const std::string description =
      "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n"
      "[Text]\nSize=@pictures\n@textpicture name=a ONE\n@textpicture name=b TWO\n"
      "@textpicture name=s Sliding text\n[Screen]\nID=1\nBgColor=0\n"
      "[Element]\nType=5\nSubType=1\nX=10\nY=10\nWidth=200\nHeight=40\nReadMemLen=2\nReadMemFmt=3\n"
      "ReadVar=0300A0\nIntNum=4\n" + state +
      "[Element]\nType=5\nSubType=4\nX=10\nY=60\nWidth=200\nHeight=40\nDataFmt=0\n" + state +
      "[Element]\nType=5\nSubType=2\nX=10\nY=110\nWidth=200\nHeight=40\nReadVar=0300B0\nStringLen=12\n" +
      state +
      "[Element]\nType=5\nSubType=6\nX=10\nY=160\nWidth=200\nHeight=40\nReadMemLen=2\nReadMemFmt=3\n"
      "ReadVar=0300C0\nnState=2\n[State]\nValue=0\nBgColor=65535\nTextOffset=@key a\n"
      "[State]\nValue=1\nBgColor=65535\nTextOffset=@key b\n"
      "[Element]\nType=5\nSubType=7\nX=10\nY=210\nWidth=200\nHeight=40\nReadMemLen=2\nReadMemFmt=3\n"
      "ReadVar=0300D0\nMoveCount=5\nMoveTime=50\nnState=1\n[State]\nValue=0\nBgColor=65535\n"
      "TextOffset=@key s\n"
      "[Element]\nType=4\nSubType=1\nX=300\nY=10\nWidth=200\nHeight=140\nReadMemLen=2\nReadMemFmt=3\n"
      "ReadVar=0300E0\nMinValue=0\nMaxValue=100\nScaleNumber=5\nIntNum=3\n[State]\nValue=0\nBgColor=65535\n";
  ServeAnimated(description, "displays.cin");
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");

  // The view's picture (the panel sits at 48, 40 in it) and the inside of
  // each element's rectangle in it.
  auto grab = [&](const std::string& name) { return Grab(vistell, name); };
  const std::vector<PanelPlace> places = {{"count", 10, 10, 200, 40},        {"clock", 10, 60, 200, 40},
                                          {"text", 10, 110, 200, 40},        {"message", 10, 160, 200, 40},
                                          {"sliding text", 10, 210, 200, 40}, {"meter", 300, 10, 200, 140}};
  // Wait for the first values: black digits on the count's white field.
  ASSERT_TRUE(WaitUntil([&] {
    const QImage count = Inside(grab("first"), places[0]);
    for (int x = 0; x < count.width(); ++x)
      for (int y = 0; y < count.height(); ++y)
        if ((count.pixel(x, y) & 0xFFFFFF) == 0) return true;
    return false;
  }));
  // Every element changes in one of the pictures of the next seconds (a
  // message of two states may show the same one in two pictures).
  const QImage first = grab("a");
  ASSERT_FALSE(first.isNull());
  ExpectEachPlaceChanges(vistell, first, places, 12, std::chrono::milliseconds(350));
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

// A trend, an X-Y curve, a history trend and a panel-rendered curve against
// panelsim --animate.
TEST_F(SessionEndToEnd, CurvesAndHistoryTrendAdvanceFromFrameToFrame) {
  const std::string description =
      "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n"
      "[History]\nHistoryCount=1\nReadVar1=0300F0\nReadMemLen1=2\nSampleNumber1=200\nSave1=1\n"
      "[Screen]\nID=1\nBgColor=0\n"
      "[Element]\nType=8\nSubType=1\nX=10\nY=10\nWidth=300\nHeight=150\nGridNumber=4\nGridColor=2016\n"
      "nField=1\nCurveWidth1=2\nCurveColor1=63488\n[State]\nValue=0\nBgColor=65535\n"
      "[Element]\nType=8\nSubType=2\nX=330\nY=10\nWidth=300\nHeight=150\nConnect=1\nnField=1\n"
      "CurveWidth1=2\nCurveColor1=31\n[State]\nValue=0\nBgColor=65535\n"
      "[Element]\nType=9\nSubType=1\nX=10\nY=180\nWidth=400\nHeight=200\nShowTime=1\nShowDate=1\n"
      "ShowDTBar=1\nCapDTBar=3\nReadBuffer=1\nMemFmt=3\nCurveMin=0\nCurveMax=100\nGlobeMinMax=1\nnField=2\n"
      "MemPos1=0\nCurveWidth1=2\nCurveColor1=63488\nMemPos2=1\nCurveWidth2=1\nCurveColor2=31\n"
      "[State]\nValue=0\nFgColor=50712\nBgColor=65535\nFontColor=0\n"
      "[Element]\nType=8\nSubType=3\nX=430\nY=180\nWidth=200\nHeight=200\nHorizLine=3\nVertLine=3\n"
      "[State]\nValue=0\nBgColor=0\n";
  ServeAnimated(description, "curves.cin");
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");

  auto grab = [&](const std::string& name) { return Grab(vistell, name); };
  const std::vector<PanelPlace> places = {{"trend", 10, 10, 300, 150},
                {"x-y curve", 330, 10, 300, 150},
                {"history trend", 10, 180, 400, 200},
                {"panel-rendered curve", 430, 180, 200, 200}};
  // Wait until the trend's red curve and the history trend's red curve show.
  auto hasRed = [](const QImage& part) {
    for (int x = 0; x < part.width(); ++x)
      for (int y = 0; y < part.height(); ++y)
        if (qRed(part.pixel(x, y)) > 200 && qGreen(part.pixel(x, y)) < 60 && qBlue(part.pixel(x, y)) < 60) return true;
    return false;
  };
  ASSERT_TRUE(WaitUntil([&] {
    const QImage shot = grab("first");
    return hasRed(Inside(shot, places[0])) && hasRed(Inside(shot, places[2]));
  }));
  const QImage first = grab("a");
  ASSERT_FALSE(first.isNull());
  ExpectEachPlaceChanges(vistell, first, places, 30, std::chrono::milliseconds(400));
  EXPECT_GT(sim_->CountOf(kCmdCurve), 0u);
  EXPECT_GT(sim_->CountOf(kCmdHistory), 0u);
  EXPECT_GT(sim_->CountOf(kCmdElementImage), 0u);
  if (const char* keep = std::getenv("VISTELL_KEEP_SHOTS")) first.save(QString::fromStdString(std::string(keep)));
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

// A tank and a bar against panelsim --animate: the tank's level and the
// bar move from one picture of the view to the next.
TEST_F(SessionEndToEnd, TankLevelAndBarMoveFromFrameToFrame) {
  const char* description =
      "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=0\n"
      "[Element]\nType=14\nSubType=1\nX=10\nY=10\nWidth=90\nHeight=180\nStyle=0\nReadMemLen=2\nReadMemFmt=3\n"
      "ReadVar=0300A0\nMinValue=0\nMaxValue=100\n[State]\nValue=0\nFgColor=31\nBgColor=65535\n"
      "[Element]\nType=3\nSubType=1\nX=120\nY=10\nWidth=40\nHeight=103\nReadMemLen=2\nReadMemFmt=3\n"
      "ReadVar=0300A1\nMinValue=0\nMaxValue=100\nBarStyle=2\n[State]\nValue=0\nFgColor=31\nBgColor=65535\n";
  ServeAnimated(description, "process.cin");
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");

  // The blue rows of the tank's level polygon (column 55 of the panel, rows
  // 10 to 189) and of the bar (column 140, rows 10 to 112), from the view's
  // picture (the panel sits at 48, 40 in it).
  auto blueRows = [&](const std::string& name) {
    const std::string shot = work_ + "/" + name + ".png";
    EXPECT_EQ("ok", vistell.Ask("grab " + shot));
    const QImage image(QString::fromStdString(shot));
    std::pair<int, int> rows{0, 0};
    if (image.isNull()) return rows;
    for (int y = 10; y < 190; ++y) rows.first += (image.pixel(48 + 55, 40 + y) & 0xFFFFFF) == 0x0000F8;
    for (int y = 10; y < 113; ++y) rows.second += (image.pixel(48 + 140, 40 + y) & 0xFFFFFF) == 0x0000F8;
    return rows;
  };
  ASSERT_TRUE(WaitUntil([&] { return blueRows("first").first > 0; }));
  // The values sweep up and down: a few pictures apart always differ.
  std::set<int> tank, bar;
  for (int i = 0; i < 5; ++i) {
    const auto rows = blueRows("frame" + std::to_string(i));
    tank.insert(rows.first);
    bar.insert(rows.second);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_GT(tank.size(), 1u) << "the tank's level did not move";
  EXPECT_GT(bar.size(), 1u) << "the bar did not move";
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

}  // namespace

namespace {

// The panel opens its password keypad; the mirror opens it too, keys
// clicked in the view type on the panel, the mirror reads the entry back,
// and Enter logs in. On the 800 x 480 A panel the keypad is 336 x 376 at
// (232, 52): title 40, client from (235, 92), kw 80, kh 54; "2" spans client
// (164..244, 58..112), "Enter" (164..324, 274..328).
TEST_F(SessionEndToEnd, PasswordKeypadTypedThroughTheViewLogsInOnThePanel) {
  sim_->OpenKeypad(panelsim::SimKeypad::kPassword);
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
  // The keypad's grey face where the panel puts it (the screen is red).
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, 235 + 2, 92 + 40) != 0xF80000u; }));
  const size_t reads = sim_->CountOf(kCmdInputText);
  // The entry box: client (124..324, 4..58); empty, only the cursor is black.
  const int before = BlackPixelsIn(vistell, 235 + 126, 92 + 6, 235 + 322, 92 + 56);
  ASSERT_GT(before, 0);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ("ok", vistell.Ask("click " + std::to_string(48 + 235 + 204) + " " + std::to_string(40 + 92 + 85)));
  ASSERT_TRUE(WaitUntil([&] { return sim_->KeypadText() == "2222"; })) << sim_->KeypadText();
  ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdInputText) > reads + 1; })) << "the mirror reads the entry";
  // The mirror shows four mask characters in black, never the password.
  ASSERT_TRUE(WaitUntil([&] { return BlackPixelsIn(vistell, 235 + 126, 92 + 6, 235 + 322, 92 + 56) > before + 20; }));
  EXPECT_EQ("ok", vistell.Ask("click " + std::to_string(48 + 235 + 244) + " " + std::to_string(40 + 92 + 301)));
  ASSERT_TRUE(WaitUntil([&] { return sim_->OpenKeypadKind() == panelsim::SimKeypad::kNone; }));
  // The panel closed its keypad: the mirror follows and reads no more.
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, 235 + 2, 92 + 40) == 0xF80000u; }));
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

// A press on the history table's scroll bar scrolls it on the PC: the next
// requests ask for other records, and no touch reaches the panel.
TEST_F(SessionEndToEnd, AlarmsAndHistoryRowsReachTheMirror) {
  sim_->Stop();
  const std::string description =
      "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n"
      "[Text]\nSize=@pictures\n@textpicture name=a Boiler too hot\n@textpicture name=b Valve stuck\n"
      "[Alarm]\nRecordNumber=20\nHold=1\nAlarmCount=2\nReadVar=0300A0\nMessageSize=14\n"
      "Message1=@key a\nAlarmColor1=63488\nAlarmOn1=1\nMessage2=@key b\nAlarmColor2=63488\nAlarmOn2=1\n"
      "[History]\nHistoryCount=1\nReadVar1=0300B0\nReadMemLen=1\nSampleNumber=50\nSave=0\nHold=1\n"
      "[Screen]\nID=1\nBgColor=65535\n"
      "[Element]\nType=11\nSubType=2\nX=10\nY=10\nWidth=300\nHeight=116\nShowTime=0\nStateColor=0\n"
      "[State]\nValue=0\nBgColor=65535\n"
      "[Element]\nType=11\nSubType=4\nX=10\nY=140\nWidth=300\nHeight=44\nMoveCount=8\nMoveTime=30\nDirection=0\n"
      "[State]\nValue=0\nBgColor=65535\n"
      "[Element]\nType=9\nSubType=2\nX=330\nY=10\nWidth=300\nHeight=120\nFontSize=12\nReadBuffer=1\nnField=1\n"
      "MemLen1=2\nMemFmt1=3\nMemPos1=0\nFieldColor1=31\nIntNum1=4\nDotNum1=0\n[State]\nValue=0\nBgColor=65535\n";
  cinmake::Project project;
  std::string error;
  ASSERT_TRUE(cinmake::BuildProject(description, project, error)) << error;
  const std::string cin = work_ + "/alarms.cin";
  ASSERT_TRUE(cinmake::WriteProject(project, cin, error)) << error;
  std::ifstream in(cin, std::ios::binary);
  panelsim::PanelSimConfig config;
  config.password = "secret";
  config.project.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  sim_ = std::make_unique<panelsim::PanelSim>(config);
  ASSERT_TRUE(sim_->UseProject(&error)) << error;
  ASSERT_TRUE(sim_->Listen(0));
  std::array<uint8_t, 20> alarmWord{}, source{};
  alarmWord[0] = source[0] = 3;
  alarmWord[2] = 0xA0;
  source[2] = 0xB0;
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");

  auto grab = [&] {
    const std::string shot = work_ + "/alarms.png";
    EXPECT_EQ("ok", vistell.Ask("grab " + shot));
    return QImage(QString::fromStdString(shot));
  };
  // Whether a panel rectangle of the view's picture holds a pixel of the kind.
  auto holds = [](const QImage& shot, int x, int y, int w, int h, bool (*kind)(QRgb)) {
    for (int py = y; py < y + h; ++py)
      for (int px = x; px < x + w; ++px)
        if (!shot.isNull() && kind(shot.pixel(48 + px, 40 + py))) return true;
    return false;
  };
  auto red = +[](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };
  auto blue = +[](QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; };

  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  QImage before = grab();
  EXPECT_FALSE(holds(before, 12, 12, 276, 94, red)) << "no alarm yet";
  EXPECT_FALSE(holds(before, 12, 142, 296, 40, red));
  EXPECT_FALSE(holds(before, 332, 12, 276, 96, blue)) << "no history yet";

  // Alarm 1 comes: the current-alarm table lists it and the sign runs it.
  sim_->SetValues(alarmWord, {1});
  EXPECT_TRUE(WaitUntil([&] {
    const QImage shot = grab();
    return holds(shot, 12, 12, 276, 94, red) && holds(shot, 12, 142, 296, 40, red);
  })) << "the alarm did not reach the table and the sign";

  // Fifteen samples, more than the five rows in view.
  for (uint32_t v = 1; v <= 15; ++v) {
    sim_->SetValues(source, {v});
    sim_->SampleHistory();
  }
  EXPECT_TRUE(WaitUntil([&] { return holds(grab(), 332, 12, 276, 96, blue); })) << "no history rows";
  // The table's rows come from the panel at every refresh: the records in view.
  auto firstAsked = [&] {
    uint32_t first = 0;
    for (const auto& r : sim_->Requests())
      if (r.header.command == kCmdHistory && r.payload.size() >= 12) first = platform::LoadU32LE(r.payload.data() + 4);
    return first;
  };
  ASSERT_TRUE(WaitUntil([&] { return firstAsked() > 1; })) << "the table follows the newest records";
  // The rows of that request reach the picture a refresh and a frame later.
  QImage end = grab();
  ASSERT_TRUE(WaitUntil([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const QImage next = grab();
    const bool steady = next.copy(48 + 332, 40 + 12, 260, 96) == end.copy(48 + 332, 40 + 12, 260, 96);
    end = next;
    return steady;
  }));
  // A press on the scroll track at its top: the thumb jumps there.
  sim_->ClearRequests();
  ASSERT_EQ("ok", vistell.Ask("click " + std::to_string(48 + 330 + 300 - 10) + " " + std::to_string(40 + 10 + 22)));
  EXPECT_TRUE(WaitUntil([&] { return firstAsked() == 1; })) << "the press did not scroll the table";
  EXPECT_TRUE(WaitUntil([&] { return grab().copy(48 + 332, 40 + 12, 260, 96) != end.copy(48 + 332, 40 + 12, 260, 96); }));
  EXPECT_EQ(sim_->CountOf(kCmdPenDown), 0u);
  EXPECT_EQ(sim_->CountOf(kCmdPenUp), 0u);
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

}  // namespace

namespace {

// A CE panel that starts at its login: the mirror opens the login window,
// a level and its password are entered by clicks in the view, the panel
// logs in and shows screen 2. On the 800 x 480 CE panel the account window
// lies at (94, 20), the level list at (555, 20) and the keyboard at (68, 71);
// CE windows have a 40-pixel title and their client area starts 3 pixels in.
TEST_F(SessionEndToEnd, CeLoginThroughTheViewOpensTheMainScreen) {
  const char* text =
      "@model CE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n"
      "[Screen]\nID=1\nBgColor=2016\n[Screen]\nID=2\nBgColor=31\n";
  cinmake::Project project;
  std::string error;
  ASSERT_TRUE(cinmake::BuildProject(text, project, error)) << error;
  ASSERT_TRUE(cinmake::WriteProject(project, work_ + "/ce.cin", error)) << error;
  std::ifstream in(work_ + "/ce.cin", std::ios::binary);
  panelsim::PanelSimConfig config;
  config.password = "secret";
  config.project.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  sim_->Stop();
  sim_ = std::make_unique<panelsim::PanelSim>(config);
  ASSERT_TRUE(sim_->UseProject(&error)) << error;
  sim_->OpenCeLogin();
  ASSERT_TRUE(sim_->Listen(0));

  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
  // The login window's face where the panel puts it (the screen is green).
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, 94 + 3 + 5, 20 + 40 + 5) != 0x00FC00u; }));
  // The window's face shows before its level list: the list is built from
  // the panel's login items, whose read waits away from the frames (the
  // panel's poll reads them too, so how often they were asked tells
  // nothing). A user clicks the list once it shows; so does this test.
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, 555 + 3 + 50, 20 + 40 + 60) != 0x00FC00u; }));
  auto click = [&](int x, int y) {
    EXPECT_EQ("ok", vistell.Ask("click " + std::to_string(48 + x) + " " + std::to_string(40 + y)));
  };
  click(555 + 3 + 50, 20 + 40 + 60);  // the "Level 1" radio: client (5, 50)..(144, 89)
  click(94 + 3 + 200, 20 + 40 + 120);  // the password field: client (160, 104)..(439, 140)
  // The keyboard the panel opens: "2" is QWERTY key 1 of row 1, client
  // (58..107, 56..125); ENTER client (544..648, 278..348).
  // (80, 300) lies on the keyboard only.
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, 80, 300) != 0x00FC00u; }));
  for (int i = 0; i < 4; ++i) click(68 + 3 + 80, 71 + 40 + 90);
  click(68 + 3 + 600, 71 + 40 + 300);
  // OK: client (350, 151)..(439, 197), once the keyboard has gone.
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, 80, 300) == 0x00FC00u; }));
  click(94 + 3 + 390, 20 + 40 + 170);
  ASSERT_TRUE(WaitUntil([&] { return !sim_->CeLoginOpen(); })) << [&] {
    std::string pens = "the panel's pen downs:";
    for (const auto& r : sim_->Requests())
      if (r.header.command == kCmdPenDown)
        pens += " (" + std::to_string(static_cast<int32_t>(r.header.arg1)) + ", " +
                std::to_string(static_cast<int32_t>(r.header.arg2)) + ")";
    return pens;
  }();
  // Screen 2 (blue) where the login window was.
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, 94 + 3 + 5, 20 + 40 + 5) == 0x0000F8u; }))
      << std::hex << PanelColourAt(vistell, 94 + 3 + 5, 20 + 40 + 5);
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

}  // namespace

namespace {

// The demo project's screen of buttons, lamps and inputs (screen 7 of
// data/demo/demo.txt, 800 x 480 A panel in 65536 colours): the toggle button at
// (40, 40) 160 x 60 and the round lamp at (220, 40) 60 x 60 read bit 030010;
// the number input at (540, 40) 220 x 50 writes word 030014, the one at (540,
// 200) word 030015. The screen 4 button at (620, 410) leads to screen 7. A red
// lamp face (0xF800) shows 0xF80000, a green one (0x07E0) 0x00FC00. It runs
// against each of panelsim's codecs: upload, log-in, polls and pen events then
// also meet a panel that did not learn the wire from the viewer.
struct DemoSessionEndToEnd : SessionEndToEnd, ::testing::WithParamInterface<panelsim::Codec> {};

using e2e::KeyCentre;

TEST_P(DemoSessionEndToEnd, ButtonsLightTheirLampAndATypedNumberLandsInTheRegister) {
  ASSERT_NO_FATAL_FAILURE(ServeDemoProject(GetParam()));
  std::string pens;
  const auto pensSeen = [&] { return pens += TakePens(); };
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
  const auto click = [&](int x, int y) {
    return vistell.Ask("click " + std::to_string(48 + x) + " " + std::to_string(40 + y));
  };
  const uint32_t red = 0xF80000u, green = 0x00FC00u;

  // A screen button of the mirror switches the panel's screen.
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, 250, 70) != 0xDEADu; }));
  EXPECT_EQ("ok", click(700, 440));
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, 250, 70) == red; }))
      << std::hex << PanelColourAt(vistell, 250, 70) << " " << pensSeen();

  // Touched through the view, the toggle button lights its lamp.
  EXPECT_EQ("ok", click(120, 70));
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, 250, 70) == green; }))
      << std::hex << PanelColourAt(vistell, 250, 70);

  // Clicked through the web view, it puts the lamp out again.
  const uint16_t port = FreeLoopbackPort();
  ASSERT_NE(0, port);
  ASSERT_EQ("ok", vistell.Ask("web " + std::to_string(port)));
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  const std::string token = Base64Of(DigestTextOf("secret"));
  RunCommand("curl -s --max-time 10 --data-raw 'x=120&y=70&h=" + token + "' " + base);
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, 250, 70) == red; }))
      << std::hex << PanelColourAt(vistell, 250, 70);

  // The number input: the panel opens its numeric keypad, the mirror opens
  // it at the same place, and keys clicked in the view type on the panel.
  EXPECT_EQ("ok", click(650, 65));
  ASSERT_TRUE(WaitUntil([&] { return sim_->OpenKeypadKind() == panelsim::SimKeypad::kNumeric; }));
  // The keys lie where the panel's keypad has them: centred on the panel.
  const WindowSize size = GetNumKeypadSize();
  const int x = (800 - size.width) / 2, y = (480 - size.height) / 2;
  CNumKeypadWin places(RECT{x, y, x + size.width - 1, y + size.height - 1}, nullptr);
  const auto keyAt = [&](const std::string& caption) { return KeyCentre(places, caption); };
  // Wait for the mirror's keypad (grey keys where the screen is dark).
  const POINT four = keyAt("4");
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, four.x, four.y) != 0x404040u; }));
  for (const char* key : {"4", "2", "7"}) {
    const POINT p = keyAt(key);
    EXPECT_EQ("ok", click(p.x, p.y));
  }
  ASSERT_TRUE(WaitUntil([&] { return sim_->KeypadText() == "427"; })) << sim_->KeypadText();
  const POINT enter = keyAt("ENTER");
  EXPECT_EQ("ok", click(enter.x, enter.y));
  const std::array<uint8_t, 20> word{0x03, 0x00, 0x14};
  ASSERT_TRUE(WaitUntil([&] {
    const auto values = sim_->Values(word);
    return !values.empty() && values[0] == 427;
  }));
  EXPECT_EQ(sim_->OpenKeypadKind(), panelsim::SimKeypad::kNone);

  // The input of Active 1 at (540, 200) takes its entry from the keypad keys
  // on the screen, "1" at (540, 270), "2" at (610, 270), "ENT" at (680, 270).
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, four.x, four.y) == 0x404040u; })) << "keypad closed";
  EXPECT_EQ("ok", click(650, 225));
  ASSERT_TRUE(WaitUntil([&] { return sim_->OpenKeypadKind() == panelsim::SimKeypad::kNumeric; })) << pensSeen();
  EXPECT_EQ("ok", click(570, 295));
  EXPECT_EQ("ok", click(640, 295));
  ASSERT_TRUE(WaitUntil([&] { return sim_->KeypadText() == "12"; })) << sim_->KeypadText();
  EXPECT_EQ("ok", click(720, 295));
  const std::array<uint8_t, 20> onScreen{0x03, 0x00, 0x15};
  ASSERT_TRUE(WaitUntil([&] {
    const auto values = sim_->Values(onScreen);
    return !values.empty() && values[0] == 12;
  }));
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

INSTANTIATE_TEST_SUITE_P(Codecs, DemoSessionEndToEnd, panelsim_test::kBothCodecs, panelsim_test::CodecTestName);

// The demo's hexadecimal input at (40, 350) writes word 030018, its binary
// input at (220, 350) word 030019. The panel opens its keypad of each kind
// on them, as `panelsim --screen 7 --keypad hex` (or binary) does, centred
// on the panel; the mirror has only the panel's focus to go by and must
// open the same keypad there. On the 800 x 480 A panel that keypad is 320
// wide, five key columns of (320 - 24) / 5 = 59 pixels: its right column
// (CLR, DEL, Enter) starts 4 x 59 + 17 = 253 pixels in, so Enter's centre
// lies beyond the 266-pixel numeric keypad, where only the right keypad
// draws anything. The panel reads what was typed in the keypad's base:
// "A3F" is 0xA3F = 2623; the binary keypad takes "1", "0", "1", "1" and
// ignores the greyed "7", giving 1011 in binary, 11.
TEST_F(SessionEndToEnd, DemoHexAndBinaryKeypadsOpenWhereThePanelOpensThem) {
  ASSERT_NO_FATAL_FAILURE(ServeDemoProject());
  sim_->SetOpenScreens({7});
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
  const auto click = [&](int x, int y) {
    return vistell.Ask("click " + std::to_string(48 + x) + " " + std::to_string(40 + y));
  };
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, 250, 70) == 0xF80000u; })) << "screen 7";

  // The view before any keypad: where the keypad will lie, the screen.
  const std::string before = work_ + "/before.png";
  ASSERT_EQ("ok", vistell.Ask("grab " + before));
  const QImage screenShot(QString::fromStdString(before));
  ASSERT_FALSE(screenShot.isNull());
  // The keypad's keys lie where the panel's keypad has them (the panel
  // knows its model's size once it opens one).
  sim_->OpenKeypad(panelsim::SimKeypad::kHex);
  const WindowSize size = GetHexKeypadSize();
  ASSERT_EQ(size.width, 320);
  const int x = (800 - size.width) / 2, y = (480 - size.height) / 2;
  CHexKeypadWin places(RECT{x, y, x + size.width - 1, y + size.height - 1}, nullptr);
  const auto keyAt = [&](const std::string& caption) { return KeyCentre(places, caption); };
  const POINT enter = keyAt("Enter");
  ASSERT_GT(enter.x, x + 266);
  const uint32_t screen = screenShot.pixel(48 + enter.x, 40 + enter.y) & 0xFFFFFFu;

  struct Case {
    panelsim::SimKeypad kind;
    std::vector<std::string> keys;
    std::string typed;
    uint8_t word;
    uint32_t value;
  };
  const Case cases[] = {
      {panelsim::SimKeypad::kHex, {"A", "3", "F"}, "A3F", 0x18, 0xA3F},
      {panelsim::SimKeypad::kBinary, {"1", "0", "7", "1", "1"}, "1011", 0x19, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    if (c.kind != panelsim::SimKeypad::kHex) sim_->OpenKeypad(c.kind);
    ASSERT_EQ(sim_->OpenKeypadKind(), c.kind);
    ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, enter.x, enter.y) != screen; }))
        << "the mirror shows no keypad of this size";
    for (const std::string& key : c.keys) {
      const POINT p = keyAt(key);
      EXPECT_EQ("ok", click(p.x, p.y));
    }
    ASSERT_TRUE(WaitUntil([&] { return sim_->KeypadText() == c.typed; })) << sim_->KeypadText();
    EXPECT_EQ("ok", click(enter.x, enter.y));
    const std::array<uint8_t, 20> word{0x03, 0x00, c.word};
    ASSERT_TRUE(WaitUntil([&] {
      const auto values = sim_->Values(word);
      return !values.empty() && values[0] == c.value;
    }));
    EXPECT_EQ(sim_->OpenKeypadKind(), panelsim::SimKeypad::kNone);
    ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, enter.x, enter.y) == screen; })) << "keypad closed";
  }
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

// The demo's sub-screen window (screen 10, 300 x 200 at (450, 60) on the 800 x
// 480 A panel, opened by "WINDOW" of screen 7): the mirror frames it with a
// 40-row title bar, (450, 60)..(749, 299), client area from (453, 100). Under
// its title bar lies screen 7's number input (540, 40) 220 x 50.
TEST_F(SessionEndToEnd, DemoSubScreenWindowTakesItsTitleCloseAndClientTouches) {
  ASSERT_NO_FATAL_FAILURE(ServeDemoProject());
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("status");
  const auto click = [&](int x, int y) {
    return vistell.Ask("click " + std::to_string(48 + x) + " " + std::to_string(40 + y));
  };
  const uint32_t yellow = 0xF8FC00u;  // the sub-screen's background 0xFFE0
  const auto windowShown = [&] { return PanelColourAt(vistell, 470, 280) == yellow; };
  const auto openWindow = [&] {
    EXPECT_EQ("ok", click(310, 440));
    ASSERT_TRUE(WaitUntil(windowShown)) << std::hex << PanelColourAt(vistell, 470, 280);
    TakePens();
  };
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, 250, 70) != 0xDEADu; }));
  EXPECT_EQ("ok", click(700, 440));  // screen 7
  ASSERT_TRUE(WaitUntil([&] { return PanelColourAt(vistell, 250, 70) == 0xF80000u; }));
  ASSERT_NO_FATAL_FAILURE(openWindow());

  // The title bar: a press and release on the shown screen, the window's
  // place, and the release once more through the sub-screen. The panel's
  // window takes the touch; the input under it opens no keypad.
  sim_->ClearRequests();
  EXPECT_EQ("ok", click(550, 75));
  ExpectPens("24/7@550,75 26/7@550,75 26/10@550,75 ");
  ASSERT_TRUE(WaitUntil([&] { return sim_->CountOf(kCmdWindowPosition) == 1; }));
  for (const panelsim::RecordedRequest& r : sim_->Requests()) {
    if (r.header.command != kCmdWindowPosition) continue;
    ASSERT_EQ(r.payload.size(), 19u);
    platform::ByteReader in(r.payload.data(), r.payload.size());
    EXPECT_EQ(in.U16LE(), 10);
    EXPECT_EQ(in.U8(), 0);
    const std::vector<int32_t> place{static_cast<int32_t>(in.U32LE()), static_cast<int32_t>(in.U32LE()),
                                     static_cast<int32_t>(in.U32LE()), static_cast<int32_t>(in.U32LE())};
    EXPECT_EQ(place, (std::vector<int32_t>{450, 60, 299, 199}));
  }
  EXPECT_EQ(sim_->OpenKeypadKind(), panelsim::SimKeypad::kNone);
  EXPECT_TRUE(windowShown());

  // The window's close button (the A painter's: 40 wide, 4 pixels inside the
  // right edge): the same touches, and the panel closes its window. The
  // release goes once more through the sub-screen while the window still
  // shows; once the poll closed it first, the release goes nowhere, never to
  // screen 7's input beneath.
  EXPECT_EQ("ok", click(725, 80));
  const std::string chrome = "24/7@725,80 26/7@725,80 ";
  EXPECT_TRUE(WaitUntil([&] { return PeekPens().size() >= chrome.size(); })) << PeekPens();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string pens = TakePens();
  EXPECT_TRUE(pens == chrome || pens == chrome + "26/10@725,80 ") << pens;
  ASSERT_TRUE(WaitUntil([&] { return !windowShown(); }));
  EXPECT_EQ(sim_->OpenKeypadKind(), panelsim::SimKeypad::kNone);

  // The sub-screen's own CLOSE button, client (150, 110) 130 x 60: its touches
  // carry the panel point and sub-screen number; it leads to screen 7.
  ASSERT_NO_FATAL_FAILURE(openWindow());
  EXPECT_EQ("ok", click(668, 240));
  ExpectPens("24/10@668,240 26/10@668,240 ");
  ASSERT_TRUE(WaitUntil([&] { return !windowShown(); }));
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

}  // namespace
