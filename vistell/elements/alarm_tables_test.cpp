// The alarm tables and the moving sign over a hand-filled alarm table: rows
// per event count and scroll position, "O" when the event's level bit is the
// alarm's on level, one row more than the visible rows for the current and
// frequency tables, totals of 0 for an empty source, and the sign's offset
// under an injected clock.
#include "vistell/elements/alarm_tables.h"

#include <gtest/gtest.h>

#include "platform/byte_io.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "vistell/core/project_gfx_source.h"
#include "vistell/core/alarm_service.h"
#include "vistell/core/globals.h"
#include "vistell/core/picture_bank.h"
#include "vistell/core/screen_visit.h"
#include "vistell/elements/testing/element_test_util.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_draw.h"

namespace {

constexpr int kFont = 1;
constexpr int kPictureWidth = 20;
constexpr int kBack = 0xFFFF;

// Alarm i has colour 0x0100 + i, a message picture (key 1000 + i) filled
// with ink, and is active at level 1.
class AlarmTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.initialised());
    ASSERT_EQ(GfxLoadSystemFontFile(platform::JoinPath(platform::ProgramFolder(), "STD_Fonts_A.bin").c_str()), 1);
    GfxInitSystemFonts(0);
    rowHeight_ = GfxGetTextHeight("A", kFont);
    ASSERT_GT(rowHeight_, 3);
    g_TotalLanguage = 0;
    g_PictureBank[3] = &bank_;
    UseLoadedProjectForGfx();
    AllocAlarmTable();
    platform::SetTickSource([this] { return now_; });
  }
  void TearDown() override {
    platform::SetTickSource(nullptr);
    FreeAlarmTable();
    g_PictureBank[3] = nullptr;
    GfxUnloadSystemFonts();
  }

  AlarmTable& Table(int alarms, int active, bool messages = true) {
    platform::ScopedLock hold(AlarmTableLock());
    AlarmTable& t = *g_AlarmTable;
    t.alarmCount = static_cast<uint16_t>(alarms);
    t.records.assign(static_cast<size_t>(alarms), AlarmRecord{});
    t.messageFont = kFont;
    t.messageCount = 0;
    // One block of ink-filled one-bit pictures, each stored under its offset.
    const size_t record = (12 + static_cast<size_t>((kPictureWidth + 7) / 8 * rowHeight_) + 3) / 4 * 4;
    std::vector<uint8_t> block;
    for (int i = 0; i < alarms; ++i) {
      std::vector<uint8_t> rows(static_cast<size_t>((kPictureWidth + 7) / 8 * rowHeight_), 0xFF);
      std::vector<uint8_t> picture = MakePicture(kPictureWidth, rowHeight_, 1, rows);
      picture.resize(record, 0);
      block.insert(block.end(), picture.begin(), picture.end());
    }
    const size_t length = block.size();
    block.insert(block.end(), {'\r', '\n'});
    ProjectCursor cursor(block.data(), block.size());
    bank_.Clear();
    EXPECT_EQ(bank_.ReadPictureBlocks(cursor, static_cast<long long>(length)), 0);
    for (int i = 0; i < alarms; ++i) {
      AlarmRecord& r = t.records[static_cast<size_t>(i)];
      r.colour = 0x0100u + static_cast<uint32_t>(i);
      r.onLevel = 1;
      r.status = i < active ? 0x01 : 0x00;
      r.occurrences = static_cast<uint16_t>(i + 1);
      if (messages) {
        r.textOffset = static_cast<int32_t>(record) * i;
        ++t.messageCount;
        t.parseCursor = static_cast<uint16_t>(i);
      }
    }
    t.activeCount = static_cast<uint16_t>(std::min(active, alarms));
    return t;
  }
  void Events(const std::vector<uint16_t>& words) {
    platform::ScopedLock hold(AlarmTableLock());
    AlarmTable& t = *g_AlarmTable;
    t.events.assign(words.size() + 4, AlarmEvent{});
    t.eventAlarms.assign(words.size() + 4, 0);
    for (size_t i = 0; i < words.size(); ++i) {
      t.eventAlarms[i] = words[i];
      t.events[i].dateTime = (3u << 24) | (14u << 18) | (12u << 12) | (30u << 6) | static_cast<uint32_t>(i);
      t.events[i].year = 2026;
    }
    t.eventTotal = static_cast<uint16_t>(words.size());
  }
  // A table of `rows` visible rows (plus `extra` pixels, less than a row).
  template <typename T>
  std::unique_ptr<T> Make(uint32_t code, int rows, KeyList more = {}, int extra = 0) {
    KeyList keys = {{"X", "0"}, {"Y", "0"}, {"Width", "300"},
                    {"Height", std::to_string(g_GfxScrollBarWidth + rows * rowHeight_ + extra)}};
    keys.insert(keys.end(), more.begin(), more.end());
    if (std::none_of(keys.begin(), keys.end(), [](const auto& k) { return k.first == "ShowTime"; }))
      keys.push_back({"ShowTime", "0"});
    keys.push_back({"StateColor", "0"});
    return MakeElement<T>(code, keys, {{{"BgColor", std::to_string(kBack)}}});
  }
  GfxContext* Painted(CElement& e) {
    ctxHandle_ = GfxMakeContext(e.GetDrawingWidth(), e.GetDrawingHeight());
    ctx_ = ctxHandle_.get();
    GfxClearContext(ctx_, g_GfxTransparentKey);
    e.Paint(ctx_);
    return ctx_;
  }
  // The colour of the picture of the row, or -1 when the row shows none.
  int RowColour(int row, int x = 5) const {
    const int pixel = ContextPixel(ctx_, x, row * rowHeight_ + 2);
    return pixel >= 0x0100 && pixel < 0x0200 ? pixel : -1;
  }
  ~AlarmTableTest() override {
    ctxHandle_.reset();
  }

  GfxSession session_{65536};
  CPrivateAVISBitmap bank_;
  GfxContextHandle ctxHandle_;
  GfxContext* ctx_ = nullptr;
  int rowHeight_ = 0;
  uint32_t now_ = 100000;
};

