// The history tables: the records of one of the panel's history buffers as
// a table of fields (numbers, fixed-point numbers, floats, strings) with
// optional time and date columns, titles and grid lines; or as a list of
// messages, each record's value picking one of the element's states. Both
// ask the panel for exactly the records in view at every refresh (request
// 33) and scroll on the PC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/read_result.h"
#include "vistell/core/deferred_requests.h"
#include "vistell/core/panel_read.h"
#include "vistell/core/element.h"
#include "vistell/core/screen_visit.h"
#include "vistell/elements/table_scroll_bar.h"

struct HistoryBuffer;

// One reply to request 33, checked against its length: the head, the stamps
// when flagged, then records of `words` big-endian words.
struct HistoryRecords {
  bool stamped = false;
  uint32_t count = 0;
  uint32_t panelTotal = 0;
  std::vector<uint8_t> stamps;   // count x 6 bytes when stamped
  std::vector<uint16_t> words;   // count x record words
};
// Nothing is taken from a reply shorter than its head (short), or than the
// stamps and records its count announces (past the end), or with more
// records than `maxRecords` (refused); taken() is the record count.
platform::ReadResult ReadHistoryRecords(const uint8_t* payload, size_t length, uint16_t recordWords,
                                        uint32_t maxRecords, HistoryRecords& out);

struct HistoryColumn {
  uint32_t colour = 0;
  uint8_t memPos = 0;
  uint8_t memLen = 0;
  uint8_t memFmt = 0;
  uint8_t fillZero = 0;
  uint8_t intNum = 0;
  uint8_t dotNum = 0;
  uint16_t width = 0;
  std::vector<int32_t> titles;  // one text id a language
};

// The cell text of a field: `words` is the field's length in words (1 or 2
// for numbers), value the word (or the two words, low first).
std::string FormatHistoryNumber(uint32_t value, uint8_t words, const HistoryColumn& column);
// The field of a record as its column reads it; false for a field that
// lies outside the record or has a length the column cannot show.
bool HistoryFieldText(const uint16_t* record, uint16_t recordWords, const HistoryColumn& column, std::string* text);

// What the data and the event table share: the buffer they show, the
// records and stamps in view, the date and time columns and the scroll bars.
class CHistoryTableBox : public CElement, public ScreenVisitStart {
 public:
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  int PenDown(int x, int y) override;
  int PenUp(int x, int y) override;
  int PenMove(int x, int y) override;
  virtual void PaintScrollBar(GfxContext* context, int x, int y);
  // A checked reply's records and stamps, and the panel's record total.
  void TakeRecords(const HistoryRecords& reply);
  void StartVisit() override;

  const GfxScrollBar& GetScrollBar() const { return scroll_.bar; }
  GfxScrollBar& ScrollBar() { return scroll_.bar; }

 protected:
  explicit CHistoryTableBox(TablePress press) : press_(press) {}
  HistoryBuffer* Buffer() const;
  // Asks for the records in view once the view lock is let go; the next refresh
  // takes them, as frames must not wait for the panel.
  void AskRecords(uint32_t first, uint32_t count, uint32_t most, const char* trace);
  // Takes the records asked for before; false while still on their way.
  bool TakeAskedRecords();
  // Whether the rows hold records of the present visit of the screen.
  bool HasRows() const { return !records_.empty() && rowsOfVisit_; }

  uint8_t readBuffer_ = 0;
  uint8_t showTime_ = 0, showDate_ = 0, timeFmt_ = 0, dateFmt_ = 0;
  std::vector<uint16_t> records_;
  std::vector<uint8_t> stamps_;
  TableScroll scroll_;

 private:
  // What the panel gave for the records asked for.
  struct AskedRecords {
    bool taken = false;     // a reply checked whole
    bool answered = false;  // by the panel, even with nothing
    HistoryRecords reply;
  };
  // Lays the vertical bar out for the panel's record total, as the paint
  // will, and gives the first record it then shows.
  uint32_t PlaceRows(uint32_t panelTotal);
  TablePress press_;
  bool rowsOfVisit_ = true;
  // The first record the read on its way asked for, and the asking of the read
  // whose total placed it (unknown: no total of this visit yet).
  uint32_t askedFirst_ = 0;
  PictureDate askedPlacedBy_;
  // The asking of the last read whose total the bar was laid out for.
  PictureDate placedBy_;

 protected:
  // The records in view, asked at every refresh; the rows' date.
  PanelRead<AskedRecords> recordsRead_{Reads()};
};

class CHistoryPart2Box : public CHistoryTableBox {
 public:
  CHistoryPart2Box() : CHistoryTableBox(TablePress::kDragAtOnce) {}
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Paint(GfxContext* context) override;
  void PaintTable(GfxContext* context, int x, int y);

  const std::vector<uint16_t>& GetRecords() const { return records_; }

 private:
  uint32_t ModeWord() const;
  // Visible rows and buffers from the font; pending until fonts are loaded.
  void LayOutRows();
  bool layoutPending_ = false;

  uint8_t cursor_ = 0;
  uint8_t fontSize_ = 1;
  std::vector<HistoryColumn> columns_;
  uint32_t showTitle_ = 0, showGrid_ = 0, showGridRow_ = 0;
  uint32_t gridColour_ = 0, titleBkgColour_ = 0, titleTextColour_ = 0;
  std::vector<int32_t> dateTitles_, timeTitles_;
};

class CHistoryPart3Box : public CHistoryTableBox {
 public:
  CHistoryPart3Box() : CHistoryTableBox(TablePress::kStepOrArm) {}
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Paint(GfxContext* context) override;
  void PaintEvents(GfxContext* context, int x, int y);

  uint16_t GetCapacity() const { return capacity_; }

 private:
  // Visible rows and buffers for the font.
  void LayOutRows(int font);
  int MessageFont() const;
  // One pass over the rows; false when it found fewer rows fit than it
  // had room for (the caller then paints again).
  struct Pass {
    int widest = 0;
    bool shrank = false;
  };
  Pass PaintPass(GfxContext* ctx, int x, int y, uint32_t rows, bool first);

  uint8_t memLen_ = 0;
  uint8_t memPos_ = 0;
  uint16_t nState_ = 0;
  uint32_t dateTimeColour_ = 0;
  int32_t messageFont_ = 0;
  std::vector<int32_t> messageFonts_;
  bool fontArray_ = false;
  std::vector<std::vector<int32_t>> stateFonts_;
  uint16_t capacity_ = 0;
  // The font of a layout made before the system fonts were loaded; -1 none.
  int layoutFont_ = -1;
};
