// The sections the services read: "[Alarm]" into the alarm table, "[History]"
// into the history buffers, "[SystemMessage]" into the languages.
#pragma once

#include <cstdint>
#include <string>

#include "vistell/core/project_file.h"

class ServiceSectionHooks : public ProjectSectionHooks {
 public:
  int AlarmKey(ProjectCursor& cursor, const char* key, const char* value) override;
  int HistoryKey(ProjectCursor& cursor, const char* key, const char* value) override;
  int SystemMessageKey(ProjectCursor& cursor, const char* key, const char* value) override;
};

// Before a project is read: the last one's tables go, empty ones come.
void BeginServiceTables();
// After it was read: the map of the model's system messages (built-in ones
// from the data folder when not empty) and language 0.
void EndServiceTables(uint32_t model, const std::string& dataFolder);
// When the project closes, with the chrome of the window classes.
void FreeServiceTables();