TEST_F(AlarmTableTest, HistoryRowsFollowTheEventsAndTheScrollPosition) {
  Table(4, 0);
  Events({0x8000, 0x0001, 0x8002});
  auto table = Make<CAlarmPart1Box>(0x1000B, 10, {{"ShowTime", "1"}});
  ASSERT_TRUE(table);
  ASSERT_EQ(table->GetScrollBar().vPage, 10);
  table->Refresh();
  EXPECT_EQ(table->GetRowAlarms(), (std::vector<uint16_t>{0x8000, 0x0001, 0x8002}));
  ASSERT_EQ(table->GetRowStamps().size(), 18u);
  EXPECT_EQ(platform::LoadU32LE(table->GetRowStamps().data() + 6) & 0x3F, 1u);
  Painted(*table);
  EXPECT_EQ(table->GetScrollBar().vTotal, 3u);
  table->ScrollBar().vPosition = 1;
  table->Refresh();
  EXPECT_EQ(table->GetRowAlarms(), (std::vector<uint16_t>{0x0001, 0x8002}));
}

// At the first row and column, thumbs at the arrows and filling the tracks,
// nothing counted, the event table without the rows it copied then. Its first
// copy is of the rows under the thumb, which a thumb filling the track takes
// to the end: never the first page under a thumb at the end.
TEST_F(AlarmTableTest, ATableShownAgainStartsAsItsLayoutLeftIt) {
  Table(10, 8);
  Events({0x8000, 0x0001, 0x8002, 0x0003, 0x8004, 0x0005, 0x8006, 0x0007});
  std::unique_ptr<CAlarmTableBox> tables[] = {Make<CAlarmPart1Box>(0x1000B, 5, {{"ShowTime", "1"}}),
                                              Make<CAlarmPart2Box>(0x2000B, 5),
                                              Make<CAlarmPart3Box>(0x3000B, 5)};
  for (size_t i = 0; i < std::size(tables); ++i) {
    auto& table = tables[i];
    SCOPED_TRACE("table " + std::to_string(i + 1));
    ASSERT_TRUE(table);
    table->Refresh();
    Painted(*table);
    const int w = table->GetDrawingWidth(), h = table->GetDrawingHeight(), b = g_GfxScrollBarWidth;
    table->ScrollBar().vPosition = 1;
    table->ScrollBar().hPosition = 1;
    table->Refresh();
    Painted(*table);
    ASSERT_NE(table->GetScrollBar().vTotal, 0u);
    // Found as the screen's walk finds it.
    auto* visit = dynamic_cast<ScreenVisitStart*>(static_cast<CElement*>(table.get()));
    ASSERT_NE(visit, nullptr);
    visit->StartVisit();
    const GfxScrollBar& bar = table->GetScrollBar();
    EXPECT_EQ(0u, bar.vPosition);
    EXPECT_EQ(0u, bar.hPosition);
    EXPECT_EQ(b, bar.vThumbY);
    EXPECT_EQ(b, bar.hThumbX);
    EXPECT_EQ(h - 3 * b, bar.vThumbLength);
    EXPECT_EQ(w - 3 * b, bar.hThumbLength);
    EXPECT_EQ(0u, bar.vTotal);
    EXPECT_EQ(0u, bar.hTotal);
    EXPECT_TRUE(table->IsDirty());
    if (auto* history = dynamic_cast<CAlarmPart1Box*>(table.get())) {
      EXPECT_TRUE(history->GetRowAlarms().empty()) << "rows copied on the visit before";
      EXPECT_TRUE(history->GetRowStamps().empty()) << "their times";
      history->Refresh();
      EXPECT_EQ(history->GetRowAlarms(), (std::vector<uint16_t>{0x0003, 0x8004, 0x0005, 0x8006, 0x0007}));
    }
  }
}

