// The elements the panel draws itself: the strips and whole pictures they
// ask for, the pause between passes, the picture landing in their surface
// and the pen going to the panel while they hold it. The scripted driver
// records each picture request; time comes from the injected tick clock.
#include <gtest/gtest.h>

#include <vector>

#include "desktop_fixture.h"
#include "platform/clock.h"
#include "platform/timeout.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/screen_visit.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/variants/panel_rendered_box.h"

namespace {

// A strip-variant element as the alarm displays of the B and CE series use it.
class StripElement : public CElement, public ScreenVisitStart {
 public:
  void Refresh() override { picture.Refresh(*this); }
  void StartVisit() override { picture.Start(); }
  PanelRenderedPicture picture{Reads(), true};
};

template <typename T>
void Place(T& element, int x, int y, int w, int h) {
  ProjectCursor cursor;
  element.Init();
  for (auto [k, v] : {std::pair{"X", x}, {"Y", y}, {"Width", w}, {"Height", h}})
    element.ParseProperty(cursor, k, std::to_string(v).c_str());
}

// A 16-bit picture record of w x h in one colour, as a B panel sends it.
std::vector<uint8_t> Picture(int w, int h, uint16_t colour) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w), static_cast<uint8_t>(h >> 8),
                              static_cast<uint8_t>(h), 16, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < w * h; ++i) {
    out.push_back(static_cast<uint8_t>(colour));
    out.push_back(static_cast<uint8_t>(colour >> 8));
  }
  return out;
}

class PanelRenderedTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    platform::SetTickSource([this] { return tick; });
  }
  void TearDown() override {
    DropDeferredPanelRequests();
    platform::SetTickSource(nullptr);
    DesktopTest::TearDown();
  }
  // Refreshes until the element has asked for one picture and taken the
  // answer; the rows it asked for, or {} when it asked for nothing.
  std::vector<int64_t> Fetch(CElement& element) {
    driver.ClearCalls();
    element.Refresh();
    RunDeferredPanelRequests();
    element.Refresh();
    const auto calls = driver.CallsNamed("ReadImage");
    return calls.empty() ? std::vector<int64_t>{} : calls.back().args;
  }
  uint32_t tick = 1000;
};

TEST_F(PanelRenderedTest, StripsWalkDownTheRowsThenPause) {
  StripElement e;
  Place(e, 5, 7, 4, 10);
  const std::vector<std::vector<int64_t>> pass = {{5, 7, 8, 10}, {5, 10, 8, 13}, {5, 13, 8, 16}, {5, 16, 8, 17}};
  for (size_t i = 0; i < pass.size(); ++i) driver.images.push_back(Picture(4, 3, 0xF800));
  EXPECT_EQ(Fetch(e), pass.back());
  const auto asked = driver.CallsNamed("ReadImage");
  ASSERT_EQ(asked.size(), pass.size()) << "the whole pass at one refresh";
  for (size_t i = 0; i < pass.size(); ++i) EXPECT_EQ(asked[i].args, pass[i]);
  tick += 499;
  EXPECT_EQ(Fetch(e), std::vector<int64_t>{}) << "the pause after a pass";
  tick += 1;
  EXPECT_EQ(Fetch(e), pass[0]) << "500 ms after the last fetch a new pass begins";
}

TEST_F(PanelRenderedTest, NineRowsEndWithTheirLastThreeAndAFailedFetchAsksAgain) {
  StripElement e;
  Place(e, 0, 0, 4, 9);
  EXPECT_EQ(Fetch(e), (std::vector<int64_t>{0, 0, 3, 3})) << "no answer: the same strip next time";
  for (int i = 0; i < 2; ++i) driver.images.push_back(Picture(4, 3, 0x001F));
  EXPECT_EQ(Fetch(e), (std::vector<int64_t>{0, 6, 3, 9})) << "two strips came, the third did not";
  // It was the last: asked again after the pause.
  tick += 500;
  driver.images.push_back(Picture(4, 3, 0x001F));
  EXPECT_EQ(Fetch(e), (std::vector<int64_t>{0, 6, 3, 9}));
  EXPECT_FALSE(e.picture.InPass());
}

