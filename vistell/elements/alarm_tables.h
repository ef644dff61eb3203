// The alarm tables: the panel's alarm events ("O" came, "X" went), the
// alarms active now, and how often each alarm occurred; and the moving
// alarm sign that runs the active alarms through its box. They read the
// program's alarm table, which the session's alarm step fills from the
// panel, and never ask the panel themselves. Touches scroll the tables on the PC.
#pragma once

#include <cstdint>
#include <vector>

#include "vistell/core/alarm_service.h"
#include "vistell/core/element.h"
#include "vistell/core/screen_visit.h"
#include "vistell/elements/table_scroll_bar.h"

// The alarm table's message font for the current language.
int AlarmMessageFont(const AlarmTable& table);

class CAlarmTableBox : public CElement, public virtual ScreenVisitStart {
 public:
  bool ShowsAlarms() const override { return true; }
  void Init() override;
  void StartVisit() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  int PenDown(int x, int y) override;
  int PenUp(int x, int y) override;
  int PenMove(int x, int y) override;
  void Paint(GfxContext* context) override;
  // The rows, and the scroll bars; what the other series' looks replace.
  virtual void PaintRows(GfxContext* context, int x, int y) REQUIRES(AlarmTableLock()) = 0;
  virtual void PaintScrollBar(GfxContext* context, int x, int y);

  const GfxScrollBar& GetScrollBar() const { return scroll_.bar; }
  GfxScrollBar& ScrollBar() { return scroll_.bar; }
  uint32_t ModeWord() const;

 protected:
  // Visible rows from the row height of the alarm font; 0 without a table.
  uint16_t VisibleRows() const;
  // Vertical total from the rows' source; the horizontal one from the
  // widest row measured. Both 0 (and both bars laid out) for an empty source.
  void KeepTotals(uint32_t rows, int widest);
  void ClearTotals();
  // Vertical offset of a message picture inside its row.
  int PictureDrop(const AlarmTable& table, int rowHeight) const;
  // The "%03u" number and the date-and-time text of a row.
  static void NumberText(uint16_t index, char* text, size_t size);
  void StampText(uint32_t packed, uint16_t year, char* text, size_t size) const;
  // Number, date and time of a current-alarm or frequency row at x, y;
  // returns where the picture goes.
  int PaintRowHead(GfxContext* ctx, const AlarmTable& table, uint16_t index, int x, int y, int font) const REQUIRES(AlarmTableLock());
  int RowHeadWidth(const AlarmTable& table, uint16_t index, int font) const;

  uint8_t showTime_ = 0, showDate_ = 0, timeFmt_ = 0, dateFmt_ = 0;
  uint32_t stateColour_ = 0;
  uint8_t showNumber_ = 0;
  TableScroll scroll_;
  uint8_t displayZero_ = 0;
};

class CAlarmPart1Box : public CAlarmTableBox {
 public:
  void Init() override;
  void StartVisit() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Paint(GfxContext* context) override;
  void PaintRows(GfxContext* context, int x, int y) override REQUIRES(AlarmTableLock());
  const std::vector<uint16_t>& GetRowAlarms() const { return rowAlarms_; }
  const std::vector<uint8_t>& GetRowStamps() const { return rowStamps_; }

 private:
  bool hasRows_ = false;
  std::vector<uint8_t> rowStamps_;
  std::vector<uint16_t> rowAlarms_;
};

class CAlarmPart2Box : public CAlarmTableBox {
 public:
  void PaintRows(GfxContext* context, int x, int y) override REQUIRES(AlarmTableLock());
};

class CAlarmPart3Box : public CAlarmTableBox {
 public:
  void Init() override;
  void PaintRows(GfxContext* context, int x, int y) override REQUIRES(AlarmTableLock());
};

// The moving alarm sign.
class CAlarmPart4Box : public CElement {
 public:
  bool ShowsAlarms() const override { return true; }
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Paint(GfxContext* context) override;
  // The length of one pass of the band in pixels for the direction.
  uint16_t MeasureBanner() const;
  uint32_t GetOffset() const { return offset_; }

 private:
  uint16_t MeasureBanner(const AlarmTable& table) const REQUIRES(AlarmTableLock());
  bool Framed() const { return frameStyle_ == kFrameStyleOf1 || frameStyle_ == kFrameStyleOf2; }
  bool ShowsHead() const { return showNumber_ || showTime_ || showDate_; }

  uint8_t showTime_ = 0, showDate_ = 0, timeFmt_ = 0, dateFmt_ = 0;
  uint32_t stateColour_ = 0;
  uint8_t showNumber_ = 0;
  uint32_t offset_ = 0;
  uint8_t direction_ = 0;
  uint32_t lastStep_ = 0;
  uint8_t moveCount_ = 0;
  uint16_t moveTime_ = 0;
  uint16_t lastActive_ = 0;
};