TEST_F(AlarmTableTest, OWhenTheLevelBitIsTheOnLevelElseX) {
  Table(2, 0);
  g_AlarmTable->records[1].onLevel = 0;
  // Alarm 0 on at 1 (O), alarm 0 going (X), alarm 1 on at 0 (O), alarm 1 at 1 (X).
  Events({0x8000, 0x0000, 0x0001, 0x8001});
  auto table = Make<CAlarmPart1Box>(0x1000B, 6);
  ASSERT_TRUE(table);
  table->Refresh();
  Painted(*table);
  // The mark cell of each row, against the letter drawn alone on the background.
  const char* want[] = {"O", "X", "O", "X"};
  const GfxContextHandle letterHandle = GfxMakeContext(20, rowHeight_);
  GfxContext* letter = letterHandle.get();
  for (int row = 0; row < 4; ++row) {
    GfxClearContext(letter, kBack);
    GfxSetFont(letter, kFont);
    GfxSetPenColour(letter, 0x0100 + (row < 2 ? 0 : 1));
    GfxDrawText(letter, 2, 0, want[row]);
    bool same = true;
    // The outline of the table runs along its left and top edges.
    for (int y = row == 0 ? 1 : 0; y < rowHeight_; ++y)
      for (int x = 1; x < GfxGetTextWidth("X", 0, kFont) + 2; ++x)
        same = same && ContextPixel(letter, x, y) == ContextPixel(ctx_, x, row * rowHeight_ + y);
    EXPECT_TRUE(same) << "row " << row << " shows " << want[row];
  }
}

TEST_F(AlarmTableTest, AnEventBeyondTheAlarmsEndsTheRowsInRed) {
  Table(2, 0);
  Events({0x8000, 0x0007, 0x8001});
  auto table = Make<CAlarmPart1Box>(0x1000B, 6);
  ASSERT_TRUE(table);
  table->Refresh();
  Painted(*table);
  auto redIn = [&](int row) {
    for (int y = row * rowHeight_; y < (row + 1) * rowHeight_; ++y)
      for (int x = 0; x < 200; ++x)
        if (ContextPixel(ctx_, x, y) == g_GfxBrightRedColour) return true;
    return false;
  };
  EXPECT_FALSE(redIn(0));
  EXPECT_TRUE(redIn(1));
  for (int x = 1; x < 200; ++x) ASSERT_EQ(ContextPixel(ctx_, x, 2 * rowHeight_ + 2), kBack) << "no row after it";
}

