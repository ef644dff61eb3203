/*
 * Holds two atomics starting at zero; the reset closes the session link first, then clears each in
 * its own store, so a concurrent reader can see one cleared and the other not.
 */
#include "vistell/link/globals.h"

#include "vistell/core/link_state.h"

std::atomic<uint32_t> g_PanelInfo{0};
std::atomic<uint32_t> g_PanelFirmware{0};

void ResetLinkGlobals() {
  g_SessionLink.Close();
  g_PanelInfo = 0;
  g_PanelFirmware = 0;
  ResetPanelFlags();
}
