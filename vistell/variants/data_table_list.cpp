/*
 * Builds a table from project keys, fills it with pages read from the panel and paints the page in
 * view. Column keys build columns_, and each row made later gets its cells from those columns in
 * the same order, so columns must be read before rows are made. Refresh first makes the pending
 * number of rows, then takes the answer to its last page request and asks for the next. A reply is
 * decoded whole before CommitPage writes it into the rows, hides the rows it does not name and
 * moves the top and selected row. Paint starts at topRow_ and pairs cells with columns by
 * position.
 */
#include "vistell/variants/data_table_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/byte_io.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/driver_facade.h"
#include "vistell/core/element_keys.h"
#include "vistell/core/hmi_view.h"
#include "vistell/core/read_trace.h"
#include "vistell/core/reply_buffer.h"
#include "vistell/core/screen.h"
#include "vistell/elements/move_part_box.h"
#include "vistell/gfx/decimal_text.h"
#include "vistell/gfx/frame_helpers.h"
#include "vistell/gfx/gfx_context.h"
#include "vistell/gfx/gfx_picture.h"
#include "vistell/gfx/globals.h"
#include "vistell/gfx/lines_shapes.h"
#include "vistell/gfx/pipe_bevel.h"
#include "vistell/gfx/system_font.h"
#include "vistell/gfx/text_box.h"

namespace {

// Four bytes of row index and two 16-bit hide masks, as DecodePage reads them ahead of the cells.
constexpr size_t kRecordHeader = 8;
// A string column wider than any panel line is a damaged project.
constexpr int32_t kMaxStringColumn = 1024;
constexpr size_t kCellText = 48;

// The cast is unchecked, so the caller must know what the list holds. A missing node and a node
// without data both give null, which lets callers test one pointer.
template <typename T>
T* NodeData(const LinkedListNode* node) {
  return node ? static_cast<T*>(node->data) : nullptr;
}

// Bytes a cell holds in memory: 2 or 4 for a number, 2 for a state, and one more than its length
// for a string, so 20 characters give 21. An unknown kind, or a string column without its block,
// gives 0 and takes no part in a page. The record layout is derived from this as well, so a change
// here also moves where cells are read in a reply.
uint32_t CellLength(const ListColumn& column) {
  switch (column.kind) {
    case kListColumnNumber:
      return column.type && static_cast<ListNumberColumn*>(column.type)->memLen == 1 ? 2 : 4;
    case kListColumnString:
      return column.type ? static_cast<uint32_t>(static_cast<ListStringColumn*>(column.type)->length) + 1 : 0;
    case kListColumnState:
      return 2;
    default:
      return 0;
  }
}

// Bytes of a cell inside a page record: strings leave out their last 0.
uint32_t RecordBytes(const ListCell& cell) {
  return cell.kind == kListColumnString ? (cell.length ? cell.length - 1 : 0) : cell.length;
}

// The text is drawn into a scratch context of the box's own size and then copied, which keeps it
// from running into the next cell. Box edges are inclusive, hence the + 1; a column of width 0
// gives w = 0 and draws nothing.
void DrawKeyedText(GfxContext* ctx, const RECT& box, int font, uint32_t colour, uint8_t alignment, const char* text,
                   bool split) {
  const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
  if (w <= 0 || h <= 0) return;
  const GfxScratchContext scratch(w, h);
  GfxContext* tmp = scratch.get();
  if (!tmp) return;
  if (split)
    GfxDrawTextInBox(tmp, w, h, font, static_cast<GfxColour>(colour), alignment, text, 0, 0);
  else
    GfxDrawTextInBoxEx(tmp, w, h, font, static_cast<GfxColour>(colour), alignment, text, 0, 0, 0);
  GfxCopyContextRegion(ctx, tmp, 0, 0, w - 1, h - 1, box.left, box.top);
}

}  // namespace

// Clearing a list drops its nodes and not what they point to, so blocks and columns are freed
// first, while the nodes can still be walked.
CListPart3Box::~CListPart3Box() {
  if (columns_) {
    for (LinkedListNode* node = columns_->first; node; node = node->next) {
      auto* column = NodeData<ListColumn>(node);
      if (!column) continue;
      if (column->kind == kListColumnState && column->type) {
        // The states belong to the element; only their list goes.
        auto* block = static_cast<ListStateColumn*>(column->type);
        LinkedListClear(block->states);
        FreeAndNull(&block->states);
      }
      FreeAndNull(&column->type);
      GfxFree(column);
      node->data = nullptr;
    }
    LinkedListClear(columns_);
    FreeAndNull(&columns_);
  }
  FreeRows();
  FreeAndNull(&rows_);
}

// A repeated call keeps the rows there are. Without this list ApplyPage refuses every page.
void CListPart3Box::Init() {
  CElement::Init();
  if (!rows_) rows_ = LinkedListCreate();
}

// States read before the first ColType belong to the element alone; later ones also join the list
// of the current column, which must be a state column. One counter numbers both and the number
// passed in is ignored. With the counter at 2, a column's first two states become 2 and 3, yet
// cell values 0 and 1 pick them, because StateOfCell goes by position in the column's list.
int CListPart3Box::AddState(int32_t) {
  if (!column_) {
    if (!CElement::AddState(stateCounter_)) return 0;
    ++stateCounter_;
    return 1;
  }
  if (column_->kind != kListColumnState) return 0;
  if (!EnsureColumnBlock(column_, kListColumnState)) return 0;
  if (!CElement::AddState(stateCounter_)) return 0;
  ++stateCounter_;
  return LinkedListAppend(static_cast<ListStateColumn*>(column_->type)->states, state_) ? 1 : 0;
}

