#include "vistell/link/globals.h"

#include <cstring>

std::atomic<uint8_t> g_LinkLost{0};
std::atomic<uint8_t> g_RemoteLock{0};
std::atomic<uint8_t> g_LoginWindowOpen{0};
std::atomic<uint8_t> g_PanelBusy{0};
std::atomic<uint32_t> g_PanelBusySince{0};
std::atomic<uint32_t> g_PanelInfo{0};
std::atomic<uint32_t> g_PanelFirmware{0};
PanelStatusData PanelStatus;

void ResetLinkGlobals() {
  g_LinkLost = 0;
  g_RemoteLock = 0;
  g_LoginWindowOpen = 0;
  g_PanelBusy = 0;
  g_PanelBusySince = 0;
  g_PanelInfo = 0;
  g_PanelFirmware = 0;
  ResetPanelStatus();
  ConnectionSettings::CinPath[0] = '\0';
  ConnectionSettings::Connect = 0;
  ConnectionSettings::ConnIP[0] = '\0';
  ConnectionSettings::ConnPort = 0;
  std::memset(ConnectionSettings::ConnPass, 0, sizeof ConnectionSettings::ConnPass);
}

void ResetPanelStatus() {
  PanelStatus.currentLevel = 0;
  PanelStatus.language = 0;
  for (auto& m : PanelStatus.message) m = 0;
  PanelStatus.focus1Screen = 0;
  PanelStatus.focus1Element = 0;
  PanelStatus.focus2Screen = 0;
  PanelStatus.focus2Element = 0;
  PanelStatus.windowX = 0;
  PanelStatus.windowY = 0;
  PanelStatus.screenSaver = 0;
  PanelStatus.dateTimeWindow = 0;
  PanelStatus.lcdWindow = 0;
  PanelStatus.calibrationWindow = 0;
  PanelStatus.audioWindow = 0;
  PanelStatus.keypadPage = 0;
}
