/*
 * Reads the alarm tables' B-series settings from the project: each class tries its own keys first
 * and hands the rest to its base class.
 */
#include "vistell/variants/alarm_variants.h"

#include "vistell/core/element_keys.h"
#include "vistell/core/project_cursor.h"

bool AlarmGridSettings::Take(ProjectCursor& cursor, const char* key, const char* value) {
  using Keys = ElementKeys<AlarmGridSettings>;
  // Built at the first call and shared by all tables, so the handlers get the settings object as
  // an argument.
  static const Keys keys{
      {"ShowGrid", [](AlarmGridSettings& g, const KeyArgs& a) { g.showGrid = a.Flag(); }},
      {"ShowGridRow", [](AlarmGridSettings& g, const KeyArgs& a) { g.showGridRows = a.Flag(); }},
      {"GridColor", Keys::Store<&AlarmGridSettings::gridColour>},
  };
  return keys.Parse(*this, cursor, key, value) != 0;
}

void CAlarmPart1BoxB::Init() {
  // The base resets the grid settings along with its own state.
  AlarmTableB<CAlarmPart1Box>::Init();
  notShowUnlocked_ = 0;
}

int CAlarmPart1BoxB::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  using Keys = ElementKeys<CAlarmPart1BoxB>;
  static const Keys keys{{"NotShowAlmUnlock", Keys::Store<&CAlarmPart1BoxB::notShowUnlocked_>}};
  if (keys.Parse(*this, cursor, key, value)) return 1;
  return AlarmTableB<CAlarmPart1Box>::ParseProperty(cursor, key, value);
}
