// The one place where the desktop makes a system window by its class name.
// Each window class registers its constructor here, so the desktop opens the
// windows of later classes without knowing them; a name that nothing has
// registered yet makes no window, and a trace says so once per name.
#pragma once

#include "platform/win_types.h"

class CHmiView;
class CHmiWindow;

using SystemWindowConstructor = CHmiWindow* (*)(const RECT& rect, CHmiView* parent);

// Replaces an earlier registration of the name; a null constructor removes it.
void RegisterSystemWindow(const char* className, SystemWindowConstructor make);
bool IsSystemWindowRegistered(const char* className);
// The new window, or null when the name has no constructor.
CHmiWindow* CreateSystemWindow(const char* className, const RECT& rect, CHmiView* parent);
// Forgets every registration (tests).
void ClearSystemWindowRegistry();
