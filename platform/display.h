// Whether a window system answers where the environment points, asked
// before the GUI library starts: its platform plugins end the program with
// an abort and a crash report when none does, and a user should read one
// line instead.
#pragma once

#include <string>

namespace platform {

// Empty when the platform QT_QPA_PLATFORM names (an X server or a Wayland
// compositor when it names none) can be reached: a connection to the X
// server's socket for $DISPLAY (the local socket of display N, or TCP port
// 6000 + N of a named host) or to the socket $WAYLAND_DISPLAY names is
// accepted. Otherwise a short reason ("no X server answers at :99").
// Platforms that need no server (offscreen, minimal, a frame buffer) are
// always reachable.
std::string UnreachableDisplay();

}  // namespace platform