TEST_F(AlarmTableTest, CurrentAlarmsPaintOneRowMoreThanVisible) {
  platform::ScopedLock hold(AlarmTableLock());
  Table(10, 8);
  auto table = Make<CAlarmPart2Box>(0x2000B, 5, {}, rowHeight_ - 1);
  ASSERT_TRUE(table);
  Painted(*table);
  for (int row = 0; row < 6; ++row) EXPECT_EQ(RowColour(row), 0x0100 + row) << row;
  EXPECT_EQ(table->GetScrollBar().vTotal, 8u);
  // Scrolled by two: alarms 2 to 7.
  table->ScrollBar().vPosition = 2;
  Painted(*table);
  for (int row = 0; row < 6; ++row) EXPECT_EQ(RowColour(row), 0x0102 + row) << row;
  // Inactive alarms and alarms without a message are not listed.
  g_AlarmTable->records[3].status = 0x11;
  g_AlarmTable->records[4].textOffset = -1;
  table->ScrollBar().vPosition = 0;
  Painted(*table);
  const int want[] = {0x0100, 0x0101, 0x0102, 0x0105, 0x0106, 0x0107};
  for (int row = 0; row < 6; ++row) EXPECT_EQ(RowColour(row), want[row]) << row;
}

TEST_F(AlarmTableTest, FrequencyTotalCountsUpToTheFirstAlarmBelowTheRows) {
  platform::ScopedLock hold(AlarmTableLock());
  Table(22, 0);
  g_AlarmTable->records[1].occurrences = 0;
  g_AlarmTable->records[5].occurrences = 0;
  auto table = Make<CAlarmPart3Box>(0x3000B, 5, {}, rowHeight_ - 1);
  ASSERT_TRUE(table);
  Painted(*table);
  // The rows walked from the first: listed alarms up to the first one below
  // the six painted rows.
  EXPECT_EQ(table->GetScrollBar().vTotal, 7u);
  const int want[] = {0x0100, 0x0102, 0x0103, 0x0104, 0x0106, 0x0107};
  for (int row = 0; row < 6; ++row) EXPECT_EQ(RowColour(row), want[row]) << row;
  // The thumb filled the track: laid out against the far arrow, the table
  // moves to the end of what it has counted so far.
  EXPECT_EQ(table->GetScrollBar().vPosition, 2u);

  auto all = Make<CAlarmPart3Box>(0x3000B, 5, {{"DisplayZero", "1"}}, rowHeight_ - 1);
  ASSERT_TRUE(all);
  Painted(*all);
  EXPECT_EQ(RowColour(1), 0x0101) << "a count of 0 is listed with DisplayZero";
}

// Rows wider than the table: it still opens at its first column, so alarm 2
// reads "002" from two pixels in, as the number text of the row says.
TEST_F(AlarmTableTest, CurrentAlarmsOpenAtTheFirstColumn) {
  Table(3, 3);
  auto table = Make<CAlarmPart2Box>(0x2000B, 3, {{"Width", "60"}, {"ShowAlarmNumber", "1"}});
  ASSERT_TRUE(table);
  for (int frame = 0; frame < 3; ++frame) Painted(*table);
  const GfxScrollBar& bar = table->GetScrollBar();
  ASSERT_GT(bar.hTotal, static_cast<uint32_t>(bar.hPage)) << "rows wider than the visible columns";
  EXPECT_EQ(bar.hPosition, 0u);
  // The text alone, drawn where the row puts it, against the row as painted.
  const int w = table->GetDrawingWidth();
  GfxScopedContext alone(w, 2 * rowHeight_);
  ASSERT_TRUE(alone);
  GfxClearContext(alone.get(), kBack);
  GfxSetFont(alone.get(), kFont);
  GfxSetPenColour(alone.get(), 0x0101);
  GfxDrawText(alone.get(), 2, rowHeight_, "002");
  const int textWidth = GfxGetTextWidth("002", 3, kFont);
  ASSERT_GT(textWidth, 0);
  int ink = 0;
  for (int y = rowHeight_; y < 2 * rowHeight_; ++y)
    for (int x = 1; x < 2 + textWidth + 4; ++x) {  // inside the outline
      const bool want = ContextPixel(alone.get(), x, y) != kBack;
      ink += want;
      EXPECT_EQ(ContextPixel(ctx_, x, y) != kBack, want) << x << ", " << y;
    }
  EXPECT_GT(ink, 0);
}

