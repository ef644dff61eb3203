// History cell texts worked out from the field rules (digits cut or padded
// to IntNum + DotNum, the point DotNum digits from the right, "?" for BCD
// digits above 9, the sign nibble of signed BCD), replies checked against
// their length, rows per panel total and the rows that fit.
#include "vistell/elements/history_tables.h"
#include "vistell/core/screen_visit.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>

#include "platform/byte_io.h"
#include "platform/folders.h"
#include "vistell/core/project_gfx_source.h"
#include "vistell/core/globals.h"
#include "vistell/core/history_service.h"
#include "vistell/core/picture_bank.h"
#include "vistell/core/testing/ask_moments_test_util.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/elements/testing/element_test_util.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/gfx/system_font.h"

namespace {

// The colour, width and titles stay at their defaults. memLen is one more than the field's length
// in words: 2 describes a one-word field, 3 a two-word one, and 1 a field with no words at all.
HistoryColumn Column(uint8_t memFmt, uint8_t memLen, uint8_t intNum, uint8_t dotNum, bool zeros = false,
                     uint8_t memPos = 0) {
  HistoryColumn c;
  c.memFmt = memFmt;
  c.memLen = memLen;
  c.intNum = intNum;
  c.dotNum = dotNum;
  c.fillZero = zeros;
  c.memPos = memPos;
  return c;
}

// A refusal comes back as "(none)", so a case can tell it from a field that is accepted but has an
// empty text, as memFmt 5 has.
std::string Cell(std::vector<uint16_t> record, const HistoryColumn& c) {
  std::string text;
  if (!HistoryFieldText(record.data(), static_cast<uint16_t>(record.size()), c, &text)) return "(none)";
  return text;
}

// Low and High split a float's bit pattern into two record words, and the cases store them low
// word first. For 5.5f, bits 0x40B00000, Low gives 0x0000 and High gives 0x40B0.
uint16_t Low(float f) { return static_cast<uint16_t>(std::bit_cast<uint32_t>(f)); }
uint16_t High(float f) { return static_cast<uint16_t>(std::bit_cast<uint32_t>(f) >> 16); }

// Each case runs one record through Cell and compares the whole text. The raw words matter: 0xFFFB
// reads as -5 under memFmt 2 and as 65531 under memFmt 3, while 0xF123 under memFmt 7 gives its
// top nibble to the sign and leaves the digits 123.
TEST(HistoryCell, TextsByFormat) {
  struct {
    const char* what;
    std::vector<uint16_t> record;
    // Arguments are memFmt, memLen, intNum, dotNum, zeros, memPos. With intNum 3, dotNum 2 and
    // zeros, the value 5 is padded to the five digits 00005 and the point goes in two from the
    // right, giving 000.05.
    HistoryColumn column;
    const char* text;
  } cases[] = {
      {"unsigned, zeros and a point", {5}, Column(3, 2, 3, 2, true), "000.05"},
      {"unsigned, a point without zeros", {5}, Column(3, 2, 3, 2), "0.05"},
      {"too many digits lose the leading ones (0x0012004B is 1179723)", {0x4B, 0x12}, Column(3, 3, 3, 0), "723"},
      {"BCD with a digit above 9", {0x12A4}, Column(1, 2, 4, 0), "?"},
      {"BCD", {0x1234}, Column(1, 2, 4, 0), "1234"},
      {"signed BCD", {0xF123}, Column(7, 2, 3, 0), "-123"},
      {"signed BCD with a bad digit", {0xF1A3}, Column(7, 2, 3, 0), "?"},
      {"signed word", {0xFFFB}, Column(2, 2, 3, 0), "-5"},
      {"signed word with zeros", {0xFFFB}, Column(2, 2, 3, 0, true), "-005"},
      {"unsigned word stays positive", {0xFFFB}, Column(3, 2, 5, 0), "65531"},
      {"double word, low word first", {0x0000, 0x0001}, Column(3, 3, 6, 0), "65536"},
      {"hexadecimal", {0x001A}, Column(4, 2, 4, 0, true), "001A"},
      {"float rounded to its decimals", {Low(12.345f), High(12.345f)}, Column(6, 3, 3, 2), "12.35"},
      {"negative float", {Low(-1.5f), High(-1.5f)}, Column(6, 3, 2, 1), "-1.5"},
      {"float padded", {Low(5.5f), High(5.5f)}, Column(6, 3, 3, 1, true), "005.5"},
      {"string, low byte first", {0x4241, 0x4443, 0x4645, 0x4847}, Column(9, 5, 0, 0), "ABCDEFGH"},
      {"string ends at a zero", {0x4241, 0x0043, 0x4645}, Column(9, 4, 0, 0), "ABC"},
      {"field at its word offset", {1, 2, 7}, Column(3, 2, 1, 0, false, 2), "7"},
      {"a kind without text", {5}, Column(5, 2, 3, 0), ""},
      {"no words", {5}, Column(3, 1, 3, 0), "(none)"},
      {"more words than the record", {5, 6}, Column(3, 4, 3, 0), "(none)"},
      {"a field running past its record", {5, 6, 7}, Column(3, 3, 3, 0, false, 2), "(none)"},
      {"three words of a number", {5, 6, 7}, Column(3, 4, 3, 0), "(none)"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the case's label
  // tells which one it was.
  for (const auto& c : cases) EXPECT_EQ(Cell(c.record, c.column), c.text) << c.what;
}

TEST(HistoryCell, LongStringsAreCutToTheCellBuffer) {
  // Both bytes of each word are 'Z', so the byte order cannot affect the result and the length
  // alone is tested. memLen 41 covers all 40 words, or 80 characters, of which 62 remain.
  std::vector<uint16_t> record(40, 0x5A5A);
  EXPECT_EQ(Cell(record, Column(9, 41, 0, 0)), std::string(62, 'Z'));
  EXPECT_EQ(Cell(record, Column(9, 42, 0, 0)), "(none)") << "41 words in a 40-word record";
}

// A request-33 reply: head, optional stamps, records of big-endian words.
std::vector<uint8_t> Reply(uint32_t count, uint32_t total, bool stamped, const std::vector<uint16_t>& words) {
  // The head is 24 bytes: the stamp flag at byte 6, the count at byte 12, the total at byte 16.
  // Its numbers are little-endian, unlike the record words after it. Count and words are
  // independent arguments, so a test can announce more than it delivers.
  platform::ByteWriter out;
  out.Zeros(6);
  out.U8(stamped ? 1 : 0);
  out.Zeros(5);
  out.U32LE(count);
  out.U32LE(total);
  out.U32LE(0);
  if (stamped) {
    // The cap keeps a count of 0xFFFFFFFF from writing billions of stamps, and keeps i within the
    // six low bits it is given in the stamp.
    for (uint32_t i = 0; i < std::min<uint32_t>(count, 64); ++i) {
      // The record's index sits in the lowest six bits, so a test can tell which stamp it is
      // looking at. The fields above it are the same for all stamps.
      out.U32LE((1u << 24) | (2u << 18) | (3u << 12) | (4u << 6) | i);
      out.U16LE(2026);
    }
  }
  for (uint16_t w : words) out.U16BE(w);
  return out.Release();
}

TEST(HistoryReply, CheckedAgainstItsLengthAndTheRowsInView) {
  HistoryRecords r;
  // The reply is 24 bytes of head, 2 x 6 of stamps and 2 x 2 x 2 of records, 44 in all. The
  // refusals below cut this length or lower the row limit.
  std::vector<uint8_t> good = Reply(2, 9, true, {0x0102, 0x0304, 0x0506, 0x0708});
  ASSERT_TRUE(ReadHistoryRecords(good.data(), good.size(), 2, 10, r));
  EXPECT_EQ(r.count, 2u);
  EXPECT_EQ(r.panelTotal, 9u);
  EXPECT_EQ(r.words, (std::vector<uint16_t>{0x0102, 0x0304, 0x0506, 0x0708}));
  ASSERT_EQ(r.stamps.size(), 12u);
  // The second stamp starts at byte 6, and its low six bits hold index 1, which shows that the
  // stamps were copied in order.
  EXPECT_EQ(platform::LoadU32LE(r.stamps.data() + 6) & 0x3F, 1u);

  // One fresh object goes through all the refused replies. It must still be empty at the end,
  // since a refusal may not leave a count or words behind.
  HistoryRecords untouched;
  EXPECT_FALSE(ReadHistoryRecords(good.data(), good.size() - 1, 2, 10, untouched)) << "a word short";
  EXPECT_FALSE(ReadHistoryRecords(good.data(), good.size(), 2, 1, untouched)) << "more records than rows";
  EXPECT_FALSE(ReadHistoryRecords(good.data(), 23, 2, 10, untouched)) << "no whole head";
  EXPECT_FALSE(ReadHistoryRecords(nullptr, 0, 2, 10, untouched));
  // The row limit is set as high as the count, so the length check has to do the refusing. The
  // announced size does not fit in 32 bits, so a product computed in 32 bits would wrap; the reply
  // itself has 24 + 64 x 6 = 408 bytes.
  std::vector<uint8_t> huge = Reply(0xFFFFFFFF, 1, true, {});
  EXPECT_FALSE(ReadHistoryRecords(huge.data(), huge.size(), 65535, 0xFFFFFFFF, untouched)) << "a count past the length";
  EXPECT_EQ(untouched.count, 0u);
  EXPECT_TRUE(untouched.words.empty());
  // Without stamps the records follow the head.
  std::vector<uint8_t> plain = Reply(1, 1, false, {0xBEEF});
  // r still holds the twelve stamp bytes of the good reply, so this also checks that a successful
  // read replaces the old contents instead of adding to them.
  ASSERT_TRUE(ReadHistoryRecords(plain.data(), plain.size(), 1, 10, r));
  EXPECT_TRUE(r.stamps.empty());
  EXPECT_EQ(r.words, (std::vector<uint16_t>{0xBEEF}));
}

// The fixture gives both kinds of table one history buffer of two-word records and the system
// fonts. Tests hand replies straight to TakeRecords or let a scripted panel answer the deferred
// requests, then check painted pixels, scroll bar values or the live mark.
class HistoryTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.initialised());
    ASSERT_EQ(GfxLoadSystemFontFile(platform::JoinPath(platform::ProgramFolder(), "STD_Fonts_A.bin").c_str()), 1);
    GfxInitSystemFonts(0);
    // The row height comes from the same font, 1, that the tables are given, so the heights
    // computed from th_ hold whole rows.
    th_ = GfxGetTextHeight("A", 1);
    g_TotalLanguage = 0;
    ClearHistoryBuffers();
    HistoryBuffers.count = 1;
    HistoryBuffers.buffers.resize(1);
    // A record is two words, which is why the replies below carry their values in pairs.
    HistoryBuffers.buffers[0].sample.count = 2;
    HistoryBuffers.buffers[0].ringLength = 100;
  }
  void TearDown() override {
    ClearHistoryBuffers();
    // The picture bank a test puts here is a local of its body and is gone by now, so the global
    // pointer must not outlive it.
    g_PictureBank[3] = nullptr;
    GfxUnloadSystemFonts();
    ctxHandle_.reset();
  }
  // The height is the horizontal bar's width plus rows x th_, so exactly the wished number of rows
  // fits. ReadBuffer counts from 1: "1" is buffers[0].
  std::unique_ptr<CHistoryPart2Box> DataTable(int rows, KeyList more = {}) {
    KeyList keys = {{"X", "0"}, {"Y", "0"}, {"Width", "300"},
                    {"Height", std::to_string(g_GfxScrollBarWidth + rows * th_)}, {"FontSize", "1"}, {"ReadBuffer", "1"}};
    // The extra keys follow the defaults, and a repeated key overrides the earlier one. The test
    // without a buffer relies on this when it passes ReadBuffer 5.
    keys.insert(keys.end(), more.begin(), more.end());
    // The one field shows a record's first word as an unsigned number of up to four digits. Its
    // colour, 31, is what InkInRow is asked to find.
    keys.insert(keys.end(), {{"nField", "1"}, {"MemLen1", "2"}, {"MemFmt1", "3"}, {"MemPos1", "0"},
                             {"FieldColor1", "31"}, {"IntNum1", "4"}, {"DotNum1", "0"}});
    return MakeElement<CHistoryPart2Box>(0x20009, keys, {{{"BgColor", "65535"}, {"FontColor", "0"}}});
  }
  // Each call paints into a new context, and ctx_ merely borrows it from ctxHandle_. Pixels needed
  // after the next Paint must be copied first. Clearing to the transparent key gives unpainted
  // pixels a known value.
  void Paint(CElement& e) {
    ctxHandle_ = GfxMakeContext(e.GetDrawingWidth(), e.GetDrawingHeight());
    ctx_ = ctxHandle_.get();
    GfxClearContext(ctx_, g_GfxTransparentKey);
    e.Paint(ctx_);
  }
  // Rows are counted from the top of the element, so without a title row, row 0 is the first
  // record. The scan skips the first pixel line and column and stops at x 199 of the table's 300.
  bool InkInRow(int row, int colour) const {
    for (int y = row * th_ + 1; y < (row + 1) * th_; ++y)
      for (int x = 1; x < 200; ++x)
        if (ContextPixel(ctx_, x, y) == colour) return true;
    return false;
  }