int CListPart3Box::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Box = CListPart3Box;
  using Keys = ElementKeys<Box>;
  // One table serves all boxes, which is why the entries are handed the box as an argument. A key
  // found here does not reach the base class.
  static const Keys keys{
      {"EnableHideVal", Keys::Store<&Box::enableHideVal_>},
      {"EnableHideVal32", Keys::Store<&Box::enableHideVal32_>},
      {"ManualUpdateCurPage", Keys::Store<&Box::manualUpdate_>},
      {"VisibleCondition", Keys::Store<&Box::visibleCondition_>},
      {"ShowListGrid", Keys::Store<&Box::showGrid_>},
      {"EnableAutoNumber", Keys::Store<&Box::autoNumber_>},
      {"ListGridColor", Keys::Store<&Box::gridColour_>},
      {"ListBgColor", Keys::Store<&Box::backColour_>},
      {"ListSelColor", Keys::Store<&Box::selColour_>},
      {"ItemVarOffset", Keys::Store<&Box::itemVarOffset_>},
      {"DataVarOffset", Keys::Store<&Box::dataVarOffset_>},
      {"DataVarLen", Keys::Store<&Box::dataVarLen_>},
      {"AutoNumber_Color", Keys::Store<&Box::autoNumberColour_>},
      // The list's variables are the panel's business.
      {"ItemStartVar", IgnoreKey<Box>},
      {"DataStartVar", IgnoreKey<Box>},
      {"TotalPageVar", IgnoreKey<Box>},
      {"CurPageVar", IgnoreKey<Box>},
      {"CurItemVar", IgnoreKey<Box>},
      {"RowCountVar", IgnoreKey<Box>},
      {"VisibleRowCountVar", IgnoreKey<Box>},
      {"SetSelItemVar", IgnoreKey<Box>},
      {"SetSelItemTrigVar", IgnoreKey<Box>},
      {"SetItemVar", IgnoreKey<Box>},
      {"SetItemTrigVar", IgnoreKey<Box>},
      {"PreItemVar", IgnoreKey<Box>},
      {"NextItemVar", IgnoreKey<Box>},
      {"PageUpVar", IgnoreKey<Box>},
      {"PageDownVar", IgnoreKey<Box>},
      {"DeleteVar", IgnoreKey<Box>},
      {"UpdateVar", IgnoreKey<Box>},
      {"InsertVar", IgnoreKey<Box>},
      {"CopyVar", IgnoreKey<Box>},
      {"PasteVar", IgnoreKey<Box>},
      {"ReplaceVar", IgnoreKey<Box>},
      {"VisibleVar", IgnoreKey<Box>},
      {"TouchProtectVar", IgnoreKey<Box>},
      {"SelBuffer_Var", IgnoreKey<Box>},
      {"SelBuffer_InsertVar", IgnoreKey<Box>},
      {"SelBuffer_NewVar", IgnoreKey<Box>},
      {"SelBuffer_NewLastVar", IgnoreKey<Box>},
      {"SelBuffer_ReadVar", IgnoreKey<Box>},
      {"SelBuffer_WriteVar", IgnoreKey<Box>},
      {"ColCount", Keys::Store<&Box::colCount_>},
      {"AutoNumber_FontSize", Keys::Store<&Box::autoNumberFont_>},
      {"AutoNumber_Width", Keys::Store<&Box::autoNumberWidth_>},
      {"RowCount", [](Box& self, const KeyArgs& a) { self.pendingCount_ = self.keyCount_ = a.Number(); }},
      {"MaxItemCount",
       [](Box& self, const KeyArgs& a) {
         // The cast comes before the limit, so a negative number turns into a huge one and ends at
         // kListMaxItems: -1 becomes 4294967295 and is cut down.
         self.maxItemCount_ = std::min(static_cast<uint32_t>(a.Number()), kListMaxItems);
       }},
      {"RowsPerPage",
       [](Box& self, const KeyArgs& a) {
         self.rowsPerPage_ = static_cast<uint16_t>(a.Number());
         // The row height is worked out here from rect_ and angle_ as they stand, so both must
         // have been read before this key. A turned element is first turned back about its centre,
         // since the rows divide its unturned height.
         RECT r = self.rect_;
         if (self.angle_ != 0) {
           GfxRotateRect(&self.rect_, &r, static_cast<float>((self.rect_.left + self.rect_.right) >> 1),
                         static_cast<float>((self.rect_.top + self.rect_.bottom) >> 1), 360 - self.angle_);
         }
         const int32_t h = r.bottom - r.top + 1;
         // Whole pixels only: 205 pixels for 10 rows give 20 each, and the 5 left over stay below
         // the last row. No rows per page, or an empty box, gives height 0 instead of a division
         // by zero.
         self.rowHeight_ = self.rowsPerPage_ && h > 0 ? static_cast<uint16_t>(h / self.rowsPerPage_) : 0;
       }},
  };
  // Kept here and handed on to the base as well.
  static const Keys shared{{"EnableHide", Keys::Store<&Box::enableHide_>}};
  if (keys.Parse(*this, cursor, key, value)) return 1;
  shared.Parse(*this, cursor, key, value);
  return CElement::ParseProperty(cursor, key, value);
}

