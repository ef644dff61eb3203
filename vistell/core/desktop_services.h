// Small services around the session's desktop (g_Session): its top-level
// windows, showing a screen, a view's rectangle, the panel's input focus, the
// size of the panel's error box and the mirror of the panel's message box.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

class CHmiView;

class CScreen;

CHmiView* AddDesktopChild(CHmiView* window);
// The frameless window that shows an element's own screen while it is open
// (a drop-down's list), titled 0 high, its screen's owner. The window layer
// sets the maker at start-up; without one no window is made (null).
using ElementScreenWindowMaker = CHmiView* (*)(const RECT& panelRect, CHmiView* parent, CScreen* screen);
void SetElementScreenWindowMaker(ElementScreenWindowMaker make);
CHmiView* MakeElementScreenWindow(const RECT& panelRect, CHmiView* parent, CScreen* screen);
void RemoveDesktopChild(CHmiView* window);
struct ShowScreenResult;
// CDesktop::ShowScreen of the session's desktop with the number's low 16 bits.
ShowScreenResult ShowScreen(uint32_t screen);
// The view's rectangle, or the desktop's for a null view (an empty one
// without a desktop).
RECT& GetViewRect(RECT& out, const CHmiView* view);

// The panel's input focus from the last poll; both return 1.
int GetInputFocus(uint16_t* screen, uint32_t* element, uint32_t* third);
int GetInputFocusAlt(uint16_t* screen, uint32_t* element, uint32_t* third);

struct BoxSize {
  int width;
  int height;
};
// The panel's error box.
BoxSize MessageBoxSize();

// What the read of the panel's message box brought (ReadSystemMessage).
struct SystemMessageRead {
  int result = 0;
  char text[256] = {};
  char title[128] = {};
  uint32_t boxType = 0;
};
// Opens or updates the mirror of the panel's message box once `read` came
// (with its texts when it brought them, else with the texts given), and
// closes it when the panel's box is gone.
int UpdateSystemMessageBox(const char* text, const char* title, uint32_t boxType, const SystemMessageRead* read);
