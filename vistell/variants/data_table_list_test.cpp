#include "vistell/variants/data_table_list.h"
#include "vistell/core/screen_visit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vistell/core/deferred_requests.h"
#include "vistell/core/testing/ask_moments_test_util.h"
#include "vistell/core/testing/scripted_panel_driver_test_util.h"
#include "vistell/gfx/testing/gfx_test_support.h"
#include "vistell/variants/testing/list_state_test_util.h"

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

// The page reply as the panel sends it, packed here byte by byte.
struct Reply {
  std::vector<uint8_t> bytes;
  Reply(int32_t items, int32_t page, int32_t selected) {
    U32(static_cast<uint32_t>(items));
    U32(static_cast<uint32_t>(page));
    U32(static_cast<uint32_t>(selected));
    U32(0);
  }
  Reply& U16(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  Reply& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
  Reply& Text(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) bytes.push_back(i < std::strlen(text) ? static_cast<uint8_t>(text[i]) : 0);
    return *this;
  }
  // One record of the four-column table below.
  Reply& Row(int32_t index, uint16_t maskLow, uint16_t a, uint16_t b, const char* text, uint16_t state) {
    return U32(static_cast<uint32_t>(index)).U16(maskLow).U16(0).U16(a).U16(b).Text(text, 4).U16(state);
  }
};

// 200 x 100, ten rows per page; columns: signed 16-bit number, unsigned
// 16-bit number, a four-character string, a state column with two states.
std::unique_ptr<CListPart3Box> MakeTable(const Keys& extra = {}) {
  auto list = std::make_unique<CListPart3Box>();
  list->Init();
  ProjectCursor cursor;
  Keys keys = {{"X", "0"}, {"Y", "0"}, {"Width", "200"}, {"Height", "100"}, {"ColCount", "4"}, {"RowsPerPage", "10"}};
  keys.insert(keys.end(), extra.begin(), extra.end());
  for (const auto& [k, v] : keys) list->ParseProperty(cursor, k.c_str(), v.c_str());
  const std::vector<Keys> columns = {
      {{"ColType", "0"}, {"ColWidth", "40"}, {"ColNumMemLen", "1"}, {"ColNumMemFmt", "1"}},
      {{"ColType", "0"}, {"ColWidth", "40"}, {"ColNumMemLen", "1"}, {"ColNumMemFmt", "0"}},
      {{"ColType", "1"}, {"ColWidth", "60"}, {"ColStrLength", "4"}},
      {{"ColType", "2"}, {"ColWidth", "60"}},
  };
  for (const Keys& column : columns) {
    for (const auto& [k, v] : column) EXPECT_EQ(list->ParseListColumnProperty(cursor, k.c_str(), v.c_str()), 1) << k;
  }
  EXPECT_EQ(list->AddState(0), 1);
  EXPECT_EQ(list->AddState(1), 1);
  return list;
}

const ListRow* RowAt(const CListPart3Box& list, int32_t i) {
  LinkedListNode* node = LinkedListGetAt(list.Rows(), i);
  return node ? static_cast<const ListRow*>(node->data) : nullptr;
}

const ListCell* CellAt(const ListRow* row, int32_t i) {
  LinkedListNode* node = row ? LinkedListGetAt(row->cells, i) : nullptr;
  return node ? static_cast<const ListCell*>(node->data) : nullptr;
}

std::string NumberText(const CListPart3Box& list, const ListRow* row, int32_t column) {
  char text[48];
  const auto* col = static_cast<const ListColumn*>(LinkedListGetAt(list.Columns(), column)->data);
  CListPart3Box::FormatNumberCell(*col, *CellAt(row, column), text, sizeof text);
  return text;
}

// Pages the panel sends whole.
void Apply(CListPart3Box& list, const Reply& reply) {
  EXPECT_TRUE(list.ApplyPage(reply.bytes.data(), reply.bytes.size())) << "a whole page";
}

