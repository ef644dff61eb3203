// Writing a file whole or not at all: a file that a crash, a full disk or a
// lost device interrupts keeps its old content rather than a cut one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Writes the file at path anew. `write` fills a new temporary file in the
// same folder (so that the rename stays on one file system) through its
// descriptor, and returns false when it could not write everything; the
// temporary file is then flushed to the disk and renamed over path, and the
// folder is flushed so that the rename itself is on the disk too. A file
// that is there keeps its mode and, where this process may give it, its
// owner; new files get 0666 less the umask; `write` may change either. A
// symbolic link stays: the file it leads to (made, for a link that leads
// nowhere) is the one replaced, its temporary file beside it. Only a
// regular file is replaced: a path that leads to a device, a pipe or a
// folder fails at once, and what is there is left as it is. The set-id
// bits of a file's mode are given back after the bytes are written (a
// write clears them).
// False, with the old file (if any) untouched and no temporary file left,
// when anything up to the rename fails; errno then tells why (EISDIR for a
// folder at the path, EEXIST for a device or a pipe there). A folder that cannot be flushed
// after the rename fails nothing: the file in place is whole either way.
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
