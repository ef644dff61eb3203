/*
 * Fills the window registry and hands core a table of functions for what it cannot do itself:
 * sizing windows by class name, and keeping the message map and theme manager in step with the
 * project. The map is cleared when a project begins and built for its model at the end; the theme
 * manager is replaced when the chrome opens. Closing the project drops both.
 */
#include "vistell/syswin/register_windows.h"

#include <cstring>

#include "vistell/core/system_window_registry.h"
#include "vistell/syswin/hmi_sub_win.h"
#include "vistell/syswin/hmi_sys_msg_box.h"
#include "vistell/syswin/keypad_window.h"
#include "vistell/syswin/message_map.h"
#include "vistell/syswin/settings_windows.h"
#include "vistell/syswin/theme_manager.h"
#include "vistell/syswin/window_sizes.h"

namespace {

CDesktopWindow* MakeSubWin(const RECT& rect, CHmiView* parent) { return new CHmiSubWin(rect, parent); }

// The sizes of the windows the desktop opens when the poll's flags ask.
WindowSize SizeOf(const char* className) {
  auto is = [className](const char* name) { return std::strcmp(className, name) == 0; };
  if (is("CPwdKeypadWin") || is("CPwdKeypadWinCE")) return GetPwdKeypadWinSize();
  if (is("CDateTimeWin") || is("CDateTimeWinCE")) return GetDateTimeWinSize();
  if (is("CLcdParamWin") || is("CLcdParamWinCE")) return GetLcdParamWinSize();
  if (is("CAudioParamWinCE")) return GetAudioParamWinSize();
  if (is("CHmiSysMsgBox")) return GetSysMsgBoxSize();
  // A name not listed gets a value-initialised size, not an error.
  return {};
}

void EndProject(uint32_t model, const std::string& dataFolder) {
  // The folder is set before the map is built; an empty one leaves the earlier folder in force.
  if (!dataFolder.empty()) SetBuiltInMessageFolder(dataFolder);
  BuildMessageMap(model);
  SelectMessageLanguage(0);
}

void OpenChrome(uint32_t model) {
  // The old manager goes first, so reopening for another model never leaves two.
  DestroyThemeManager();
  CreateThemeManager(model);
}

void CloseProject() {
  ClearMessageMap();
  DestroyThemeManager();
}

}  // namespace

void RegisterWindowClasses() {
  RegisterMessageBoxes();
  RegisterKeypadWindows();
  RegisterSettingsWindows();
  // A maker already registered under this name is kept.
  if (!IsSystemWindowRegistered("CHmiSubWin")) RegisterSystemWindow("CHmiSubWin", &MakeSubWin);
  WindowSystemHooks hooks;
  hooks.windowSize = &SizeOf;
  hooks.titleHeight = &GetSysWinTitleHeight;
  hooks.beginProject = &ClearMessageMap;
  hooks.systemMessageKey = &ParseLanguageEntry;
  hooks.endProject = &EndProject;
  hooks.openChrome = &OpenChrome;
  hooks.closeProject = &CloseProject;
  SetWindowSystemHooks(hooks);
}
