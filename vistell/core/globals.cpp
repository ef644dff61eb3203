#include "vistell/core/globals.h"

uint32_t g_ModelId = 0;

void ResetCoreGlobals() {
  g_ModelId = 0;
}

// ---- Loaded project ----
int32_t g_PanelWidth = 0;
int32_t g_PanelHeight = 0;
uint16_t g_BezelOffsetX = 0;
uint16_t g_BezelOffsetY = 0;
int32_t g_SystemFontStep = 0;
uint32_t g_ProjectFileSize = 0;
uint32_t g_ProjectFileCrc = 0;
char g_ProjectFirmwareText[kFirmwareTextCapacity] = {};
uint32_t g_ProjectFirmware = 0;
uint8_t g_TotalLanguage = 0;
uint8_t g_DefaultLanguage = 0;
std::atomic<uint8_t> g_CurrentLanguage{0};
std::atomic<uint16_t> g_CurrentScreenId{0};
uint16_t g_TwinkleTime = 0;
std::atomic<uint8_t> g_StartLevel{0};
uint32_t g_LevelPromptFlags = 0;
int32_t g_PanelRotate = 0;
CPrivateAVISBitmap* g_PictureBank[kPictureBankCount + 1] = {};
CScreenSaver* g_ScreenSaver = nullptr;

void ResetProjectGlobals() {
  g_PanelWidth = 0;
  g_PanelHeight = 0;
  g_BezelOffsetX = 0;
  g_BezelOffsetY = 0;
  g_SystemFontStep = 0;
  g_ProjectFileSize = 0;
  g_ProjectFileCrc = 0;
  g_ProjectFirmwareText[0] = '\0';
  g_ProjectFirmware = 0;
  g_TotalLanguage = 0;
  g_DefaultLanguage = 0;
  g_CurrentLanguage = 0;
  g_CurrentScreenId = 0;
  g_TwinkleTime = 0;
  g_StartLevel = 0;
  g_LevelPromptFlags = 0;
  g_PanelRotate = 0;
  for (auto& bank : g_PictureBank) bank = nullptr;
  g_ScreenSaver = nullptr;
}

CDesktop* g_Desktop = nullptr;
CHmiMessageWindow* g_SysMsgBox = nullptr;
std::atomic<int32_t> g_ReconnectAttempts{0};
std::atomic<int32_t> g_ReconnectForever{0};
std::atomic<int32_t> g_ScreenLocked{0};

void ResetDesktopGlobals() {
  g_Desktop = nullptr;
  g_SysMsgBox = nullptr;
  g_ReconnectAttempts = 0;
  g_ReconnectForever = 0;
  g_ScreenLocked = 0;
}
