// Every way a session closes, fails or is replaced, judged where a person
// looks: the window's picture as the screen holds it (not painted afresh), the
// web view's picture and the recording, at once and under every box that
// follows. None may show the last picture as live.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/testing/timeout_skip.h"
#include "platform/ui_services.h"
#include "platform/win_types.h"
#include "tools/cinmake/cinmake.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/globals.h"
#include "vistell/core/message_box.h"
#include "vistell/link/rpc_packet.h"
#include "vistell/link/testing/http_server_test_util.h"
#include "vistell/shell/bezel_view.h"
#include "vistell/shell/child_view.h"
#include "vistell/shell/globals.h"
#include "vistell/shell/main_frame.h"
#include "vistell/shell/settings.h"
#include "vistell/shell/testing/shell_test_util.h"
#include "vistell/shell/web_handler.h"

namespace {

// An 800 x 480 panel of 65536 colours in its bezel picture at (48, 40), blue
// (another colour makes another project).
constexpr uint32_t kModel = 0xAE801001;
constexpr int kPanelX = 48, kPanelY = 40;
// A touch on the panel, away from the mark's place.
constexpr int kTouchX = 100, kTouchY = 50;

std::vector<uint8_t> ProjectBytes(const std::string& folder, int colour = 31) {
  const std::string text = "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=" +
                           std::to_string(colour) + "\n";
  cinmake::Project project;
  std::string error;
  EXPECT_TRUE(cinmake::BuildProject(text, project, error)) << error;
  const std::string path = folder + "/phases" + std::to_string(colour) + ".cin";
  EXPECT_TRUE(cinmake::WriteProject(project, path, error)) << error;
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 40 && std::abs(qGreen(a) - qGreen(b)) <= 40 &&
         std::abs(qBlue(a) - qBlue(b)) <= 40;
}

// What a picture shows of the panel whose top left lies at `panel`: "black"
// (no picture), "marked" (the red of the mark or the reconnect box in their
// place, 300 x 100 in the middle) or "live" (the screen's blue there).
std::string Shows(const QImage& picture, QPoint panel) {
  if (picture.isNull()) return "nothing";
  const QRgb corner = picture.pixel(panel + QPoint(20, 20)), place = picture.pixel(panel + QPoint(262, 200));
  const QRgb black = qRgb(0, 0, 0), blue = qRgb(0, 0, 0xF8), red = qRgb(0xD8, 0, 0);
  if (Near(place, red)) return "marked";
  if (Near(corner, black) && Near(place, black)) return "black";
  if (Near(corner, blue) && Near(place, blue)) return "live";
  return "something else";
}

// Message boxes answered at once (No to a question), each looked through first.
class LookingUi : public platform::UiServices {
 public:
  std::function<void(const std::u16string&)> look;
  int MessageBox(const std::u16string& text, const std::u16string&, unsigned type) override {
    texts.push_back(text);
    if (look) look(text);
    return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
  }
  void Beep(unsigned) override {}
  std::vector<std::u16string> texts;
};

enum class Way {
  kCloseCommand,
  kWrongPassword,
  kUnreachable,
  kRefusedUpload,
  kProjectWillNotOpen,
  kNewConnectionOpens,
  kProjectChanged,
  kTriesRanOut,
  kSystemMode,
  kProgramEnd,
  kDisplayLost,
};

struct Case {
  const char* name;
  Way way;
  // The box that tells of it; none where nothing failed, and for a lost display.
  std::u16string box;
};

class SessionPhasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(BezelView().Load(kModel)) << "no bezel picture beside the program";
    platform::SetUiServices(&ui_);
    ResetSettings();
    ResetShellGlobals();
    EnvironmentSettings::RefreshTimeSpan = 33;
    EnvironmentSettings::CommDelayTime = 50;
    EnvironmentSettings::WebService = 1;
    ASSERT_TRUE(platform::CopyToField(EnvironmentSettings::RecordPath, temp_.path));
    project_ = ProjectBytes(temp_.path);
    panelsim::PanelSimConfig config;
    config.password = "pw";
    config.project = project_;
    sim_ = std::make_unique<panelsim::PanelSim>(config);
    sim_->SetScreens({panelsim::SimScreen{1, 0, {0, 0, 799, 479}, {}}});
    sim_->SetOpenScreens({1});
    sim_->SetPenHandler([this](panelsim::PanelSim&, uint32_t command, uint32_t, int32_t x, int32_t y) {
      if (command == kCmdPenUp && x == kTouchX && y == kTouchY) ++touches_;
    });
    ASSERT_TRUE(sim_->Listen(0));
    port_ = sim_->Port();
    view_ = std::make_unique<CChildView>(nullptr);
    view_->resize(896, 560);
    view_->SetProgressShowDelay(60000);
    view_->SetUploader([this](const char*, uint16_t, const char* path, const char* password) {
      LookNow("the upload's start");
      return upload_ ? upload_(path, password) : Arrives(path);
    });
    view_->show();
    ASSERT_TRUE(WaitFor([&] { return view_->windowHandle() != nullptr && view_->windowHandle()->isExposed(); }));
  }
  void TearDown() override {
    ui_.look = nullptr;
    view_.reset();
    sim_->Stop();
    platform::SetUiServices(nullptr);
    EnvironmentSettings::WebService = 0;
  }

  int Arrives(const char* path) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(project_.data()), static_cast<std::streamsize>(project_.size()));
    return out ? 1 : 0;
  }
  int Connect() { return view_->ConnectFromCommandLine("127.0.0.1", port_, "pw"); }

  // The window as the screen holds it: what was last painted into it.
  std::string Window() {
    const QPixmap shown = QGuiApplication::primaryScreen()->grabWindow(view_->winId());
    return Shows(shown.toImage(), QPoint(kPanelX, kPanelY));
  }
  // The web view's picture; null when it gives none.
  QImage WebPicture() {
    const std::string answer = link_test::RawExchange(
        webPort_, "GET /Screen.jpg?h=" + WebRequestHandler::TokenFor("pw") + "&t=" + std::to_string(++asked_) +
                      " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const size_t body = answer.find("\r\n\r\n");
    QImage picture;
    if (answer.rfind("HTTP/1.1 200", 0) != 0 || body == std::string::npos || body + 4 == answer.size())
      return picture;
    picture.loadFromData(reinterpret_cast<const uchar*>(answer.data() + body + 4),
                         static_cast<int>(answer.size() - body - 4), "JPG");
    return picture;
  }
  std::string Web() {
    const QImage picture = WebPicture();
    return picture.isNull() ? "no picture" : Shows(picture, QPoint(0, 0));
  }
  // The frame the web view, a recording and a print take; null when none.
  QImage Frame() {
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    if (!view_->GrabWebFrame(&pixels, &w, &h)) return {};
    return QImage(reinterpret_cast<const uchar*>(pixels.data()), w, h, w * 4, QImage::Format_RGB32).copy();
  }
  // A running recording's next frame is that frame.
  std::string Recording() {
    bool recording = false;
    view_->OnUpdateCommand(command::kStopRecording, recording);
    if (!recording) return "stopped";
    const QImage frame = Frame();
    return frame.isNull() ? "no frame" : Shows(frame, QPoint(0, 0));
  }

  // Looked at with nothing run in between (a picture not yet cleared shows), or
  // as under a box, whose own loop paints what waits to be painted.
  void LookNow(const std::string& when, bool asABoxShows = false) {
    if (!looking_) return;
    if (asABoxShows)
      for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
    const std::string window = judgeWindow_ ? Window() : "gone";
    const std::string web = Web(), recording = Recording();
    seen_ += when + ": window " + window + ", web " + web + ", recording " + recording + "\n";
    const bool windowTrue = window == "black" || window == "marked" || window == "gone";
    const bool webTrue = web == "no picture" || web == "marked";
    const bool recordingTrue = recording == "stopped" || recording == "marked";
    if (!windowTrue || !webTrue || !recordingTrue) ++misleading_;
  }

  // A click on the panel in the window.
  void Touch() {
    const QPointF at(kPanelX + kTouchX, kPanelY + kTouchY);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view_.get(), &press);
    QCoreApplication::sendEvent(view_.get(), &release);
  }
  bool TouchReachesThePanel(const std::atomic<int>& heard) {
    const int before = heard.load();
    Touch();
    return WaitFor([&] { return heard.load() > before; }, 30000);
  }

  // A session whose picture shows live in the window and on the web, recorded,
  // and whose panel hears the touches: nothing a closed session left behind
  // keeps them from it.
  void OpenLive() {
    webPort_ = FreeLoopbackPort();
    ASSERT_NE(0, webPort_);
    EnvironmentSettings::HttpPort = webPort_;
    ASSERT_EQ(1, Connect());
    ASSERT_TRUE(WaitFor([&] { return Window() == "live" && Web() == "live"; }, 30000))
        << Window() << " " << Web();
    ASSERT_TRUE(view_->OnCommand(command::kStartRecording));
    ASSERT_TRUE(WaitFor([&] { return Recording() == "live"; }, 30000)) << Recording();
    ASSERT_TRUE(TouchReachesThePanel(touches_)) << "the session's panel never heard the touch";
  }

  void Run(Way way) {
    switch (way) {
      case Way::kCloseCommand: view_->OnCloseConnection(); break;
      case Way::kWrongPassword:
      case Way::kUnreachable:
        // The upload fails as the link's does, with its own box first.
        upload_ = [way](const char*, const char*) {
          MessageBoxById(MB_OK, way == Way::kWrongPassword ? StringId::kUploadFailedWrongPassword
                                                           : StringId::kNetworkConnectionFailed);
          return 0;
        };
        EXPECT_EQ(0, Connect());
        break;
      case Way::kRefusedUpload:
        upload_ = [](const char*, const char*) { return 0; };
        EXPECT_EQ(0, Connect());
        break;
      case Way::kProjectWillNotOpen:
        upload_ = [](const char* path, const char*) {
          std::ofstream(path, std::ios::binary) << "not a project";
          return 1;
        };
        EXPECT_EQ(0, Connect());
        break;
      case Way::kNewConnectionOpens:
        EXPECT_EQ(1, Connect());
        break;
      case Way::kProjectChanged:
        EnvironmentSettings::nReconnect = 3;
        sim_->ChangeProjectOnNextLogin(ProjectBytes(temp_.path, 2016), {});
        sim_->SetFault(panelsim::Fault::kDropConnection, kCmdScreenData, 1);
        EXPECT_TRUE(WaitFor([&] { return !view_->SessionOpen(); }));
        sim_->ChangeProjectOnNextLogin(project_, {});
        break;
      case Way::kTriesRanOut: {
        EnvironmentSettings::nReconnect = 1;
        platform::ScopedTimeoutSkip skip;  // the pause after the try
        sim_->Stop();
        EXPECT_TRUE(WaitFor([&] { return !view_->SessionOpen(); }));
        ASSERT_TRUE(sim_->Listen(port_));
        break;
      }
      case Way::kSystemMode:
        sim_->OpenSettingsWindow(panelsim::SimSettingsWindow::kCalibration);
        EXPECT_TRUE(WaitFor([&] { return !view_->SessionOpen(); }));
        sim_->OpenSettingsWindow(panelsim::SimSettingsWindow::kNone);
        break;
      case Way::kProgramEnd: view_->CloseSession(); break;
      case Way::kDisplayLost:
        judgeWindow_ = false;
        view_->CloseSessionWithoutWindow();
        break;
    }
  }

  ScopedTempFolder temp_;
  LookingUi ui_;
  std::vector<uint8_t> project_;
  std::unique_ptr<panelsim::PanelSim> sim_;
  uint16_t port_ = 0, webPort_ = 0;
  std::unique_ptr<CChildView> view_;
  std::function<int(const char*, const char*)> upload_;
  bool looking_ = false, judgeWindow_ = true;
  std::atomic<int> touches_{0};
  int asked_ = 0, misleading_ = 0;
  std::string seen_;
};

