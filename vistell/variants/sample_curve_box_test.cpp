#include "vistell/variants/sample_curve_box.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vistell/core/deferred_requests.h"
#include "vistell/core/screen_visit.h"
#include "vistell/core/testing/ask_moments_test_util.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/gfx/testing/gfx_test_support.h"

namespace {

// A sample record packed by hand: unused byte, count, X, then each curve's Y.
std::vector<uint8_t> Record(const std::vector<int32_t>& x, const std::vector<std::vector<int32_t>>& ys) {
  std::vector<uint8_t> out = {0, static_cast<uint8_t>(x.size()), static_cast<uint8_t>(x.size() >> 8)};
  auto put = [&out](int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  };
  for (int32_t v : x) put(v);
  for (const auto& y : ys)
    for (int32_t v : y) put(v);
  return out;
}

std::unique_ptr<CCurvePart4Box> MakeCurve(const std::vector<std::pair<std::string, std::string>>& keys) {
  auto curve = std::make_unique<CCurvePart4Box>();
  curve->Init();
  ProjectCursor cursor;
  for (const auto& [k, v] : keys) curve->ParseProperty(cursor, k.c_str(), v.c_str());
  return curve;
}

bool Apply(CCurvePart4Box& curve, const std::vector<uint8_t>& record) {
  curve.ClearDirty();
  return curve.ApplyRecord(record.data(), record.size()).ok();
}

TEST(CurvePart4Box, DirtyOnlyWhenTheSamplesChange) {
  auto curve = MakeCurve({{"Width", "100"}, {"Height", "50"}, {"nField", "2"}});
  const auto five = Record({0, 10, 20, 30, 40}, {{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}});
  struct Step {
    std::vector<uint8_t> record;
    bool dirty;
    uint32_t count;
    const char* why;
  } steps[] = {
      {five, true, 5, "the first record"},
      {five, false, 5, "the same record again"},
      {Record({0, 10, 20, 30, 40}, {{1, 2, 3, 4, 5}, {5, 4, 3, 2, 9}}), true, 5, "one Y of the second curve"},
      {Record({0, 10, 20, 30}, {{1, 2, 3, 4}, {4, 3, 2, 1}}), true, 4, "four samples after five"},
      {Record({}, {{}, {}}), true, 0, "no samples"},
      {Record({5, 6}, {{1, 1}, {2, 2}}), true, 2, "samples again"},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(Apply(*curve, s.record)) << s.why;
    EXPECT_EQ(curve->IsDirty(), s.dirty) << s.why;
    EXPECT_EQ(curve->SampleCount(), s.count) << s.why;
    EXPECT_EQ(curve->X().size(), s.count) << s.why;
    EXPECT_EQ(curve->Y(1).size(), s.count) << s.why;
  }
  EXPECT_EQ(curve->Y(1)[1], 2);
}

TEST(CurvePart4Box, ShortRecordsChangeNothing) {
  auto curve = MakeCurve({{"nField", "1"}});
  ASSERT_TRUE(Apply(*curve, Record({1, 2}, {{3, 4}})));
  auto cut = Record({7, 8, 9}, {{1, 2, 3}});
  cut.pop_back();
  EXPECT_FALSE(Apply(*curve, cut));
  EXPECT_FALSE(Apply(*curve, {0, 0xFF}));
  // A count far beyond the bytes: 65535 samples promised, none sent.
  EXPECT_FALSE(Apply(*curve, {0, 0xFF, 0xFF}));
  EXPECT_EQ(curve->SampleCount(), 2u);
  EXPECT_EQ(curve->X()[1], 2);
}

// Each curve's settings are the colour keys in the order they come, whatever
// their digits; those beyond the curve count change nothing. Bars of one
// sample fill the whole width from their Y down, curve 1 over curve 0.
TEST(CurvePart4Box, CurveColoursGoByOrderAndStopAtTheCurveCount) {
  GfxSession session{65536};
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<std::vector<int32_t>> ys;
    int at20, at40;  // the colours at (50, 20) and (50, 40)
  } cases[] = {
      {"a second colour with one curve",
       {{"nField", "1"}, {"CurveColor1", "31"}, {"CurveColor2", "63488"}},
       {{10}},
       31,
       31},
      {"the digits are not read",
       {{"nField", "2"}, {"CurveColor7", "31"}, {"CurveColor1", "2016"}, {"CurveColor2", "63488"}},
       {{10}, {30}},
       31,
       2016},
      {"a new curve count starts over",
       {{"nField", "2"}, {"CurveColor1", "63488"}, {"nField", "1"}, {"CurveColor1", "31"}},
       {{10}},
       31,
       31},
  };
  for (const Case& c : cases) {
    auto keys = c.keys;
    keys.insert(keys.begin(), {{"Width", "100"}, {"Height", "50"}, {"BorderColor", "0"}, {"CurveType", "1"}});
    auto curve = MakeCurve(keys);
    curve->AddState(0);
    ProjectCursor cursor;
    curve->ParseStateProperty(cursor, "BgColor", "65535");
    ASSERT_TRUE(Apply(*curve, Record({0}, c.ys))) << c.what;
    const GfxContextHandle ctxHandle = GfxMakeContext(100, 50);
    GfxContext* ctx = ctxHandle.get();
    curve->Paint(ctx);
    EXPECT_EQ(ContextPixel(ctx, 50, 5), 65535) << c.what << ": above the bars";
    EXPECT_EQ(ContextPixel(ctx, 50, 20), c.at20) << c.what;
    EXPECT_EQ(ContextPixel(ctx, 50, 40), c.at40) << c.what;
  }
}

