// The history trend graph against replies built by hand from the request-33
// layout: a 24-byte head (stamp flag at byte 6, record count at 12, the
// panel's total at 16), optional 6-byte stamps, then every record's words,
// each big-endian. Expected positions and texts follow the drawing rules:
// one sample every 5 pixels unless the buffer fits the plot, y = plot bottom
// minus (value - min) x (plot height - 20) / (max - min).
#include "vistell/elements/history_trend_box.h"
#include "vistell/core/screen_visit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "platform/byte_io.h"
#include "platform/folders.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/history_service.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/testing/ask_moments_test_util.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/elements/testing/element_test_util.h"
#include "vistell/gfx/emu_painter.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/system_font.h"

namespace {

constexpr uint32_t kTrend = 0x10009;

std::vector<uint8_t> Block(uint32_t records, uint32_t total, const std::vector<uint16_t>& words,
                           const std::vector<uint8_t>& stamps = {}) {
  std::vector<uint8_t> out(kHistoryBlockHeadBytes, 0);
  out[6] = stamps.empty() ? 0 : 1;
  platform::StoreU32LE(out.data() + 12, records);
  platform::StoreU32LE(out.data() + 16, total);
  // Byte by byte: GCC 12 at -O3 takes a range insert here for a copy past the head (-Warray-bounds).
  for (uint8_t b : stamps) out.push_back(b);
  for (uint16_t w : words) {
    out.push_back(static_cast<uint8_t>(w >> 8));
    out.push_back(static_cast<uint8_t>(w));
  }
  return out;
}

class HistoryTrend : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGfxGlobals();
    CEmuPainter* painter = GfxCreatePainter();
    painter->Create(256, 256);
    painter->SetColourMode(65536);
    ASSERT_EQ(GfxInit(65536), 1);
    Buffer(100);
  }
  void TearDown() override {
    DropDeferredPanelRequests();
    ReleaseCapturedElement();
    ctxHandle.reset();
    ClearHistoryBuffers();
    ResetGfxGlobals();
  }
  // History buffer 1: two words a sample, `samples` samples.
  static void Buffer(uint32_t samples) {
    ClearHistoryBuffers();
    HistoryBuffers.buffers.resize(1);
    HistoryBuffers.count = 1;
    HistoryBuffers.buffers[0].sample.count = 2;
    HistoryBuffers.buffers[0].ringLength = samples;
  }
  std::unique_ptr<CHistoryPart1Box> Make(KeyList curveKeys, KeyList before = {}) {
    KeyList keys{{"X", "0"}, {"Y", "0"}, {"Width", "200"}, {"Height", "150"}, {"BorderColor", "0"}};
    keys.insert(keys.end(), before.begin(), before.end());
    keys.insert(keys.end(), {{"ReadBuffer", "1"}, {"MemFmt", "3"}, {"nField", "2"}});
    keys.insert(keys.end(), curveKeys.begin(), curveKeys.end());
    return MakeElement<CHistoryPart1Box>(kTrend, keys,
                                         {{{"FgColor", "33808"}, {"BgColor", "65535"}, {"FontColor", "0"}}});
  }
  void Paint(CElement& e) {
    ctxHandle = GfxMakeContext(e.GetDrawingWidth(), e.GetDrawingHeight());
    ctx = ctxHandle.get();
    GfxClearContext(ctx, g_GfxTransparentKey);
    e.Paint(ctx);
  }
  uint16_t At(int x, int y) const {
    uint16_t v;
    std::memcpy(&v, ctx->pixels + 2 * (static_cast<size_t>(y) * ctx->width + x), 2);
    return v;
  }
  size_t CountOf(uint32_t command) const {
    size_t n = 0;
    for (const auto& r : driver.requests) n += r.command == command;
    return n;
  }
  ScriptedPanelDriver driver;
  GfxContextHandle ctxHandle;
  GfxContext* ctx = nullptr;
};

