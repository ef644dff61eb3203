// The alarm displays of the B and CE series: the class each series gets and
// its ancestry, the settings of the B tables, and the panel's pictures each
// class asks for and shows. The rectangles asked for are worked out by hand:
// the tables take three rows at a time from the top (fewer at the bottom),
// (left, top + row, right, top + row + rows); the sign takes its whole
// rectangle, (left, top, right + 1, bottom + 1), at every refresh of a pass.
#include "vistell/variants/alarm_variants.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "vistell/core/deferred_requests.h"
#include "vistell/core/link_state.h"
#include "vistell/core/screen_visit.h"
#include "vistell/gfx/date_text.h"
#include "vistell/gfx/globals.h"
#include "vistell/variants/testing/variant_test_util.h"

namespace {

constexpr uint32_t kHistory = 0x1000B, kCurrent = 0x2000B, kFrequency = 0x3000B, kSign = 0x4000B;
constexpr uint32_t kNoSeries = 0x50000000;

KeyList Box(int x, int y, int w, int h, KeyList more = {}) {
  KeyList keys{{"X", std::to_string(x)}, {"Y", std::to_string(y)}, {"Width", std::to_string(w)},
               {"Height", std::to_string(h)}};
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

// A 16-bit picture record of w x h in one colour: width and height
// big-endian, 16 bits a pixel, seven bytes of nothing, then the pixels.
std::vector<uint8_t> Record(int w, int h, uint16_t colour) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w), static_cast<uint8_t>(h >> 8),
                              static_cast<uint8_t>(h), 16, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < w * h; ++i) {
    out.push_back(static_cast<uint8_t>(colour));
    out.push_back(static_cast<uint8_t>(colour >> 8));
  }
  return out;
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A Windows bitmap file of w x h, 16 bits a pixel with the 5-6-5 masks,
// bottom row first; the top row in `top`, the others in `rest`.
std::vector<uint8_t> Bitmap(int w, int h, uint16_t top, uint16_t rest) {
  const uint32_t stride = (static_cast<uint32_t>(w) * 2 + 3) & ~3u;
  std::vector<uint8_t> b = {'B', 'M'};
  Put32(b, 66 + stride * h);
  Put32(b, 0);
  Put32(b, 66);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);
  Put16(b, 16);
  Put32(b, 3);
  Put32(b, stride * h);
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  for (uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) Put32(b, mask);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) Put16(b, y == 0 ? top : rest);
    for (uint32_t pad = static_cast<uint32_t>(w) * 2; pad < stride; ++pad) b.push_back(0);
  }
  return b;
}

class AlarmVariants : public ProcessTest {
 protected:
  void TearDown() override {
    DropDeferredPanelRequests();
    ProcessTest::TearDown();
  }
  // A refresh, the request it left run as the Processing thread does, and the
  // refresh taking the answer; the rectangle asked, or nothing.
  std::vector<std::array<int32_t, 4>> Fetch(CElement& e) {
    panel.imageRequests.clear();
    e.Refresh();
    RunDeferredPanelRequests();
    e.Refresh();
    return panel.imageRequests;
  }
  using Rects = std::vector<std::array<int32_t, 4>>;
};