// Gives a column the block that fits its kind, once; a second call finds it and returns true.
// Other code casts type by kind, so the two must agree. An unknown kind gets no block and returns
// false.
bool CListPart3Box::EnsureColumnBlock(ListColumn* column, uint8_t kind) {
  if (column->type) return true;
  switch (kind) {
    case kListColumnNumber:
      column->type = GfxAlloc(sizeof(ListNumberColumn));
      break;
    case kListColumnString:
      column->type = GfxAlloc(sizeof(ListStringColumn));
      break;
    case kListColumnState: {
      // The list is made before the block, and type is set last, so a failed allocation leaves the
      // column without a block rather than with one lacking its list.
      LinkedList* states = LinkedListCreate();
      if (!states) return false;
      auto* block = static_cast<ListStateColumn*>(GfxAlloc(sizeof(ListStateColumn)));
      if (!block) {
        GfxFree(states);
        return false;
      }
      block->states = states;
      column->type = block;
      break;
    }
    default:
      break;
  }
  return column->type != nullptr;
}

// ColType opens a new column and the keys after it go to that column, so the order of keys in the
// project decides which column they describe.
int CListPart3Box::ParseListColumnProperty(ProjectCursor& cursor, const char* key, const char* value) {
  static constexpr std::string_view kColType = "ColType";
  if (kColType == key) {
    const int32_t v = ProjectNumber(value);
    if (!columns_) columns_ = LinkedListCreate();
    auto* column = static_cast<ListColumn*>(GfxAlloc(sizeof(ListColumn)));
    if (!columns_ || !column) {
      GfxFree(column);
      return 0;
    }
    if (!LinkedListAppend(columns_, column)) {
      GfxFree(column);
      return 0;
    }
    // Set after the append has succeeded, so column_ points at a column that columns_ holds and
    // the destructor will free.
    column_ = column;
    ++columnsMade_;
    column->kind = static_cast<uint8_t>(v);
    // The result is not checked: a column without a block stays in the list, and the code that
    // reads type tests it for null. For a state column AddState tries again.
    EnsureColumnBlock(column, column->kind);
    return 1;
  }
  using Box = CListPart3Box;
  // Keys before a section's ColType, and number or string keys of a column
  // of another kind, have no field to go to: they are taken and dropped.
  static constexpr auto number = [](const Box& self) -> ListNumberColumn* {
    // The kind is tested before the cast because type has a different layout for each kind. Null
    // can also mean that the block was not allocated.
    const ListColumn* c = self.column_;
    return c && c->kind == kListColumnNumber ? static_cast<ListNumberColumn*>(c->type) : nullptr;
  };
  static constexpr auto text = [](const Box& self) -> ListStringColumn* {
    const ListColumn* c = self.column_;
    return c && c->kind == kListColumnString ? static_cast<ListStringColumn*>(c->type) : nullptr;
  };
  static const ElementKeys<Box> keys{
      {"ColIndex",
       [](Box& self, const KeyArgs& a) {
         if (self.column_) self.column_->index = a.Number();
       }},
      {"ColWidth",
       [](Box& self, const KeyArgs& a) {
         // Clamped before it is narrowed to 16 bits; otherwise -1 would become a width of 65535.
         if (self.column_) self.column_->width = static_cast<uint16_t>(std::clamp(a.Number(), 0, kMaxProjectSize));
       }},
      {"ColAlign",
       [](Box& self, const KeyArgs& a) {
         if (self.column_) self.column_->alignment = static_cast<uint8_t>(a.Number());
       }},
      {"ColHideVLine",
       [](Box& self, const KeyArgs& a) {
         if (self.column_) self.column_->hideVLine = static_cast<uint8_t>(a.Number());
       }},
      {"ColAcrossLeft",
       [](Box& self, const KeyArgs& a) {
         if (self.column_) self.column_->acrossLeft = static_cast<uint8_t>(a.Number());
       }},
      {"ColStateCount",
       [](Box& self, const KeyArgs& a) {
         if (self.column_) self.column_->stateCount = static_cast<uint16_t>(a.Number());
       }},
      {"ColNumMemLen",
       [](Box& self, const KeyArgs& a) {
         if (auto* n = number(self)) n->memLen = static_cast<uint8_t>(a.Number());
       }},
      {"ColNumMemFmt",
       [](Box& self, const KeyArgs& a) {
         if (auto* n = number(self)) n->format = static_cast<uint8_t>(a.Number());
       }},
      {"ColNumFontSize",
       [](Box& self, const KeyArgs& a) {
         if (auto* n = number(self)) n->font = static_cast<uint16_t>(a.Number());
       }},
      {"ColNumFontColor",
       [](Box& self, const KeyArgs& a) {
         if (auto* n = number(self)) n->colour = static_cast<uint32_t>(a.Number());
       }},
      {"ColNumIntNum",
       [](Box& self, const KeyArgs& a) {
         if (auto* n = number(self)) n->intDigits = static_cast<uint8_t>(a.Number());
       }},
      {"ColNumDotNum",
       [](Box& self, const KeyArgs& a) {
         if (auto* n = number(self)) n->fracDigits = static_cast<uint8_t>(a.Number());
       }},
      {"ColStrLength",
       [](Box& self, const KeyArgs& a) {
         // The limit also bounds memory, as each row allocates this length plus one for the
         // column: 1025 bytes at most.
         if (auto* t = text(self)) t->length = std::clamp(a.Number(), 0, kMaxStringColumn);
       }},
      {"ColStrFontSize",
       [](Box& self, const KeyArgs& a) {
         if (auto* t = text(self)) t->font = static_cast<uint16_t>(a.Number());
       }},
      {"ColStrFontColor",
       [](Box& self, const KeyArgs& a) {
         if (auto* t = text(self)) t->colour = static_cast<uint32_t>(a.Number());
       }},
  };
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return CElement::ParseListColumnProperty(cursor, key, value);
}