TEST_F(SessionPhasesTest, NoWayASessionEndsLeavesItsLastPictureLookingLive) {
  const Case cases[] = {
      {"the close command", Way::kCloseCommand, u""},
      {"a new connection with a wrong password", Way::kWrongPassword,
       LoadStringById(StringId::kUploadFailedWrongPassword)},
      {"a new connection to an unreachable address", Way::kUnreachable,
       LoadStringById(StringId::kNetworkConnectionFailed)},
      {"a new connection whose upload is refused", Way::kRefusedUpload, LoadStringById(StringId::kUploadFailed)},
      {"a new connection whose project will not open", Way::kProjectWillNotOpen, u"Initialize HMI Fail..."},
      {"a new connection that opens", Way::kNewConnectionOpens, u""},
      {"another project after a reconnect", Way::kProjectChanged,
       LoadStringById(StringId::kScreensUpdatedReconnect)},
      {"the tries to reconnect ran out, and No", Way::kTriesRanOut,
       LoadStringById(StringId::kLinkLostReconnectQuestion)},
      {"the panel in its system mode", Way::kSystemMode, LoadStringById(StringId::kLinkLostToSystemMode)},
      {"the program's end", Way::kProgramEnd, u""},
      {"a lost display", Way::kDisplayLost, u""},
  };
  std::string before = "the first session";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    upload_ = nullptr;
    judgeWindow_ = true;
    {
      SCOPED_TRACE("the session after " + before);
      ASSERT_NO_FATAL_FAILURE(OpenLive());
    }
    before = c.name;
    ui_.texts.clear();
    seen_.clear();
    misleading_ = 0;
    looking_ = true;
    ui_.look = [this](const std::u16string& text) { LookNow("box " + WideToUtf8(text), true); };
    ASSERT_NO_FATAL_FAILURE(Run(c.way));
    // A connection that opens shows its own session's picture from then on.
    if (c.way != Way::kNewConnectionOpens) LookNow("after");
    ui_.look = nullptr;
    looking_ = false;
    EXPECT_EQ(0, misleading_) << seen_;
    if (!c.box.empty()) {
      EXPECT_NE(ui_.texts.end(), std::find(ui_.texts.begin(), ui_.texts.end(), c.box)) << "its box never came";
    }
    if (view_->SessionOpen()) view_->CloseSession();
    ASSERT_FALSE(view_->SessionOpen());
  }
  upload_ = nullptr;
  SCOPED_TRACE("the session after " + before);
  ASSERT_NO_FATAL_FAILURE(OpenLive());
}