TEST_F(AlarmVariants, BAndCePanelsGetTheClassesThePanelDrawsAndAPanelsTheBase) {
  struct Case {
    uint32_t code;
    bool (*adv)(CElement*);
    bool (*ancestry)(CElement*);
  } cases[] = {
      {kHistory, [](CElement* e) { return dynamic_cast<CAlarmPart1BoxADV*>(e) != nullptr; },
       [](CElement* e) { return dynamic_cast<CAlarmPart1BoxCE*>(e) && dynamic_cast<CAlarmPart1BoxB*>(e); }},
      {kCurrent, [](CElement* e) { return dynamic_cast<CAlarmPart2BoxADV*>(e) != nullptr; },
       [](CElement* e) { return dynamic_cast<CAlarmPart2BoxCE*>(e) && dynamic_cast<CAlarmPart2BoxB*>(e); }},
      {kFrequency, [](CElement* e) { return dynamic_cast<CAlarmPart3BoxADV*>(e) != nullptr; },
       [](CElement* e) { return dynamic_cast<CAlarmPart3BoxCE*>(e) && dynamic_cast<CAlarmPart3BoxB*>(e); }},
      {kSign, [](CElement* e) { return dynamic_cast<CAlarmPart4BoxADV*>(e) != nullptr; },
       [](CElement* e) { return dynamic_cast<CAlarmPart4BoxCE*>(e) && dynamic_cast<CAlarmPart4BoxB*>(e); }},
  };
  RegisterElementClasses();
  RegisterVariantClasses();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code >> 16);
    for (uint32_t model : {kModelB, kModelCE}) {
      g_ModelId = model;
      std::unique_ptr<CElement> e(CreateElement(c.code, 0));
      ASSERT_TRUE(e);
      EXPECT_TRUE(c.adv(e.get()));
      EXPECT_TRUE(c.ancestry(e.get()));
    }
    g_ModelId = kModelA;
    std::unique_ptr<CElement> a(CreateElement(c.code, 0));
    ASSERT_TRUE(a);
    EXPECT_FALSE(c.ancestry(a.get())) << "the A series draws its alarm displays itself";
    g_ModelId = kNoSeries;
    EXPECT_EQ(CreateElement(c.code, 0), nullptr);
  }
  g_ModelId = kModelA;
  std::unique_ptr<CElement> sign(CreateElement(kSign, 0));
  EXPECT_NE(dynamic_cast<CAlarmPart4Box*>(sign.get()), nullptr);
}

TEST_F(AlarmVariants, TheBTablesKeepTheirGridSettingsAndPassTheRestOn) {
  const KeyList keys = Box(0, 0, 90, 40,
                           {{"ShowGrid", "2"}, {"ShowGridRow", "0"}, {"GridColor", "2016"},
                            {"NotShowAlmUnlock", "7"}, {"ShowTime", "1"}, {"TimeFmt", "1"}, {"ShowDate", "1"},
                            {"DateFmt", "3"}});
  auto history = MakeVariant<CAlarmPart1BoxADV>(kModelB, kHistory, keys);
  ASSERT_TRUE(history);
  EXPECT_TRUE(history->GetGrid().showGrid);
  EXPECT_FALSE(history->GetGrid().showGridRows);
  EXPECT_EQ(history->GetGrid().gridColour, 2016u);
  EXPECT_EQ(history->GetNotShowUnlocked(), 7);
  // The base took the time and date keys, and the element its rectangle.
  EXPECT_EQ(history->ModeWord(), GfxDateTimeMode(1, 1, 1, 3));
  EXPECT_EQ(history->GetDrawingWidth(), 90);

  auto frequency = MakeVariant<CAlarmPart3BoxADV>(kModelCE, kFrequency, keys);
  ASSERT_TRUE(frequency);
  EXPECT_TRUE(frequency->GetGrid().showGrid);
  EXPECT_EQ(frequency->GetGrid().gridColour, 2016u);
  EXPECT_EQ(frequency->ModeWord(), GfxDateTimeMode(1, 1, 1, 3));

  // Init clears them again.
  history->Init();
  EXPECT_FALSE(history->GetGrid().showGrid);
  EXPECT_EQ(history->GetGrid().gridColour, 0u);
  EXPECT_EQ(history->GetNotShowUnlocked(), 0);
}