// ---- rows ---------------------------------------------------------------------------

ListRow* CListPart3Box::NewRow() {
  // Makes one cell for each of the first colCount_ columns, or fewer when the column list is
  // shorter. The row belongs to the caller until it is appended to rows_. Cells take their size
  // from the columns as they are now and do not follow later changes.
  auto* row = static_cast<ListRow*>(GfxAlloc(sizeof(ListRow)));
  if (!row) return nullptr;
  row->cells = LinkedListCreate();
  if (!row->cells) {
    GfxFree(row);
    return nullptr;
  }
  const LinkedListNode* node = columns_ ? columns_->first : nullptr;
  for (uint32_t i = 0; i < colCount_ && node; ++i, node = node->next) {
    const ListColumn* column = NodeData<ListColumn>(node);
    if (!column) continue;
    auto* cell = static_cast<ListCell*>(GfxAlloc(sizeof(ListCell)));
    // The row is still returned, with fewer cells. CommitPage stops at the last cell there is, and
    // Paint passes null to DrawCell, which draws nothing.
    if (!cell) break;
    cell->kind = column->kind;
    cell->length = CellLength(*column);
    // One byte more than a page record delivers, so the last byte is not overwritten by
    // CommitPage.
    if (cell->kind == kListColumnString) cell->text = static_cast<char*>(GfxAlloc(cell->length));
    if (!LinkedListAppend(row->cells, cell)) {
      GfxFree(cell->text);
      GfxFree(cell);
      break;
    }
  }
  return row;
}

// Frees texts, cells, cell list and row, in that order, as each is reached through the next. The
// node that held the row and the pointers topRow_ and selectedRow_ are left for the caller to put
// right.
void CListPart3Box::FreeRow(ListRow* row) {
  if (!row) return;
  if (row->cells) {
    for (LinkedListNode* node = row->cells->first; node; node = node->next) {
      if (auto* cell = NodeData<ListCell>(node)) GfxFree(cell->text);
      FreeAndNull(&node->data);
    }
    LinkedListClear(row->cells);
    FreeAndNull(&row->cells);
  }
  GfxFree(row);
}

// Empties rows_ but keeps the list itself. topRow_ and selectedRow_ still hold the old addresses
// afterwards, so Resize looks them up again and StartVisit sets them to null.
void CListPart3Box::FreeRows() {
  if (!rows_) return;
  for (LinkedListNode* node = rows_->first; node; node = node->next) {
    FreeRow(NodeData<ListRow>(node));
    node->data = nullptr;
  }
  LinkedListClear(rows_);
}

int32_t CListPart3Box::CountShownRows() const {
  int32_t shown = 0;
  if (!rows_) return 0;
  for (const LinkedListNode* node = rows_->first; node; node = node->next) {
    const ListRow* row = NodeData<ListRow>(node);
    if (row && !row->hidden) ++shown;
  }
  return shown;
}

// Looks the pointer up in the list instead of following it, so it can be asked about a row that
// has just been freed.
bool CListPart3Box::RowInList(const ListRow* row) const { return row && LinkedListFind(rows_, row); }

// Marks the first shown row of each page with its page number and gives the others 0, which is how
// SetTopRow recognises a page start. With 3 rows per page and 7 shown rows, rows 0, 3 and 6 get 1,
// 2 and 3. Hidden rows do not count. With 0 rows per page no row is marked. rows_ must exist.
void CListPart3Box::RenumberPages() {
  uint32_t shown = 0;
  for (LinkedListNode* node = rows_->first; node; node = node->next) {
    ListRow* row = NodeData<ListRow>(node);
    if (!row) continue;
    row->pageNumber = 0;
    if (row->hidden) continue;
    if (rowsPerPage_ && shown % rowsPerPage_ == 0) row->pageNumber = static_cast<uint16_t>(shown / rowsPerPage_ + 1);
    ++shown;
  }
}

// Goes forward from the given row to the first shown one, then back to the start of its page. With
// 3 rows per page and all rows shown, row 4 leads to row 3. Page numbers must be up to date. If no
// page start is found there is no top row, and Paint shows an empty list.
void CListPart3Box::SetTopRow(ListRow* row) {
  LinkedListNode* start = row ? LinkedListFind(rows_, row) : rows_->first;
  LinkedListNode* shown = start;
  while (shown && (!shown->data || NodeData<ListRow>(shown)->hidden)) shown = shown->next;
  topRow_ = nullptr;
  for (LinkedListNode* node = shown; node; node = node->previous) {
    ListRow* candidate = NodeData<ListRow>(node);
    if (candidate && candidate->pageNumber) {
      topRow_ = candidate;
      return;
    }
  }
}