  // Declared ahead of the context handle, the session is destroyed after it, since members go in
  // reverse order.
  GfxSession session_{65536};
  GfxContextHandle ctxHandle_;
  GfxContext* ctx_ = nullptr;
  int th_ = 0;
};

TEST_F(HistoryTableTest, RowsFollowThePanelTotal) {
  auto table = DataTable(10);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->GetScrollBar().vPage, 10);
  // The buffer is sized at layout, before a reply has come: 10 rows x 2 words.
  EXPECT_EQ(table->GetRecords().size(), 20u);
  HistoryRecords reply;
  std::vector<uint8_t> bytes = Reply(3, 3, false, {11, 0, 22, 0, 33, 0});
  ASSERT_TRUE(ReadHistoryRecords(bytes.data(), bytes.size(), 2, 10, reply));
  table->TakeRecords(reply);
  // The reply's total reaches the shared buffer's counter as soon as the records are taken, before
  // a paint.
  EXPECT_EQ(HistoryBuffers.buffers[0].headCounter, 3u);
  Paint(*table);
  EXPECT_EQ(table->GetScrollBar().vTotal, 3u);
  for (int row = 0; row < 3; ++row) EXPECT_TRUE(InkInRow(row, 31)) << row;
  // The page has room for ten rows, but row 3 must stay blank as the panel holds three records.
  EXPECT_FALSE(InkInRow(3, 31));
  // The panel empties its buffer: both totals go to 0.
  bytes = Reply(0, 0, false, {});
  ASSERT_TRUE(ReadHistoryRecords(bytes.data(), bytes.size(), 2, 10, reply));
  table->TakeRecords(reply);
  Paint(*table);
  EXPECT_EQ(table->GetScrollBar().vTotal, 0u);
  EXPECT_EQ(table->GetScrollBar().hTotal, 0u);
}

