// Sessions one after another in one running program: nothing the last one
// left behind reaches the next, neither a window its panel had open (which
// kept the touches from the screens) nor its last picture, which the web view
// and a recording must not show before the new panel's first frame.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/folders.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/web_view.h"
#include "tests/e2e/window_geometry.h"
#include "vistell/link/rpc_packet.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunCommand;
using e2e::VistellProcess;
using e2e::WaitUntil;

constexpr int kNewConnection = 32771, kStartRecording = 32798, kStopRecording = 32799;
// The panel lies at (48, 40) in the view; a point of its screen with nothing on it.
constexpr int kPanelLeft = 48, kPanelTop = 40, kFreeX = 600, kFreeY = 400;

// An 800 x 480 panel of the colour given (65536-colour value), with a lamp, so
// that the screen is drawn from an element's state as well.
std::string Project(int colour) {
  return "@model AE801001\n[Application]\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=" + std::to_string(colour) +
         "\n[Element]\nType=2\nSubType=1\nX=10\nY=10\nWidth=100\nHeight=40\nReadMemLen=1\nReadVar=0100A0\n";
}
constexpr int kBlue = 31, kGreen = 2016;

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 40 && std::abs(qGreen(a) - qGreen(b)) <= 40 &&
         std::abs(qBlue(a) - qBlue(b)) <= 40;
}

// What a picture of the panel alone shows at a free point of its screen.
std::string Shows(const QImage& picture) {
  if (picture.isNull()) return "no picture";
  const QRgb at = picture.pixel(kFreeX, kFreeY);
  if (Near(at, qRgb(0, 0, 0xF8))) return "the last panel's blue";
  if (Near(at, qRgb(0, 0xFC, 0))) return "green";
  if (Near(at, qRgb(0, 0, 0))) return "black";
  return "something else";
}

class NextSession : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_next_session");
    ASSERT_FALSE(work_.empty());
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(Project(kBlue), first_));
    first_->SetPenHandler([this](panelsim::PanelSim&, uint32_t command, uint32_t, int32_t x, int32_t y) {
      if (command == kCmdPenUp && x == kFreeX && y == kFreeY) {
        std::lock_guard<std::mutex> hold(lock_);
        ++firstTouches_;
      }
    });
    fs::create_directories(work_ + "/videos");
  }
  void TearDown() override {
    vistell_.reset();
    if (first_) first_->Stop();
    if (second_) second_->Stop();
    platform::RemoveTree(work_);
  }
  int FirstTouches() {
    std::lock_guard<std::mutex> hold(lock_);
    return firstTouches_;
  }

  // The program started by a user, connected through its dialogs to the first panel.
  void Start() {
    vistell_ = std::make_unique<VistellProcess>(
        work_, std::vector<std::string>{}, "",
        e2e::ProgramFolderFor(work_, first_->Port(), "RecordPath=" + work_ + "/videos\r\n"));
    ASSERT_NO_FATAL_FAILURE(NewConnection(0));
  }
  // Both dialogs of a connection, with the port changed when one is given.
  void NewConnection(uint16_t port) {
    VistellProcess& vistell = *vistell_;
    ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 500"; })) << vistell.Ask("dialog");
    if (port != 0) {
      ASSERT_EQ("ok", vistell.Ask("focus 1012"));
      ASSERT_EQ("ok", vistell.Ask("type " + std::to_string(port)));
      ASSERT_EQ("field " + std::to_string(port), vistell.Ask("field 1012"));
    }
    ASSERT_EQ("ok", vistell.Ask("press 1"));
    ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("dialog") == "dialog 132"; })) << vistell.Ask("dialog");
    ASSERT_EQ("ok", vistell.Ask("type secret"));
    ASSERT_EQ("ok", vistell.Ask("press 1"));
  }
  void ClickThePanel() {
    ASSERT_EQ("ok", vistell_->Ask("click " + std::to_string(kPanelLeft + kFreeX) + " " +
                                  std::to_string(kPanelTop + kFreeY)));
  }

  std::string work_;
  std::unique_ptr<panelsim::PanelSim> first_, second_;
  std::unique_ptr<VistellProcess> vistell_;
  std::mutex lock_;
  int firstTouches_ = 0;
};