// The count is of shown rows; hidden ones are neither counted nor, unless it is 0, removed. A
// smaller count frees shown rows from the end, a larger one appends new rows, and an equal one
// returns without touching pages or selection. If memory runs out, the list stays shorter than
// asked.
void CListPart3Box::Resize(uint32_t count) {
  if (!rows_ && !(rows_ = LinkedListCreate())) return;
  count = std::min(count, kListMaxItems);
  const auto shownBefore = static_cast<uint32_t>(CountShownRows());
  if (count == 0) {
    FreeRows();
  } else if (count < shownBefore) {
    uint32_t shown = 0;
    for (LinkedListNode* node = rows_->first; node;) {
      // Taken before the node may be removed, as it could not be followed afterwards.
      LinkedListNode* next = node->next;
      ListRow* row = NodeData<ListRow>(node);
      if (row && !row->hidden && ++shown > count) {
        FreeRow(row);
        node->data = nullptr;
        LinkedListRemove(rows_, node);
      }
      node = next;
    }
  } else if (count > shownBefore) {
    for (uint32_t shown = shownBefore; shown < count; ++shown) {
      ListRow* row = NewRow();
      if (!row) break;
      if (!LinkedListAppend(rows_, row)) {
        FreeRow(row);
        break;
      }
    }
  } else {
    return;
  }
  // Comes before SetTopRow, which relies on the new page marks.
  RenumberPages();
  ListRow* first = NodeData<ListRow>(rows_->first);
  const bool topValid = RowInList(topRow_);
  if (!topValid) {
    SetTopRow(first);
    selectedRow_ = first;
  }
  // When the top row survived but the selected row did not, nothing is selected. When the top row
  // was lost as well, both start again at the first row.
  if (!RowInList(selectedRow_)) selectedRow_ = topValid ? nullptr : first;
}

// ---- the panel's pages ---------------------------------------------------------------

size_t CListPart3Box::RecordCellBytes() const {
  // Size of the cells in one record, the same for each record of a reply. A 2-byte number, a
  // string of 20 and a state give 2 + 20 + 2 = 24 bytes, so 32 with the record's header.
  size_t bytes = 0;
  const LinkedListNode* node = columns_ ? columns_->first : nullptr;
  for (uint32_t i = 0; i < colCount_ && node; ++i, node = node->next) {
    const ListColumn* column = NodeData<ListColumn>(node);
    if (!column) continue;
    // A temporary cell, so that the size comes from the same RecordBytes rule that CommitPage uses
    // to read real cells. If the two differed, later cells would be read from the wrong place.
    ListCell cell{};
    cell.kind = column->kind;
    cell.length = CellLength(*column);
    bytes += RecordBytes(cell);
  }
  return bytes;
}

platform::ReadResult CListPart3Box::DecodePage(const uint8_t* reply, size_t length, ListPageReply* out) const {
  // A null reply counts as one of length 0 and so ends as too short.
  platform::ByteReader in(reply, reply ? length : 0);
  ListPageReply page;
  page.itemCount = in.I32LE();
  page.page = in.I32LE();
  page.selected = in.I32LE();
  in.Skip(4);
  if (!in.ok()) return platform::ReadResult::Short();
  const size_t cellBytes = RecordCellBytes();
  // The divisor is at least 8 even without columns, and the space reserved follows the bytes
  // received, not the item count in the header.
  page.records.reserve(in.remaining() / (kRecordHeader + cellBytes));
  while (!in.AtEnd()) {
    ListPageRecord record;
    record.index = in.I32LE();
    record.hideMaskLow = in.U16LE();
    record.hideMaskHigh = in.U16LE();
    // Points into the reply instead of copying, so the reply must outlive the decoded page.
    record.cells = in.current();
    // One incomplete record rejects the whole reply. With 24 bytes of cells, 16 + 2 x 32 = 80
    // bytes give two records, while 79 give none, and *out is left untouched.
    if (!in.Skip(cellBytes)) return platform::ReadResult::PastEnd();
    page.records.push_back(record);
  }
  const auto taken = static_cast<uint32_t>(page.records.size());
  *out = std::move(page);
  return platform::ReadResult::Valid(taken);
}

platform::ReadResult CListPart3Box::ApplyPage(const uint8_t* reply, size_t length) {
  if (!rows_) return platform::ReadResult::Refused();
  // Decoding goes into a local page, and the rows change after the last record has been read.
  ListPageReply page;
  const platform::ReadResult read = DecodePage(reply, length, &page);
  if (read) CommitPage(page);
  return read;
}