// Another panel's session, opened while the last one's panel showed its login
// window at level 5: until the new panel's first answer is drawn, the web view, the
// recording and the print (which all take the web view's frame) show nothing
// of the last panel, and nothing of its state holds in the new session.
TEST_F(SessionPhasesTest, TheNextPanelsSessionShowsNothingOfTheLastBeforeItsOwnFirstFrame) {
  ASSERT_NO_FATAL_FAILURE(OpenLive());
  panelsim::SimHead loggedIn;
  loggedIn.level = 5;
  sim_->SetHead(loggedIn);
  sim_->OpenKeypad(panelsim::SimKeypad::kPassword);
  ASSERT_TRUE(WaitFor([] { return g_SysWinOpen.load() == 1 && g_StartLevel.load() == 5; }))
      << "the login window never opened";

  // Green where the last panel was blue. Its first frame waits for the panel to
  // say which elements show, answered 4 s late (within the time-out).
  const std::vector<uint8_t> green = ProjectBytes(temp_.path, 2016);
  panelsim::PanelSimConfig config;
  config.password = "pw";
  config.project = green;
  panelsim::PanelSim other(config);
  other.SetScreens({panelsim::SimScreen{1, 0, {0, 0, 799, 479}, {}}});
  other.SetOpenScreens({1});
  std::atomic<int> touched{0};
  other.SetPenHandler([&](panelsim::PanelSim&, uint32_t command, uint32_t, int32_t x, int32_t y) {
    if (command == kCmdPenUp && x == kTouchX && y == kTouchY) ++touched;
  });
  other.SetFault(panelsim::Fault::kLateReply, kCmdElementVisibility, 1, 4000);
  ASSERT_TRUE(other.Listen(0));
  upload_ = [&green](const char* path, const char*) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(green.data()),
                                                 static_cast<std::streamsize>(green.size()));
    return 1;
  };
  ASSERT_EQ(1, view_->ConnectFromCommandLine("127.0.0.1", other.Port(), "pw"));

  // What a picture shows at the panel's corner, away from the mark.
  const auto corner = [](const QImage& picture) -> std::string {
    if (picture.isNull()) return "no picture";
    const QRgb at = picture.pixel(20, 20);
    if (Near(at, qRgb(0, 0, 0xF8))) return "the last panel's blue";
    if (Near(at, qRgb(0, 0, 0))) return "black";
    if (Near(at, qRgb(0, 0xFC, 0))) return "green";
    return "something else";
  };
  const std::string looked = "web " + corner(WebPicture()) + ", frame " + corner(Frame());
  std::vector<uint32_t> shown;
  int w = 0, h = 0;
  ASSERT_FALSE(view_->Drawer().Gate().CopyShown(&shown, &w, &h)) << "the first frame came before the look";
  EXPECT_EQ(std::string::npos, looked.find("blue")) << looked;
  // Nothing the last panel said stands for the new one: not its login window, not its level.
  EXPECT_EQ(0, g_LoginWindowOpen.load());
  EXPECT_EQ(0, g_SysWinOpen.load());
  EXPECT_EQ(0, g_StartLevel.load());
  ASSERT_TRUE(WaitFor([&] { return corner(WebPicture()) == "green" && corner(Frame()) == "green"; }, 30000))
      << corner(WebPicture());
  EXPECT_TRUE(TouchReachesThePanel(touched)) << "the new panel never heard the touch";
  view_->CloseSession();
  other.Stop();
}

}  // namespace