TEST(ListPart3Box, KeysSizeTheTable) {
  auto list = MakeTable({{"MaxItemCount", "70000"}, {"ColNumMemLen", "1"}});
  EXPECT_EQ(list->MaxItemCount(), 65535u);
  EXPECT_EQ(list->RowHeight(), 10) << "100 pixels over 10 rows per page";
  EXPECT_EQ(list->Columns()->count, 4);
  EXPECT_EQ(list->GetStateCount(), 2) << "the states after the state column belong to it";

  auto rotated = MakeTable({{"nAngle", "90"}, {"RowsPerPage", "4"}});
  EXPECT_EQ(rotated->RowHeight(), 50) << "a turned table measures its rows along its 200-pixel side";

  auto none = MakeTable({{"RowsPerPage", "0"}});
  EXPECT_EQ(none->RowHeight(), 0);
}

TEST(ListPart3Box, ColumnKeysWithoutTheirColumnAreDropped) {
  CListPart3Box list;
  list.Init();
  ProjectCursor cursor;
  EXPECT_EQ(list.ParseListColumnProperty(cursor, "ColWidth", "40"), 1);
  EXPECT_EQ(list.Columns(), nullptr) << "no column before the first ColType";
  list.ParseListColumnProperty(cursor, "ColType", "2");
  // A number key in a state column would write into its state-list record.
  EXPECT_EQ(list.ParseListColumnProperty(cursor, "ColNumFontColor", "305419896"), 1);
  EXPECT_EQ(list.ParseListColumnProperty(cursor, "ColStrLength", "99999"), 1);
  EXPECT_EQ(list.ParseListColumnProperty(cursor, "NoSuchKey", "1"), 0);
  EXPECT_EQ(list.AddState(0), 1);
  ListColumn* column = static_cast<ListColumn*>(list.Columns()->first->data);
  EXPECT_EQ(static_cast<ListStateColumn*>(column->type)->states->count, 1);
}

TEST(ListPart3Box, FirstRefreshMakesThePendingRowsCappedAtTheMaximum) {
  auto list = MakeTable({{"MaxItemCount", "5"}, {"RowCount", "9"}});
  list->Refresh();
  EXPECT_EQ(list->Rows()->count, 5);
  EXPECT_EQ(list->TopRow(), RowAt(*list, 0));
  EXPECT_EQ(list->SelectedRow(), RowAt(*list, 0));
  EXPECT_EQ(RowAt(*list, 0)->pageNumber, 1);
  // Later refreshes ask the panel once each, after the view lock is let go
  // (the refresh that takes an answer asks for the next page); without a
  // panel the rows stay as they are.
  for (int i = 0; i < 4; ++i) {
    list->Refresh();
    EXPECT_EQ(RunDeferredPanelRequests(), 1u) << "refresh " << i;
  }
  EXPECT_EQ(list->Rows()->count, 5);
  DropDeferredPanelRequests();
}

// The list page is a question the panel may leave unanswered with the link
// in good health; once a page shows, leaving it unanswered ages the picture.
TEST(ListPart3Box, ThePageDatesThePictureOnceThePanelAnsweredIt) {
  ScriptedPanelDriver panel;
  auto list = MakeTable();
  list->Refresh();  // the rows of the project's count, no request
  const struct {
    bool answered;
    int datedBy;
  } steps[] = {{false, -1}, {true, 1}, {false, 1}, {false, 1}, {true, 4}};
  AskMoments asks;
  asks.Refresh([&] { list->Refresh(); });
  for (const auto& s : steps) {
    SCOPED_TRACE("ask " + std::to_string(asks.Count()));
    if (s.answered) panel.listPageReplies.push_back(ScriptedPanelDriver::Payload({}, 0));
    EXPECT_EQ(asks.Answer(*list, [&] { list->Refresh(); }), s.datedBy);
  }
  DropDeferredPanelRequests();
}

// Empty rows would say the panel's list holds nothing: a visit is marked
// until its first page is answered. The panel may go without the question,
// so a silence ends the wait too.
TEST(ListPart3Box, AVisitIsMarkedUntilThePanelAnswersItsFirstPage) {
  enum Answer { kPage, kNothing, kSilent };
  for (const Answer answer : {kPage, kNothing, kSilent}) {
    SCOPED_TRACE(answer == kPage ? "a page" : answer == kNothing ? "an answer without a page" : "a silence");
    ScriptedPanelDriver panel;
    auto list = MakeTable({{"RowCount", "3"}});
    for (int visit = 0; visit < 2; ++visit) {
      StartElementVisit(*list);
      EXPECT_FALSE(ShownLiveNow(*list)) << "the project's empty rows, visit " << visit;
      list->Refresh();
      list->Refresh();
      EXPECT_FALSE(ShownLiveNow(*list)) << "the first page asked, visit " << visit;
      if (answer == kPage)
        panel.listPageReplies.push_back(ScriptedPanelDriver::Payload(Reply(1, 1, 0).Row(0, 0, 1, 2, "ab", 0).bytes, 0));
      if (answer == kNothing) panel.listPageReplies.push_back(ScriptedPanelDriver::Payload({}, 0));
      ASSERT_EQ(RunDeferredPanelRequests(), 1u);
      list->Refresh();
      EXPECT_TRUE(ShownLiveNow(*list)) << "visit " << visit;
      DropDeferredPanelRequests();
    }
    DropDeferredPanelRequests();
  }
}