// The curve switches and limits are questions a panel may leave unanswered
// with its link in no doubt, so they date nothing, answered or not: the
// samples alone date the picture. Each step answers the asks before it;
// asks lie 10 s apart.
TEST_F(HistoryTrend, TheSamplesDateWhatItShowsAndTheSwitchesNothing) {
  struct Step {
    bool samples, enables, limits;
    int datedBy;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"a panel that answers the switches",
       {
           {false, false, false, 0},  // nothing came yet: the first ask ages it
           {true, true, true, 1},
           {true, false, false, 2},
           {true, true, false, 3},
           {false, true, true, 3},    // the samples shown are ask 3's
           {true, false, true, 5},
           {true, true, true, 6},
       }},
      {"a panel that never answers the switches",
       {
           {false, false, false, 0},
           {true, false, false, 1},
           {true, false, false, 2},
           {false, false, false, 2},
           {true, false, false, 4},
       }},
  };
  const ScriptedPanelDriver::Reply nothing = ScriptedPanelDriver::Payload({}, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DropDeferredPanelRequests();
    auto e = Make({});
    ASSERT_TRUE(e);
    AskMoments asks;
    const auto refresh = [&] { e->Refresh(); };
    asks.Refresh(refresh);
    for (const Step& s : c.steps) {
      SCOPED_TRACE("ask " + std::to_string(asks.Count()));
      if (s.samples) driver.historyReplies.push_back(nothing);
      if (s.enables) driver.curveEnableReplies.push_back(nothing);
      if (s.limits) driver.curveLimitReplies.push_back(nothing);
      EXPECT_EQ(asks.Answer(*e, refresh), s.datedBy);
    }
  }
}

TEST_F(HistoryTrend, OneSampleEveryFivePixelsUnlessTheBufferFits) {
  auto many = Make({});
  ASSERT_TRUE(many);
  EXPECT_EQ(many->GetSampleCount(), 41u);
  EXPECT_EQ(many->GetXPositions()[1], 5);
  EXPECT_EQ(many->GetXPositions()[40], 200);
  EXPECT_EQ(many->CursorIndexAt(52), 10u);
  Buffer(30);
  auto few = Make({});
  ASSERT_TRUE(few);
  EXPECT_EQ(few->GetSampleCount(), 30u);
  EXPECT_EQ(few->GetXPositions()[1], 200 / 29);
  EXPECT_EQ(few->GetXPositions()[29], 200);
  EXPECT_EQ(few->CursorIndexAt(7), 2u);  // the first sample at or right of the pen
  Buffer(1);
  auto one = Make({});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->GetXPositions(), std::vector<int32_t>{0});
}

TEST_F(HistoryTrend, CurvesScaleBetweenTheirLimits) {
  auto e = Make({{"MemPos1", "0"}, {"LineCurveMin1", "0"}, {"LineCurveMax1", "100"},
                 {"MemPos2", "1"}, {"LineCurveMin2", "7"}, {"LineCurveMax2", "7"}});
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->TakeSamples(Block(3, 3, {50, 9, 150, 9, 0, 9}).data(), 36));
  // Plot rows 0..129 (20 for the scroll bar below), curve height 110.
  EXPECT_EQ(e->CurveY(0, 0), 129 - 55);
  EXPECT_EQ(e->CurveY(0, 1), 129 - 110);  // above the maximum: held at it
  EXPECT_EQ(e->CurveY(0, 2), 129);
  // Equal limits: a flat line just under the header band.
  EXPECT_EQ(e->CurveY(1, 0), 20);
}

