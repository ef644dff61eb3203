// The runtime core's program-wide state. Each group says who writes it; tests
// call ResetCoreGlobals() to start from the values the program starts with.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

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
class CDesktop;
class CHmiMessageWindow;

// The session's desktop; made and deleted by the session opener.
extern CDesktop* g_Desktop;
// The mirror of the panel's own message box while the panel shows one.
extern CHmiMessageWindow* g_SysMsgBox;
// Written by the session's reconnecting worker and settings, read once per
// frame by the overlays: the running reconnect attempt (0 while connected),
// the "bReconnect" setting (1 retries without limit) and the local screen lock.
extern std::atomic<int32_t> g_ReconnectAttempts;
extern std::atomic<int32_t> g_ReconnectForever;
extern std::atomic<int32_t> g_ScreenLocked;

void ResetDesktopGlobals();
