// The runtime core's program-wide state. Each group says who writes it; tests
// call ResetCoreGlobals() to start from the values the program starts with.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Panel model code of the loaded project (set by the project loader).
extern uint32_t g_ModelId;

// Puts every global of this header back to its start value.
void ResetCoreGlobals();

// ---- Loaded project (written by the project reader while a project opens on
// the user-interface thread, before any worker runs; read-only afterwards
// except where marked: those the poll or the Processing thread also writes
// are atomic). ----
class CPrivateAVISBitmap;
class CScreenSaver;

constexpr int kPictureBankCount = 5;
constexpr size_t kFirmwareTextCapacity = 64;

extern int32_t g_PanelWidth;
extern int32_t g_PanelHeight;
// 0 until a model's Panel.dat entry gives "Left"/"Top".
extern uint16_t g_BezelOffsetX;
extern uint16_t g_BezelOffsetY;
extern int32_t g_SystemFontStep;
extern uint32_t g_ProjectFileSize;
extern uint32_t g_ProjectFileCrc;
extern char g_ProjectFirmwareText[kFirmwareTextCapacity];
extern uint32_t g_ProjectFirmware;
extern uint8_t g_TotalLanguage;
extern uint8_t g_DefaultLanguage;
extern std::atomic<uint8_t> g_CurrentLanguage;  // the poll changes it
extern std::atomic<uint16_t> g_CurrentScreenId;  // the poll and ShowScreen change it
extern uint16_t g_TwinkleTime;
extern std::atomic<uint8_t> g_StartLevel;  // every poll overwrites it
extern uint32_t g_LevelPromptFlags;
extern int32_t g_PanelRotate;
// Banks 1 to 5 by their number; slot 0 stays null.
extern CPrivateAVISBitmap* g_PictureBank[kPictureBankCount + 1];
extern CScreenSaver* g_ScreenSaver;

// Puts the loaded-project values back to their start values. The banks and the
// screen saver are only forgotten: their owner deletes them.
void ResetProjectGlobals();

// ---- Running desktop (the session's root view and what the frames read). ----
class CDesktopWindow;
class Session;

// The session's desktop and its view lock (vistell/core/session.h).
extern Session g_Session;
// The mirror of the panel's own message box while the panel shows one.
extern CDesktopWindow* g_SysMsgBox;
// 1 while the desktop or an input element has a system window or keypad open.
// Written on the Processing thread, read by the Drawing thread.
extern std::atomic<uint8_t> g_SysWinOpen;
// 1 while the title bar of a system window or keypad is held.
extern std::atomic<uint8_t> g_SysWinDragging;
// The local screen lock, read once per frame by the locked overlay (the
// reconnect box is the session link's, vistell/core/link_state.h).
extern std::atomic<int32_t> g_ScreenLocked;

void ResetDesktopGlobals();

// ---- The panel as the last poll left it (written by the driver's polling
// worker only; readers take single fields as snapshots) and the connection
// settings the driver connects with. ----

// 1 while the panel locks remote operation (request 66 of every poll).
extern std::atomic<uint8_t> g_RemoteLock;
// The panel's password keypad (login window) is open; set by the poll.
extern std::atomic<uint8_t> g_LoginWindowOpen;
// Set while the panel answered a pen down with "another operator is busy",
// with the tick count when that began.
extern std::atomic<uint8_t> g_PanelBusy;
extern std::atomic<uint32_t> g_PanelBusySince;

// The panel's state from the head of the last screen-data reply.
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

// The most bytes of a password a panel takes, the connection's and the
// screen lock's alike: the text in the code page, without the terminator of
// the field that holds it. Every such field is sized from it, and every
// place that takes a password refuses a longer one rather than cut it: a cut
// password logs in to a panel whose password is only its beginning.
constexpr size_t kPasswordMaxBytes = 19;

// The session's connection settings ([Panel] of a connection file); the
// driver reads the first four, the shell reads and writes them.
struct ConnectionSettings {
  static inline char CinPath[268] = {};
  static inline std::atomic<int32_t> Connect{0};
  static inline char ConnIP[257] = {};
  static inline std::atomic<int32_t> ConnPort{0};
  static inline char ConnPass[kPasswordMaxBytes + 1] = {};
};

// Whether the session can send this password (code-page bytes) whole.
bool ConnPassHolds(std::string_view password);
// ConnPass becomes the password when it holds it whole; otherwise it keeps
// its value and the answer is false.
bool SetConnPass(std::string_view password);

// Only the panel state of the last poll back to zero (a new session).
void ResetPanelStatus();
// The lock, login, busy flags and the connection settings back to their
// start values (with the link's own, ResetLinkGlobals does this).
void ResetPanelFlags();