TEST_F(HistoryTrend, CursorValueTexts) {
  struct {
    const char* format;
    const char* memLen;
    const char* intNum;
    const char* dotNum;
    std::vector<uint16_t> words;
    const char* text;
  } cases[] = {
      {"7", "2", "2", "1", {0xF123, 0}, "-12.3"},
      {"7", "2", "3", "0", {0x0123, 0}, "123"},
      {"1", "2", "3", "0", {0x0456, 0}, "456"},
      {"3", "2", "4", "2", {1234, 0}, "12.34"},
      {"2", "2", "3", "0", {0xFFFE, 0}, "-2"},
      {"5", "2", "5", "0", {0xFFFE, 0}, "65534"},
      {"2", "2", "2", "0", {12345, 0}, "45"},
      {"4", "2", "4", "0", {0x00AB, 0}, "AB"},
      {"3", "3", "6", "0", {0x0000, 0x0001}, "65536"},
      {"6", "3", "5", "2", {static_cast<uint16_t>(std::bit_cast<uint32_t>(3.14159f)),
                            static_cast<uint16_t>(std::bit_cast<uint32_t>(3.14159f) >> 16)}, " 3.14"},
  };
  for (const auto& c : cases) {
    auto e = Make({{"LocalMemFmt1", c.format}, {"LocalMemLen1", c.memLen}, {"LocalIntNum1", c.intNum},
                   {"LocalDotNum1", c.dotNum}, {"MemPos1", "0"}});
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->TakeSamples(Block(1, 1, c.words).data(), 28));
    EXPECT_EQ(e->CursorValueText(0, 0), c.text) << c.text;
  }
}

TEST_F(HistoryTrend, DateTimeLabels) {
  struct {
    const char* cap;
    uint32_t points;
    std::vector<uint32_t> samples;
  } cases[] = {
      {"3", 41, {0, 20, 40}}, {"3", 30, {0, 20}}, {"2", 41, {0, 40}}, {"1", 41, {0}}, {"0", 41, {}},
  };
  for (const auto& c : cases) {
    auto e = Make({}, {{"ShowDTBar", "1"}, {"CapDTBar", c.cap}});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->DateTimeLabelSamples(c.points), c.samples) << c.cap;
  }
}

TEST_F(HistoryTrend, RepliesTakenOnlyWhenWhole) {
  auto e = Make({{"MemPos1", "0"}}, {{"CurveLowVar", "x"}});
  ASSERT_TRUE(e);
  e->Refresh();
  driver.historyReplies.push_back(ScriptedPanelDriver::Payload(Block(2, 57, {1, 2, 3, 4}), 0));
  driver.curveEnableReplies.push_back(ScriptedPanelDriver::Payload({0, 0, 0, 1}, 0));
  driver.curveLimitReplies.push_back(ScriptedPanelDriver::Payload({40, 0, 0, 0, 90, 0, 0, 0}, 0));
  RunDeferredPanelRequests();
  ASSERT_EQ(driver.requests.size(), 3u);
  EXPECT_EQ(driver.requests[0].command, 1033u);  // buffer 1
  EXPECT_EQ(driver.requests[0].first, 1u);
  EXPECT_EQ(driver.requests[0].count, 41u);
  EXPECT_EQ(driver.requests[1].command, 72u);
  EXPECT_EQ(driver.requests[2].command, 73u);
  e->Refresh();
  EXPECT_EQ(HistoryBuffers.buffers[0].headCounter, 57u);
  EXPECT_EQ(e->GetCurveEnable(0), 0);
  EXPECT_EQ(e->GetCurveEnable(1), 1);
  EXPECT_EQ(e->GetLowLimit(), 40u);
  EXPECT_EQ(e->GetHighLimit(), 100u);  // a fixed default, not from the panel
  // More records than the element shows, and fewer words than announced.
  EXPECT_FALSE(e->TakeSamples(Block(42, 99, std::vector<uint16_t>(84, 1)).data(), 24 + 168));
  const auto cut = Block(2, 98, {1, 2, 3});
  EXPECT_FALSE(e->TakeSamples(cut.data(), cut.size()));
  EXPECT_FALSE(e->TakeSamples(cut.data(), 23));
  EXPECT_EQ(HistoryBuffers.buffers[0].headCounter, 57u);
}

