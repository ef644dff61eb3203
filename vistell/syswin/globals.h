// The system windows' program-wide state (the open and dragging flags the
// desktop reads live with core's globals). Tests call ResetSyswinGlobals().
#pragma once

#include <atomic>
#include <cstdint>

#include "vistell/core/globals.h"

class CThemeManager;

// The one chrome painter of the loaded project (null without a project).
extern CThemeManager* g_ThemeManager;

void ResetSyswinGlobals();