TEST_F(AlarmTableTest, EmptySourcesSetBothTotalsToZero) {
  platform::ScopedLock hold(AlarmTableLock());
  Table(10, 8);
  Events({0x8000, 0x8001});
  auto history = Make<CAlarmPart1Box>(0x1000B, 5);
  auto current = Make<CAlarmPart2Box>(0x2000B, 5);
  auto frequency = Make<CAlarmPart3Box>(0x3000B, 5);
  ASSERT_TRUE(history && current && frequency);
  history->Refresh();
  for (CAlarmTableBox* t : {static_cast<CAlarmTableBox*>(history.get()), static_cast<CAlarmTableBox*>(current.get()),
                            static_cast<CAlarmTableBox*>(frequency.get())}) {
    Painted(*t);
    EXPECT_NE(t->GetScrollBar().vTotal, 0u);
    EXPECT_NE(t->GetScrollBar().hTotal, 0u);
  }
  g_AlarmTable->eventTotal = 0;
  g_AlarmTable->activeCount = 0;
  g_AlarmTable->messageCount = 0;
  for (CAlarmTableBox* t : {static_cast<CAlarmTableBox*>(history.get()), static_cast<CAlarmTableBox*>(current.get()),
                            static_cast<CAlarmTableBox*>(frequency.get())}) {
    Painted(*t);
    EXPECT_EQ(t->GetScrollBar().vTotal, 0u);
    EXPECT_EQ(t->GetScrollBar().hTotal, 0u);
  }
}

TEST_F(AlarmTableTest, ArrowsStepTheRowsOnThePcOnly) {
  Table(10, 8);
  auto table = Make<CAlarmPart2Box>(0x2000B, 5);
  ASSERT_TRUE(table);
  Painted(*table);
  ASSERT_EQ(table->GetScrollBar().vTotal, 8u);
  table->ScrollBar().vPosition = 0;
  const int w = table->GetDrawingWidth(), h = table->GetDrawingHeight();
  const int b = g_GfxScrollBarWidth;
  // The down arrow, then the up arrow.
  EXPECT_EQ(table->PenDown(w - b / 2, h - b - b / 2), 1);
  EXPECT_EQ(table->GetScrollBar().vPosition, 1u);
  EXPECT_EQ(table->PenUp(w - b / 2, h - b - b / 2), 1);
  table->PenDown(w - b / 2, b / 2);
  table->PenUp(0, 0);
  EXPECT_EQ(table->GetScrollBar().vPosition, 0u);
  // A move without a press does nothing; a press on the rows is taken too.
  EXPECT_EQ(table->PenMove(w - b / 2, h / 2), 1);
  EXPECT_EQ(table->GetScrollBar().vPosition, 0u);
  EXPECT_EQ(table->PenDown(10, 10), 1);
  table->PenUp(10, 10);

  // Turned by 90 degrees: the press lands where the arrow is drawn on the screen.
  auto turned = Make<CAlarmPart2Box>(0x2000B, 5);
  ASSERT_TRUE(turned);
  // Width and height are the turned element's on the screen.
  turned = MakeElement<CAlarmPart2Box>(
      0x2000B, {{"X", "100"}, {"Y", "50"}, {"Width", std::to_string(h)}, {"Height", std::to_string(w)},
                {"nAngle", "90"}, {"ShowTime", "0"}, {"StateColor", "0"}},
      {{{"BgColor", std::to_string(kBack)}}});
  ASSERT_EQ(turned->GetDrawingWidth(), w);
  Painted(*turned);
  turned->ScrollBar().vPosition = 0;
  const RECT& r = turned->GetRect();
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // The unturned box's down-arrow point, turned by the element's angle.
  const POINT local{cx - w / 2 + (w - b / 2), cy - h / 2 + (h - b - b / 2)};
  POINT screen{};
  GfxRotatePoint(&local, &screen, cx, cy, 90);
  turned->PenDown(screen.x, screen.y);
  EXPECT_EQ(turned->GetScrollBar().vPosition, 1u);
}

