// The curve elements against records and pictures built by hand from the
// record layout: a byte, a 16-bit count, then 32-bit positions (shared X and
// every curve's Y for the trend; every curve's X, then every curve's Y for
// the X-Y curve). Pixels are probed at points the drawing rules put inside or
// outside the shapes.
#include "vistell/elements/curve_part_box.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/screen_visit.h"
#include "vistell/core/testing/ask_moments_test_util.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/elements/testing/element_test_util.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"

namespace {

constexpr uint32_t kTrend = 0x10008, kXY = 0x20008, kRendered = 0x30008;
constexpr uint16_t kRed = 0xF800, kWhite = 0xFFFF, kGrid = 0x07E0;

std::vector<uint8_t> Record(uint16_t count, std::initializer_list<std::vector<int32_t>> arrays) {
  std::vector<uint8_t> out{0x5A, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
  for (const auto& a : arrays)
    for (int32_t v : a) {
      uint8_t b[4];
      platform::StoreU32LE(b, static_cast<uint32_t>(v));
      out.insert(out.end(), b, b + 4);
    }
  return out;
}

TEST(CurveRecord, LengthsFollowCountAndCurves) {
  const auto shared = Record(2, {{10, 20}, {1, 2}, {3, 4}});  // 3 + 4 x 2 x 3
  const auto own = Record(1, {{7}, {8}, {9}, {10}});          // 3 + 8 x 1 x 2
  struct {
    std::vector<uint8_t> bytes;
    size_t keep;
    CurveLayout layout;
    uint8_t curves;
    bool ok;
  } cases[] = {
      {shared, shared.size(), CurveLayout::kSharedX, 2, true},
      {shared, shared.size() - 1, CurveLayout::kSharedX, 2, false},
      {shared, shared.size(), CurveLayout::kSharedX, 3, false},
      {own, own.size(), CurveLayout::kOwnX, 2, true},
      {own, own.size() - 1, CurveLayout::kOwnX, 2, false},
      {Record(0, {}), 3, CurveLayout::kOwnX, 4, true},
      {Record(0, {}), 2, CurveLayout::kSharedX, 1, false},
  };
  for (const auto& c : cases) {
    CurveSamples out;
    EXPECT_EQ(ParseCurveRecord(c.bytes.data(), c.keep, c.layout, c.curves, &out).ok(), c.ok) << c.keep;
  }
  CurveSamples s;
  ASSERT_TRUE(ParseCurveRecord(shared.data(), shared.size(), CurveLayout::kSharedX, 2, &s));
  EXPECT_EQ(s.count, 2u);
  EXPECT_EQ(s.xs, (std::vector<std::vector<int32_t>>{{10, 20}}));
  EXPECT_EQ(s.ys, (std::vector<std::vector<int32_t>>{{1, 2}, {3, 4}}));
  ASSERT_TRUE(ParseCurveRecord(own.data(), own.size(), CurveLayout::kOwnX, 2, &s));
  EXPECT_EQ(s.xs, (std::vector<std::vector<int32_t>>{{7}, {8}}));
  EXPECT_EQ(s.ys, (std::vector<std::vector<int32_t>>{{9}, {10}}));
}

TEST(CurveKeys, WidthsAndColoursFollowTheColourCounter) {
  auto inOrder = MakeElement<CCurvePart1Box>(kTrend, {{"nField", "2"},
                                                      {"CurveWidth1", "3"},
                                                      {"CurveColor1", "100"},
                                                      {"CurveWidth2", "4"},
                                                      {"CurveColor2", "200"},
                                                      {"CurveColor3", "300"},
                                                      {"Project0", "1"},
                                                      {"Project2", "2"},
                                                      {"Project3", "1"}});
  auto swapped = MakeElement<CCurvePart1Box>(
      kTrend, {{"nField", "2"}, {"CurveColor1", "100"}, {"CurveWidth1", "3"}, {"CurveColor2", "200"}});
  auto none = MakeElement<CCurvePart1Box>(kTrend, {{"CurveWidth1", "3"}, {"CurveColor1", "1"}, {"Project1", "1"}});
  ASSERT_TRUE(inOrder && swapped && none);
  EXPECT_EQ(inOrder->GetCurveWidth(0), 3);
  EXPECT_EQ(inOrder->GetCurveWidth(1), 4);
  EXPECT_EQ(inOrder->GetCurveColour(1), 200u);
  EXPECT_EQ(inOrder->GetProjection(0), 0);
  EXPECT_EQ(inOrder->GetProjection(1), 2);
  EXPECT_EQ(swapped->GetCurveWidth(0), 0);
  EXPECT_EQ(swapped->GetCurveWidth(1), 3);
  EXPECT_EQ(none->GetFieldCount(), 0);
  for (const auto& [number, lines] : {std::pair{"0", 255}, {"1", 0}, {"5", 4}}) {
    auto e = MakeElement<CCurvePart1Box>(kTrend, {{"GridNumber", number}});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetGridLines(), lines) << number;
  }
}

class CurvePaint : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGfxGlobals();
    CEmuPainter* painter = GfxCreatePainter();
    painter->Create(128, 128);
    painter->SetColourMode(65536);
    ASSERT_EQ(GfxInit(65536), 1);
  }
  void TearDown() override {
    DropDeferredPanelRequests();
    ctxHandle.reset();
    ResetGfxGlobals();
    platform::SetTickSource(nullptr);
  }
  template <typename T>
  std::unique_ptr<T> Make(uint32_t code, KeyList keys, const char* bg = "65535") {
    KeyList all{{"X", "0"}, {"Y", "0"}, {"Width", "60"}, {"Height", "40"}, {"GridColor", "2016"}};
    all.insert(all.end(), keys.begin(), keys.end());
    return MakeElement<T>(code, all, {{{"BgColor", bg}}});
  }
  // Hands the record to the element as the panel's answer and paints it.
  void Feed(CElement& e, const std::vector<uint8_t>& record) {
    // Requests still queued (this element's or an earlier one's) run first,
    // unanswered, so the record goes to this element's next request.
    RunDeferredPanelRequests();
    e.Refresh();
    driver.curveReplies.push_back(ScriptedPanelDriver::Payload(record, 0));
    RunDeferredPanelRequests();
    e.Refresh();
    Paint(e);
  }
  void Paint(CElement& e) {
    ctxHandle = GfxMakeContext(e.GetDrawingWidth(), e.GetDrawingHeight());
    ctx = ctxHandle.get();
    GfxSetTransparentColour(ctx, g_GfxTransparentKey);
    GfxClearContext(ctx, g_GfxTransparentKey);
    e.Paint(ctx);
  }
  uint16_t At(int x, int y) const {
    uint16_t v;
    std::memcpy(&v, ctx->pixels + 2 * (static_cast<size_t>(y) * ctx->width + x), 2);
    return v;
  }
  int RowsInColour(int x, uint16_t colour) const {
    int n = 0;
    for (int y = 0; y < ctx->height; ++y) n += At(x, y) == colour;
    return n;
  }
  ScriptedPanelDriver driver;
  GfxContextHandle ctxHandle;
  GfxContext* ctx = nullptr;
};

