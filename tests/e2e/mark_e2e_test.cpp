// What a person sees of the panel through the running program, vistell from
// its command line on the offscreen platform against panelsim.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "tests/e2e/served_project.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/web_view.h"
#include "tools/panelsim/panel_sim.h"
#include "vistell/core/message_box.h"
#include "vistell/link/rpc_packet.h"

namespace {

namespace fs = std::filesystem;
using e2e::DigestTextOf;
using e2e::FreeLoopbackPort;
using e2e::PrivateProgramFolder;
using e2e::RunCommand;
using e2e::VistellProcess;
using e2e::WaitUntil;

// An 800 x 480 panel of 65536 colours showing one blue screen.
constexpr char kBlueScreen[] =
    "@model AE801001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=31\n";

// The panel's place in the view: the display offset of its bezel picture.
constexpr int kPanelX = 48, kPanelY = 40;
constexpr int kPanelWidth = 800, kPanelHeight = 480;
// The reconnect box of an 800 x 480 panel: from ((800 - 300) / 2,
// (480 - 100) / 2) to 300 and 100 pixels further, both ends drawn.
constexpr int kBoxLeft = 250, kBoxTop = 190, kBoxRight = 550, kBoxBottom = 290;

// A colour of the 65536-colour mode as the screen shows it: each field of
// the RGB565 value widened by shifting.
constexpr QRgb Rgb565(unsigned c) { return qRgb(((c >> 11) & 0x1F) << 3, ((c >> 5) & 0x3F) << 2, (c & 0x1F) << 3); }
// The system colours the box is drawn in, and the screen's background.
constexpr QRgb kRed = Rgb565(0xD800), kShadow = Rgb565(0x9494), kLight = Rgb565(0xDEDF), kWhite = Rgb565(0xFFFF),
               kBlack = Rgb565(0), kBlue = Rgb565(31);

// Where the panel picture differs from the reconnect box with its first
// line, "" when nowhere. The raised frame is four rings: the top and left
// edges of ring 0 shadow, of rings 1 and 2 white, of ring 3 light; the
// bottom and right edges of rings 0 and 1 black, of rings 2 and 3 shadow;
// at the corners the edge drawn later wins (black over shadow, white over
// black and shadow). Inside, the red fill and the text in the panel's own
// bitmap font: white and red only, one line, centred in the box.
std::string MarkProblems(const QImage& panel) {
  const int midX = (kBoxLeft + kBoxRight) / 2, midY = (kBoxTop + kBoxBottom) / 2;
  const struct {
    int x, y;
    QRgb colour;
    const char* what;
  } edges[] = {
      {midX, kBoxTop, kShadow, "ring 0 top"},          {midX, kBoxTop + 1, kWhite, "ring 1 top"},
      {midX, kBoxTop + 2, kWhite, "ring 2 top"},       {midX, kBoxTop + 3, kLight, "ring 3 top"},
      {kBoxLeft, midY, kShadow, "ring 0 left"},        {kBoxLeft + 1, midY, kWhite, "ring 1 left"},
      {kBoxLeft + 2, midY, kWhite, "ring 2 left"},     {kBoxLeft + 3, midY, kLight, "ring 3 left"},
      {midX, kBoxBottom, kBlack, "ring 0 bottom"},     {midX, kBoxBottom - 1, kBlack, "ring 1 bottom"},
      {midX, kBoxBottom - 2, kShadow, "ring 2 bottom"}, {midX, kBoxBottom - 3, kShadow, "ring 3 bottom"},
      {kBoxRight, midY, kBlack, "ring 0 right"},       {kBoxRight - 1, midY, kBlack, "ring 1 right"},
      {kBoxRight - 2, midY, kShadow, "ring 2 right"},  {kBoxRight - 3, midY, kShadow, "ring 3 right"},
      {kBoxRight, kBoxTop, kBlack, "top right corner"}, {kBoxLeft, kBoxBottom, kBlack, "bottom left corner"},
      {kBoxRight - 1, kBoxTop + 1, kWhite, "ring 1 top right"}, {kBoxLeft + 4, kBoxTop + 4, kRed, "fill"},
      {kBoxLeft - 1, midY, kBlue, "left of the box"},  {midX, kBoxBottom + 1, kBlue, "below the box"},
  };
  char text[160];
  for (const auto& e : edges) {
    const QRgb got = panel.pixel(e.x, e.y) & 0xFFFFFFu;
    if (got != (e.colour & 0xFFFFFFu)) {
      std::snprintf(text, sizeof text, "%s at %d,%d is %06X, not %06X", e.what, e.x, e.y, got, e.colour & 0xFFFFFFu);
      return text;
    }
  }
  int left = kBoxRight, right = kBoxLeft, top = kBoxBottom, bottom = kBoxTop;
  for (int y = kBoxTop + 4; y <= kBoxBottom - 4; ++y)
    for (int x = kBoxLeft + 4; x <= kBoxRight - 4; ++x) {
      const QRgb got = panel.pixel(x, y) & 0xFFFFFFu;
      if (got == (kRed & 0xFFFFFFu)) continue;
      if (got != (kWhite & 0xFFFFFFu)) {
        std::snprintf(text, sizeof text, "inside at %d,%d is %06X: neither the fill nor the text", x, y, got);
        return text;
      }
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  if (right < left) return "no text";
  if (std::abs((left + right) / 2 - midX) > 2 || std::abs((top + bottom) / 2 - midY) > 2 || bottom - top > 30) {
    std::snprintf(text, sizeof text, "text from %d,%d to %d,%d: not one line in the middle", left, top, right, bottom);
    return text;
  }
  return "";
}

// Whether two colours are alike within a JPEG's loss.
bool Near(QRgb a, QRgb b, int tolerance = 40) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The mean difference of two pictures in one colour channel over the box's
// area: a few steps where one is the other after a JPEG's loss.
long long BoxDifference(const QImage& a, const QImage& b) {
  if (a.isNull() || b.isNull()) return 255;
  long long difference = 0;
  for (int y = kBoxTop; y <= kBoxBottom; ++y)
    for (int x = kBoxLeft; x <= kBoxRight; ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      difference += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return difference / (3 * (kBoxRight - kBoxLeft + 1) * (kBoxBottom - kBoxTop + 1));
}

// The horizontal extent of the text (white) in rows [top, bottom) of the
// box; 0 when there is none.
int TextWidth(const QImage& panel, int top, int bottom) {
  int left = kBoxRight, right = kBoxLeft - 1;
  for (int y = top; y < bottom; ++y)
    for (int x = kBoxLeft + 4; x <= kBoxRight - 4; ++x)
      if ((panel.pixel(x, y) & 0xFFFFFFu) == (kWhite & 0xFFFFFFu)) left = std::min(left, x), right = std::max(right, x);
  return right < left ? 0 : right - left + 1;
}

// "live" (the screen's blue where the box would be), "mark", "box N" (the
// reconnect box with a limit), "box" (without), or what is wrong. The count
// line without a count is narrower than the first line; with one, wider.
std::string Carries(const QImage& panel) {
  if (panel.isNull()) return "no picture";
  const QRgb inside = panel.pixel(kBoxLeft + 12, kBoxTop + 10);
  if (inside == kBlue) return "live";
  if (inside != kRed) return "neither";
  if (MarkProblems(panel).empty()) return "mark";
  const int first = TextWidth(panel, kBoxTop + 4, 235), last = TextWidth(panel, 250, 286);
  if (first == 0 || last == 0) return "red without the box's lines";
  return last < first ? "box" : "box N";
}

// The frames a recording holds so far: its chunks of video data.
int RecordedFrames(const std::string& video) {
  std::ifstream in(video, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int frames = 0;
  for (size_t at = bytes.find("00dc"); at != std::string::npos; at = bytes.find("00dc", at + 4)) ++frames;
  return frames;
}

class MarkEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = platform::MakePrivateTempFolder("vistell_mark");
    ASSERT_FALSE(work_.empty());
    ASSERT_NO_FATAL_FAILURE(e2e::ServeProject(kBlueScreen, sim_));
  }
  void TearDown() override {
    sim_->Stop();
    platform::RemoveTree(work_);
  }

  // The panel's part of the view as it shows now.
  QImage WindowPanel(VistellProcess& vistell) {
    const std::string shot = work_ + "/window.png";
    if (vistell.Ask("grab " + shot) != "ok") return {};
    return QImage(QString::fromStdString(shot)).copy(kPanelX, kPanelY, kPanelWidth, kPanelHeight);
  }
  // The panel as the print command prints it, read back from the PDF file
  // as a printer would render it: 72 dpi, one pixel per point, so the
  // picture comes back pixel for pixel from the page's top left.
  QImage Printed(VistellProcess& vistell) {
    const std::string pdf = work_ + "/print.pdf", page = work_ + "/page";
    fs::remove(page + ".png");
    if (vistell.Ask("print " + pdf, 30000) != "ok") return {};
    const std::string out = RunCommand("pdftoppm -r 72 -png -singlefile '" + pdf + "' '" + page + "' 2>&1");
    EXPECT_EQ("", out);
    return QImage(QString::fromStdString(page + ".png")).copy(0, 0, kPanelWidth, kPanelHeight);
  }
  // The web picture with the token, and its HTTP status and content type.
  QImage WebPicture(const std::string& base, const std::string& token, std::string* answer = nullptr) {
    const std::string file = work_ + "/web.jpg";
    fs::remove(file);
    const std::string status =
        RunCommand("curl -s --max-time 10 -o '" + file + "' -w '%{http_code} %{content_type}' '" + base +
                   "Screen.jpg?h=" + token + "&t=" + std::to_string(++pictures_) + "'");
    if (answer) *answer = status;
    return QImage(QString::fromStdString(file), "JPG");
  }
  // The web view on at a free port, logged in as its page does; the token.
  std::string WebLogIn(VistellProcess& vistell, std::string* base) {
    const uint16_t port = FreeLoopbackPort();
    EXPECT_EQ("ok", vistell.Ask("web " + std::to_string(port)));
    *base = "http://127.0.0.1:" + std::to_string(port) + "/";
    return RunCommand("curl -s --max-time 10 --data-raw 'account=operator&pwd=" + DigestTextOf("secret") + "' " +
                      *base);
  }

  std::string work_;
  std::unique_ptr<panelsim::PanelSim> sim_;
  int pictures_ = 0;
};

// A browser, curl or any client asking for the picture at once gets one.
TEST_F(MarkEndToEnd, TheFirstWebPictureIsAPicture) {
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  std::string base;
  const std::string token = WebLogIn(vistell, &base);
  ASSERT_FALSE(token.empty());
  std::string answer;
  const QImage picture = WebPicture(base, token, &answer);
  EXPECT_EQ("200 image/jpeg", answer);
  const std::string probe = RunCommand("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                                       work_ + "/web.jpg' 2>&1");
  EXPECT_EQ("mjpeg,800,480\n", probe);
  ASSERT_FALSE(picture.isNull());
  // A picture asked this soon may show no poll's values yet and then rightly
  // carries the not-live mark in its middle; around the mark it is the panel.
  EXPECT_TRUE(Near(picture.pixel(40, 40), kBlue)) << std::hex << picture.pixel(40, 40);
  EXPECT_TRUE(Near(picture.pixel(760, 440), kBlue)) << std::hex << picture.pixel(760, 440);
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

// The touch holds the view lock while it waits, so no frame is drawn: the
// box's look shows once one time-out (5 s) passed, before the link is given
// up, and goes once the panel answers again.
TEST_F(MarkEndToEnd, APictureOfASilentPanelIsMarkedInTheWindowAndOnTheWeb) {
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  std::string base;
  const std::string token = WebLogIn(vistell, &base);
  ASSERT_FALSE(token.empty());
  const QPoint inside(kBoxLeft + 12, kBoxTop + 10);
  ASSERT_TRUE(WaitUntil([&] { return WindowPanel(vistell).pixel(inside) == kBlue; }));
  ASSERT_TRUE(WaitUntil([&] { return Near(WebPicture(base, token).pixel(inside), kBlue); })) << "live: no mark";

  sim_->SetFault(panelsim::Fault::kStopAnswering, 0, -1);
  const auto silent = std::chrono::steady_clock::now();
  ASSERT_EQ("ok", vistell.Ask("click " + std::to_string(kPanelX + 100) + " " + std::to_string(kPanelY + 100)));
  QImage window, web;
  long long windowMs = -1, webMs = -1;
  const auto since = [&silent] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - silent).count();
  };
  // Each look is timed from when it was asked for: on a busy machine a
  // picture takes seconds to come, and the mark was there before it did.
  ASSERT_TRUE(WaitUntil(
      [&] {
        long long asked = since();
        if (windowMs < 0 && (window = WindowPanel(vistell)).pixel(inside) == kRed) windowMs = asked;
        asked = since();
        if (webMs < 0 && Near((web = WebPicture(base, token)).pixel(inside), kRed)) webMs = asked;
        return windowMs >= 0 && webMs >= 0;
      },
      60000, 20))
      << "window " << windowMs << " ms, web " << webMs << " ms";
  std::printf("marked after %lld ms in the window, %lld ms on the web\n", windowMs, webMs);
  // The mark and not yet the reconnect box: the order holds however busy
  // the machine; the bound only leaves out a mark that waited for the loss.
  EXPECT_EQ("", MarkProblems(window));
  EXPECT_LT(windowMs, 12000);
  EXPECT_LT(webMs, 12000);
  EXPECT_LT(BoxDifference(window, web), 8) << "the web picture shows the same box, but for the JPEG's loss";
  EXPECT_TRUE(Near(web.pixel(100, 100), kBlue)) << "the rest of the picture is the panel's";

  sim_->ClearFault();
  EXPECT_TRUE(WaitUntil([&] { return WindowPanel(vistell).pixel(inside) == kBlue; }, 60000))
      << "the window is still marked once the panel answers";
  EXPECT_TRUE(WaitUntil([&] { return Near(WebPicture(base, token).pixel(inside), kBlue); }, 60000))
      << "the web picture is still marked once the panel answers";
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

// The panel answers nothing meanwhile.
TEST_F(MarkEndToEnd, TheQuestionAndTheTryAfterYesAreMarkedInEveryPicture) {
  const std::string videos = work_ + "/videos";
  fs::create_directories(videos);
  const std::string program =
      PrivateProgramFolder(work_, "[Environment]\r\nRecordPath=" + videos + "\r\nRefreshTimeSpan=50\r\n");
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Reconnect", "1",
                                 "-DelayTime", "100"}, "", program);
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  std::string base;
  const std::string token = WebLogIn(vistell, &base);
  ASSERT_FALSE(token.empty());
  ASSERT_TRUE(WaitUntil([&] { return Carries(WindowPanel(vistell)) == "live"; }));
  ASSERT_EQ("ok", vistell.Ask("command 32798"));  // record
  std::string video;
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& entry : fs::directory_iterator(videos)) video = entry.path().string();
    return !video.empty();
  }));
  // The recording's story begins live: the panel goes silent once it holds a frame.
  ASSERT_TRUE(WaitUntil([&] { return RecordedFrames(video) >= 1; })) << "the recording holds no frame";

  // The time-outs pass at once until the question: three polls, the try.
  ASSERT_EQ("ok", vistell.Ask("timeouts 200"));
  sim_->SetFault(panelsim::Fault::kStopAnswering, 0, -1);
  const std::string question = "box " + WideToUtf8(LoadStringById(StringId::kLinkLostReconnectQuestion));
  ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("peek") == question; }, 60000)) << "no question";
  ASSERT_EQ("ok", vistell.Ask("timeouts 0"));
  EXPECT_EQ("mark", Carries(WindowPanel(vistell))) << "the window while the question is open";
  EXPECT_TRUE(Near(WebPicture(base, token).pixel(kBoxLeft + 12, kBoxTop + 10), kRed)) << "the web picture then";

  // Yes: one more try, whose login waits its whole time-out (5 s). The
  // pictures taken while no question is open belong to it.
  bool seenInTry = false;
  for (int round = 0; round < 3 && !seenInTry; ++round) {
    ASSERT_EQ(question, vistell.Ask("box yes"));
    const std::string window = Carries(WindowPanel(vistell));
    const QImage web = WebPicture(base, token);
    if (vistell.Ask("peek") != "none") continue;
    seenInTry = true;
    EXPECT_EQ("mark", window) << "the window during the try after Yes";
    EXPECT_TRUE(Near(web.pixel(kBoxLeft + 12, kBoxTop + 10), kRed)) << "the web picture during the try";
    ASSERT_TRUE(WaitUntil([&] { return vistell.Ask("peek") == question; }, 30000)) << "not asked again";
  }
  EXPECT_TRUE(seenInTry) << "no picture was taken during a try";
  EXPECT_EQ(question, vistell.Ask("box no"));
  ASSERT_TRUE(WaitUntil([&] { return !vistell.SessionOpen(); }));
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());

  // The recording frame by frame: live, then marked to its end.
  const std::string frames = work_ + "/frames";
  fs::create_directories(frames);
  ASSERT_EQ("", RunCommand("ffmpeg -v error -i '" + video + "' '" + frames + "/%05d.png' 2>&1"));
  std::string story;
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/%05d.png", n);
    const QImage frame(QString::fromStdString(frames + name));
    if (frame.isNull()) break;
    const QRgb inside = frame.pixel(kBoxLeft + 12, kBoxTop + 10);
    const char seen = Near(inside, kBlue) ? 'l' : Near(inside, kRed) ? 'm' : '?';
    if (story.empty() || story.back() != seen) story += seen;
  }
  EXPECT_EQ("lm", story) << "l: live, m: marked or boxed, in the order the frames show them";
}

