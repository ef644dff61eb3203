#include "vistell/link/globals.h"

std::atomic<uint8_t> g_LinkLost{0};
std::atomic<uint32_t> g_PanelInfo{0};
std::atomic<uint32_t> g_PanelFirmware{0};

void ResetLinkGlobals() {
  g_LinkLost = 0;
  g_PanelInfo = 0;
  g_PanelFirmware = 0;
  ResetPanelFlags();
}
