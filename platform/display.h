// Whether a window system answers where the environment points, asked before
// the GUI library starts: its platform plugins end the program with an abort
// and a crash report when none does, and a user should read one line instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// How long from the start's check on an X server has to answer, the check's
// opening and the GUI library's own connection together: a server takes a
// connection in the kernel while it runs no more (stopped, hung), so only an
// answer shows that it runs. Far above the moment a running server takes, on
// a loaded machine too.
constexpr int kDisplayAnswerMs = 5000;

// Empty when the platform QT_QPA_PLATFORM names (X or Wayland when none) can
// be reached: its socket accepts a connection, and an X server answers the
// opening of one (a stopped or hung one takes the connection and says
// nothing); every name and address asked shares kDisplayAnswerMs from the
// call. Otherwise a short reason ("no X server answers at :99"). Platforms
// that need no server (offscreen, minimal) are always reachable.
std::string UnreachableDisplay();

// Whether UnreachableDisplay last found an X server that answers (not
// another platform).
bool XServerFound();

// Whether the X server that UnreachableDisplay last found has gone away: it
// no longer takes a connection, or no longer answers the opening of one
// within the connect time-out. False when UnreachableDisplay found no X
// server (another platform, or none asked). Safe in a signal handler.
bool XServerGone();

// The X library, which the GUI library's X platform opens its display with,
// reads the server's settings before the GUI library sets its own handler
// of a broken connection: a server dying then would end the program with
// the X library's message and exit. Until the GUI library sets its handler,
// `lost` (which must end the program) is called instead. Nothing when
// UnreachableDisplay found no X server, or the X library is not there.
void CatchXlibConnectionLoss(void (*lost)());

// Whether this process's own connection to that X server broke: closed by the
// server (a reset, this client dropped, death) or failed; the server may still
// take new clients. False with no connection open. Safe in a signal handler.
bool XConnectionBroken();

// For a fault or an abort while the GUI library starts, which it meets in its
// own code when its connection to the X server breaks under it (the server
// died, or reset), or a fatal note of it then: writes `line` to standard error
// and ends the process with `status` at once (once, with EndAfterDisplayLoss: a
// thread that comes second waits for the end). Safe in a signal handler.
[[noreturn]] void EndAtOnce(const char* line, int status);

// Whether a note of the GUI library says that its X platform could not open its
// connection to the server (refused, closed half-way, no answer); the library
// then ends the program with a fatal note that no platform could start.
bool IsConnectFailureNote(const std::string& note);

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