// -Reconnect 0 tries without end: a panel that takes the login but fails
// every poll is lost again after each try, far past any count.
TEST_F(MarkEndToEnd, EndlessTriesNeverAskAndTheirBoxHasNoCount) {
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Refresh", "50",
                                 "-Reconnect", "0", "-DelayTime", "100"});
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  ASSERT_TRUE(WaitUntil([&] { return Carries(WindowPanel(vistell)) == "live"; }));
  const int logins = sim_->LoginCount();
  // The poll's time-outs and the pauses between tries pass at once.
  ASSERT_EQ("ok", vistell.Ask("timeouts 200"));
  sim_->SetFault(panelsim::Fault::kStopAnswering, kCmdScreenData, -1);
  // The settings' three tries, and as many again: each try logs in.
  constexpr int kTries = 12;
  std::set<std::string> seen;
  bool asked = false;
  ASSERT_TRUE(WaitUntil(
      [&] {
        seen.insert(Carries(WindowPanel(vistell)));
        asked = asked || vistell.Ask("peek") != "none";
        return asked || sim_->LoginCount() >= logins + kTries;
      },
      120000, 20))
      << sim_->LoginCount() - logins << " tries";
  EXPECT_FALSE(asked) << "question 106 after " << sim_->LoginCount() - logins << " tries";
  EXPECT_EQ(1u, seen.count("box")) << "the box without a count was never seen";
  EXPECT_EQ(0u, seen.count("box N")) << "the box counted the endless tries";
  for (const std::string& what : seen) EXPECT_TRUE(what == "box" || what == "mark" || what == "live") << what;
  ASSERT_EQ("ok", vistell.Ask("timeouts 0"));
  sim_->ClearFault();
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

