// The alarm displays of the B and CE series. The panel draws them itself:
// the classes the factory makes (the "ADV" ones) show the panel's pictures
// of their rectangle and hand every touch to the panel. Their B and CE
// ancestors carry the series' settings, which the project may set and which
// change nothing the mirror shows.
#pragma once

#include <cstdint>

#include "vistell/elements/alarm_tables.h"
#include "vistell/variants/panel_rendered_box.h"

// The grid settings of the B-series alarm tables.
struct AlarmGridSettings {
  bool showGrid = false;
  bool showGridRows = false;
  uint32_t gridColour = 0;
  // True when the key was one of them.
  bool Take(ProjectCursor& cursor, const char* key, const char* value);
};

// A B-series alarm table: the base table with the grid settings.
template <typename Base>
class AlarmTableB : public Base {
 public:
  void Init() override {
    Base::Init();
    grid_ = AlarmGridSettings{};
  }
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override {
    return grid_.Take(cursor, key, value) ? 1 : Base::ParseProperty(cursor, key, value);
  }
  const AlarmGridSettings& GetGrid() const { return grid_; }

 private:
  AlarmGridSettings grid_;
};

// The alarm history table also keeps whether unlocked alarms are left out.
class CAlarmPart1BoxB : public AlarmTableB<CAlarmPart1Box> {
 public:
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  int32_t GetNotShowUnlocked() const { return notShowUnlocked_; }

 private:
  int32_t notShowUnlocked_ = 0;
};

class CAlarmPart2BoxB : public AlarmTableB<CAlarmPart2Box> {};
class CAlarmPart3BoxB : public AlarmTableB<CAlarmPart3Box> {};
class CAlarmPart4BoxB : public CAlarmPart4Box {};

class CAlarmPart1BoxCE : public CAlarmPart1BoxB {};
class CAlarmPart2BoxCE : public CAlarmPart2BoxB {};
class CAlarmPart3BoxCE : public CAlarmPart3BoxB {};
class CAlarmPart4BoxCE : public CAlarmPart4BoxB {};

// The tables show three rows of the panel's picture at a time, the moving
// sign its whole rectangle at every fetch.
class CAlarmPart1BoxADV : public PanelRendered<CAlarmPart1BoxCE, true> {};
class CAlarmPart2BoxADV : public PanelRendered<CAlarmPart2BoxCE, true> {};
class CAlarmPart3BoxADV : public PanelRendered<CAlarmPart3BoxCE, true> {};
class CAlarmPart4BoxADV : public PanelRendered<CAlarmPart4BoxCE, false> {};