TEST(ListPart3Box, PageFillsItsRowsAndNumbersFromThePage) {
  auto list = MakeTable();
  Apply(*list, Reply(25, 3, 1).Row(20, 0x0004, 0xFFFF, 0xFFFF, "abcd", 1).Row(21, 0, 7, 8, "xy", 0));
  ASSERT_EQ(list->Rows()->count, 25);
  const ListRow* top = RowAt(*list, 20);
  EXPECT_EQ(list->TopRow(), top);
  EXPECT_EQ(top->pageNumber, 3) << "the page's first row carries the page number";
  EXPECT_EQ(top->hideMaskLow, 0x0004);
  EXPECT_EQ(list->SelectedRow(), RowAt(*list, 21));
  EXPECT_EQ(NumberText(*list, top, 0), "-1") << "signed 16-bit";
  EXPECT_EQ(NumberText(*list, top, 1), "65535") << "unsigned 16-bit";
  EXPECT_STREQ(CellAt(top, 2)->text, "abcd");
  EXPECT_EQ(CellAt(top, 3)->value, 1u);
  EXPECT_STREQ(CellAt(RowAt(*list, 21), 2)->text, "xy");
  EXPECT_EQ(RowAt(*list, 0)->hidden, 1) << "rows the page does not deliver are hidden";

  // The same count keeps the rows; what the new page leaves out is hidden.
  const ListRow* before = RowAt(*list, 21);
  Apply(*list, Reply(25, 3, -1).Row(20, 0, 1, 2, "", 0));
  EXPECT_EQ(RowAt(*list, 21), before);
  EXPECT_EQ(before->hidden, 1);
  EXPECT_EQ(list->SelectedRow(), nullptr) << "S = -1 clears the selection";

  // A new count rebuilds the rows; zero removes them all.
  Apply(*list, Reply(3, 1, 0).Row(0, 0, 5, 5, "n", 0));
  EXPECT_EQ(list->Rows()->count, 3);
  EXPECT_EQ(list->TopRow(), RowAt(*list, 0));
  Apply(*list, Reply(0, 1, -1));
  EXPECT_EQ(list->Rows()->count, 0);
  EXPECT_EQ(list->TopRow(), nullptr);
  EXPECT_EQ(list->SelectedRow(), nullptr);
}

TEST(ListPart3Box, HostileRepliesStayInsideTheirBytes) {
  auto list = MakeTable({{"MaxItemCount", "30"}});
  Apply(*list, Reply(0x7FFFFFFF, 1, 0).Row(0, 0, 1, 1, "a", 0));
  EXPECT_EQ(list->Rows()->count, 30) << "the item count is capped at the maximum";
  // A record for a row that does not exist is passed over whole.
  Apply(*list, Reply(30, 1, 0).Row(999, 0, 9, 9, "zzzz", 1).Row(-5, 0, 9, 9, "zzzz", 1).Row(2, 0, 42, 0, "ok", 0));
  EXPECT_EQ(NumberText(*list, RowAt(*list, 2), 0), "42");
  EXPECT_EQ(RowAt(*list, 2)->hidden, 0);
  // A record cut short takes nothing, not even what it carries whole.
  Reply cut = Reply(30, 1, 0).Row(4, 0, 77, 0, "abcd", 0);
  // Erased, not resized: GCC 12 at -O3 takes the shrinking resize here for
  // a growth past any object (-Wstringop-overflow).
  cut.bytes.erase(cut.bytes.end() - 5, cut.bytes.end());
  EXPECT_EQ(list->ApplyPage(cut.bytes.data(), cut.bytes.size()).status(), platform::ReadStatus::kPastEnd);
  EXPECT_EQ(NumberText(*list, RowAt(*list, 4), 0), "0");
  // Shorter than the header, negative counts and pages: nothing breaks.
  const ListRow* kept = RowAt(*list, 4);
  EXPECT_EQ(list->ApplyPage(cut.bytes.data(), 15).status(), platform::ReadStatus::kShort);
  EXPECT_EQ(RowAt(*list, 4), kept);
  Apply(*list, Reply(30, -4, 3));
  Apply(*list, Reply(-1, 0x7FFFFFFF, 0));
  EXPECT_EQ(list->Rows()->count, 0);
}

