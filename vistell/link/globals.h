// The panel link's program-wide state: the link-lost flag the session
// watches and what the panel-information request reported. The panel's state
// as the last poll left it and the connection settings live with core's
// globals, which the desktop reads. Tests call ResetLinkGlobals().
#pragma once

#include <atomic>
#include <cstdint>

#include "vistell/core/globals.h"

// 1 after a panel transaction failed (-1); 0 after a successful Connect.
extern std::atomic<uint8_t> g_LinkLost;
// The two values of the panel-information request, stored at each connect;
// the second is the panel's firmware version.
extern std::atomic<uint32_t> g_PanelInfo;
extern std::atomic<uint32_t> g_PanelFirmware;

// The poll also writes the project globals g_CurrentScreenId and
// g_CurrentLanguage, which live with the project loader's.

// Puts every global of this header back to its start value, with the panel
// state and the connection settings.
void ResetLinkGlobals();
