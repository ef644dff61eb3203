#include "vistell/variants/alarm_variants.h"

#include <cstring>

#include "vistell/core/project_cursor.h"

bool AlarmGridSettings::Take(const char* key, const char* value) {
  if (!std::strcmp(key, "ShowGrid")) {
    showGrid = ProjectNumber(value) != 0;
  } else if (!std::strcmp(key, "ShowGridRow")) {
    showGridRows = ProjectNumber(value) != 0;
  } else if (!std::strcmp(key, "GridColor")) {
    gridColour = static_cast<uint32_t>(ProjectNumber(value));
  } else {
    return false;
  }
  return true;
}

void CAlarmPart1BoxB::Init() {
  AlarmTableB<CAlarmPart1Box>::Init();
  notShowUnlocked_ = 0;
}

int CAlarmPart1BoxB::ParseProperty(ProjectCursor& cursor, const char* key, const char* value) {
  if (!std::strcmp(key, "NotShowAlmUnlock")) {
    notShowUnlocked_ = ProjectNumber(value);
    return 1;
  }
  return AlarmTableB<CAlarmPart1Box>::ParseProperty(cursor, key, value);
}
