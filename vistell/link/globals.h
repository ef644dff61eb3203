// The panel link's program-wide state: the link-lost flag the session
// watches, the panel's state as the last poll left it, and the connection
// settings the driver connects with. Tests call ResetLinkGlobals().
#pragma once

#include <atomic>
#include <cstdint>

#include "vistell/core/globals.h"

// 1 after a panel transaction failed (-1); 0 after a successful Connect.
extern std::atomic<uint8_t> g_LinkLost;
// 1 while the panel locks remote operation (request 66 of every poll).
extern std::atomic<uint8_t> g_RemoteLock;
// The panel's password keypad (login window) is open; set by the poll.
extern std::atomic<uint8_t> g_LoginWindowOpen;
// Set while the panel answered a pen down with "another operator is busy",
// with the tick count when that began.
extern std::atomic<uint8_t> g_PanelBusy;
extern std::atomic<uint32_t> g_PanelBusySince;
// The two values of the panel-information request, stored at each connect;
// the second is the panel's firmware version.
extern std::atomic<uint32_t> g_PanelInfo;
extern std::atomic<uint32_t> g_PanelFirmware;

// The panel's state from the head of the last screen-data reply. Written by
// the polling worker only; readers take single fields as snapshots.
struct PanelStatusData {
  std::atomic<uint8_t> currentLevel{0};
  std::atomic<uint8_t> language{0};
  // System-message code (0 none) and its details; [2] is not 0 while the
  // panel shows a system-message box.
  std::atomic<int32_t> message[5] = {};
  std::atomic<uint16_t> focus1Screen{0};  // GetInputFocusAlt
  std::atomic<uint32_t> focus1Element{0};
  std::atomic<uint16_t> focus2Screen{0};  // GetInputFocus
  std::atomic<uint32_t> focus2Element{0};
  std::atomic<int32_t> windowX{0};
  std::atomic<int32_t> windowY{0};
  std::atomic<uint32_t> screenSaver{0};
  std::atomic<uint32_t> dateTimeWindow{0};
  std::atomic<uint32_t> lcdWindow{0};
  std::atomic<uint32_t> calibrationWindow{0};
  std::atomic<uint32_t> audioWindow{0};
  std::atomic<uint8_t> keypadPage{0};
};
extern PanelStatusData PanelStatus;

// The session's connection settings ([Panel] of a connection file); the
// driver reads the first four, the shell reads and writes them.
struct ConnectionSettings {
  static inline char CinPath[268] = {};
  static inline std::atomic<int32_t> Connect{0};
  static inline char ConnIP[257] = {};
  static inline std::atomic<int32_t> ConnPort{0};
  static inline char ConnPass[20] = {};
};

// The poll also writes the project globals g_CurrentScreenId and
// g_CurrentLanguage, which live with the project loader's.

// Puts every global of this header back to its start value.
void ResetLinkGlobals();
// Only the panel state of the last poll back to zero (a new session).
void ResetPanelStatus();
