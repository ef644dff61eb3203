/*
 * Passes project sections on to the alarm table, the history buffers and the window library, and
 * sets up and frees those tables around a project. The window library is reached through function
 * pointers that may be null, so each is tested before its call.
 */
#include "vistell/core/service_section_hooks.h"

#include "vistell/core/alarm_service.h"
#include "vistell/core/history_service.h"
#include "vistell/core/system_window_registry.h"

int ServiceSectionHooks::AlarmKey(ProjectCursor& cursor, const char* key, const char* value) {
  return ParseAlarmKey(cursor, key, value);
}

int ServiceSectionHooks::HistoryKey(ProjectCursor& cursor, const char* key, const char* value) {
  return ParseHistoryKey(cursor, key, value);
}

int ServiceSectionHooks::SystemMessageKey(ProjectCursor& cursor, const char* key, const char* value) {
  const WindowSystemHooks& windows = GetWindowSystemHooks();
  // Without the window library the section's blocks are still skipped.
  return windows.systemMessageKey ? windows.systemMessageKey(cursor, key, value)
                                  : ProjectSectionHooks::SystemMessageKey(cursor, key, value);
}

// Must run before the sections are read, since it drops the history buffers and allocates the
// alarm table that the keys fill.
void BeginServiceTables() {
  if (const auto begin = GetWindowSystemHooks().beginProject) begin();
  FreeHistoryBuffers();
  ClearHistoryBuffers();
  AllocAlarmTable();
}

void EndServiceTables(uint32_t model, const std::string& dataFolder) {
  if (const auto end = GetWindowSystemHooks().endProject) end(model, dataFolder);
}

// The window library's close hook runs last, after the alarm and history tables are freed.
void FreeServiceTables() {
  FreeAlarmTable();
  FreeHistoryBuffers();
  if (const auto close = GetWindowSystemHooks().closeProject) close();
}