// The panel went into its system mode with its calibration window open: that
// session closed, and the next one, on the same panel, hears the touches.
TEST_F(NextSession, ASessionClosedInThePanelsSystemModeLeavesTheNextItsTouches) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen() && vistell_->FramesShown() >= 1; }))
      << vistell_->Ask("status");
  ASSERT_NO_FATAL_FAILURE(ClickThePanel());
  ASSERT_TRUE(WaitUntil([&] { return FirstTouches() == 1; })) << "the first session's touch never came";

  first_->OpenSettingsWindow(panelsim::SimSettingsWindow::kCalibration);
  EXPECT_NE("", vistell_->AnswerBox()) << "no box said the panel went into its system mode";
  ASSERT_TRUE(WaitUntil([&] { return !vistell_->SessionOpen(); }));
  first_->OpenSettingsWindow(panelsim::SimSettingsWindow::kNone);

  ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kNewConnection)));
  ASSERT_NO_FATAL_FAILURE(NewConnection(0));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen() && vistell_->FramesShown() >= 1; }))
      << vistell_->Ask("status");
  ASSERT_NO_FATAL_FAILURE(ClickThePanel());
  EXPECT_TRUE(WaitUntil([&] { return FirstTouches() == 2; })) << "the next session's touch never reached the panel";
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

// A new connection to another panel, whose first frame waits 4 s for the
// panel to say which elements show: meanwhile the web view, a recording
// started at once and a print show nothing of the last panel's picture.
TEST_F(NextSession, AnotherPanelsSessionShowsNothingOfTheLastBeforeItsFirstFrame) {
  ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(Project(kGreen), second_));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
  const uint16_t port = e2e::FreeLoopbackPort();
  ASSERT_EQ("ok", vistell_->Ask("web " + std::to_string(port)));
  const std::string web = "http://127.0.0.1:" + std::to_string(port) + "/";
  const std::string token = RunCommand("curl -s --max-time 10 --data-raw 'account=operator&pwd=" +
                                       e2e::DigestTextOf("secret") + "' " + web);
  ASSERT_FALSE(token.empty());
  int asked = 0;
  const auto webShows = [&] {
    const std::string file = work_ + "/web.jpg";
    fs::remove(file);
    const std::string status = RunCommand("curl -s --max-time 10 -o '" + file + "' -w '%{http_code}' '" + web +
                                          "Screen.jpg?h=" + token + "&t=" + std::to_string(++asked) + "'");
    return status == "200" ? Shows(QImage(QString::fromStdString(file), "JPG")) : "no picture";
  };
  ASSERT_TRUE(WaitUntil([&] { return webShows() == "the last panel's blue"; })) << webShows();

  second_->SetFault(panelsim::Fault::kLateReply, kCmdElementVisibility, 1, 4000);
  ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kNewConnection)));
  ASSERT_NO_FATAL_FAILURE(NewConnection(second_->Port()));
  ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); }, 60000, 5)) << vistell_->Ask("status");
  // What the web view showed, in turn, until the new panel's own picture:
  // looked at first, then once a recording started and a print was made.
  std::string seen, last;
  int pictures = 0;
  const auto look = [&] {
    const std::string shown = webShows();
    if (shown != last) seen += (seen.empty() ? "" : ", then ") + shown;
    last = shown;
    if (shown != "green" && shown != "no picture") ++pictures;
    return shown == "green";
  };
  look();
  ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kStartRecording)));
  // Read back from the PDF file as a printer renders it: one pixel per point.
  const std::string pdf = work_ + "/print.pdf", page = work_ + "/page";
  ASSERT_EQ("ok", vistell_->Ask("print " + pdf, 30000));
  EXPECT_EQ("", RunCommand("pdftoppm -r 72 -png -singlefile '" + pdf + "' '" + page + "' 2>&1"));
  const std::string printed = Shows(QImage(QString::fromStdString(page + ".png")));
  EXPECT_NE("the last panel's blue", printed) << "the print showed the last panel's picture";
  ASSERT_TRUE(WaitUntil(look)) << seen;
  EXPECT_EQ(std::string::npos, seen.find("blue")) << seen;
  EXPECT_GT(pictures, 0) << "no picture came before the new panel's first frame: " << seen;

  ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kStopRecording)));
  std::string video;
  for (const auto& entry : fs::directory_iterator(work_ + "/videos")) video = entry.path().string();
  ASSERT_FALSE(video.empty()) << "no recording was made";
  const std::string first = work_ + "/first.png";
  RunCommand("ffmpeg -v error -i '" + video + "' -frames:v 1 -y '" + first + "' 2>&1");
  EXPECT_NE("the last panel's blue", Shows(QImage(QString::fromStdString(first))))
      << "the recording began with the last panel's picture";
  EXPECT_EQ("ok", vistell_->Ask("close"));
  EXPECT_EQ(0, vistell_->WaitExit());
}

}  // namespace
