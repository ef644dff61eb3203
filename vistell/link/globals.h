// The panel link's program-wide state: what the panel-information request
// reported. Whether the link is lost is the session's link state's
// (g_SessionLink.Lost()). The panel's state
// as the last poll left it and the connection settings live with core's
// globals, which the desktop reads. Tests call ResetLinkGlobals().
#pragma once

#include <atomic>
#include <cstdint>

#include "vistell/core/globals.h"

// The two values of the panel-information request, stored at each connect;
// the second is the panel's firmware version.
extern std::atomic<uint32_t> g_PanelInfo;
extern std::atomic<uint32_t> g_PanelFirmware;

// The poll also writes the project globals g_CurrentScreenId and
// g_CurrentLanguage, which live with the project loader's.

// Puts every global of this header back to its start value, with the panel
// state and the connection settings.
void ResetLinkGlobals();