void CListPart3Box::CommitPage(const ListPageReply& page) {
  // A count beyond what the list can hold is the panel's fault: the rows
  // stop at the list's maximum instead of allocating without end.
  const uint32_t count = page.itemCount <= 0 ? 0u : std::min(static_cast<uint32_t>(page.itemCount), maxItemCount_);
  // Compared with all rows, hidden ones included, whereas Resize counts shown rows, so the list is
  // emptied first. With 100 rows of which 10 are shown, Resize(120) alone would append 110 and end
  // at 210.
  if (count != static_cast<uint32_t>(rows_->count)) {
    Resize(0);
    Resize(count);
  }
  // All rows are hidden first and each record shows its own again, so rows of the page before drop
  // out of view.
  for (LinkedListNode* node = rows_->first; node; node = node->next) {
    if (ListRow* row = NodeData<ListRow>(node)) row->hidden = 1;
  }
  // Pages count from 1: page 3 with 10 rows per page starts at position 20, and page 0 gives -10,
  // which is not in the list. The 64-bit product cannot overflow.
  const int64_t firstPosition = (static_cast<int64_t>(page.page) - 1) * rowsPerPage_;
  const bool pageInList = firstPosition >= 0 && firstPosition < rows_->count;
  if (pageInList) {
    if (ListRow* top = NodeData<ListRow>(LinkedListGetAt(rows_, static_cast<int32_t>(firstPosition)))) {
      topRow_ = top;
      // Paint derives the automatic row numbers from this mark, which may be missing because
      // RenumberPages counts shown rows only.
      top->pageNumber = static_cast<uint16_t>(page.page);
    }
  }
  // The rows as an array, so that each record finds its row at once.
  std::vector<ListRow*> byIndex;
  byIndex.reserve(static_cast<size_t>(rows_->count));
  for (LinkedListNode* node = rows_->first; node; node = node->next) byIndex.push_back(NodeData<ListRow>(node));
  const size_t cellBytes = RecordCellBytes();
  for (const ListPageRecord& record : page.records) {
    // A record for no row is read whole: those behind start where it ends.
    ListRow* row = record.index >= 0 && static_cast<size_t>(record.index) < byIndex.size()
                       ? byIndex[static_cast<size_t>(record.index)]
                       : nullptr;
    if (!row) continue;
    row->hidden = 0;
    row->hideMaskLow = record.hideMaskLow;
    row->hideMaskHigh = record.hideMaskHigh;
    // A reader over this record's cells alone, so a cell cannot take bytes from the next record.
    platform::ByteReader in(record.cells, cellBytes);
    const LinkedListNode* columnNode = columns_ ? columns_->first : nullptr;
    LinkedListNode* cellNode = row->cells ? row->cells->first : nullptr;
    for (uint32_t i = 0; i < colCount_ && columnNode && cellNode;
         ++i, columnNode = columnNode->next, cellNode = cellNode->next) {
      ListCell* cell = NodeData<ListCell>(cellNode);
      // A cell of length 0 has no bytes in the record, so skipping it keeps the reader in step.
      if (!columnNode->data || !cell || cell->length == 0) continue;
      const uint32_t bytes = RecordBytes(*cell);
      if (cell->kind == kListColumnString) {
        std::string_view text = in.Take(bytes);
        if (cell->text && bytes > 0 && text.size() == bytes) std::memcpy(cell->text, text.data(), bytes);
      } else {
        // Kept as unsigned bits; FormatNumberCell applies the sign when the cell is drawn.
        cell->value = bytes == 2 ? in.U16LE() : in.U32LE();
      }
    }
  }
  // Otherwise the selection is a count from 0 over the shown rows from the page's start. With the
  // page starting at position 20 and row 20 hidden, selected = 1 means row 22. A number beyond the
  // shown rows leaves the selection as it was.
  if (page.selected == -1) {
    selectedRow_ = nullptr;
  } else if (pageInList) {
    int32_t shown = 0;
    for (size_t i = static_cast<size_t>(firstPosition); i < byIndex.size(); ++i) {
      ListRow* row = byIndex[i];
      if (!row || row->hidden) continue;
      if (shown++ == page.selected) {
        selectedRow_ = row;
        break;
      }
    }
  }
}

void CListPart3Box::Refresh() {
  // -1 means no count is waiting. A refresh that makes the rows asks for no page; that starts with
  // the next one.
  if (pendingCount_ != -1) {
    // Widened to 64 bits so that a negative count and the unsigned maximum compare correctly; a
    // negative count other than -1 gives an empty list.
    Resize(static_cast<uint32_t>(std::clamp<int64_t>(pendingCount_, 0, maxItemCount_)));
    pendingCount_ = -1;
    return;
  }
  // The page request may wait seconds for the panel: it runs after the view
  // lock is let go, and its answer is taken at the next refresh, which asks
  // for the next page, so that every refresh asks once.
  if (pageRead_.Asking()) {
    const std::optional<PageAnswer> answer = pageRead_.Take();
    if (!answer) return;
    pageRead_.Answered(answer->answered);
    // No reply leaves the list as it was, silently; a reply not read whole
    // leaves it the same way, with a word in the trace.
    const std::vector<uint8_t>& reply = answer->reply;
    const platform::ReadResult read = ApplyPage(reply.data(), reply.size());
    if (!reply.empty()) TraceUnreadReply(kDebugNetwork, "List page", read);
  }
  const uint16_t screen = ScreenNumber();
  const uint32_t element = id_;
  // Captures two numbers and not the box, so the request touches none of its fields while it runs.
  pageRead_.Ask([screen, element](PageAnswer& page) {
    ReplyBuffer reply;
    const int length = FetchListPage(screen, element, reply.Out());
    page.answered = PanelAnsweredLast();
    // Copied out because the reply buffer goes away when this function ends.
    if (length > 0 && reply) page.reply.assign(reply.get(), reply.get() + length);
  });
}

void CListPart3Box::StartVisit() {
  // As when it was made: the rows of the project's item count, empty, until
  // the first page of this visit comes; a page asked for on the visit
  // before is not taken (the read drops it with the new visit).
  FreeRows();
  // FreeRows has just freed the rows these pointed to.
  topRow_ = selectedRow_ = nullptr;
  pendingCount_ = keyCount_;
  // Empty rows would say the panel's list holds nothing.
  pageRead_.ShowsNoAnswer();
  SetDirty();
}

// The touch is passed to the panel in panel coordinates and nothing is selected here; a new
// selection comes back with a later page. Without a screen nothing is sent, but the touch still
// counts as handled.
int CListPart3Box::PenDown(int x, int y) {
  if (screen_) {
    POINT point{x, y};
    WindowClientToPanelPoint(screen_->GetOwner(), point);
    SendTouchEvent(kTouchPenDown, ScreenNumber(), point.x, point.y);
  }
  return 1;
}

