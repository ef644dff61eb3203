// The mark and the reconnect box where a person looks: a 1024 x 768 panel at
// zoom 3 on a 1280 x 800 screen, scrolled to each corner, and a window
// smaller than the panel at zoom 1, read back from the X server as it shows.
#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/real_window.h"
#include "tests/e2e/vistell_process.h"
#include "tests/e2e/window_geometry.h"
#include "vistell/link/rpc_packet.h"

namespace {

using e2e::Geometry;
using e2e::Rect;
using e2e::WaitUntil;

// A 1024 x 768 panel of 65536 colours (Left 48, Top 40 in its bezel
// picture) showing one blue screen.
constexpr char kProject[] =
    "@model AEA41001\n[Application]\nFirmware=3.0500\nDefaultScreen=1\n[Screen]\nID=1\nBgColor=31\n";
constexpr int kPanelLeft = 48, kPanelTop = 40, kPanelWidth = 1024, kPanelHeight = 768;
constexpr int kZoomIn = 32779, kZoomReset = 32781;
constexpr int kZoom = 3;
// The box is 300 x 100 with both ends drawn, at ((1024 - 300) / 2,
// (768 - 100) / 2) on the panel; its raised frame takes four rings, and the
// red fill shows within them.
constexpr int kBoxLeft = 362, kBoxTop = 334;
constexpr int kFillWidth = 301 - 8, kFillHeight = 101 - 8;

// Colours as the screen shows the 65536-colour mode's, widened by shifting.
constexpr QRgb Rgb565(unsigned c) { return qRgb(((c >> 11) & 0x1F) << 3, ((c >> 5) & 0x3F) << 2, (c & 0x1F) << 3); }
constexpr QRgb kRed = Rgb565(0xD800), kWhite = Rgb565(0xFFFF);

bool Is(QRgb pixel, QRgb colour) { return (pixel & 0xFFFFFFu) == (colour & 0xFFFFFFu); }

// What the part of the panel in `seen` carries: "none" (no red at all),
// "mark" (the whole red fill, zoomed, with one line of white text: "Network
// disconnect!!"), "box" (the same with two lines apart: that one and "Try to
// connect") or what is wrong with it (cut, or the panel showing through).
std::string Carries(const QImage& screen, const Rect& seen, int zoom) {
  int left = seen.Right(), right = seen.x - 1, top = seen.Bottom(), bottom = seen.y - 1;
  for (int y = seen.y; y < seen.Bottom(); ++y)
    for (int x = seen.x; x < seen.Right(); ++x)
      if (Is(screen.pixel(x, y), kRed))
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  if (right < left) return "none";
  const std::string where = " red from " + std::to_string(left) + "," + std::to_string(top) + " to " +
                            std::to_string(right) + "," + std::to_string(bottom);
  if (left == seen.x || top == seen.y || right == seen.Right() - 1 || bottom == seen.Bottom() - 1)
    return "cut at the edge of what shows:" + where;
  const int w = right - left + 1, h = bottom - top + 1;
  if (std::abs(w - zoom * kFillWidth) > zoom || std::abs(h - zoom * kFillHeight) > zoom)
    return "not the zoomed fill:" + where;
  int bands = 0;
  bool inBand = false;
  for (int y = top; y <= bottom; ++y) {
    bool white = false;
    for (int x = left; x <= right; ++x) {
      const QRgb pixel = screen.pixel(x, y);
      if (Is(pixel, kWhite)) {
        white = true;
      } else if (!Is(pixel, kRed)) {
        return "something else inside the fill at " + std::to_string(x) + "," + std::to_string(y) + ":" + where +
               " " + std::to_string(pixel & 0xFFFFFF);
      }
    }
    if (white && !inBand) ++bands;
    inBand = white;
  }
  return bands == 1 ? "mark" : bands == 2 ? "box" : std::to_string(bands) + " lines of text";
}

// The rectangle around all the red in `seen` (empty when there is none).
Rect RedIn(const QImage& screen, const Rect& seen) {
  int left = seen.Right(), right = seen.x - 1, top = seen.Bottom(), bottom = seen.y - 1;
  for (int y = seen.y; y < seen.Bottom(); ++y)
    for (int x = seen.x; x < seen.Right(); ++x)
      if (Is(screen.pixel(x, y), kRed))
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  return right < left ? Rect{} : Rect{left, top, right - left + 1, bottom - top + 1};
}

class MarkInSight : public e2e::RealWindowTest {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(Begin(kProject, "vistell_sight"));
  }

