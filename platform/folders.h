// Where the program's files are, temporary ones go and user settings live.
#pragma once

#include <cstddef>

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
// The same as a cause in words: empty for such a folder, else why it is not
// one (what stands there, whose it is, or the system's text).
std::string PrivateFolderFault(const std::string& path);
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
// of its program's, its process id and '-': whose it is shows in a listing,
// but only its lock says whether it is in use (the same number may be
// another process's in another PID namespace). This process's beginning of
// such a name for `prefix`.
std::string ProcessFolderPrefix(const std::string& prefix);
// A private temporary folder as MakePrivateTempFolder makes it, named with
// `prefix`, held by this process: a lock on a file inside, taken before the
// file shows, tells any other process (in whatever PID namespace, as long as it
// sees the folder) that the folder is in use while the lock's descriptor, or a
// copy of it that a started program inherits, stays open. `*hold` (when not
// null) is that descriptor, close-on-exec; it stays this process's until
// RemoveHeldFolder, which closes it. "" on failure, with errno telling why.
std::string MakeHeldTempFolder(const std::string& prefix, int* hold = nullptr);
// Whether `path` is a folder MakeHeldTempFolder made that a process (this
// one or another, through an inherited lock) still holds.
bool IsHeldFolder(const std::string& path);
// Removes a folder that MakeHeldTempFolder made for this process, and lets
// its lock go: only the folder whose lock this process holds, whatever
// else its path may now name. True when no such folder is left. Any thread.
bool RemoveHeldFolder(const std::string& folder);
// Removes every folder this process still holds: for an ending that cannot
// wait for their owners. Any thread but a signal handler. How many went.
int RemoveHeldFolders();
// Removes the folders under `tempFolder` named as ProcessFolderPrefix names
// them with `prefix` that no process holds (left by killed runs). One without
// the lock's file (being made now, or left halfway) counts as left over once it
// is a minute old. Never a link, never another user's. How many were removed.
int RemoveUnheldFolders(const std::string& tempFolder, const std::string& prefix);

}  // namespace platform