// ---- painting -----------------------------------------------------------------------

void CListPart3Box::FormatNumberCell(const ListColumn& column, const ListCell& cell, char* text, size_t capacity) {
  // A number of memLen 1 is cut to 16 bits before its sign is applied: 0xFFFE prints as -2 when
  // signed and 65534 when not, while a 4-byte cell with the same value prints 65534 either way. A
  // column without a block prints as unsigned 32 bits.
  const auto* number = static_cast<const ListNumberColumn*>(column.type);
  const bool isSigned = number && number->format == 1;
  if (number && number->memLen == 1) {
    const auto raw = static_cast<uint16_t>(cell.value);
    if (isSigned)
      std::snprintf(text, capacity, "%d", static_cast<int>(static_cast<int16_t>(raw)));
    else
      std::snprintf(text, capacity, "%u", static_cast<unsigned>(raw));
  } else if (isSigned) {
    std::snprintf(text, capacity, "%d", static_cast<int>(static_cast<int32_t>(cell.value)));
  } else {
    std::snprintf(text, capacity, "%u", static_cast<unsigned>(cell.value));
  }
  // The point goes into the finished digits, so the value stays a whole number and is not rounded.
  if (number && number->fracDigits) GfxInsertDecimalPoint(text, capacity, number->fracDigits);
}

namespace {

const ElementState* StateOfCell(const ListColumn& column, const ListCell& cell) {
  if (column.kind != kListColumnState || !column.type) return nullptr;
  const LinkedList* states = static_cast<const ListStateColumn*>(column.type)->states;
  // The cell's value is a position in the column's list, counted from 0. A position without a node
  // gives null, which callers take as nothing to draw.
  return NodeData<ElementState>(LinkedListGetAt(states, static_cast<int32_t>(cell.value)));
}

}  // namespace

// Measures what the cell's content takes, for columns that close up to the one on their left. It
// also changes the alignment of the column and of the state, which DrawCell then uses, so Paint
// must measure before it draws.
int CListPart3Box::CellContentWidth(const ListCell* cell, ListColumn* column) const {
  if (!cell || !column) return 0;
  int width = column->width;
  char text[kCellText];
  switch (cell->kind) {
    case kListColumnState: {
      auto* state = const_cast<ElementState*>(StateOfCell(*column, *cell));
      if (!state) {
        width = 0;
        break;
      }
      width = std::max(GfxGetPictureRefWidth(StatePictureRef(*state)),
                       GfxGetTextPictureWidth(state->textOffsets, state->textOffset));
      // A negative width would move the following cells to the left.
      width = std::max(width, 0);
      state->pictureAlign = 0x21;
      state->fontAlign = 0x21;
      break;
    }
    case kListColumnString: {
      const auto* s = static_cast<const ListStringColumn*>(column->type);
      // The length is bounded by the column's, so measuring does not depend on a terminating 0 in
      // the cell.
      width = s && cell->text ? GfxGetTextWidth(cell->text, static_cast<int>(strnlen(cell->text, static_cast<size_t>(s->length))), s->font) : 0;
      break;
    }
    case kListColumnNumber: {
      FormatNumberCell(*column, *cell, text, sizeof text);
      const auto* n = static_cast<const ListNumberColumn*>(column->type);
      width = GfxGetTextWidth(text, static_cast<int>(std::strlen(text)), n ? n->font : 0);
      break;
    }
    default:
      // An unknown kind keeps its set width and its alignment.
      return column->width;
  }
  column->alignment = 0x21;
  return width;
}

void CListPart3Box::DrawCell(GfxContext* ctx, const ListColumn& column, const ListCell* cell, const RECT& box) const {
  if (!cell) return;
  switch (cell->kind) {
    case kListColumnState: {
      auto* state = const_cast<ElementState*>(StateOfCell(column, *cell));
      if (!state) return;
      // An offset of 0 means the state has no picture. The text is drawn afterwards and so lies
      // over it.
      if (state->pictureOffset != 0) {
        state->pictureAlign = column.alignment;
        GfxDrawPictureRef(ctx, box.left, box.top, box.right, box.bottom, StatePictureRef(*state), 0, 0);
      }
      state->fontAlign = column.alignment;
      GfxDrawTextPicture(ctx, box.left, box.top, box.right, box.bottom, state->textOffsets, state->textOffset,
                         static_cast<GfxColour>(state->fontColour), column.alignment, 0, 0);
      break;
    }
    case kListColumnString: {
      const auto* s = static_cast<const ListStringColumn*>(column.type);
      if (!s || !cell->text) return;
      // The copy ends with a 0 even when the text fills the whole column, as the drawing call
      // needs.
      const std::string text(cell->text, strnlen(cell->text, static_cast<size_t>(s->length)));
      DrawKeyedText(ctx, box, s->font, s->colour, column.alignment, text.c_str(), false);
      break;
    }
    case kListColumnNumber: {
      const auto* n = static_cast<const ListNumberColumn*>(column.type);
      char text[kCellText];
      FormatNumberCell(column, *cell, text, sizeof text);
      DrawKeyedText(ctx, box, n ? n->font : 0, n ? n->colour : 0, column.alignment, text, true);
      break;
    }
    default:
      break;
  }
}

void CListPart3Box::DrawAutoNumber(GfxContext* ctx, uint32_t n, int x, int y, int w, int h) const {
  char text[16];
  std::snprintf(text, sizeof text, "%u", n);
  DrawKeyedText(ctx, RECT{x, y, x + w - 1, y + h - 1}, autoNumberFont_, autoNumberColour_, autoNumberAlign_, text,
                true);
}