TEST_F(HistoryTrend, CursorStopsTheRequestsAndShowsItsLine) {
  auto e = Make({{"MemPos1", "0"}, {"LineCurveMin1", "0"}, {"LineCurveMax1", "100"}, {"CurveColor1", "63488"},
                 {"CurveWidth1", "1"}, {"CurveEnable2", "0"}});
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->TakeSamples(Block(41, 41, std::vector<uint16_t>(82, 50)).data(), 24 + 164));
  Paint(*e);
  EXPECT_EQ(At(60, 129 - 55), 0xF800);
  // The pen on the plot starts the cursor: nothing is asked for while held.
  e->PenDown(100, 60);
  ASSERT_TRUE(e->InCursorMode());
  const size_t before = CountOf(1033);
  for (int i = 0; i < 3; ++i) {
    e->Refresh();
    RunDeferredPanelRequests();
  }
  EXPECT_EQ(CountOf(1033), before);
  Paint(*e);
  EXPECT_EQ(At(100, 60), 0x0000);  // the cursor line in the inverse of the white plot
  e->PenUp(100, 60);
  EXPECT_FALSE(e->InCursorMode());
  e->Refresh();
  RunDeferredPanelRequests();
  EXPECT_EQ(CountOf(1033), before + 1);
  // The pen on the scroll bar pages instead of starting the cursor.
  e->PenDown(100, 140);
  EXPECT_FALSE(e->InCursorMode());
  e->PenUp(100, 140);
}

// While the cursor holds the trend still it dates nothing; let go, it shows
// the samples asked before the cursor came, as old as that asking: the
// picture is no younger than they are until the next answer shows.
TEST_F(HistoryTrend, SamplesHeldUnderTheCursorKeepTheirAgeWhenLetGo) {
  auto e = Make({{"MemPos1", "0"}});
  ASSERT_TRUE(e);
  const ScriptedPanelDriver::Reply nothing = ScriptedPanelDriver::Payload({}, 0);
  AskMoments asks;
  const auto refresh = [&] { e->Refresh(); };
  asks.Refresh(refresh);
  driver.historyReplies.push_back(nothing);
  ASSERT_EQ(asks.Answer(*e, refresh), 0);
  // Ask 1 is on its way when the pen comes down on the plot; it is answered
  // while the cursor is held, a minute long.
  e->PenDown(100, 60);
  ASSERT_TRUE(e->InCursorMode());
  driver.historyReplies.push_back(nothing);
  asks.Run();
  for (int i = 0; i < 6; ++i) {
    asks.Refresh(refresh);
    EXPECT_EQ(asks.DatedBy(e->Reads().Date()), -1);
  }
  e->PenUp(100, 60);
  asks.Refresh(refresh);
  EXPECT_EQ(asks.DatedBy(e->Reads().Date()), 1);
  EXPECT_FALSE(ShownLiveNow(*e));
  driver.historyReplies.push_back(nothing);
  EXPECT_EQ(asks.Answer(*e, refresh), 2);
}

