// A window asked to close as a user's click on its close box asks it: through
// the window manager when one runs (as a pager or wmctrl asks it), else with
// the request a window manager sends the window itself. Unlike xdotool
// windowclose, which destroys the window, the program may refuse it.
#pragma once

#include <string>

namespace e2e {

// False when the display could not be opened or the window is no number.
bool AskToClose(const std::string& display, const std::string& window);

}  // namespace e2e