// No rows, and bars that show neither the count nor the place of the visit
// before, until this visit's records come.
TEST_F(HistoryTableTest, AScreenShownAgainDrawsAsOnTheFirstVisit) {
  auto table = DataTable(10);
  ASSERT_TRUE(table);
  // The pixels are copied because the next Paint replaces the context. A pixel takes two bytes.
  const auto picture = [&] {
    Paint(*table);
    return std::vector<uint8_t>(ctx_->pixels, ctx_->pixels + 2 * static_cast<size_t>(ctx_->width) * ctx_->height);
  };
  StartElementVisit(*table);
  // This picture, taken before the first reply, is the reference for the second visit.
  const std::vector<uint8_t> first = picture();
  HistoryRecords reply;
  std::vector<uint16_t> words;
  for (uint16_t i = 0; i < 10; ++i) words.insert(words.end(), {i, 0});
  const std::vector<uint8_t> bytes = Reply(10, 50, false, words);
  ASSERT_TRUE(ReadHistoryRecords(bytes.data(), bytes.size(), 2, 10, reply));
  table->TakeRecords(reply);
  picture();
  // The thumb is moved by hand, so the visit has a place as well as a count to forget. The next
  // check proves the picture really differs from the first; without that, the equality after the
  // new visit would show nothing.
  table->ScrollBar().vPosition = 20;
  ASSERT_FALSE(picture() == first);
  ASSERT_EQ(table->GetScrollBar().vTotal, 50u);

  StartElementVisit(*table);
  EXPECT_TRUE(picture() == first);
  EXPECT_EQ(table->GetScrollBar().vPosition, 0u);
}