// The panel numbers a buffer's records from the oldest, one a second here:
// record k was taken at second k. The trend opens on the newest samples
// (its header shows the time of the newest) and its scroll bar pages back
// from there: the left arrow steps the first record one down, to earlier
// times, the right arrow one up, never past the newest. 100 records held,
// 41 in view: the window starts at record 100 - 41 + 1 = 60 (seconds 60 to
// 100); one step back it starts at 59 and ends at second 99.
TEST_F(HistoryTrend, OpensOnTheNewestRecordsAndTheLeftArrowPagesBack) {
  auto e = Make({{"MemPos1", "0"}});
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->TakeSamples(Block(41, 100, std::vector<uint16_t>(82, 50)).data(), 24 + 164));
  const auto firstAsked = [&] {
    e->Refresh();
    RunDeferredPanelRequests();
    uint32_t first = 0;
    for (const auto& r : driver.requests)
      if (r.command == 1033u) first = r.first;
    return first;
  };
  Paint(*e);
  EXPECT_EQ(firstAsked(), 60u);
  // The bar takes the plot's bottom 20 rows (from row 129): its left arrow
  // is its first 20 columns, its right arrow its last 20.
  const struct {
    const char* press;
    int x;
    uint32_t first;
  } steps[] = {{"left", 5, 59}, {"left", 5, 58}, {"right", 195, 59}, {"right", 195, 60}, {"right", 195, 60}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.press);
    e->PenDown(step.x, 140);
    EXPECT_FALSE(e->InCursorMode());
    e->PenUp(step.x, 140);
    Paint(*e);
    EXPECT_EQ(firstAsked(), step.first);
  }
  // More records arrive while the window stands back: it keeps its records.
  ASSERT_TRUE(e->TakeSamples(Block(41, 100, std::vector<uint16_t>(82, 50)).data(), 24 + 164));
  e->PenDown(5, 140);
  e->PenUp(5, 140);
  Paint(*e);
  ASSERT_EQ(firstAsked(), 59u);
  ASSERT_TRUE(e->TakeSamples(Block(41, 110, std::vector<uint16_t>(82, 50)).data(), 24 + 164));
  Paint(*e);
  EXPECT_EQ(firstAsked(), 59u);
}

// The same picture until this visit's first answer (no curve, though the
// panel's count of records still stands), the project's switches and limits,
// the window at the newest records, and no reply asked for before.
TEST_F(HistoryTrend, AScreenShownAgainStartsAsOnTheFirstVisit) {
  constexpr uint16_t kRed = 0xF800;
  auto e = Make({{"MemPos1", "0"}, {"LineCurveMin1", "0"}, {"LineCurveMax1", "100"}, {"CurveColor1", "63488"},
                 {"CurveWidth1", "1"}},
                {{"CurveLowVar", "x"}});
  ASSERT_TRUE(e);
  const auto picture = [&] {
    Paint(*e);
    return std::vector<uint8_t>(ctx->pixels, ctx->pixels + 2 * static_cast<size_t>(ctx->width) * ctx->height);
  };
  const auto redRows = [&] {
    std::vector<int> rows;
    for (int y = 0; y < 150; ++y)
      for (int x = 1; x < 199; ++x)
        if (At(x, y) == kRed) {
          rows.push_back(y);
          break;
        }
    return rows;
  };
  const auto lastFirstAsked = [&] {
    uint32_t first = 0;
    for (const auto& r : driver.requests)
      if (r.command == 1033u) first = r.first;
    return first;
  };
  // Every sample of curve 1 at value v is drawn on plot row 129 - v * 110 / 100.
  const auto answer = [&](uint16_t value, uint8_t enable, uint8_t low) {
    std::vector<uint16_t> words;
    for (int i = 0; i < 41; ++i) words.insert(words.end(), {value, 0});
    driver.historyReplies.push_back(ScriptedPanelDriver::Payload(Block(41, 100, words), 0));
    driver.curveEnableReplies.push_back(ScriptedPanelDriver::Payload({0, 0, enable, 1}, 0));
    driver.curveLimitReplies.push_back(ScriptedPanelDriver::Payload({low, 0, 0, 0, 90, 0, 0, 0}, 0));
  };

  // The first visit: shown, then asked, then answered.
  StartElementVisit(*e);
  const std::vector<uint8_t> unanswered = picture();
  EXPECT_TRUE(redRows().empty());
  e->Refresh();
  EXPECT_EQ(lastFirstAsked(), 0u) << "asked only once the requests run";
  answer(50, 1, 40);
  RunDeferredPanelRequests();
  EXPECT_EQ(lastFirstAsked(), 1u);
  e->Refresh();
  picture();
  EXPECT_EQ(redRows(), std::vector<int>{129 - 55});
  EXPECT_EQ(e->GetLowLimit(), 40u);
  // Paged back one record from the newest (60 to 100); the last pass asked is
  // answered while another screen shows.
  e->PenDown(5, 140);
  e->PenUp(5, 140);
  ASSERT_EQ(e->GetScrollBar().hPosition, 58u);
  answer(90, 0, 70);
  RunDeferredPanelRequests();

  // Back: nothing of the visit before shows, though the panel's count of 100
  // records still stands in the buffer's head counter.
  StartElementVisit(*e);
  ASSERT_EQ(HistoryBuffers.buffers[0].headCounter, 100u);
  EXPECT_TRUE(picture() == unanswered);
  EXPECT_EQ(e->GetCurveEnable(0), 1) << "the project's switch";
  EXPECT_EQ(e->GetLowLimit(), 0u) << "the project's limit";
  // The reply asked for on the visit before is not taken; this visit asks
  // for the window at the newest records, as the first did.
  e->Refresh();
  EXPECT_TRUE(picture() == unanswered);
  answer(20, 1, 10);
  RunDeferredPanelRequests();
  EXPECT_EQ(lastFirstAsked(), 1u);
  EXPECT_TRUE(picture() == unanswered) << "shown at the refresh that takes it";
  e->Refresh();
  picture();
  EXPECT_EQ(redRows(), std::vector<int>{129 - 22});
  EXPECT_EQ(e->GetLowLimit(), 10u);
  DropDeferredPanelRequests();
}

