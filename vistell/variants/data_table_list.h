// The data table (Type 19, SubType 3): one page of the panel's list of items
// shown as rows of cells in columns, with optional row numbers, a selection
// bar and grid lines. The panel keeps the items, the page and the selection;
// each refresh asks for the page on show and draws what comes back.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vector>

#include "platform/read_result.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/panel_read.h"
#include "vistell/core/element.h"
#include "vistell/core/screen_visit.h"
#include "vistell/variants/linked_list.h"

enum ListColumnKind : uint8_t { kListColumnNumber = 0, kListColumnString = 1, kListColumnState = 2 };

struct ListNumberColumn {
  uint8_t memLen;  // 1: 16-bit values, other: 32-bit
  uint8_t format;  // 1: signed
  uint16_t font;
  uint32_t colour;
  uint8_t intDigits;
  uint8_t fracDigits;
};

struct ListStringColumn {
  int32_t length;  // characters
  uint16_t font;
  uint32_t colour;
};

struct ListStateColumn {
  LinkedList* states;  // ElementState records owned by the element
};

struct ListColumn {
  int32_t index;
  uint8_t kind;
  uint8_t alignment;
  uint8_t hideVLine;
  uint8_t acrossLeft;
  uint16_t width;
  uint16_t stateCount;
  void* type;  // ListNumberColumn, ListStringColumn or ListStateColumn by kind
};

struct ListCell {
  uint32_t kind;
  uint32_t length;  // bytes the page record carries for the cell
  uint32_t value;   // number or state index
  char* text;       // string cells: length bytes, the last always 0
};

struct ListRow {
  uint8_t hidden;
  uint16_t pageNumber;
  uint16_t hideMaskLow;
  uint16_t hideMaskHigh;
  LinkedList* cells;
};

// One delivered row of a page reply: where it sits in the whole list, its
// two hide masks, and its cells' bytes in column order (RecordCellBytes of
// them, still in the reply).
struct ListPageRecord {
  int32_t index = 0;
  uint16_t hideMaskLow = 0;
  uint16_t hideMaskHigh = 0;
  const uint8_t* cells = nullptr;
};

// A page reply of the panel read whole, before any row is touched.
struct ListPageReply {
  int32_t itemCount = 0;
  int32_t page = 0;
  int32_t selected = -1;
  std::vector<ListPageRecord> records;
};

// Rows at most: the panel counts its items in 16 bits.
constexpr uint32_t kListMaxItems = 0xFFFF;

class CListPart3Box : public CElement, public ScreenVisitStart {
 public:
  CListPart3Box() = default;
  ~CListPart3Box() override;

  void Init() override;
  int AddState(int32_t value) override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  int ParseListColumnProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  int PenDown(int x, int y) override;
  void Paint(GfxContext* context) override;
  void StartVisit() override;

  // Takes one page reply of the panel: item count, page, selection and the
  // delivered rows. A reply shorter than its head or whose last record is cut
  // changes nothing: the list stays as the previous page left it.
  platform::ReadResult ApplyPage(const uint8_t* reply, size_t length);
  // Reads a page reply against the columns: valid with the records taken,
  // short without the whole head, past the end when the records do not end
  // where the reply does. The records point into the reply.
  platform::ReadResult DecodePage(const uint8_t* reply, size_t length, ListPageReply* out) const;
  void Resize(uint32_t count);

  const LinkedList* Columns() const { return columns_; }
  const LinkedList* Rows() const { return rows_; }
  const ListRow* TopRow() const { return topRow_; }
  const ListRow* SelectedRow() const { return selectedRow_; }
  uint16_t RowHeight() const { return rowHeight_; }
  uint16_t ColumnCount() const { return colCount_; }
  uint16_t RowsPerPage() const { return rowsPerPage_; }
  uint32_t MaxItemCount() const { return maxItemCount_; }
  int32_t CountShownRows() const;
  // The text a number cell shows, as DrawCell formats it.
  static void FormatNumberCell(const ListColumn& column, const ListCell& cell, char* text, size_t capacity);

 private:
  // What the request for the page brings.
  struct PageAnswer {
    bool answered = false;  // by the panel, even with nothing
    std::vector<uint8_t> reply;
  };

  bool EnsureColumnBlock(ListColumn* column, uint8_t kind);
  ListRow* NewRow();
  void FreeRow(ListRow* row);
  void FreeRows();
  void RenumberPages();
  void SetTopRow(ListRow* row);
  bool RowInList(const ListRow* row) const;
  size_t RecordCellBytes() const;
  void CommitPage(const ListPageReply& page);
  int CellContentWidth(const ListCell* cell, ListColumn* column) const;
  void DrawCell(GfxContext* ctx, const ListColumn& column, const ListCell* cell, const RECT& box) const;
  void DrawAutoNumber(GfxContext* ctx, uint32_t n, int x, int y, int w, int h) const;
  void DrawOuterFrame(GfxContext* ctx) const;

  uint16_t colCount_ = 0;
  uint16_t rowsPerPage_ = 0;
  uint16_t rowHeight_ = 0;
  uint8_t showGrid_ = 0;
  uint32_t gridColour_ = 0;
  uint32_t backColour_ = 0xFFFFFF;
  uint32_t selColour_ = 0x0000FF;
  int32_t pendingCount_ = 0;
  // The item count the project gives ("RowCount"): the rows a visit shows
  // before the panel's first page.
  int32_t keyCount_ = 0;
  uint32_t maxItemCount_ = kListMaxItems;
  uint8_t autoNumber_ = 0;
  uint8_t autoNumberAlign_ = 0x22;
  uint16_t autoNumberFont_ = 0;
  uint32_t autoNumberColour_ = 0;
  uint16_t autoNumberWidth_ = 30;
  // Command variables of the panel's own list logic: kept, never used here.
  uint8_t enableHide_ = 0, enableHideVal_ = 0, enableHideVal32_ = 0, manualUpdate_ = 0, visibleCondition_ = 0;
  uint32_t itemVarOffset_ = 0, dataVarOffset_ = 0, dataVarLen_ = 0;
  LinkedList* columns_ = nullptr;
  ListColumn* column_ = nullptr;
  int32_t columnsMade_ = 0;
  LinkedList* rows_ = nullptr;
  ListRow* topRow_ = nullptr;
  ListRow* selectedRow_ = nullptr;
  int32_t stateCounter_ = 0;
  // The page on show, asked for on every refresh.
  PanelRead<PageAnswer> pageRead_{Reads(), ReadAnswer::kOptional};
};