TEST_F(HistoryTableTest, RowsAreDatedByTheRequestsThePanelAnswered) {
  ScriptedPanelDriver panel;
  auto table = DataTable(10);
  ASSERT_TRUE(table);
  // The scripted answer has no bytes at all. It yields no records, yet it still counts as an
  // answer from the panel.
  ExpectDatedByTheAnswers(
      *table, [&] { table->Refresh(); },
      [&] { panel.historyReplies.push_back(ScriptedPanelDriver::Payload({}, 0)); });
}

// Its rows would show as this visit's, dated by this visit's ask.
TEST_F(HistoryTableTest, AnAnswerOfTheVisitBeforeIsNotShownOnTheNext) {
  ScriptedPanelDriver panel;
  auto table = DataTable(10);
  ASSERT_TRUE(table);
  const auto rowsInk = [&] {
    Paint(*table);
    int rows = 0;
    for (int row = 0; row < 10; ++row) rows += InkInRow(row, 31);
    return rows;
  };
  StartElementVisit(*table);
  // Refresh sends nothing itself but leaves a deferred request. RunDeferredPanelRequests carries
  // it out and returns how many ran, and the answer then waits for the next refresh.
  table->Refresh();
  panel.historyReplies.push_back(ScriptedPanelDriver::Payload(Reply(3, 3, false, {11, 0, 22, 0, 33, 0}), 0));
  ASSERT_EQ(RunDeferredPanelRequests(), 1u);

  // The new visit begins while the first visit's answer is still waiting to be taken. The refresh
  // after it must drop those three rows and ask again, which the count of one request below
  // confirms.
  StartElementVisit(*table);
  table->Refresh();
  EXPECT_EQ(rowsInk(), 0) << "rows answered to the visit before";
  panel.historyReplies.push_back(ScriptedPanelDriver::Payload(Reply(2, 2, false, {44, 0, 55, 0}), 0));
  ASSERT_EQ(RunDeferredPanelRequests(), 1u) << "this visit asks anew";
  table->Refresh();
  EXPECT_EQ(rowsInk(), 2);
  // The last refresh asked again. Dropping that request keeps it from running in a later test.
  DropDeferredPanelRequests();
}