  // The whole screen as the X server holds it.
  QImage Screen() {
    const std::string shot = work_ + "/screen.png";
    std::filesystem::remove(shot);
    e2e::RunCommand("ffmpeg -v error -f x11grab -draw_mouse 0 -i '" + screen_->Display() + "' -frames:v 1 -y '" + shot +
                    "' 2>&1");
    return QImage(QString::fromStdString(shot));
  }

  // What the panel's part of the view that shows carries now, at a zoom.
  std::string CarriesNow(const Geometry& g, int zoom = kZoom) {
    const QImage screen = Screen();
    if (screen.isNull()) return "no screen picture";
    const Rect panel{g.view.x + zoom * kPanelLeft, g.view.y + zoom * kPanelTop, zoom * kPanelWidth,
                     zoom * kPanelHeight};
    Rect seen;
    seen.x = std::max(panel.x, g.shown.x);
    seen.y = std::max(panel.y, g.shown.y);
    seen.w = std::min(panel.Right(), g.shown.Right()) - seen.x;
    seen.h = std::min(panel.Bottom(), g.shown.Bottom()) - seen.y;
    if (seen.w <= 0 || seen.h <= 0) return "no panel in sight";
    return Carries(screen, seen, zoom);
  }

  // Zoom 3 through the view's command, the picture live.
  void ZoomToThree() {
    const Geometry at1 = Settled();
    for (int step = 0; step < 8; ++step) ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kZoomIn)));
    ASSERT_TRUE(WaitUntil([&] {
      const Geometry g = Now();
      return g.view.w == kZoom * at1.view.w && g.view.h == kZoom * at1.view.h;
    })) << Now();
    const Geometry g = Settled();
    ASSERT_LT(g.shown.w, g.view.w) << "the whole view shows: " << g;
    ASSERT_LT(g.shown.h, g.view.h) << "the whole view shows: " << g;
    EXPECT_TRUE(WaitUntil([&] { return CarriesNow(g) == "none"; })) << "not live: " << CarriesNow(g);
  }

  // Scrolled with the wheel to one corner: `right` and `bottom` say which.
  void ScrollTo(bool right, bool bottom) {
    Geometry g = Settled();
    Xdo("mousemove " + std::to_string(g.shown.x + g.shown.w / 2) + " " + std::to_string(g.shown.y + g.shown.h / 2));
    // Forty turns of the wheel each way a round, without a pause between.
    const std::string wheel = std::string("click --repeat 40 --delay 1 ") + (bottom ? "5" : "4") +
                              " click --repeat 40 --delay 1 " + (right ? "7" : "6");
    ASSERT_TRUE(WaitUntil([&] {
      Xdo(wheel);
      g = Now();
      return (right ? g.shown.Right() == g.view.Right() : g.shown.x == g.view.x) &&
             (bottom ? g.shown.Bottom() == g.view.Bottom() : g.shown.y == g.view.y);
    })) << "the view did not scroll to its corner: " << g;
  }

  // At every corner of the zoomed panel, what shows of it carries `what`.
  void EveryCornerCarries(const std::string& what) {
    const struct {
      bool right, bottom;
      const char* name;
    } corners[] = {{false, false, "top left"}, {true, false, "top right"}, {true, true, "bottom right"},
                   {false, true, "bottom left"}};
    for (const auto& corner : corners) {
      SCOPED_TRACE(corner.name);
      ASSERT_NO_FATAL_FAILURE(ScrollTo(corner.right, corner.bottom));
      const Geometry g = Settled();
      std::string seen;
      EXPECT_TRUE(WaitUntil([&] { return (seen = CarriesNow(g)) == what; }, 30000, 100))
          << "what shows of the panel carries " << seen << "; " << g;
    }
  }
};

