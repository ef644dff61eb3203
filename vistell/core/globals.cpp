#include "vistell/core/globals.h"

uint32_t g_ModelId = 0;

void ResetCoreGlobals() {
  g_ModelId = 0;
}