// An empty table would say the panel holds no record: until the rows of
// the visit come, whatever else the panel answered, it is marked.
TEST_F(HistoryTableTest, ATableWaitingForItsRowsIsMarkedUntilTheyCome) {
  std::vector<uint16_t> words;
  for (uint16_t k = 1; k <= 10; ++k) words.insert(words.end(), {k, 0});
  // The last two replies are byte for byte the same. The first of them brings the total of 200
  // that moves the thumb, so its page was asked for another place and stays marked. The next
  // request is made for the new place, and its reply counts as live.
  const struct {
    const char* what;
    std::vector<uint8_t> reply;
    bool live;
  } steps[] = {
      {"a reply with nothing usable", {1, 2}, false},
      {"a page the thumb no longer shows", Reply(10, 200, false, words), false},
      {"the page under the thumb", Reply(10, 200, false, words), true},
  };
  // Both kinds are handled through their shared base class, so the same steps check the data table
  // and the event table.
  const std::vector<std::function<std::unique_ptr<CHistoryTableBox>()>> tables = {
      [&] { return DataTable(10); },
      [&] {
        return MakeElement<CHistoryPart3Box>(
            0x30009, {{"X", "0"}, {"Y", "0"}, {"Width", "300"}, {"Height", std::to_string(g_GfxScrollBarWidth + 10 * th_)},
                      {"ReadBuffer", "1"}, {"MemLen", "2"}, {"MemPos", "0"}, {"MemFmt", "3"}, {"MessageSize", "1"}});
      },
  };
  for (size_t kind = 0; kind < tables.size(); ++kind) {
    SCOPED_TRACE(kind == 0 ? "data table" : "event table");
    ScriptedPanelDriver panel;
    auto table = tables[kind]();
    ASSERT_TRUE(table);
    // The second visit starts with the total and rows the first one left, and must be marked again
    // in the same way.
    for (int visit = 0; visit < 2; ++visit) {
      StartElementVisit(*table);
      table->Refresh();
      EXPECT_FALSE(ShownLiveNow(*table)) << "asked, visit " << visit;
      for (const auto& s : steps) {
        panel.historyReplies.push_back(ScriptedPanelDriver::Payload(s.reply, 0));
        ASSERT_EQ(RunDeferredPanelRequests(), 1u);
        // A refresh takes the waiting answer and asks anew, so each step finds exactly one request
        // to run.
        table->Refresh();
        EXPECT_EQ(s.live, ShownLiveNow(*table)) << s.what << ", visit " << visit;
      }
      DropDeferredPanelRequests();
    }
    // The panel's ring empty: the empty table is the panel's word.
    HistoryBuffers.buffers[0].headCounter = 0;
    // One reply is enough here: a total of 0 leaves no other page to ask for, so the empty table
    // is live at once.
    StartElementVisit(*table);
    table->Refresh();
    panel.historyReplies.push_back(ScriptedPanelDriver::Payload(Reply(0, 0, false, {}), 0));
    ASSERT_EQ(RunDeferredPanelRequests(), 1u);
    table->Refresh();
    EXPECT_TRUE(ShownLiveNow(*table)) << "no record in the ring";
    DropDeferredPanelRequests();
  }
}

// A panel whose history ring holds `total` records, record k (counted from
// 1, the oldest) holding the value k: every request gets the records it
// asks for as the ring holds them at that moment.
class RingPanel : public ScriptedPanelDriver {
 public:
  // Tests raise this between requests, and each answer reads it at the moment it is made.
  uint32_t total = 0;

