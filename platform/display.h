// Whether a window system answers where the environment points, asked
// before the GUI library starts: its platform plugins end the program with
// an abort and a crash report when none does, and a user should read one
// line instead.
#pragma once

#include <cstdint>
#include <functional>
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

// Whether a note of the GUI library is the one it writes just before it ends
// the program because its connection to the X server broke (the server
// died, a remote desktop closed). It then calls exit() from whichever thread
// noticed, which runs the static destructors while the program's own threads
// still draw with what they free.
bool IsDisplayLossNote(const std::string& note);

// Ends a program whose display went away, in place of the library's exit:
// `orderly` (ending threads, links and files; it must touch no window) runs
// on a thread of its own for at most boundMs, then `last` on the calling
// thread, and the process ends with `status` at once: no exit handler or
// static destructor runs, since a thread that did not end in time may still
// use what they would free. The first caller does it; any other thread that
// calls meanwhile waits for the end.
[[noreturn]] void EndAfterDisplayLoss(const std::function<void()>& orderly, uint32_t boundMs,
                                      const std::function<void()>& last, int status);

}  // namespace platform
