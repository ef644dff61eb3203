#include "vistell/core/service_section_hooks.h"

#include "vistell/core/alarm_service.h"
#include "vistell/core/history_service.h"
#include "vistell/syswin/message_map.h"

int ServiceSectionHooks::AlarmKey(ProjectCursor& cursor, const char* key, const char* value) {
  return ParseAlarmKey(cursor, key, value);
}

int ServiceSectionHooks::HistoryKey(ProjectCursor& cursor, const char* key, const char* value) {
  return ParseHistoryKey(cursor, key, value);
}

int ServiceSectionHooks::SystemMessageKey(ProjectCursor& cursor, const char* key, const char* value) {
  return ParseLanguageEntry(cursor, key, value);
}

void BeginServiceTables() {
  ClearMessageMap();
  FreeHistoryBuffers();
  ClearHistoryBuffers();
  AllocAlarmTable();
}

void EndServiceTables(uint32_t model) {
  BuildMessageMap(model);
  SelectMessageLanguage(0);
}

void FreeServiceTables() {
  FreeAlarmTable();
  FreeHistoryBuffers();
  ClearMessageMap();
}
