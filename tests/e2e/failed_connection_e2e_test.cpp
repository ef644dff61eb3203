// A new connection that fails, through the running program on a real X server
// with and without a window manager: the session it closed shows nowhere as
// live under the boxes that tell of the failure, not in the window as the X
// server shows it, not on the web view, and not in the recording. A picture
// is dated by the panel's counter, which its bar shows.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/panel_picture.h"
#include "tests/e2e/real_window.h"
#include "tests/e2e/web_view.h"
#include "vistell/core/item_descriptor.h"
#include "vistell/link/rpc_packet.h"

namespace {

namespace fs = std::filesystem;
using e2e::WaitUntil;
using Clock = std::chrono::steady_clock;

// The panel (its bezel picture puts it at 48, 40 in the view) and the red
// inside the place of the not-live mark and of the reconnect box.
constexpr int kPanelLeft = 48, kPanelTop = 40, kPanelWidth = 800, kPanelHeight = 480;
constexpr int kMarkInsideX = 262, kMarkInsideY = 200;
constexpr int kNewConnection = 32771, kStartRecording = 32798;

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 40 && std::abs(qGreen(a) - qGreen(b)) <= 40 &&
         std::abs(qBlue(a) - qBlue(b)) <= 40;
}

// What a picture shows of the panel at `panel`: "count N" (the counter's bar
// without the mark), "marked", "no picture" (black) or "something else".
std::string PanelShows(const QImage& picture, QPoint panel) {
  if (picture.isNull()) return "no picture";
  if (Near(picture.pixel(panel + QPoint(kMarkInsideX, kMarkInsideY)), qRgb(0xD8, 0, 0))) return "marked";
  const int count = e2e::BarCountShown(picture, panel, e2e::kCounterBar, e2e::kCounterBarTop);
  if (count >= 0) return "count " + std::to_string(count);
  const QPoint corners[] = {{2, 2}, {kPanelWidth - 3, 2}, {2, kPanelHeight - 3}, {kPanelWidth - 3, kPanelHeight - 3}};
  for (const QPoint& corner : corners)
    if (!Near(picture.pixel(panel + corner), qRgb(0, 0, 0))) return "something else";
  return "no picture";
}

enum class Failure { kWrongPassword, kUnreachable, kRefusedUpload };

struct Case {
  const char* name;
  Failure failure;
  int boxes;  // the upload's own, and the failed upload's
};