// nReconnect 0: the panel goes silent, the link is lost and not restored,
// and the frozen picture is marked for good.
TEST_F(MarkInSight, ASilentPanelsMarkStandsInThePartOfTheZoomedPanelThatShows) {
  for (const bool windowManager : {true, false}) {
    SCOPED_TRACE(windowManager ? "with a window manager" : "without a window manager");
    if (!windowManager) {
      Stop();
      ASSERT_NO_FATAL_FAILURE(Begin(kProject, "vistell_sight"));
    }
    ASSERT_NO_FATAL_FAILURE(StartVistell(1280, 800, windowManager,
                                         {"127.0.0.1", std::to_string(sim_->Port()), "secret"}, "nReconnect=0\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
    ASSERT_NO_FATAL_FAILURE(ZoomToThree());
    // The time-outs pass at once: lost after three silent polls.
    ASSERT_EQ("ok", vistell_->Ask("timeouts 200"));
    sim_->SetFault(panelsim::Fault::kStopAnswering, 0, -1);
    ASSERT_NO_FATAL_FAILURE(EveryCornerCarries("mark"));
    if (windowManager) {
      // Back at zoom 1 in a window made smaller than the panel by hand.
      ASSERT_EQ("ok", vistell_->Ask("command " + std::to_string(kZoomReset)));
      ASSERT_TRUE(WaitUntil([&] { return Now().view.w < 2 * kPanelWidth; })) << Now();
      Xdo("getactivewindow windowsize 640 420");
      ASSERT_TRUE(WaitUntil([&] { return Now().window.w == 640; })) << Now();
      const Geometry g = Settled();
      ASSERT_LT(g.shown.w, kPanelWidth) << g;
      std::string seen;
      EXPECT_TRUE(WaitUntil([&] { return (seen = CarriesNow(g, 1)) == "mark"; }, 30000, 100))
          << "a small window carries " << seen << "; " << g;
      // A window that shows less than the panel but all of the mark's own
      // place, scrolled to each corner: the mark stands in its place, not
      // in the middle of what shows.
      Xdo("getactivewindow windowsize 1000 700");
      ASSERT_TRUE(WaitUntil([&] { return Now().window.w == 1000; })) << Now();
      for (const bool right : {false, true})
        for (const bool bottom : {false, true}) {
          SCOPED_TRACE(std::string(bottom ? "bottom " : "top ") + (right ? "right" : "left"));
          ASSERT_NO_FATAL_FAILURE(ScrollTo(right, bottom));
          const Geometry at = Settled();
          const Rect place{at.view.x + kPanelLeft + kBoxLeft + 4, at.view.y + kPanelTop + kBoxTop + 4, kFillWidth,
                           kFillHeight};
          ASSERT_TRUE(at.shown.Contains(place)) << "the mark's place is not in sight: " << at;
          Rect red;
          EXPECT_TRUE(WaitUntil([&] { return (red = RedIn(Screen(), at.shown)) == place; }, 30000, 100))
              << "the red stands at " << red << ", its place is " << place << "; " << at;
        }
    }
    ASSERT_EQ("ok", vistell_->Ask("timeouts 0"));
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
  }
}

// Endless tries (-Reconnect 0) against a panel that takes the login and never
// answers a poll.
TEST_F(MarkInSight, TheReconnectBoxStandsInThePartOfTheZoomedPanelThatShows) {
  for (const bool windowManager : {false, true}) {
    SCOPED_TRACE(windowManager ? "with a window manager" : "without a window manager");
    if (windowManager) {
      Stop();
      ASSERT_NO_FATAL_FAILURE(Begin(kProject, "vistell_sight"));
    }
    ASSERT_NO_FATAL_FAILURE(StartVistell(1280, 800, windowManager,
                                         {"127.0.0.1", std::to_string(sim_->Port()), "secret", "-Reconnect", "0",
                                          "-DelayTime", "100"}));
    ASSERT_TRUE(WaitUntil([&] { return vistell_->SessionOpen(); })) << vistell_->Ask("status");
    ASSERT_NO_FATAL_FAILURE(ZoomToThree());
    ASSERT_EQ("ok", vistell_->Ask("timeouts 200"));
    sim_->SetFault(panelsim::Fault::kStopAnswering, kCmdScreenData, -1);
    ASSERT_NO_FATAL_FAILURE(EveryCornerCarries("box"));
    ASSERT_EQ("ok", vistell_->Ask("timeouts 0"));
    sim_->ClearFault();
    EXPECT_EQ("ok", vistell_->Ask("close"));
    EXPECT_EQ(0, vistell_->WaitExit());
  }
}

}  // namespace