// nReconnect 0 in the settings: a lost link is not reconnected and nothing
// is asked; the last picture stays, marked, in the window and on the web.
TEST_F(MarkEndToEnd, NoTriesInTheSettingsKeepTheLastPictureMarked) {
  const std::string program = PrivateProgramFolder(work_, "[Environment]\r\nRefreshTimeSpan=50\r\nnReconnect=0\r\n");
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"}, "", program);
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  std::string base;
  const std::string token = WebLogIn(vistell, &base);
  ASSERT_FALSE(token.empty());
  ASSERT_TRUE(WaitUntil([&] { return Carries(WindowPanel(vistell)) == "live"; }));
  const size_t logins = sim_->CountOf(kCmdLogin);
  ASSERT_EQ("ok", vistell.Ask("timeouts 200"));
  sim_->SetFault(panelsim::Fault::kStopAnswering, 0, -1);
  // Lost once the polls stop: none is sent for two seconds.
  size_t polls = sim_->CountOf(kCmdScreenData);
  auto still = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (sim_->CountOf(kCmdScreenData) != polls) {
          polls = sim_->CountOf(kCmdScreenData);
          still = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - still > std::chrono::seconds(2);
      },
      60000, 100))
      << "the polls went on";
  // A reconnect would have logged in or asked by now, its pauses passing
  // at once; a few more looks make sure.
  for (int look = 0; look < 5; ++look) {
    EXPECT_EQ("mark", Carries(WindowPanel(vistell)));
    EXPECT_TRUE(Near(WebPicture(base, token).pixel(kBoxLeft + 12, kBoxTop + 10), kRed)) << "the web picture";
    EXPECT_EQ("none", vistell.Ask("peek"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_EQ(logins, sim_->CountOf(kCmdLogin)) << "a reconnect was tried";
  EXPECT_TRUE(vistell.SessionOpen());
  ASSERT_EQ("ok", vistell.Ask("timeouts 0"));
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

// nReconnect 0 keeps the panel silent, so the mark stays. The PDF holds the
// picture as a JPEG: the print is the window's picture but for that loss.
TEST_F(MarkEndToEnd, APrintIsMarkedWhileThePanelIsNotLive) {
  const std::string program = PrivateProgramFolder(work_, "[Environment]\r\nRefreshTimeSpan=50\r\nnReconnect=0\r\n");
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"}, "", program);
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  const QPoint inside(kBoxLeft + 12, kBoxTop + 10);
  QImage window;
  ASSERT_TRUE(WaitUntil([&] { return Carries(window = WindowPanel(vistell)) == "live"; }));
  QImage printed = Printed(vistell);
  EXPECT_TRUE(Near(printed.pixel(inside), kBlue)) << "printed while the panel answers";
  EXPECT_LT(BoxDifference(window, printed), 8);

  ASSERT_EQ("ok", vistell.Ask("timeouts 200"));
  sim_->SetFault(panelsim::Fault::kStopAnswering, 0, -1);
  ASSERT_TRUE(WaitUntil([&] { return Carries(window = WindowPanel(vistell)) == "mark"; }, 60000))
      << "the window was never marked";
  printed = Printed(vistell);
  EXPECT_TRUE(Near(printed.pixel(inside), kRed)) << "printed while the panel is silent";
  EXPECT_LT(BoxDifference(window, printed), 8) << "the print carries the window's mark";
  EXPECT_TRUE(Near(printed.pixel(100, 100), kBlue)) << "the rest of the print is the panel's";
  ASSERT_EQ("ok", vistell.Ask("timeouts 0"));
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());
}

// The picture is 1024 x 768: a wider or taller screen, or a side that is not
// positive, ends the command-line start with status 1.
TEST_F(MarkEndToEnd, ModelsWhoseScreenCannotBeShownAreNotSupported) {
  const struct {
    const char* width;
    const char* height;
    bool opens;
  } cases[] = {{"1024", "768", true},   {"1025", "768", false}, {"1024", "769", false},
               {"0", "480", false},     {"2000", "1500", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height);
    const std::string work = work_ + "/" + c.width + "x" + c.height;
    fs::create_directories(work + "/config");
    fs::create_directories(work + "/tmp");
    const std::string program = PrivateProgramFolder(work, "[Environment]\r\nRefreshTimeSpan=50\r\n", {"Panel.dat"});
    std::ofstream(program + "/Panel.dat", std::ios::binary)
        << "[AE801001]\r\nWidth=" << c.width << "\r\nHeight=" << c.height
        << "\r\nBPP=65536\r\nVersion=9.9999\r\nSupport=1\r\n";
    if (c.opens) {
      VistellProcess vistell(work, {"127.0.0.1", std::to_string(sim_->Port()), "secret"}, "", program);
      ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); })) << vistell.Ask("peek");
      const std::string shot = work + "/shot.png";
      ASSERT_EQ("ok", vistell.Ask("grab " + shot));
      const QImage view(QString::fromStdString(shot));
      EXPECT_GE(view.width(), 1024);
      EXPECT_GE(view.height(), 768);
      EXPECT_EQ("ok", vistell.Ask("close"));
      EXPECT_EQ(0, vistell.WaitExit());
      continue;
    }
    // Off screen with nobody to answer it, the box goes to standard error.
    const std::string out =
        RunCommand("env -u VISTELL_TEST_CONTROL QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + work +
                   "/config' TMPDIR='" + work + "/tmp' timeout 60 '" + program + "/vistell' 127.0.0.1 " +
                   std::to_string(sim_->Port()) + " secret 2>&1 >/dev/null; echo \"exit $?\"");
    EXPECT_NE(std::string::npos, out.find("Vistell: Not support this model...\n")) << out;
    EXPECT_NE(std::string::npos, out.find("exit 1\n")) << out;
  }
}