// Every cut of a two-record page: the head is 16 bytes and each record of the
// table 8 + 2 + 2 + 4 + 2 = 18, so a cut at 16 or 34 is a whole, shorter page;
// any other cut is short (inside the head) or past the end (inside a record)
// and leaves the list exactly as the page before left it.
TEST(ListPart3Box, ACutPageLeavesTheListAsThePreviousPageLeftIt) {
  const Reply previous = Reply(12, 2, 1).Row(10, 0x0001, 5, 6, "ab", 1).Row(11, 0, 7, 8, "cd", 0);
  const Reply next = Reply(25, 3, 0).Row(20, 0x0004, 0xFFFF, 0xFFFF, "abcd", 1).Row(21, 0, 9, 9, "xy", 0);
  ASSERT_EQ(next.bytes.size(), 52u);
  for (size_t n = 0; n <= next.bytes.size(); ++n) {
    auto list = MakeTable();
    Apply(*list, previous);
    const std::string before = ListStateText(*list);
    const platform::ReadResult read = list->ApplyPage(next.bytes.data(), n);
    const platform::ReadStatus expected = n < 16                              ? platform::ReadStatus::kShort
                                          : n == 16 || n == 34 || n == 52 ? platform::ReadStatus::kValid
                                                                              : platform::ReadStatus::kPastEnd;
    EXPECT_EQ(read.status(), expected) << n << " bytes";
    if (!read.ok()) {
      EXPECT_EQ(ListStateText(*list), before) << n << " bytes";
      continue;
    }
    EXPECT_EQ(read.taken(), (n - 16) / 18) << n << " bytes";
    EXPECT_EQ(list->Rows()->count, 25) << n << " bytes";
    EXPECT_EQ(RowAt(*list, 20)->hidden, n < 34 ? 1 : 0) << n << " bytes";
  }
}

// Bytes beyond the last whole record, or a head that names more bytes than
// come: the page is refused whole, even the records before the garble.
TEST(ListPart3Box, TrailingBytesRefuseThePageWhole) {
  const struct {
    const char* what;
    size_t extra;
  } cases[] = {{"one byte", 1}, {"a record head", 8}, {"a record but one byte", 17}};
  for (const auto& c : cases) {
    auto list = MakeTable();
    Apply(*list, Reply(3, 1, 0).Row(0, 0, 1, 2, "ab", 0));
    const std::string before = ListStateText(*list);
    Reply garbled = Reply(3, 1, 1).Row(1, 0, 3, 4, "cd", 1);
    garbled.bytes.resize(garbled.bytes.size() + c.extra, 0x41);
    EXPECT_EQ(list->ApplyPage(garbled.bytes.data(), garbled.bytes.size()).status(), platform::ReadStatus::kPastEnd)
        << c.what;
    EXPECT_EQ(ListStateText(*list), before) << c.what;
  }
  auto list = MakeTable();
  EXPECT_EQ(list->ApplyPage(nullptr, 40).status(), platform::ReadStatus::kShort) << "no bytes at all";
}

class ListPaint : public ::testing::Test {
 protected:
  static constexpr int kBack = 0xFFFF, kSel = 0x001F, kGrid = 0xF800;
  GfxSession session_{65536};
};