TEST_F(CurvePaint, GridSplitsTheHeightIntoGridNumberBands) {
  auto five = Make<CCurvePart1Box>(kTrend, {{"GridNumber", "5"}});
  auto one = Make<CCurvePart1Box>(kTrend, {{"GridNumber", "1"}});
  auto wrapped = Make<CCurvePart1Box>(kTrend, {{"GridNumber", "0"}});
  ASSERT_TRUE(five && one && wrapped);
  Paint(*five);
  EXPECT_EQ(RowsInColour(30, kGrid), 4);
  Paint(*one);
  EXPECT_EQ(RowsInColour(30, kGrid), 0);
  // 255 lines over 40 rows: every inner row is grid, and nothing hangs.
  Paint(*wrapped);
  EXPECT_GE(RowsInColour(30, kGrid), 36);
}

TEST_F(CurvePaint, ProjectionKindsOfTheTrend) {
  const auto points = Record(3, {{10, 30, 50}, {10, 30, 10}});
  struct {
    const char* kind;
    uint16_t inside;  // at (30, 20), above the middle point
    uint16_t below;   // at (30, 36), under the curve
  } cases[] = {
      {"0", kWhite, kWhite},  // a polyline only
      {"1", kWhite, kRed},    // filled from the curve down to the bottom row
      {"2", kRed, kWhite},    // closed by the line from the last point to the first
      {"3", kWhite, kWhite},  // not drawn
  };
  for (const auto& c : cases) {
    auto e = Make<CCurvePart1Box>(kTrend, {{"nField", "1"}, {"CurveWidth1", "1"}, {"CurveColor1", "63488"},
                                           {"Project1", c.kind}});
    ASSERT_TRUE(e);
    Feed(*e, points);
    EXPECT_EQ(At(30, 20), c.inside) << "kind " << c.kind;
    EXPECT_EQ(At(30, 36), c.below) << "kind " << c.kind;
    if (std::strcmp(c.kind, "3") != 0) {
      EXPECT_EQ(At(30, 30), kRed) << "kind " << c.kind;
    }
  }
}

