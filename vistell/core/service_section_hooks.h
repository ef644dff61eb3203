// The project sections read by the services: "[Alarm]" into the alarm table,
// "[History]" into the history buffers and "[SystemMessage]" into the
// system-message languages.
#pragma once

#include <cstdint>

#include "vistell/core/project_file.h"

class ServiceSectionHooks : public ProjectSectionHooks {
 public:
  int AlarmKey(ProjectCursor& cursor, const char* key, const char* value) override;
  int HistoryKey(ProjectCursor& cursor, const char* key, const char* value) override;
  int SystemMessageKey(ProjectCursor& cursor, const char* key, const char* value) override;
};

// Before a project is read: the previous project's tables go, new empty ones
// are made.
void BeginServiceTables();
// After it was read: the map of the model's system messages and language 0.
void EndServiceTables(uint32_t model);
// When the project closes.
void FreeServiceTables();
