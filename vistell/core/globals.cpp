/*
 * Holds the storage behind the runtime core's shared state and puts it back group by group: loaded
 * project, running desktop, panel connection. The groups are reset by separate calls; only
 * ResetPanelFlags takes in another reset, ResetPanelStatus. Atomic fields are stored one at a
 * time, so a reader during a reset can see some cleared and others not yet. SetConnPass changes
 * the password field whole or leaves it as it was.
 */
#include "vistell/core/globals.h"

#include <cstring>

#include "vistell/core/deferred_requests.h"
#include "vistell/core/project_gfx_source.h"
#include "vistell/core/link_state.h"
#include "vistell/core/session.h"

uint32_t g_ModelId = 0;

void ResetCoreGlobals() {
  g_ModelId = 0;
  UseLoadedProjectForGfx();
  // A read a test's windows asked and never took must not reach the next.
  DropDeferredPanelRequests();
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
  UseLoadedProjectForGfx();
}

Session g_Session;
CDesktopWindow* g_SysMsgBox = nullptr;
std::atomic<uint8_t> g_SysWinOpen{0};
std::atomic<uint8_t> g_SysWinDragging{0};
std::atomic<int32_t> g_ScreenLocked{0};

void ResetDesktopGlobals() {
  g_Session.SetDesktop(nullptr);
  g_SysMsgBox = nullptr;
  g_ScreenLocked = 0;
  g_SessionLink.Close();
}

std::atomic<uint8_t> g_RemoteLock{0};
std::atomic<uint8_t> g_LoginWindowOpen{0};
std::atomic<uint8_t> g_PanelBusy{0};
std::atomic<uint32_t> g_PanelBusySince{0};
PanelStatusData PanelStatus;

void ResetPanelFlags() {
  g_RemoteLock = 0;
  g_LoginWindowOpen = 0;
  g_PanelBusy = 0;
  g_PanelBusySince = 0;
  ResetPanelStatus();
  ConnectionSettings::CinPath[0] = '\0';
  ConnectionSettings::Connect = 0;
  ConnectionSettings::ConnIP[0] = '\0';
  ConnectionSettings::ConnPort = 0;
  // The whole field is zeroed, not just its first byte as with the path and the address, so no
  // byte of an earlier password stays behind.
  std::memset(ConnectionSettings::ConnPass, 0, sizeof ConnectionSettings::ConnPass);
}

// 19 bytes fit and 20 do not, as the field's last byte is the terminator's. A NUL inside is
// refused because a C string would end there. An empty password holds.
bool ConnPassHolds(std::string_view password) {
  return password.size() <= kPasswordMaxBytes && password.find('\0') == std::string_view::npos;
}

bool SetConnPass(std::string_view password) {
  if (!ConnPassHolds(password)) return false;
  // The password may be ConnPass itself.
  char* field = ConnectionSettings::ConnPass;
  std::memmove(field, password.data(), password.size());
  // Must follow the move: clearing first could wipe a password that lies in this field. After 4
  // bytes come 16 zeros, after 19 still one, so the text stays terminated.
  std::memset(field + password.size(), 0, sizeof ConnectionSettings::ConnPass - password.size());
  return true;
}

// Goes field by field because a struct of atomics cannot be assigned whole; a new field of
// PanelStatusData needs its own line here.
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