TEST_F(AlarmVariants, TablesFetchThreeRowsAtATimeAndTheSignItsWholeRectangle) {
  struct Case {
    uint32_t code;
    int h;
    Rects pass;
  } cases[] = {
      {kHistory, 10, {{5, 7, 8, 10}, {5, 10, 8, 13}, {5, 13, 8, 16}, {5, 16, 8, 17}}},
      {kCurrent, 9, {{5, 7, 8, 10}, {5, 10, 8, 13}, {5, 13, 8, 16}}},
      {kFrequency, 4, {{5, 7, 8, 10}, {5, 10, 8, 11}}},
      {kSign, 3, {{5, 7, 9, 10}, {5, 7, 9, 10}, {5, 7, 9, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code >> 16);
    for (uint32_t model : {kModelB, kModelCE}) {
      DropDeferredPanelRequests();  // what the last element left asking
      panel.images.clear();
      auto e = MakeVariant<CElement>(model, c.code, Box(5, 7, 4, c.h));
      ASSERT_TRUE(e);
      const bool strips = c.code != kSign;
      const auto pass = [&] {
        if (strips) {
          // A pass's strips go one after the other, none waiting a refresh.
          for (size_t i = 0; i < c.pass.size(); ++i) panel.images.push_back(Record(4, 3, 0xF800));
          EXPECT_EQ(Fetch(*e), c.pass);
          return;
        }
        for (const auto& rect : c.pass) {
          panel.images.push_back(Record(4, 3, 0xF800));
          EXPECT_EQ(Fetch(*e), Rects{rect});
        }
      };
      pass();
      tick += 499;
      EXPECT_EQ(Fetch(*e), Rects{}) << "the pause after a pass";
      tick += 1;
      pass();
    }
  }
}

TEST_F(AlarmVariants, AFailedFetchAsksForTheSameStripAndPaintShowsOnlyWhatArrived) {
  auto e = MakeVariant<CAlarmPart2BoxADV>(kModelB, kCurrent, Box(0, 0, 4, 6));
  ASSERT_TRUE(e);
  {
    Painted before(*e);
    EXPECT_TRUE(before.Any(0, 0, 3, 5, g_GfxTransparentKey)) << "nothing fetched: nothing painted";
    EXPECT_FALSE(before.Any(0, 0, 3, 5, 0xF800));
  }
  EXPECT_EQ(Fetch(*e), (Rects{{0, 0, 3, 3}}));
  EXPECT_EQ(Fetch(*e), (Rects{{0, 0, 3, 3}})) << "no answer: the same strip again";
  panel.images.push_back(Record(4, 3, 0xF800));
  EXPECT_EQ(Fetch(*e), (Rects{{0, 0, 3, 3}, {0, 3, 3, 6}})) << "the pass goes on at once";
  // The failed strip was the last: the pass ended, it comes after the pause.
  tick += 500;
  panel.images.push_back(Record(4, 3, 0x001F));
  EXPECT_EQ(Fetch(*e), (Rects{{0, 3, 3, 6}}));
  Painted after(*e);
  EXPECT_EQ(after.At(0, 0), 0xF800);
  EXPECT_EQ(after.At(3, 2), 0xF800);
  EXPECT_EQ(after.At(0, 3), 0x001F);
  EXPECT_EQ(after.At(3, 5), 0x001F);
}

// A failed fetch ends the strips asked in one go, and the refresh that
// finds it failed asks for it again, with the rest of the pass after it.
TEST_F(AlarmVariants, AFailedFetchIsAskedAgainByTheRefreshThatFindsIt) {
  auto e = MakeVariant<CAlarmPart2BoxADV>(kModelB, kCurrent, Box(0, 0, 4, 6));
  ASSERT_TRUE(e);
  auto refresh = [&] {
    e->Refresh();
    RunDeferredPanelRequests();
  };
  for (int i = 0; i < 3; ++i) refresh();
  EXPECT_EQ(panel.imageRequests, (Rects{{0, 0, 3, 3}, {0, 0, 3, 3}, {0, 0, 3, 3}}));
  panel.images.push_back(Record(4, 3, 0xF800));
  refresh();  // takes the third failure, asks again: this one is answered, the next not
  refresh();  // takes them: the last strip failed, the pass ended
  EXPECT_EQ(panel.imageRequests, (Rects{{0, 0, 3, 3}, {0, 0, 3, 3}, {0, 0, 3, 3}, {0, 0, 3, 3}, {0, 3, 3, 6}}));
  tick += 500;
  refresh();  // after the pause, the strip that failed
  EXPECT_EQ(panel.imageRequests.size(), 6u);
  EXPECT_EQ(panel.imageRequests.back(), (std::array<int32_t, 4>{0, 3, 3, 6}));
}

TEST_F(AlarmVariants, RowsNotYetFetchedShowWhatLiesUnderAndAFullPassIsCopiedWhole) {
  auto e = MakeVariant<CAlarmPart3BoxADV>(kModelB, kFrequency, Box(0, 0, 4, 6));
  ASSERT_TRUE(e);
  const int under = 0x1234, key = static_cast<int>(g_GfxTransparentKey) & 0xFFFF;
  const auto paintOver = [&](int x, int y) {
    const GfxContextHandle ctxHandle = GfxMakeContext(4, 6);
    GfxContext* ctx = ctxHandle.get();
    GfxClearContext(ctx, under);
    e->Paint(ctx);
    const int pixel = ContextPixel(ctx, x, y);
    return pixel;
  };
  panel.images.push_back(Record(4, 3, key));
  Fetch(*e);
  EXPECT_EQ(paintOver(0, 4), under) << "not fetched yet";
  EXPECT_EQ(paintOver(0, 1), under) << "the key shows through while the pass is under way";
  tick += 500;
  panel.images.push_back(Record(4, 3, 0xF800));
  Fetch(*e);
  EXPECT_EQ(paintOver(0, 4), 0xF800);
  EXPECT_EQ(paintOver(0, 1), key) << "after a whole pass every pixel is the panel's";
}

TEST_F(AlarmVariants, ACePanelsBitmapIsConvertedAndOversizedRepliesAreClipped) {
  auto ce = MakeVariant<CAlarmPart4BoxADV>(kModelCE, kSign, Box(0, 0, 4, 2));
  ASSERT_TRUE(ce);
  panel.images.push_back(Bitmap(4, 2, 0x07E0, 0xF800));
  Fetch(*ce);
  {
    Painted p(*ce);
    EXPECT_EQ(p.At(0, 0), 0x07E0);
    EXPECT_EQ(p.At(3, 1), 0xF800);
  }
  // A B panel's reply is a picture record: "BM" bytes there are no picture
  // that fits in them and are not drawn.
  auto b = MakeVariant<CAlarmPart4BoxADV>(kModelB, kSign, Box(0, 0, 4, 2));
  ASSERT_TRUE(b);
  panel.images.push_back(Bitmap(4, 2, 0x07E0, 0xF800));
  Fetch(*b);
  tick += 500;
  {
    Painted p(*b);
    EXPECT_FALSE(p.Any(0, 0, 3, 1, 0x07E0));
  }
  // A picture larger than the element, a short one and one that claims
  // more rows than it carries: drawn clipped, or not at all.
  panel.images.push_back(Record(40, 30, 0x001F));
  EXPECT_EQ(Fetch(*b).size(), 1u);
  std::vector<uint8_t> cut = Record(4, 2, 0xF800);
  cut.resize(cut.size() - 3);
  panel.images.push_back(cut);
  panel.images.push_back({0, 4});
  for (int i = 0; i < 2; ++i) {
    tick += 500;
    EXPECT_EQ(Fetch(*b).size(), 1u);
  }
  EXPECT_TRUE(panel.images.empty());
  Painted p(*b);
  EXPECT_EQ(p.At(0, 0), 0x001F);
  EXPECT_EQ(p.At(3, 1), 0x001F);
}


// A pass takes a round trip a strip while the panel's list may scroll; only
// the first pass shows as it comes. Each step is one strip's answer; the
// picture after it is told strip by strip: r red, g green, b blue, - nothing.
TEST_F(AlarmVariants, ATableShowsItsLastWholePassWhileTheNextIsFetched) {
  auto e = MakeVariant<CAlarmPart1BoxADV>(kModelCE, kHistory, Box(0, 0, 4, 9));
  ASSERT_TRUE(e);
  const std::vector<uint8_t> red = Record(4, 3, 0xF800), green = Record(4, 3, 0x07E0), blue = Record(4, 3, 0x001F);
  std::vector<uint8_t> cut = blue;
  cut.resize(cut.size() - 3);  // claims more pixels than it carries: not drawn
  const struct {
    const std::vector<uint8_t>* answer;
    const char* shown;
  } steps[] = {
      {&red, "r--"},   {&red, "rr-"},   {&red, "rrr"},    // the first pass as it comes
      {&green, "rrr"}, {&green, "rrr"}, {&green, "ggg"},  // the next one once whole
      {&blue, "ggg"},  {&cut, "ggg"},   {&blue, "ggg"},   // a strip went missing: not shown
      {&blue, "ggg"},  {&blue, "ggg"},  {&blue, "bbb"},
  };
  const Rects strips[] = {{{0, 0, 3, 3}}, {{0, 3, 3, 6}}, {{0, 6, 3, 9}}};
  int step = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE("step " + std::to_string(step));
    tick += 500;  // the pause after a pass, or after a last strip that failed
    panel.images.push_back(*s.answer);
    const Rects asked = Fetch(*e);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), strips[step % 3][0]) << "the strips and their order stay";
    Painted p(*e);
    std::string shown;
    for (int strip = 0; strip < 3; ++strip) {
      const int colour = p.At(1, strip * 3 + 1);
      shown += colour == 0xF800 ? 'r' : colour == 0x07E0 ? 'g' : colour == 0x001F ? 'b' : '-';
      for (int y = strip * 3; y < strip * 3 + 3; ++y)
        EXPECT_EQ(p.At(0, y), p.At(3, strip * 3 + 1)) << "one colour in strip " << strip;
    }
    EXPECT_EQ(shown, s.shown);
    ++step;
  }
}

}  // namespace

