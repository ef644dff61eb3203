// The clock displays: the panel's date, time or weekday, read from the
// panel once a second. Until the panel first answers they run the PC's
// clock; from then on the panel's, running on from its last answer while
// the panel is slow or silent. The three classes share everything but the
// part of the clock they show, which follows the SubType.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "vistell/core/panel_read.h"
#include "vistell/core/element.h"
#include "vistell/core/screen_visit.h"
#include "vistell/gfx/gfx_port.h"

class CDisplayClock : public CElement, public ScreenVisitStart {
 public:
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  int ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  void Paint(GfxContext* context) override;
  void StartVisit() override;
  // It redraws itself when the part of the clock it shows moves on.
  bool MarksTimeChanges() const override { return true; }

  const GfxDateTime& GetClock() const { return clock_; }
  uint8_t GetDataFmt() const { return dataFmt_; }
  int32_t GetFontOffset() const { return fontOffset_; }
  // The text the date or time display shows for its clock.
  void FormatClock(char* text) const;

 protected:
  struct ClockAnswer {
    bool answered = false;   // with the clock's bytes
    bool fromPanel = false;  // by the panel, even with nothing
    uint8_t bytes[14] = {};
  };
  // The panel's clock as its last answer gave it, and when that request went.
  struct PanelClock {
    GfxDateTime clock;
    uint32_t askedAt;
  };
  // What shows now: the PC's clock before the panel's first answer, else
  // the panel's run on by the time passed since it was asked.
  GfxDateTime RunningClock() const;
  void ShowClock(const GfxDateTime& next);
  uint32_t stepTime_ = 0;
  uint8_t dataFmt_ = 0;
  GfxDateTime clock_{};
  int32_t fontOffset_ = -1;
  std::optional<PanelClock> panelClock_;
  // Its screen was shown since the element was made.
  bool visited_ = false;
  // The panel's clock, asked for once a second; a panel may go without it.
  PanelRead<ClockAnswer> clockRead_{Reads(), ReadAnswer::kOptional};
};

class CDisplayDate : public CDisplayClock {};
class CDisplayTime : public CDisplayClock {};
// The weekday as the text picture of the state whose index is the weekday.
class CDisplayWeek : public CDisplayClock {
 public:
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
};