// Nothing shown ever came from it: window, web picture, print and recording
// are marked until the polls' time-outs lose the link (3 x 5 s).
TEST_F(MarkEndToEnd, APanelThatNeverAnswersItsFirstPollIsMarkedFromTheFirstFrame) {
  const std::string videos = work_ + "/videos";
  fs::create_directories(videos);
  const std::string program =
      PrivateProgramFolder(work_, "[Environment]\r\nRecordPath=" + videos + "\r\nRefreshTimeSpan=50\r\n");
  sim_->SetFault(panelsim::Fault::kStopAnswering, kCmdScreenData, -1);
  VistellProcess vistell(work_, {"127.0.0.1", std::to_string(sim_->Port()), "secret"}, "", program);
  ASSERT_TRUE(WaitUntil([&] { return vistell.SessionOpen(); }));
  // The looks that count come before the first poll's time-out (5 s): the
  // second poll goes only after it.
  const auto beforeTimeOut = [&] { return sim_->CountOf(kCmdScreenData) <= 1; };
  std::set<std::string> seen;
  int windows = 0, early = 0;
  std::string looks;  // what each look saw, and after how many polls
  auto lookAtTheWindow = [&] {
    const QImage panel = WindowPanel(vistell);
    if (panel.isNull()) return;
    // Red inside the box's place: the mark, or the box once the link is
    // lost; anything else (the panel's screen, or a window without the
    // panel's picture yet) carries no mark.
    const bool marked = panel.pixel(kBoxLeft + 12, kBoxTop + 10) == kRed;
    const std::string window = marked ? "marked" : Carries(panel);
    looks += window + "@" + std::to_string(sim_->CountOf(kCmdScreenData)) + " ";
    ++windows, early += beforeTimeOut();
    seen.insert(window);
  };
  while (windows < 3 && beforeTimeOut()) lookAtTheWindow();
  ASSERT_EQ("ok", vistell.Ask("command 32798"));  // record
  std::string base;
  const std::string token = WebLogIn(vistell, &base);
  ASSERT_FALSE(token.empty());
  int webs = 0, webMarked = 0, webEarly = 0;
  // A few looks at each (the link may be lost meanwhile on a slow machine:
  // then the box, red too, says so).
  const auto started = std::chrono::steady_clock::now();
  while ((windows < 5 || webs < 3) && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
    lookAtTheWindow();
    const bool isEarly = beforeTimeOut();
    const QImage web = WebPicture(base, token);
    if (!web.isNull()) ++webs, webEarly += isEarly, webMarked += Near(web.pixel(kBoxLeft + 12, kBoxTop + 10), kRed);
  }
  std::printf("%d window grabs (%d before the first poll's time-out), %d web pictures (%d)\n", windows, early, webs,
              webEarly);
  EXPECT_GE(early, 1) << "no look before the first poll's time-out: " << looks;
  EXPECT_EQ(std::set<std::string>{"marked"}, seen) << "the window before any poll was answered: " << looks;
  EXPECT_GE(webs, 3);
  EXPECT_EQ(webs, webMarked) << "web pictures before any poll was answered unmarked";
  EXPECT_GT(sim_->CountOf(kCmdScreenData), 0u) << "no poll was asked";
  EXPECT_TRUE(Near(Printed(vistell).pixel(kBoxLeft + 12, kBoxTop + 10), kRed)) << "printed before any poll was answered";
  EXPECT_EQ("ok", vistell.Ask("command 32798"));  // the recording ends
  std::string video;
  for (const auto& entry : fs::directory_iterator(videos)) video = entry.path().string();
  EXPECT_EQ("ok", vistell.Ask("close"));
  EXPECT_EQ(0, vistell.WaitExit());

  ASSERT_FALSE(video.empty()) << "nothing was recorded";
  const std::string frames = work_ + "/frames";
  fs::create_directories(frames);
  ASSERT_EQ("", RunCommand("ffmpeg -v error -i '" + video + "' '" + frames + "/%05d.png' 2>&1"));
  std::string story;
  int count = 0;
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/%05d.png", n);
    const QImage frame(QString::fromStdString(frames + name));
    if (frame.isNull()) break;
    ++count;
    const QRgb inside = frame.pixel(kBoxLeft + 12, kBoxTop + 10);
    const char seenInFrame = Near(inside, kBlue) ? 'l' : Near(inside, kRed) ? 'm' : '?';
    if (story.empty() || story.back() != seenInFrame) story += seenInFrame;
  }
  EXPECT_GE(count, 1);
  EXPECT_EQ("m", story) << "l: live, m: marked, in the order the recording's frames show them";
}

}  // namespace