TEST_F(CurvePaint, OnePointRecordDrawsADot) {
  // A one-point polyline of a wide pen is its round join; the three-point
  // polygon of kind 1 encloses nothing and must not fail.
  auto line = Make<CCurvePart1Box>(kTrend, {{"nField", "1"}, {"CurveWidth1", "3"}, {"CurveColor1", "63488"}});
  auto area = Make<CCurvePart1Box>(
      kTrend, {{"nField", "1"}, {"CurveWidth1", "3"}, {"CurveColor1", "63488"}, {"Project1", "1"}});
  ASSERT_TRUE(line && area);
  Feed(*line, Record(1, {{20}, {15}}));
  EXPECT_EQ(line->GetSampleCount(), 1u);
  EXPECT_EQ(At(20, 15), kRed);
  EXPECT_EQ(At(20, 30), kWhite);
  Feed(*area, Record(1, {{20}, {15}}));
  EXPECT_EQ(area->GetSampleCount(), 1u);
}

TEST_F(CurvePaint, XYCurvePointsAndLeftArea) {
  auto dots = Make<CCurvePart2Box>(kXY, {{"Connect", "0"}, {"nField", "1"}, {"CurveWidth1", "4"},
                                         {"CurveColor1", "63488"}});
  auto left = Make<CCurvePart2Box>(kXY, {{"Connect", "1"}, {"nField", "1"}, {"CurveWidth1", "1"},
                                         {"CurveColor1", "63488"}, {"Project1", "2"}});
  ASSERT_TRUE(dots && left);
  Feed(*dots, Record(2, {{15, 45}, {20, 20}}));
  EXPECT_EQ(At(15, 20), kRed);
  EXPECT_EQ(At(16, 20), kRed);  // a filled circle, not one pixel
  EXPECT_EQ(At(45, 20), kRed);
  EXPECT_EQ(At(30, 20), kWhite);  // not joined
  Feed(*left, Record(2, {{30, 30}, {10, 30}}));
  EXPECT_EQ(At(15, 20), kRed);
  EXPECT_EQ(At(40, 20), kWhite);
}

TEST_F(CurvePaint, TransparentStyleLeavesUncoveredPixelsClear) {
  auto e = Make<CCurvePart1Box>(kTrend, {{"Style", "3"}, {"nField", "1"}, {"CurveWidth1", "1"},
                                         {"CurveColor1", "63488"}});
  ASSERT_TRUE(e);
  Feed(*e, Record(2, {{5, 55}, {20, 20}}));
  EXPECT_EQ(At(30, 20), kRed);
  for (auto [x, y] : {std::pair{0, 0}, {59, 39}, {30, 5}, {30, 35}}) EXPECT_EQ(At(x, y), g_GfxTransparentKey);
}

