// Where the program finds its own files, writes temporary files and keeps
// per-user settings.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A file path is the system's own bytes and reaches every file call as it
// is: never the panel's code page, never UTF-8 by assumption. These two are
// the only ways between a path and the text a window shows or a field
// holds, in the locale's encoding.
// The path as text; bytes the locale cannot read show as stand-ins.
std::u16string ShownPath(std::string_view path);
// The path a shown text names; no value when the locale cannot write it.
std::optional<std::string> PathOfShown(std::u16string_view text);

// Copies a path into a fixed field of `size` bytes (its terminator
// included) whole, or not at all: cut short, a path names another file.
// False, with the field as it was, when the path does not fit.
bool CopyPathToField(char* field, size_t size, std::string_view path);
template <size_t N>
bool CopyPathToField(char (&field)[N], std::string_view path) {
  return CopyPathToField(field, N, path);
}
// Whether CopyPathToField takes the path into a field of `size` bytes.
bool PathFitsField(std::string_view path, size_t size);

// Folder of the running executable (from /proc/self/exe), without a trailing '/'.
std::string ProgramFolder();
// $TMPDIR when set and non-empty, else /tmp; without a trailing '/'.
std::string TempFolder();
// $XDG_CONFIG_HOME when set and absolute, else $HOME/.config; with no home
// in the environment, .config in the home the system keeps for the user
// (when it is a folder the user may write), else PrivateFallbackFolder().
// Empty when that fallback is not the user's alone.
std::string AppDataFolder();
// TempFolder()/vistell-<user id>: made 0700 when missing, and taken only as
// a real folder of this user that no other user may enter or change, so
// nobody can plant it in advance or read what it keeps.
std::string PrivateFallbackFolder();
// Whether `path` is such a folder; makes it (0700) when it is missing.
bool MakeOrCheckPrivateFolder(const std::string& path);
// Creates a private (0700) folder below TempFolder() with mkdtemp; returns its
// path, or an empty string on failure.
std::string MakePrivateTempFolder(const std::string& prefix);
// Removes a folder and everything below it; true when it no longer exists.
bool RemoveTree(const std::string& path);
// Joins two path parts with exactly one '/'.
std::string JoinPath(const std::string& folder, const std::string& name);
// Creates the folder and its parents (0700 for new ones); true when it exists afterwards.
bool MakeFolders(const std::string& path);

// A temporary folder that a process makes for itself is named with a prefix
// of its program's, its process id and '-', so that a later run can tell
// whose it is: this process's such beginning for `prefix`.
std::string ProcessFolderPrefix(const std::string& prefix);
// Removes the folders under `tempFolder` named so with `prefix` that belong
// to this user and that `pick` takes (given each one's path and process
// id); never a link, never another user's. Returns how many were removed.
int RemoveProcessFolders(const std::string& tempFolder, const std::string& prefix,
                         const std::function<bool(const std::string&, pid_t)>& pick);
// A private temporary folder as MakePrivateTempFolder makes it, held by
// this process: a lock on a file inside, taken before the file shows,
// tells any other process (in whatever PID namespace, as long as it sees
// the folder) that the folder is in use while the lock's descriptor, or a
// copy of it that a started program inherits, stays open. `*hold` is that
// descriptor (close-on-exec; the caller closes it once the folder is gone).
// "" and -1 on failure.
std::string MakeHeldTempFolder(const std::string& prefix, int* hold);
// Those left over by runs that were killed: a folder that no live process
// holds (MakeHeldTempFolder). One without the lock's file (made by an
// earlier version, or being made now) counts as left over only once it is
// a minute old and no process with its id runs.
int RemoveFoldersOfEndedProcesses(const std::string& tempFolder, const std::string& prefix);

}  // namespace platform