TEST_F(ListPaint, SelectionBarGridAndHiddenLines) {
  auto list = MakeTable({{"ShowListGrid", "1"},
                         {"ListBgColor", std::to_string(kBack)},
                         {"ListSelColor", std::to_string(kSel)},
                         {"ListGridColor", std::to_string(kGrid)}});
  Apply(*list, Reply(3, 1, 1).Row(0, 0, 1, 1, "", 0).Row(1, 0, 2, 2, "", 0));
  GfxContextHandle ctxHandle = GfxMakeContext(200, 100);
  GfxContext* ctx = ctxHandle.get();
  list->Paint(ctx);
  EXPECT_EQ(ContextPixel(ctx, 100, 5), kBack) << "first row, unselected";
  EXPECT_EQ(ContextPixel(ctx, 190, 15), kSel) << "the second row is selected";
  EXPECT_EQ(ContextPixel(ctx, 40, 50), kGrid) << "line at the first column's right edge";
  EXPECT_EQ(ContextPixel(ctx, 140, 50), kGrid) << "after 40 + 40 + 60";
  EXPECT_EQ(ContextPixel(ctx, 150, 10), kGrid) << "line below the first drawn row";
  EXPECT_EQ(ContextPixel(ctx, 150, 20), kGrid) << "and below the second";
  EXPECT_EQ(ContextPixel(ctx, 150, 30), kBack) << "no line below the rows not drawn";
  EXPECT_EQ(ContextPixel(ctx, 0, 50), kGrid) << "outer frame";

  Apply(*list, Reply(0, 1, -1));
  ctxHandle = GfxMakeContext(200, 100);
  ctx = ctxHandle.get();
  list->Paint(ctx);
  EXPECT_EQ(ContextPixel(ctx, 40, 50), kBack) << "an empty table shows no column lines";
  EXPECT_EQ(ContextPixel(ctx, 0, 50), kGrid) << "but its frame";
}

// Its screen shown again, the table starts as on the first visit: the
// project's item count of empty rows, drawn as then, until this visit's
// first page; a page asked for before the screen was left is not taken.
TEST_F(ListPaint, AScreenShownAgainStartsAsOnTheFirstVisit) {
  ScriptedPanelDriver driver;
  auto list = MakeTable({{"RowCount", "3"}, {"ShowListGrid", "1"}, {"ListGridColor", std::to_string(kGrid)},
                         {"ListSelColor", std::to_string(kSel)}, {"ListBgColor", std::to_string(kBack)}});
  const auto picture = [&] {
    GfxContextHandle ctx = GfxMakeContext(200, 100);
    list->Paint(ctx.get());
    return std::vector<uint8_t>(ctx->pixels, ctx->pixels + 2 * 200 * 100);
  };
  const auto page = [&](const Reply& reply) {
    driver.listPageReplies.push_back(ScriptedPanelDriver::Payload(reply.bytes, 0));
  };
  const auto asked = [&] {
    size_t n = 0;
    for (const auto& r : driver.requests) n += r.command == 82u;
    return n;
  };

  // The first visit: the empty rows of the project, then the panel's pages.
  StartElementVisit(*list);
  const std::vector<uint8_t> made = picture();
  list->Refresh();
  const std::vector<uint8_t> empty = picture();
  ASSERT_EQ(list->Rows()->count, 3);
  list->Refresh();
  page(Reply(25, 3, 1).Row(20, 0, 1, 2, "abcd", 1).Row(21, 0, 7, 8, "xy", 0));
  RunDeferredPanelRequests();
  list->Refresh();
  ASSERT_EQ(list->Rows()->count, 25);
  ASSERT_FALSE(picture() == empty);
  // The page asked for last comes while the panel shows another screen.
  page(Reply(5, 1, 0).Row(0, 0, 9, 9, "old", 0));
  RunDeferredPanelRequests();
  ASSERT_EQ(asked(), 2u);

  // Back: the picture and the rows of the first visit, page by page.
  StartElementVisit(*list);
  EXPECT_TRUE(picture() == made);
  EXPECT_EQ(list->TopRow(), nullptr);
  list->Refresh();
  EXPECT_TRUE(picture() == empty);
  EXPECT_EQ(list->Rows()->count, 3);
  EXPECT_EQ(list->SelectedRow(), RowAt(*list, 0));
  list->Refresh();
  EXPECT_TRUE(picture() == empty) << "the page of the visit before is not taken";
  page(Reply(2, 1, -1).Row(0, 0, 4, 4, "new", 0));
  RunDeferredPanelRequests();
  EXPECT_EQ(asked(), 3u);
  list->Refresh();
  ASSERT_EQ(list->Rows()->count, 2);
  EXPECT_STREQ(CellAt(RowAt(*list, 0), 2)->text, "new");
  DropDeferredPanelRequests();
}

}  // namespace
