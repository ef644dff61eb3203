// The one place where the desktop makes a window by its class name: system
// windows, sub-screen windows ("CHmiSubWin") and message boxes. The window
// classes live above core and register their constructors here at start-up,
// so the desktop opens them without knowing them; a name that nothing has
// registered yet makes no window, and a trace says so once per name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win_types.h"

class CHmiView;
class CDesktopWindow;
struct ProjectCursor;

// A constructor may return any window class derived from CDesktopWindow.
using SystemWindowConstructor = std::function<CDesktopWindow*(const RECT& rect, CHmiView* parent)>;

// Replaces an earlier registration of the name; a null constructor removes it.
void RegisterSystemWindow(const char* className, SystemWindowConstructor make);
bool IsSystemWindowRegistered(const char* className);
// The new window, or null when the name has no constructor.
CDesktopWindow* CreateSystemWindow(const char* className, const RECT& rect, CHmiView* parent);
// Forgets every registration (tests).
void ClearSystemWindowRegistry();

struct WindowSize {
  int width = 0;
  int height = 0;
};

// What the desktop needs of the window classes beyond making them: their
// sizes, and the tables and chrome they keep for the open project. The
// window library sets them at start-up; a hook not set does nothing (and a
// size or title height reads 0).
struct WindowSystemHooks {
  // The size of a system window the desktop opens by class name.
  WindowSize (*windowSize)(const char* className) = nullptr;
  // The title-bar height the system windows share.
  int (*titleHeight)() = nullptr;
  // Before a project is read: the previous project's message pictures go.
  void (*beginProject)() = nullptr;
  // One key of the project's "[SystemMessage]" section.
  int (*systemMessageKey)(ProjectCursor& cursor, const char* key, const char* value) = nullptr;
  // After it was read: the model's message pictures (built-in ones from the
  // folder when not empty) and language 0.
  void (*endProject)(uint32_t model, const std::string& dataFolder) = nullptr;
  // The chrome of the model, made afresh for a project that opened.
  void (*openChrome)(uint32_t model) = nullptr;
  // When the desktop closes: the chrome and the message pictures go.
  void (*closeProject)() = nullptr;
};

void SetWindowSystemHooks(const WindowSystemHooks& hooks);
const WindowSystemHooks& GetWindowSystemHooks();
WindowSize SystemWindowSize(const char* className);
int SystemWindowTitleHeight();
