// Small services around the running desktop (g_Desktop): its top-level
// windows, showing a screen, a view's rectangle, the panel's input focus, the
// size of the panel's error box and the mirror of the panel's message box.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

class CHmiView;

CHmiView* AddDesktopChild(CHmiView* window);
void RemoveDesktopChild(CHmiView* window);
struct ShowScreenResult;
// CDesktop::ShowScreen of g_Desktop with the number's low 16 bits.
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

// Opens, updates or closes the mirror of the panel's message box.
int UpdateSystemMessageBox(const char* text, const char* title, uint32_t boxType);