 protected:
  // Requests other than history ones go to the base class. The first two 16-bit values are
  // skipped, then come the first record, counted from 1, and the number wanted.
  std::optional<PanelAnswer> Scripted(const PanelRequest& r) override {
    if (r.command != panel_request::kHistory) return ScriptedPanelDriver::Scripted(r);
    platform::ByteReader in(r.payload);
    in.U16LE();
    in.U16LE();
    const uint32_t first = in.U32LE(), count = in.U32LE();
    std::vector<uint16_t> words;
    // The answer stops at the ring's end. With a total of 200, asking for 10 records from 191
    // gives 191 to 200, while asking for 10 from 196 gives just five.
    for (uint32_t k = first; k < first + count && k <= total; ++k) words.insert(words.end(), {static_cast<uint16_t>(k), 0});
    // The count is what was really found, two words a record, while the total is the whole ring's.
    return PanelAnswer::Bytes(::Reply(static_cast<uint32_t>(words.size() / 2), total, false, words));
  }
};

// Left for 5 s or 30 s while the ring grew by a record a second: each look
// shows nothing, marked, or the rows that were the ring's newest at the
// picture's date, and that date is young; while the ring stands still, the
// date is the asking of the page shown.
TEST_F(HistoryTableTest, AScreenShownAgainShowsTheNewestPageOrNothing) {
  for (const uint32_t awaySeconds : {5u, 30u}) {
    SCOPED_TRACE(std::to_string(awaySeconds) + " s away");
    RingPanel panel;
    panel.total = 200;
    auto table = DataTable(10);
    ASSERT_TRUE(table);
    // When the panel's total was what, on the time-out clock.
    std::vector<std::pair<uint32_t, uint32_t>> totals;
    // One look is half a second on the time-out clock: run the waiting request, refresh, paint,
    // and check what is visible. It returns the newest value shown, or 0 for an empty table.
    const auto look = [&](bool growing) {
      platform::AdvanceTimeoutClock(500);
      // Growing on every second look adds one record a second, as the looks are 500 ms apart.
      if (growing && totals.size() % 2 == 1) ++panel.total;
      // The time and total are noted before the request runs, so the list tells what the ring held
      // when the answer was made.
      const uint32_t sentAt = platform::TimeoutTickCount();
      totals.push_back({sentAt, panel.total});
      // The requests run before the refresh, so this refresh takes the answer to what an earlier
      // one asked.
      RunDeferredPanelRequests();
      table->Refresh();
      Paint(*table);
      int rows = 0;
      for (int row = 0; row < 10; ++row) rows += InkInRow(row, 31);
      // An empty table is acceptable while it is marked. Returning 0 lets the caller's maximum
      // pass over such looks.
      if (rows == 0) {
        EXPECT_FALSE(ShownLiveNow(*table)) << "an empty table waiting for its rows";
        return 0u;
      }
      // The newest record shown was the ring's newest at the picture's date.
      const PictureDate date = table->Reads().Date();
      EXPECT_TRUE(date.known);
      // The difference is unsigned, so a date before sentAt fails as well: 500 ms earlier wraps to
      // 4294966796, far above the limit.
      if (!growing) {
        // The request stamps its own sending, a tick or two after sentAt on
        // a busy machine; the asking before lies 500 ms back.
        EXPECT_LT(date.at - sentAt, 250u) << "a page asked where the thumb stands";
      }
      // This becomes the total at the latest noted moment not after the picture's date. The signed
      // difference keeps the comparison right when the tick count wraps between the two.
      uint32_t then = 0;
      for (const auto& [at, total] : totals)
        if (static_cast<int32_t>(at - date.at) <= 0) then = total;
      // Row 9 of the two-word records begins at word 18, so records[18] is the value in the bottom
      // row, the newest one shown.
      const std::vector<uint16_t>& records = table->GetRecords();
      EXPECT_EQ(rows, 10);
      EXPECT_GE(records[18], then) << "the newest row shown";
      EXPECT_TRUE(ShownLiveNow(*table));
      return static_cast<uint32_t>(records[18]);
    };
    StartElementVisit(*table);
    table->Refresh();
    uint32_t newest = 0;
    for (int i = 0; i < 6; ++i) newest = look(false);
    ASSERT_EQ(newest, 200u) << "the first visit shows the ring's end";

    // Time and ring move on together while the screen is away, without a request being run in
    // between.
    platform::AdvanceTimeoutClock(awaySeconds * 1000);
    panel.total += awaySeconds;
    StartElementVisit(*table);
    table->Refresh();
    uint32_t shown = 0;
    // The maximum is taken because early looks may show nothing. The ring also gains four records
    // during the eight looks, for example from 205 to 209, so the check below asks for at least
    // the number held on return.
    for (int i = 0; i < 8; ++i) shown = std::max(shown, look(true));
    EXPECT_GE(shown, 200u + awaySeconds) << "this visit's newest rows come";
    DropDeferredPanelRequests();
  }
}