// The record is asked for after the view lock is let go; the refresh that
// takes one answer asks for the next, so every refresh asks once.
TEST(CurvePart4Box, EveryRefreshAsksForTheRecordOnce) {
  ScriptedPanelDriver panel;
  auto curve = MakeCurve({{"nField", "1"}});
  for (int32_t i = 0; i < 4; ++i) panel.curveReplies.push_back(ScriptedPanelDriver::Payload(Record({0}, {{i}}), 0));
  for (size_t n = 1; n <= 4; ++n) {
    curve->Refresh();
    EXPECT_EQ(panel.requests.size(), n - 1) << "refresh " << n << " asks nothing under the lock";
    EXPECT_EQ(RunDeferredPanelRequests(), 1u) << "refresh " << n;
    ASSERT_EQ(panel.requests.size(), n);
    EXPECT_EQ(panel.requests.back().command, 31u);
    if (n > 1) {
      EXPECT_EQ(curve->Y(0).at(0), static_cast<int32_t>(n - 2)) << "the answer to the refresh before";
    }
  }
  DropDeferredPanelRequests();
}

TEST(CurvePart4Box, SamplesAreDatedByTheRequestsThePanelAnswered) {
  ScriptedPanelDriver panel;
  auto curve = MakeCurve({{"nField", "1"}});
  ExpectDatedByTheAnswers(
      *curve, [&] { curve->Refresh(); },
      [&] { panel.curveReplies.push_back(ScriptedPanelDriver::Payload({}, 0)); });
}

// Its screen shown again, the curve takes no record asked for on the visit
// before and answered after the screen was left, and that answer dates
// nothing: the new visit's first ask dates the picture.
TEST(CurvePart4Box, AScreenShownAgainTakesNoRecordOfTheVisitBefore) {
  ScriptedPanelDriver panel;
  auto curve = MakeCurve({{"nField", "1"}});
  AskMoments asks;
  const auto refresh = [&] { curve->Refresh(); };
  asks.Refresh(refresh);
  panel.curveReplies.push_back(ScriptedPanelDriver::Payload(Record({0, 10}, {{1, 2}}), 0));
  ASSERT_EQ(asks.Answer(*curve, refresh), 0);
  ASSERT_EQ(curve->SampleCount(), 2u);
  // Ask 1 is answered after the screen was left.
  panel.curveReplies.push_back(ScriptedPanelDriver::Payload(Record({0, 10, 20}, {{1, 2, 3}}), 0));
  StartElementVisit(*curve);
  const int visitAsk = asks.Count() + 1;
  asks.Answer(*curve, refresh);
  EXPECT_EQ(curve->X(), (std::vector<int32_t>{0, 10}));
  // Left unanswered, the visit's first ask dates the picture.
  EXPECT_EQ(asks.Answer(*curve, refresh), visitAsk);
  DropDeferredPanelRequests();
}

TEST(CurvePart4Box, BarsSplitTheBoxInSinglePrecisionSteps) {
  const std::pair<int32_t, int32_t> expected[] = {{0, 33}, {33, 66}, {66, 99}};
  for (uint32_t k = 0; k < 3; ++k) {
    int32_t x1 = 0, x2 = 0;
    CCurvePart4Box::BarSpan(0, 99, 3, k, &x1, &x2);
    EXPECT_EQ(std::make_pair(x1, x2), expected[k]) << k;
  }
}

TEST(CurvePart4Box, CursorPicksTheNearestSample) {
  auto curve = MakeCurve({{"nField", "1"}});
  ASSERT_TRUE(Apply(*curve, Record({10, 20, 30}, {{0, 0, 0}})));
  struct Case {
    int32_t px, right, sample;
  } cases[] = {{5, 99, 0}, {14, 99, 0}, {15, 99, 1}, {24, 99, 1}, {25, 99, 2}, {63, 99, 2}, {64, 99, -1}, {4, 99, 2}};
  // The last sample's half reaches back over the others: (99 - 30) / 2 = 34.
  for (const Case& c : cases) EXPECT_EQ(curve->CursorSample(c.px, c.right), c.sample) << c.px;
}

TEST(CurvePart4Box, PaintDrawsBarsAndColumnGrid) {
  GfxSession session{65536};
  auto curve = MakeCurve({{"Width", "100"}, {"Height", "50"}, {"BorderColor", "0"}, {"nField", "1"}, {"CurveType", "1"},
                          {"CurveWidth", "1"}, {"CurveColor", "63488"}, {"GridNumber", "1"}, {"GridColor", "31"},
                          {"ColumnGrid", "1"}});
  curve->AddState(0);
  ProjectCursor cursor;
  curve->ParseStateProperty(cursor, "BgColor", "65535");
  ASSERT_TRUE(Apply(*curve, Record({0, 50}, {{30, 10}})));
  const GfxContextHandle ctxHandle = GfxMakeContext(100, 50);
  GfxContext* ctx = ctxHandle.get();
  curve->Paint(ctx);
  EXPECT_EQ(ContextPixel(ctx, 20, 40), 63488) << "first bar, below its top at 30";
  EXPECT_EQ(ContextPixel(ctx, 20, 20), 65535) << "above the first bar";
  EXPECT_EQ(ContextPixel(ctx, 80, 20), 63488) << "second bar from 10 down";
}

}  // namespace