TEST_F(HistoryTrend, CursorBeyondTheWindowNamesNoSampleOutsideIt) {
  Buffer(30);
  auto e = Make({{"MemPos1", "0"}, {"LineCurveMax1", "100"}}, {{"ShowTime", "1"}});
  ASSERT_TRUE(e);
  std::vector<uint8_t> stamps(6 * 30, 0);
  const auto block = Block(30, 5000, std::vector<uint16_t>(60, 7), stamps);
  ASSERT_TRUE(e->TakeSamples(block.data(), block.size()));
  HistoryBuffers.buffers[0].headCounter = 5000;
  // The panel holds far more than the 30 samples shown; the pen is dragged
  // past the plot's right end.
  Paint(*e);
  e->PenDown(100, 60);
  e->PenMove(260, 60);
  EXPECT_EQ(e->CursorIndexAt(260), 30u);
  Paint(*e);
  e->PenUp(260, 60);
}

// The docked scale is the scale element placed beside the plot. On the
// 200 x 150 trend the plot ends at row 129 (the scroll bar below); docked
// left (ScaleDock 1, ScaleWidth 40) the scale's box is (0, 20)-(38, 129)
// with its labels on the left and its base line at the box's right edge,
// x = 38; docked right (ScaleDock 2) it is (161, 20)-(199, 129) with the
// base line one pixel inside its left edge, x = 162. Its lines are
// ScaleColor, its labels ScaleFontColor, and nothing of it leaves its box.
TEST_F(HistoryTrend, TheDockedScaleIsTheScaleElementInItsBox) {
  ASSERT_EQ(GfxLoadSystemFontFile(platform::JoinPath(platform::ProgramFolder(), "STD_Fonts_A.bin").c_str()), 1);
  GfxInitSystemFonts(0);
  struct Unload {
    ~Unload() { GfxUnloadSystemFonts(); }
  } unload;
  constexpr uint16_t kLines = 0x001F, kLabels = 0xF81F;
  auto scaleKeys = [&](const char* dock, const char* mainScale, const char* intNum) {
    return KeyList{{"ScaleDock", dock}, {"ScaleWidth", "40"}, {"ScaleColor", std::to_string(kLines)},
                   {"ScaleFontColor", std::to_string(kLabels)}, {"ScaleFontSize", "1"}, {"MainScale", mainScale},
                   {"SubScale", "0"}, {"IntNum", intNum}};
  };
  // Pixels of the colour inside, or outside, the scale's box from column
  // left to right, rows 20 to 129.
  auto count = [&](bool inside, int left, int right, uint16_t colour) {
    int n = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x)
        n += (x >= left && x <= right && y >= 20 && y <= 129) == inside && At(x, y) == colour;
    return n;
  };
  auto insideBox = [&](int left, int right, uint16_t colour) { return count(true, left, right, colour); };
  auto outsideBox = [&](int left, int right, uint16_t colour) { return count(false, left, right, colour); };
  const struct {
    const char* what;
    const char *dock, *curveMax, *mainScale, *intNum;
    int left, right, base;  // the box's columns and the base line's
    bool labels;
  } cases[] = {
      {"two main ticks, labels far wider than the box", "1", "9999999", "2", "7", 0, 38, 38, true},
      {"no main ticks: the base line alone", "1", "100", "0", "3", 0, 38, 38, false},
      {"docked right", "2", "100", "3", "3", 161, 199, 162, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = Make({{"CurveMin", "0"}, {"CurveMax", c.curveMax}}, scaleKeys(c.dock, c.mainScale, c.intNum));
    ASSERT_TRUE(e);
    Paint(*e);
    EXPECT_EQ(c.left == 0 ? e->GetPlot().left : e->GetPlot().right, c.left == 0 ? 40 : 159);
    for (int y : {21, 75, 129}) EXPECT_EQ(At(c.base, y), kLines) << "base line at row " << y;
    EXPECT_EQ(insideBox(c.left, c.right, kLabels) > 0, c.labels);
    EXPECT_EQ(outsideBox(c.left, c.right, kLabels), 0);
    EXPECT_EQ(outsideBox(c.left, c.right, kLines), 0);
  }
  // Without main ticks only the base line's 109 rows are drawn.
  auto bare = Make({{"CurveMin", "0"}, {"CurveMax", "100"}}, scaleKeys("1", "0", "3"));
  ASSERT_TRUE(bare);
  Paint(*bare);
  EXPECT_EQ(insideBox(0, 38, kLines), 109);
  // Docked right the main ticks run right from the base line, the first on
  // the box's first row inside, the last on its last row.
  auto right = Make({{"CurveMin", "0"}, {"CurveMax", "100"}}, scaleKeys("2", "3", "3"));
  ASSERT_TRUE(right);
  Paint(*right);
  EXPECT_EQ(At(163, 21), kLines);
  EXPECT_EQ(At(163, 129), kLines);
}

TEST_F(HistoryTrend, OddProjectSizesDrawWithoutDividingByZero) {
  auto e = Make({{"MemPos1", "0"}}, {{"GridNumber", "0"}, {"ShowTime", "1"}, {"ShowDate", "1"},
                                     {"ShowDTBar", "1"}, {"CapDTBar", "1"}, {"ScaleDock", "1"},
                                     {"ScaleWidth", "40"}, {"MainScale", "1"}, {"SubScale", "0"}});
  ASSERT_TRUE(e);
  std::vector<uint8_t> stamps(6 * 3, 0);
  for (int i = 0; i < 3; ++i) platform::StoreU32LE(stamps.data() + 6 * i, (3u << 24) | (14u << 18) | (12u << 12));
  const auto block = Block(3, 3, {1, 0, 2, 0, 3, 0}, stamps);
  ASSERT_TRUE(e->TakeSamples(block.data(), block.size()));
  HistoryBuffers.buffers[0].headCounter = 3;
  Paint(*e);
  EXPECT_EQ(e->GetPlot().left, 40);
  EXPECT_EQ(e->GetPlot().bottom, 149 - 20 - 30);
  Buffer(0);
  auto empty = Make({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetSampleCount(), 0u);
  Paint(*empty);
}

}  // namespace