// However long after its last answer, it never marks a healthy link.
TEST_F(HistoryTableTest, ATableWithNothingToAskDatesNothing) {
  ScriptedPanelDriver panel;
  auto table = DataTable(10);
  ASSERT_TRUE(table);
  AskMoments asks;
  const auto refresh = [&] { table->Refresh(); };
  asks.Refresh(refresh);
  panel.historyReplies.push_back(ScriptedPanelDriver::Payload(Reply(1, 1, false, {7, 0}), 0));
  ASSERT_EQ(asks.Answer(*table, refresh), 0);
  // With a ring length of 0 there is nothing to ask for. The request left by the last refresh is
  // still answered below, and the three refreshes after it must add none.
  HistoryBuffers.buffers[0].ringLength = 0;
  panel.historyReplies.push_back(ScriptedPanelDriver::Payload(Reply(0, 0, false, {}), 0));
  asks.Answer(*table, refresh);
  for (int i = 0; i < 3; ++i) asks.Refresh(refresh);
  EXPECT_EQ(RunDeferredPanelRequests(), 0u) << "nothing asked once the buffer holds no record";
  // The table stays live although no new answer dates it, as it has nothing outstanding.
  EXPECT_TRUE(ShownLiveNow(*table));
  DropDeferredPanelRequests();
}

TEST_F(HistoryTableTest, TitleRowOnlyWhenShowTitleIsOne) {
  auto titled = DataTable(10, {{"ShowTitle", "1"}});
  auto two = DataTable(10, {{"ShowTitle", "2"}});
  ASSERT_TRUE(titled && two);
  // The title takes one of the ten rows. ShowTitle "2" takes none, so the value is compared with 1
  // and not just tested for being non-zero.
  EXPECT_EQ(titled->GetScrollBar().vPage, 9);
  EXPECT_EQ(two->GetScrollBar().vPage, 10);
}

TEST_F(HistoryTableTest, NoBufferNoRecordsAndAPressDragsAtOnce) {
  auto none = DataTable(10, {{"ReadBuffer", "5"}});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->GetRecords().empty());
  // With no buffer behind the table, refreshing and painting have no result to compare; they must
  // simply run through.
  none->Refresh();
  Paint(*none);

  auto table = DataTable(15);
  HistoryRecords reply;
  std::vector<uint8_t> bytes = Reply(15, 50, false, std::vector<uint16_t>(30, 1));
  ASSERT_TRUE(ReadHistoryRecords(bytes.data(), bytes.size(), 2, 15, reply));
  table->TakeRecords(reply);
  Paint(*table);
  // From the top, a step by the down arrow would show as a changed position. The paint before this
  // has already laid the bar out for 50 records and a page of 15.
  table->ScrollBar().vPosition = 0;
  // The vertical bar runs down the right edge and ends above the horizontal one, so both presses
  // use x = w - b / 2. The arrow's middle is at h - b - b / 2, and the track ends just above h -
  // 2b.
  const int w = table->GetDrawingWidth(), h = table->GetDrawingHeight(), b = g_GfxScrollBarWidth;
  // On the down arrow: a drag, not a step.
  EXPECT_EQ(table->PenDown(w - b / 2, h - b - b / 2), 1);
  EXPECT_EQ(table->GetScrollBar().vPosition, 0u);
  // Lifting the pen ends the drag, so the next press starts a new one.
  table->PenUp(0, 0);
  // On the track near the bottom: the thumb jumps under the pen.
  table->PenDown(w - b / 2, h - b - b - 2);
  EXPECT_GT(table->GetScrollBar().vPosition, 0u);
  table->PenUp(0, 0);
}

