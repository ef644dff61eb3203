// The runtime core's program-wide state. Each group says who writes it; tests
// call ResetCoreGlobals() to start from the values the program starts with.
#pragma once

#include <atomic>
#include <cstdint>

// Panel model code of the loaded project (set by the project loader).
extern uint32_t g_ModelId;

// Puts every global of this header back to its start value.
void ResetCoreGlobals();