// Also sets the pen and line width with which Paint then draws the grid lines, so it has to come
// before them.
void CListPart3Box::DrawOuterFrame(GfxContext* ctx) const {
  if (showGrid_ != 1) return;
  GfxSetLineWidth(ctx, 1);
  GfxSetPenColour(ctx, static_cast<GfxColour>(gridColour_));
  GfxDrawBoxOutline(ctx, 0, 0, drawingWidth_ - 2, drawingHeight_ - 2);
}

void CListPart3Box::Paint(GfxContext* ctx) {
  const int width = drawingWidth_, height = drawingHeight_;
  GfxFillRect(ctx, 0, 0, width - 1, height - 1, static_cast<GfxColour>(backColour_));
  if (!columns_) return;
  // topRow_ is looked up before it is used; a row no longer in the list leaves the background and
  // the frame.
  const LinkedListNode* topNode = topRow_ ? LinkedListFind(rows_, topRow_) : nullptr;
  if (!topNode) {
    DrawOuterFrame(ctx);
    return;
  }
  // Number of the first row on the page: page 3 with 10 rows per page starts at 21.
  uint32_t n = static_cast<uint32_t>((static_cast<int64_t>(topRow_->pageNumber) - 1) * rowsPerPage_ + 1);
  int y = 0;
  uint32_t drawn = 0;
  for (const LinkedListNode* node = topNode; node && drawn < rowsPerPage_; node = node->next) {
    const ListRow* row = NodeData<ListRow>(node);
    if (!row || row->hidden) continue;
    // layoutX follows the set column widths, drawX the end of the last content drawn. With widths
    // of 100 and 50, both closing up and with contents of 30 and 20, the cells lie at 0..29 and
    // 30..49, and an ordinary third column still starts at 150.
    int layoutX = 0, drawX = 0;
    if (row == selectedRow_) {
      GfxSetPenColour(ctx, static_cast<GfxColour>(selColour_));
      GfxSetFillColour(ctx, static_cast<GfxColour>(selColour_));
      // The last row's bar also covers the pixels the division left over: with height 205 and 10
      // rows of 20 it is 205 - 180 = 25 high.
      const int h = drawn + 1 == rowsPerPage_ ? height - (rowsPerPage_ - 1) * rowHeight_ : rowHeight_;
      GfxDrawRect(ctx, 0, y, width - 1, h);
    }
    if (autoNumber_) {
      DrawAutoNumber(ctx, n, 0, y, autoNumberWidth_, rowHeight_);
      ++n;
      layoutX = drawX = autoNumberWidth_;
    }
    LinkedListNode* columnNode = columns_->first;
    const LinkedListNode* cellNode = row->cells ? row->cells->first : nullptr;
    for (uint32_t i = 0; i < colCount_ && columnNode; ++i, columnNode = columnNode->next) {
      const ListCell* cell = NodeData<ListCell>(cellNode);
      if (cellNode) cellNode = cellNode->next;
      ListColumn* column = NodeData<ListColumn>(columnNode);
      if (!column) continue;
      int w = column->width;
      if (column->acrossLeft == 1)
        w = CellContentWidth(cell, column);
      else
        drawX = layoutX;
      RECT box{drawX, y, drawX + w - 1, y + rowHeight_ - 1};
      // The last column runs to the right edge, whatever its set width.
      if (i + 1 == colCount_) box.right = width - 1;
      // One bit per column, 0 to 15 in the low mask and 16 to 31 in the high one, so column 18 is
      // bit 2 of the high mask. Columns from 32 on cannot be hidden.
      const bool hidden = i < 16 ? (row->hideMaskLow >> i) & 1 : i < 32 ? (row->hideMaskHigh >> (i - 16)) & 1 : 0;
      // A hidden cell leaves drawX where it is, so a following column that closes up takes its
      // place, while layoutX still moves on for ordinary columns.
      if (!hidden) {
        drawX += w;
        DrawCell(ctx, *column, cell, box);
      }
      layoutX += column->width;
      if (drawX >= width) break;
    }
    ++drawn;
    y += rowHeight_;
  }
  if (showGrid_ != 1) return;
  DrawOuterFrame(ctx);
  int x = 0;
  if (autoNumber_) {
    x += autoNumberWidth_;
    GfxDrawLineSegment(ctx, x, 0, x, height - 2);
  }
  const LinkedListNode* columnNode = columns_->first;
  // Lines stand at the set widths, not at the contents. The last column gets none, as the outer
  // frame closes it.
  for (int j = 0; j + 1 < colCount_ && columnNode; ++j, columnNode = columnNode->next) {
    const ListColumn* column = NodeData<ListColumn>(columnNode);
    if (!column) continue;
    x += column->width;
    if (!column->hideVLine) GfxDrawLineSegment(ctx, x, 0, x, height - 2);
  }
  // A full page needs one line fewer, because the frame closes its last row: 10 of 10 rows give 9
  // lines, 4 of 10 give 4. Testing drawn first keeps 0 - 1 from wrapping when there are no rows
  // per page.
  const uint32_t lines = drawn && drawn == rowsPerPage_ ? drawn - 1 : drawn;
  for (uint32_t k = 1; k <= lines; ++k) {
    const int ly = static_cast<int>(k) * rowHeight_;
    GfxDrawLineSegment(ctx, 0, ly, width - 2, ly);
  }
}