// Text pictures of the given heights, filled with ink, under their offsets.
std::vector<int32_t> Pictures(CPrivateAVISBitmap& bank, const std::vector<int>& heights) {
  std::vector<uint8_t> block;
  std::vector<int32_t> keys;
  for (int h : heights) {
    // A picture's key is its byte offset in the block, so it must be noted before the picture is
    // appended.
    keys.push_back(static_cast<int32_t>(block.size()));
    // 16 pixels at one bit each make two bytes a line, hence 2 x h bytes of 0xFF for a solid
    // picture.
    std::vector<uint8_t> p = MakePicture(16, h, 1, std::vector<uint8_t>(static_cast<size_t>(2 * h), 0xFF));
    // Padding to a multiple of four keeps the next offset aligned: 37 bytes become 40.
    p.resize((p.size() + 3) / 4 * 4, 0);
    block.insert(block.end(), p.begin(), p.end());
  }
  // The length is taken before the closing line break, which the reader's byte count must not
  // include.
  const size_t length = block.size();
  block.insert(block.end(), {'\r', '\n'});
  ProjectCursor cursor(block.data(), block.size());
  EXPECT_EQ(bank.ReadPictureBlocks(cursor, static_cast<long long>(length)), 0);
  return keys;
}

TEST_F(HistoryTableTest, EventRowsTakeTheHeightOfTheirStatePictures) {
  CPrivateAVISBitmap bank;
  g_PictureBank[3] = &bank;
  UseLoadedProjectForGfx();
  const std::vector<int32_t> keys = Pictures(bank, {th_, 2 * th_});
  const int height = g_GfxScrollBarWidth + 6 * th_;
  // MemPos 1 makes the second word of each record choose the state. State 0 draws in colour 31
  // with a picture one row high, state 1 in 2016 with one two rows high.
  auto events = MakeElement<CHistoryPart3Box>(
      0x30009,
      {{"X", "0"}, {"Y", "0"}, {"Width", "300"}, {"Height", std::to_string(height)}, {"ReadBuffer", "1"},
       {"MemLen", "2"}, {"MemPos", "1"}, {"MemFmt", "3"}, {"nState", "2"}, {"MessageSize", "1"}},
      {{{"FontColor", "31"}, {"TextOffset", std::to_string(keys[0])}, {"BgColor", "65535"}},
       {{"FontColor", "2016"}, {"TextOffset", std::to_string(keys[1])}, {"BgColor", "65535"}}});
  ASSERT_TRUE(events);
  // Before a paint the capacity comes from the font height alone, 6 x th_ over th_. The taller
  // pictures lower the page later, while painting.
  EXPECT_EQ(events->GetCapacity(), 6);
  HistoryRecords reply;
  // Values 1 (tall), 0, 1, 2 (no state: an empty row), 1, 1.
  std::vector<uint8_t> bytes = Reply(6, 6, false, {0, 1, 0, 0, 0, 1, 0, 2, 0, 1, 0, 1});
  ASSERT_TRUE(ReadHistoryRecords(bytes.data(), bytes.size(), 2, 6, reply));
  events->TakeRecords(reply);
  Paint(*events);
  // 2 + 1 + 2 rows of the font's height fill 5 of the 6; the empty row is one
  // more: the fifth record no longer fits.
  EXPECT_EQ(events->GetScrollBar().vPage, 4);
  // x = 10 lies inside the 16-pixel pictures, which are solid ink, so one pixel per row is enough.
  auto inkAt = [&](int y, int colour) { return ContextPixel(ctx_, 10, y) == colour; };
  EXPECT_TRUE(inkAt(1, 2016));
  // The first record covers two font rows, so the second starts at 2 x th_ and the third at 3 x
  // th_. The third is again two rows high, which puts the empty one at 5 x th_.
  EXPECT_TRUE(inkAt(2 * th_ + 1, 31));
  EXPECT_TRUE(inkAt(3 * th_ + 1, 2016));
  EXPECT_FALSE(inkAt(5 * th_ + 1, 2016) || inkAt(5 * th_ + 1, 31)) << "the row without a state shows nothing";
}

TEST_F(HistoryTableTest, StateFontTableLaysRowsOutWithItsSmallestFont) {
  // Set before the element is made, because the font keys below carry a language index after the
  // state number.
  g_TotalLanguage = 1;
  const int height = g_GfxScrollBarWidth + 100;
  auto events = MakeElement<CHistoryPart3Box>(
      0x30009, {{"X", "0"}, {"Y", "0"}, {"Width", "300"}, {"Height", std::to_string(height)}, {"ReadBuffer", "1"},
                {"nState", "2"}, {"HistMsgFontSize000-0", "3"}, {"HistMsgFontSize001-0", "2"}});
  ASSERT_TRUE(events);
  // Of the fonts 3 and 2 the smaller sets the row height, giving the largest number of rows that
  // could be needed. The division drops a partly visible row.
  EXPECT_EQ(events->GetCapacity(), 100 / GfxGetTextHeight("A", 2));
  g_TotalLanguage = 0;
}

}  // namespace