class FailedConnection : public e2e::RealWindowTest {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(Begin(e2e::kClockScreenProject, "vistell_failed_connection"));
    ParseItemAddressText("0300A0", counter_.data());
  }

  // The whole screen as the X server holds it.
  QImage Screen() {
    const std::string shot = work_ + "/screen.png";
    fs::remove(shot);
    e2e::RunCommand("ffmpeg -v error -f x11grab -draw_mouse 0 -i '" + screen_->Display() + "' -frames:v 1 -y '" + shot +
                    "' 2>&1");
    return QImage(QString::fromStdString(shot));
  }
  std::string WindowShows() {
    const e2e::Geometry g = Now();
    if (!g.valid) return "no geometry";
    return PanelShows(Screen(), QPoint(g.view.x + kPanelLeft, g.view.y + kPanelTop));
  }
  std::string WebShows() {
    const std::string file = work_ + "/web.jpg";
    fs::remove(file);
    const std::string status = e2e::RunCommand("curl -s --max-time 10 -o '" + file + "' -w '%{http_code}' '" + web_ +
                                               "Screen.jpg?h=" + token_ + "&t=" + std::to_string(++asked_) + "'");
    if (status != "200") return "no picture";
    return PanelShows(QImage(QString::fromStdString(file), "JPG"), QPoint(0, 0));
  }
  // The newest video and its size; 0 when none can be read whole.
  uintmax_t VideoSize(std::string* path) {
    fs::file_time_type newest = fs::file_time_type::min();
    for (const auto& entry : fs::directory_iterator(work_ + "/videos"))
      if (entry.last_write_time() >= newest) newest = entry.last_write_time(), *path = entry.path().string();
    std::error_code error;
    const uintmax_t size = fs::file_size(*path, error);
    return !error && e2e::VideoSeconds(*path) > 0 ? size : 0;
  }

  void SetCount(int count) { sim_->SetValues(counter_, {static_cast<uint32_t>(count)}); }

  // A new connection through both dialogs, to `address` with `password`.
  void NewConnection(const std::string& address, const std::string& password) {
    ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kNewConnection)));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 500"; })) << vistell_->Ask("dialog");
    ASSERT_NO_FATAL_FAILURE(KeysToTheDialog({"key ctrl+a", "type --delay 20 '" + address + "'", "key Return"}));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("dialog") == "dialog 132"; })) << vistell_->Ask("peek");
    ASSERT_NO_FATAL_FAILURE(TypeAndEnter(password));
  }

  // A session that shows `count` live in the window and on the web, recorded.
  void LiveAt(int count) {
    SetCount(count);
    // Read from the bar's share of red, within a few counts.
    const auto shows = [count](const std::string& what) {
      return what.rfind("count ", 0) == 0 && std::abs(std::stoi(what.substr(6)) - count) <= 5;
    };
    ASSERT_TRUE(WaitUntil([&] { return shows(WindowShows()) && shows(WebShows()); }))
        << WindowShows() << ", web " << WebShows();
    ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kStartRecording)));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("enabled 32799") == "enabled 1"; }));
  }

  void FailsUnderEveryBox(const Case& c, int count) {
    ASSERT_NO_FATAL_FAILURE(LiveAt(count));
    if (c.failure == Failure::kRefusedUpload) sim_->SetFault(panelsim::Fault::kDropConnection, kCmdProjectSize, 1);
    // From here on the panel shows another count: a picture showing `count`
    // is at least as old as this moment.
    const Clock::time_point left = Clock::now();
    SetCount(count + 100);
    ASSERT_NO_FATAL_FAILURE(NewConnection(c.failure == Failure::kUnreachable ? "127.0.0.2" : "127.0.0.1",
                                          c.failure == Failure::kWrongPassword ? "wrong" : "secret"));
    std::string firstVideo;
    uintmax_t firstSize = 0;
    for (int box = 0; box < c.boxes; ++box) {
      SCOPED_TRACE("box " + std::to_string(box + 1));
      // The box's window tells it from the next, which may say the same.
      std::string shown, boxWindow;
      ASSERT_TRUE(WaitUntil([&] {
        if ((shown = vistell_->Ask("peek")).rfind("box ", 0) != 0) return false;
        boxWindow = vistell_->Ask("window");
        return true;
      })) << shown;
      const std::string window = WindowShows(), web = WebShows();
      const long long age =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - left).count();
      EXPECT_TRUE(window == "no picture" || window == "marked")
          << "under \"" << shown << "\" the window shows " << window << ", the panel's count of " << age
          << " ms ago or older";
      EXPECT_TRUE(web == "no picture" || web == "marked") << "under \"" << shown << "\" the web view shows " << web;
      std::string video;
      const uintmax_t size = VideoSize(&video);
      EXPECT_NE(0u, size) << "the recording " << video << " is not closed whole under \"" << shown << "\"";
      if (box == 0) firstVideo = video, firstSize = size;
      EXPECT_EQ(firstVideo, video);
      EXPECT_EQ(firstSize, size) << "the recording went on under the boxes";
      ASSERT_EQ(shown, vistell_->Ask("box"));
      ASSERT_TRUE(WaitUntil([&] { return vistell_->Ask("window") != boxWindow; }));
    }
    EXPECT_FALSE(vistell_->SessionOpen());
    EXPECT_EQ("no picture", WindowShows());
    sim_->ClearFault();
  }

  std::array<uint8_t, 20> counter_{};
  std::string web_, token_;
  int asked_ = 0;
};

TEST_F(FailedConnection, NoPictureOfTheClosedSessionShowsAsLiveUnderItsBoxes) {
  const Case cases[] = {
      {"a wrong password", Failure::kWrongPassword, 2},
      {"an address nobody answers at", Failure::kUnreachable, 2},
      {"an upload the panel breaks off", Failure::kRefusedUpload, 1},
  };
  for (const bool windowManager : {false, true}) {
    SCOPED_TRACE(windowManager ? "with a window manager" : "without a window manager");
    if (windowManager) {
      Stop();
      ASSERT_NO_FATAL_FAILURE(Begin(e2e::kClockScreenProject, "vistell_failed_connection"));
    }
    fs::create_directories(work_ + "/videos");
    ASSERT_NO_FATAL_FAILURE(StartFromTheMenu(1024, 768, windowManager, "RecordPath=" + work_ + "/videos\r\n"));
    // The web view on (every later session starts it too), logged in as its page logs in.
    const uint16_t port = e2e::FreeLoopbackPort();
    ASSERT_EQ("ok", vistell_->Ask("web " + std::to_string(port)));
    web_ = "http://127.0.0.1:" + std::to_string(port) + "/";
    token_ = e2e::RunCommand("curl -s --max-time 10 --data-raw 'account=operator&pwd=" + e2e::DigestTextOf("secret") +
                             "' " + web_);
    ASSERT_FALSE(token_.empty());
    int count = 100;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      if (!vistell_->SessionOpen()) {
        ASSERT_NO_FATAL_FAILURE(NewConnection("127.0.0.1", "secret"));
        ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("peek");
      }
      ASSERT_NO_FATAL_FAILURE(FailsUnderEveryBox(c, count));
      count += 200;
    }
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
  }
}

}  // namespace