TEST_F(AlarmTableTest, SignMovesEveryMoveTimeAndWrapsByAPass) {
  platform::ScopedLock hold(AlarmTableLock());
  Table(3, 2);
  // One pass: two pictures of 20 pixels plus 10 each.
  auto sign = MakeElement<CAlarmPart4Box>(0x4000B, {{"X", "0"}, {"Y", "0"}, {"Width", "100"}, {"Height", "30"},
                                                    {"MoveCount", "7"}, {"MoveTime", "50"}, {"Direction", "0"}},
                                          {{{"BgColor", std::to_string(kBack)}}});
  ASSERT_TRUE(sign);
  EXPECT_EQ(sign->MeasureBanner(), 60);
  // The first refresh sees the count change and stands still.
  sign->Refresh();
  EXPECT_EQ(sign->GetOffset(), 0u);
  std::vector<uint32_t> offsets;
  for (int i = 0; i < 25; ++i) {
    now_ += 51;
    sign->Refresh();
    offsets.push_back(sign->GetOffset());
  }
  EXPECT_EQ(offsets[0], 7u);
  // Below the limit L + W = 160 it grows by 7; from 161 it drops by L - 7.
  EXPECT_EQ(offsets[22], 161u);
  EXPECT_EQ(offsets[23], 108u);
  // Not yet MoveTime: no step.
  now_ += 10;
  sign->Refresh();
  EXPECT_EQ(sign->GetOffset(), offsets[24]);
  // A change of the active count holds the band for one refresh.
  g_AlarmTable->records[2].status = 0x01;
  g_AlarmTable->activeCount = 3;
  now_ += 51;
  sign->Refresh();
  EXPECT_EQ(sign->GetOffset(), offsets[24]);
  EXPECT_EQ(sign->MeasureBanner(), 90);
  // Painted: the band enters at the right edge.
  Painted(*sign);
  bool ink = false;
  for (int x = 0; x < 100; ++x) ink = ink || (ContextPixel(ctx_, x, 5) >= 0x0100 && ContextPixel(ctx_, x, 5) < 0x0200);
  EXPECT_TRUE(ink);
}

TEST_F(AlarmTableTest, SignDirectionsAndTransparency) {
  Table(3, 2);
  auto right = MakeElement<CAlarmPart4Box>(0x4000B, {{"Width", "100"}, {"Height", "40"}, {"Direction", "1"},
                                                     {"ShowAlarmNumber", "1"}});
  auto up = MakeElement<CAlarmPart4Box>(0x4000B, {{"Width", "100"}, {"Height", "40"}, {"Direction", "2"}});
  auto still = MakeElement<CAlarmPart4Box>(0x4000B, {{"Width", "100"}, {"Height", "40"}, {"Direction", "4"}});
  auto clear = MakeElement<CAlarmPart4Box>(0x4000B, {{"Width", "100"}, {"Height", "40"}, {"Style", "3"}});
  ASSERT_TRUE(right && up && still && clear);
  char number[8];
  std::snprintf(number, sizeof number, "%03u", 1u);
  const int numberWidth = GfxGetTextWidth(number, 0, kFont);
  EXPECT_EQ(right->MeasureBanner(), 2 * (numberWidth + 10 + kPictureWidth + 10));
  EXPECT_EQ(up->MeasureBanner(), 2 * rowHeight_);
  EXPECT_EQ(still->MeasureBanner(), 0);
  // Style 16 leaves every pixel outside the band transparent.
  Painted(*clear);
  EXPECT_EQ(ContextPixel(ctx_, 2, 35), g_GfxTransparentKey);
}

}  // namespace
