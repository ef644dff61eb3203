// Writing a file whole or not at all: a file that a crash, a full disk or a
// lost device interrupts keeps its old content rather than a cut one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Writes the file at path anew: `write` fills a temporary file in the same
// folder through its descriptor (false when it could not write everything),
// which is flushed and renamed over path, and the folder is flushed so the
// rename is on the disk too. A file keeps its mode, set-id bits and, where
// this process may give it, its owner; new files get 0666 less the umask. A
// mode `write` gives the file (fchmod) stays, but a file that was closed to
// the group or to others stays closed to them. A
// symbolic link stays: the file it leads to is replaced. A device, a pipe or
// a folder at the path fails at once and is left as it is.
// False, with the old file untouched and no temporary file left, when
// anything up to the rename fails; errno tells why (EISDIR for a folder,
// EEXIST for a device or a pipe). A folder that cannot be flushed after the
// rename fails nothing: the file in place is whole either way.
bool ReplaceWholeFile(const std::string& path, const std::function<bool(int fd)>& write);
// What to tell a user of a ReplaceWholeFile at path that failed with errno
// `why`: the system's text for it, or what stands at the path when that is
// a named pipe, a device or a socket (for which no system text is true).
std::string ReplaceFailureText(const std::string& path, int why);
// The same with the bytes in hand.
bool ReplaceWholeFile(const std::string& path, std::string_view bytes);

// Writes every byte to fd, going on after interruptions; false on an error.
bool WriteWhole(int fd, const void* bytes, size_t count);

}  // namespace platform