namespace {

constexpr int kNotLive = AskMoments::kNotLive;

// What dates a panel-drawn picture. A table: once its first pass is whole,
// the first strip of the last whole pass; before, rows stand empty, and an
// empty table would say the panel has no alarms there. The sign, fetched
// whole at each ask: the ask whose picture came. Until then either stands
// for no answer, and so again on a new visit, which takes no strip asked
// on the visit before. Each step takes the answer to the request asked last
// at a refresh, which asks the next; asks lie 10 s apart, so a date names
// its ask. Answers: r, g, b a picture of that colour; "silent" none within
// the time-out; "none" no picture.
TEST_F(AlarmVariants, APanelDrawnPictureIsAsOldAsTheOldestPartItShows) {
  const std::vector<uint8_t> red = Record(4, 3, 0xF800), green = Record(4, 3, 0x07E0), blue = Record(4, 3, 0x001F);
  const std::vector<uint8_t> silent, none;
  struct Step {
    const std::vector<uint8_t>* answer;
    int datedBy;  // the ask whose moment dates the picture
  };
  struct Case {
    const char* what;
    uint32_t code;
    int height;
    std::vector<Step> steps;
    // After a new visit, the picture after each answer of red: the visit's
    // first ask counted as 0.
    std::vector<int> visit;
  } cases[] = {
      {"a table", kHistory, 9,
       {
           {&silent, kNotLive}, {&silent, kNotLive},  // nothing came
           {&none, kNotLive},                         // the panel gave no picture
           {&red, kNotLive},    {&red, kNotLive},    {&red, 3},  // the first pass whole: its first strip
           {&green, 3},         {&silent, 3},        {&green, 3},  // the first pass stays shown
           {&green, 6},  // the second pass is whole: its first strip was ask 6
           {&silent, 6},        {&blue, 6},          {&blue, 6}, {&blue, 11},  // ask 10 went unanswered
       },
       {kNotLive, kNotLive, 0}},
      {"the sign", kSign, 3,
       {{&silent, kNotLive}, {&none, kNotLive}, {&red, 2}, {&silent, 2}, {&none, 2}, {&red, 5}},
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropDeferredPanelRequests();  // what the last element left asking
    panel.images.clear();
    auto e = MakeVariant<CElement>(kModelCE, c.code, Box(0, 0, 4, c.height));
    ASSERT_TRUE(e);
    AskMoments asks;
    auto refresh = [&] {
      tick += 500;  // no pause between passes holds the next ask back
      e->Refresh();
    };
    asks.Refresh(refresh);
    for (const Step& s : c.steps) {
      SCOPED_TRACE("ask " + std::to_string(asks.Count()));
      // The plain request follows a compressed one left unanswered: the
      // panel answers it with nothing when it has no picture.
      panel.ClearAnswers();
      if (s.answer == &none) panel.Answer(panel_request::kImage, PanelAnswer::Bytes({}));
      panel.images.push_back(*s.answer);
      EXPECT_EQ(asks.Answer(*e, refresh), s.datedBy);
    }
    // The visit is started as the screen's walk finds the element, through
    // its one start; the request asked on the visit before runs unanswered.
    StartElementVisit(*e);
    EXPECT_EQ(kNotLive, asks.DatedBy(e->Reads().Date())) << "a new visit shows nothing of the panel's yet";
    const int visitAsk = asks.Count() + 1;
    asks.Answer(*e, refresh);
    for (const int datedBy : c.visit) {
      panel.images.push_back(red);
      EXPECT_EQ(asks.Answer(*e, refresh), datedBy == kNotLive ? kNotLive : visitAsk + datedBy);
    }
  }
}

}  // namespace