TEST_F(CurvePaint, BadOrMissingRecordsKeepTheLastCurves) {
  auto e = Make<CCurvePart1Box>(kTrend, {{"nField", "2"}, {"CurveWidth1", "1"}, {"CurveColor1", "63488"},
                                         {"CurveWidth2", "1"}, {"CurveColor2", "63488"}});
  ASSERT_TRUE(e);
  const auto good = Record(2, {{10, 50}, {5, 5}, {30, 30}});
  Feed(*e, good);
  ASSERT_EQ(e->GetSampleCount(), 2u);
  ASSERT_FALSE(driver.requests.empty());
  EXPECT_EQ(driver.requests[0].command, 31u);
  // Cut short by one byte, then no answer at all: the curves stay.
  Feed(*e, std::vector<uint8_t>(good.begin(), good.end() - 1));
  EXPECT_EQ(e->GetSampleCount(), 2u);
  e->Refresh();
  RunDeferredPanelRequests();
  e->Refresh();
  // A failed fetch must leave the record free for the paint.
  auto painted = std::async(std::launch::async, [&] { Paint(*e); });
  ASSERT_EQ(painted.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(At(30, 30), kRed);
  Feed(*e, Record(0, {}));
  EXPECT_TRUE(e->IsDataValid());
  EXPECT_EQ(At(30, 30), kWhite);
}

// The curves are as old as the asking of the record they show. A request
// left unanswered (a time-out, the link lost) leaves them as old as they
// were; one the panel answered with no record dates them all the same, as
// the panel keeps answering. Each step answers the ask before it; asks lie
// 10 s apart.
TEST_F(CurvePaint, CurvesAreDatedByTheRecordsThePanelAnswered) {
  auto e = Make<CCurvePart1Box>(kTrend, {{"nField", "1"}});
  ASSERT_TRUE(e);
  const ScriptedPanelDriver::Reply record = ScriptedPanelDriver::Payload(Record(1, {{10}, {5}}), 0);
  const ScriptedPanelDriver::Reply nothing = ScriptedPanelDriver::Payload({}, 0), silent;
  const struct {
    const ScriptedPanelDriver::Reply* answer;
    int datedBy;
  } steps[] = {
      {&silent, 0},  // nothing came yet: the first ask ages them
      {&record, 1},  {&silent, 1}, {&silent, 1},
      {&nothing, 4}, {&record, 5},
  };
  AskMoments asks;
  const auto refresh = [&] { e->Refresh(); };
  asks.Refresh(refresh);
  for (const auto& s : steps) {
    SCOPED_TRACE("ask " + std::to_string(asks.Count()));
    if (s.answer != &silent) driver.curveReplies.push_back(*s.answer);
    EXPECT_EQ(asks.Answer(*e, refresh), s.datedBy);
  }
}

// Its screen shown again, the curve shows nothing of the visit before: not
// the record it showed, nor the one asked for then and answered after the
// screen was left, which dates nothing either: the new visit's first ask
// dates the picture.
TEST_F(CurvePaint, AScreenShownAgainTakesNoRecordOfTheVisitBefore) {
  auto e = Make<CCurvePart1Box>(kTrend, {{"nField", "1"}, {"CurveWidth1", "1"}, {"CurveColor1", "63488"}});
  ASSERT_TRUE(e);
  const auto line = ScriptedPanelDriver::Payload(Record(2, {{10, 50}, {30, 30}}), 0);
  AskMoments asks;
  const auto refresh = [&] { e->Refresh(); };
  asks.Refresh(refresh);
  driver.curveReplies.push_back(line);
  ASSERT_EQ(asks.Answer(*e, refresh), 0);
  Paint(*e);
  ASSERT_EQ(At(30, 30), kRed);
  // Ask 1 is on its way as the screen is left; the panel answers it after.
  driver.curveReplies.push_back(line);
  StartElementVisit(*e);
  const int visitAsk = asks.Count() + 1;
  asks.Answer(*e, refresh);
  Paint(*e);
  EXPECT_EQ(At(30, 30), kWhite);
  // Left unanswered, the visit's first ask dates the picture.
  EXPECT_EQ(asks.Answer(*e, refresh), visitAsk);
}

// ---- the panel-rendered curve ----

std::vector<uint8_t> SolidPicture(int w, int h, uint16_t colour) {
  const GfxContextHandle cHandle = GfxMakeContext(w, h);
  GfxContext* c = cHandle.get();
  GfxClearContext(c, colour);
  std::vector<uint8_t> picture(static_cast<size_t>(GfxGetPictureBytes(0, 0, w - 1, h - 1)));
  GfxGetPicture(c, 0, 0, w - 1, h - 1, reinterpret_cast<GfxPicture*>(picture.data()));
  return picture;
}

TEST_F(CurvePaint, PanelCurveComesInBandsThenWaits) {
  uint32_t now = 1000;
  platform::SetTickSource([&now] { return now; });
  auto e = MakeElement<CCurvePart3Box>(kRendered, {{"X", "100"}, {"Y", "50"}, {"Width", "40"}, {"Height", "70"}},
                                       {{{"BgColor", "65535"}}});
  ASSERT_TRUE(e);
  Paint(*e);
  EXPECT_EQ(At(20, 20), g_GfxTransparentKey);  // nothing before the first pass
  for (int i = 0; i < 3; ++i) driver.elementImageReplies.push_back(ScriptedPanelDriver::Payload(SolidPicture(40, 32, kRed), 0));
  // One refresh asks for the pass, and its bands go one after the other,
  // none waiting for the next refresh.
  e->Refresh();
  ASSERT_EQ(RunDeferredPanelRequests(), 1u);
  ASSERT_EQ(driver.images.size(), 3u);
  for (int pass = 0; pass < 3; ++pass) {
    now += 100;
    e->Refresh();
    RunDeferredPanelRequests();
  }
  ASSERT_EQ(driver.images.size(), 3u);
  struct {
    int32_t top, bottom;
  } bands[] = {{0, 31}, {32, 63}, {64, 69}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(driver.images[i].left, 0);
    EXPECT_EQ(driver.images[i].right, 41);
    EXPECT_EQ(driver.images[i].top, bands[i].top);
    EXPECT_EQ(driver.images[i].bottom, bands[i].bottom);
  }
  EXPECT_FALSE(e->HasMoreStrips());
  EXPECT_EQ(e->GetRowIndex(), 0u);
  Paint(*e);
  EXPECT_EQ(At(20, 69), kRed);
  // The picture is complete: nothing more until 3 s after the last band.
  e->Refresh();
  RunDeferredPanelRequests();
  EXPECT_EQ(driver.images.size(), 3u);
  now += 3000;
  driver.elementImageReplies.push_back(ScriptedPanelDriver::Payload(SolidPicture(40, 32, kRed), 0));
  e->Refresh();
  RunDeferredPanelRequests();
  ASSERT_GE(driver.images.size(), 4u);
  EXPECT_EQ(driver.images[3].top, 0) << "a new pass from the top";
}

constexpr int kNotLive = AskMoments::kNotLive;

// The picture holds bands of two passes as the next one comes in: it is as
// old as its oldest band, not as young as the band fetched last. While some
// rows show only the empty grid, it stands for no answer: an empty curve
// would say the panel has no samples there. Each pass fetches its bands one
// after the other until one does not come; each step scripts the bands that
// come and answers the ask before it; asks lie 10 s apart. "busy": the panel
// is busy, the empty grid is all that shows, then the band asked for anew.
TEST_F(CurvePaint, PanelCurveIsAsOldAsItsOldestBand) {
  uint32_t now = 1000;
  platform::SetTickSource([&now] { return now; });
  auto e = MakeElement<CCurvePart3Box>(kRendered, {{"Width", "40"}, {"Height", "70"}}, {{{"BgColor", "65535"}}});
  ASSERT_TRUE(e);
  ScriptedPanelDriver::Reply band = ScriptedPanelDriver::Payload(SolidPicture(40, 32, kRed), 0), busy;
  busy.result = -1;
  const struct {
    int bands;
    bool busyNext;
    int datedBy;
  } steps[] = {
      {0, false, kNotLive},  // nothing came: the grid alone
      {3, false, 1},         // the whole pass at once
      {1, false, 1},         // band 0 anew: bands 1 and 2 of ask 1 are the oldest
      {2, false, 2},         // bands 1 and 2 anew: band 0 of ask 2 is the oldest
      {0, true, kNotLive},   // the grid alone again
      {1, false, kNotLive},  // band 0 over the grid, the rest still empty
      {2, false, 5},         // the rest: band 0 of ask 5 is the oldest
  };
  AskMoments asks;
  // Past the pause after a whole picture: each refresh takes the bands
  // that came and asks for the rest of the pass, or a new one.
  auto refresh = [&] {
    now += 3001;
    e->Refresh();
  };
  asks.Refresh(refresh);
  for (const auto& s : steps) {
    SCOPED_TRACE("ask " + std::to_string(asks.Count()));
    for (int i = 0; i < s.bands; ++i) driver.elementImageReplies.push_back(band);
    if (s.busyNext) driver.elementImageReplies.push_back(busy);
    EXPECT_EQ(asks.Answer(*e, refresh), s.datedBy);
  }
}

// As the curve above, for the panel's own drawing: a pass asked for before
// the screen was left asks no further band and draws nothing, and the new
// visit's bands start from the top.
TEST_F(CurvePaint, APanelCurveShownAgainTakesNoBandOfTheVisitBefore) {
  uint32_t now = 1000;
  platform::SetTickSource([&now] { return now; });
  auto e = MakeElement<CCurvePart3Box>(kRendered, {{"Width", "40"}, {"Height", "70"}, {"HorizLine", "0"}, {"VertLine", "0"}},
                                       {{{"BgColor", "65535"}}});
  ASSERT_TRUE(e);
  const ScriptedPanelDriver::Reply band = ScriptedPanelDriver::Payload(SolidPicture(40, 32, kRed), 0);
  AskMoments asks;
  auto refresh = [&] {
    now += 3001;
    e->Refresh();
  };
  asks.Refresh(refresh);
  driver.elementImageReplies.push_back(band);
  ASSERT_EQ(asks.Answer(*e, refresh), kNotLive) << "one band of three";
  Paint(*e);
  ASSERT_EQ(At(20, 10), kRed);
  ASSERT_EQ(driver.images.size(), 3u) << "the first band, and the second (and its fall-back) that did not come";
  // The rest of the pass (ask 1) is on its way when the screen is left.
  StartElementVisit(*e);
  const int visitAsk = asks.Count() + 1;
  asks.Answer(*e, refresh);
  EXPECT_EQ(driver.images.size(), 3u) << "a band asked for the visit before";
  Paint(*e);
  for (int y : {10, 40}) EXPECT_EQ(At(20, y), kWhite) << "row " << y;
  // The visit's first band is the top one; the picture stands for no
  // answer until the visit's bands cover it, then that first band dates it.
  driver.elementImageReplies.push_back(ScriptedPanelDriver::Payload(SolidPicture(40, 32, kGrid), 0));
  EXPECT_EQ(asks.Answer(*e, refresh), kNotLive);
  ASSERT_GE(driver.images.size(), 4u);
  EXPECT_EQ(driver.images[3].top, 0);
  Paint(*e);
  EXPECT_EQ(At(20, 10), kGrid);
  EXPECT_EQ(At(20, 40), kWhite);
  for (int i = 0; i < 2; ++i) driver.elementImageReplies.push_back(band);
  EXPECT_EQ(asks.Answer(*e, refresh), visitAsk);
}

TEST_F(CurvePaint, PanelCurveFallsBackAndResetsWhenBusy) {
  auto e = MakeElement<CCurvePart3Box>(kRendered, {{"X", "100"}, {"Y", "50"}, {"Width", "40"}, {"Height", "70"},
                                                   {"HorizLine", "0"}, {"VertLine", "0"}},
                                       {{{"BgColor", "65535"}}});
  ASSERT_TRUE(e);
  // The element image is refused: the same band of the screen is asked for.
  driver.imageReplies.push_back(ScriptedPanelDriver::Payload(SolidPicture(42, 32, kRed), 0));
  e->Refresh();
  RunDeferredPanelRequests();
  e->Refresh();
  ASSERT_GE(driver.images.size(), 2u);
  EXPECT_EQ(driver.images[1].screen, 0xFFFF);
  EXPECT_EQ(driver.images[1].left, 100);
  EXPECT_EQ(driver.images[1].top, 50);
  EXPECT_EQ(driver.images[1].right, 140);
  EXPECT_EQ(driver.images[1].bottom, 81);
  Paint(*e);
  EXPECT_EQ(At(20, 10), kRed);
  // Busy: the whole cache is the empty grid again.
  ScriptedPanelDriver::Reply busy;
  busy.result = -1;
  driver.elementImageReplies.push_back(busy);
  RunDeferredPanelRequests();
  e->Refresh();
  Paint(*e);
  EXPECT_EQ(At(20, 10), kWhite);
}

}  // namespace