// What shows is the last whole pass: the table is as old as its oldest
// strip, however young the strips of the pass under way.
TEST_F(PanelRenderedTest, TheTableIsAsOldAsTheWholePassItShows) {
  GfxSession session{65536};
  StripElement e;
  Place(e, 0, 0, 4, 6);
  auto date = [&e] { return e.Reads().Date().at; };
  // The clock runs on while a fetch asks: a strip is dated between the
  // tick before its fetch and the tick after it.
  auto sentWithin = [&date](uint32_t from, uint32_t to) {
    return static_cast<int32_t>(date() - from) >= 0 && static_cast<int32_t>(to - date()) >= 0;
  };
  const uint32_t firstPass = platform::TimeoutTickCount();
  for (int i = 0; i < 2; ++i) driver.images.push_back(Picture(4, 3, 0xF800));
  Fetch(e);
  const uint32_t firstPassTaken = platform::TimeoutTickCount();
  ASSERT_TRUE(e.Reads().Date().known);
  EXPECT_TRUE(sentWithin(firstPass, firstPassTaken)) << "the first whole pass";
  platform::AdvanceTimeoutClock(3000);
  tick += 500;
  const uint32_t secondPass = platform::TimeoutTickCount();
  driver.images.push_back(Picture(4, 3, 0x07E0));
  Fetch(e);
  const uint32_t secondPassFirstTaken = platform::TimeoutTickCount();
  EXPECT_TRUE(sentWithin(firstPass, firstPassTaken)) << "half the next pass, which does not show";
  platform::AdvanceTimeoutClock(3000);
  tick += 500;
  driver.images.push_back(Picture(4, 3, 0x07E0));
  Fetch(e);
  EXPECT_TRUE(sentWithin(secondPass, secondPassFirstTaken)) << "the next pass whole: as old as its first strip";
}

TEST_F(PanelRenderedTest, HistoryDisplayFetchesItsWholeRectangleAndShowsIt) {
  GfxSession session{65536};
  CHistoryPart4Box h;
  Place(h, 10, 20, 6, 2);
  driver.images.push_back(Picture(6, 2, 0x07E0));
  EXPECT_EQ(Fetch(h), (std::vector<int64_t>{10, 20, 16, 22}));
  driver.images.push_back(Picture(6, 2, 0x07E0));
  EXPECT_EQ(Fetch(h), (std::vector<int64_t>{10, 20, 16, 22}));
  EXPECT_EQ(Fetch(h), std::vector<int64_t>{}) << "two rows: a pass of two fetches";
  const GfxContextHandle ctx = GfxMakeContext(6, 2);
  h.Paint(ctx.get());
  EXPECT_EQ(ContextPixel(ctx.get(), 5, 1), 0x07E0);
}

// Nothing of the visit before: its last whole pass, the strips under way, a
// strip asked then and answered after.
TEST_F(PanelRenderedTest, AStartedVisitShowsNoStripOfTheVisitBefore) {
  GfxSession session{65536};
  StripElement e;
  Place(e, 0, 0, 4, 6);
  for (int i = 0; i < 3; ++i) driver.images.push_back(Picture(4, 3, 0xF800));
  EXPECT_EQ(Fetch(e), (std::vector<int64_t>{0, 3, 3, 6}));  // a whole pass, shown
  tick += 500;
  EXPECT_EQ(Fetch(e), (std::vector<int64_t>{0, 3, 3, 6}));  // half of the next, its second strip not answered
  const GfxContextHandle ctx = GfxMakeContext(4, 6);
  GfxClearContext(ctx.get(), 0x001F);
  e.picture.Paint(ctx.get());
  ASSERT_EQ(ContextPixel(ctx.get(), 3, 5), 0xF800) << "the last whole pass shows";
  // The second strip is asked again after the pause; the screen is left first,
  // and the pass asks nothing more for that visit.
  tick += 500;
  e.Refresh();
  driver.images.push_back(Picture(4, 3, 0xF800));
  driver.ClearCalls();
  StartElementVisit(e);
  RunDeferredPanelRequests();
  ASSERT_TRUE(driver.CallsNamed("ReadImage").empty());
  driver.images.clear();
  GfxClearContext(ctx.get(), 0x001F);
  e.picture.Paint(ctx.get());
  EXPECT_EQ(ContextPixel(ctx.get(), 3, 5), 0x001F) << "nothing of the visit before";
  EXPECT_EQ(ContextPixel(ctx.get(), 0, 0), 0x001F);
  driver.images.push_back(Picture(4, 3, 0x07E0));
  Fetch(e);
  EXPECT_EQ(driver.CallsNamed("ReadImage").front().args, (std::vector<int64_t>{0, 0, 3, 3}))
      << "a new pass from the first row";
  GfxClearContext(ctx.get(), 0x001F);
  e.picture.Paint(ctx.get());
  EXPECT_EQ(ContextPixel(ctx.get(), 0, 0), 0x07E0) << "shown as it comes";
  EXPECT_EQ(ContextPixel(ctx.get(), 3, 5), 0x001F) << "the rows not yet fetched show what lies under it";
}

TEST_F(PanelRenderedTest, PenGoesToThePanelWhileTheElementHoldsIt) {
  CHistoryPart4Box h;
  Place(h, 0, 0, 50, 50);
  h.PenUp(3, 3);
  EXPECT_TRUE(driver.CallsNamed("SendEvent").empty()) << "a pen up without the pen down sends nothing";
  h.PenDown(1, 2);
  EXPECT_EQ(GetCapturedElement(), &h);
  h.PenMove(80, 90);
  h.PenUp(80, 91);
  EXPECT_EQ(GetCapturedElement(), nullptr);
  std::vector<int64_t> events;
  for (const DriverCall& c : driver.CallsNamed("SendEvent")) events.push_back(c.args[0]);
  EXPECT_EQ(events, (std::vector<int64_t>{24, 25, 26}));
}

}  // namespace
