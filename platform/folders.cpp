/*
 * Finds the folders for program, settings and temporary files, joins and makes paths, and keeps
 * temporary folders that a file lock marks as in use. A held folder is made with mkdtemp, locked
 * through a file inside it and entered in a mutex-guarded list with the open descriptor. Its owner
 * removes it through that list, which also closes the descriptor. The sweep for leftovers asks the
 * lock instead of the list, so it can judge other processes' folders. The kernel drops the lock
 * when the last copy of the descriptor closes, also after a kill.
 */
#include "platform/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <vector>

#include "platform/codepage.h"
#include "platform/mutex.h"

namespace platform {
namespace {

// The file in a held folder whose lock holds it.
constexpr const char* kHoldFile = ".held";
constexpr const char* kHoldFileMade = ".held-new";
// How old a folder without the lock's file must be to count as left over.
constexpr time_t kUnheldAgeSeconds = 60;

// Whether no live process holds the folder at `path`.
bool Unheld(const std::string& path) {
  // Never waits: a named pipe put there would hold the start-up for good.
  const int fd = ::open(JoinPath(path, kHoldFile).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    // The lock belongs to this new open of the file, so even a lock held by this same process
    // refuses it.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
  }
  // Only a missing lock file leads to the age check; a link there or a denied open counts as held,
  // and the folder stays.
  if (errno != ENOENT) return false;
  struct stat st {};
  // At 59 s the folder stays, at 60 s it is left over; a time in the future gives a negative age
  // and stays.
  return ::lstat(path.c_str(), &st) == 0 && std::time(nullptr) - st.st_mtime >= kUnheldAgeSeconds;
}

// The folders this process holds, with their locks' descriptors. Never
// freed: an ending's thread may still ask while the program's statics go.
struct HeldFolder {
  std::string path;
  int hold;
};
Mutex g_heldMutex;
std::vector<HeldFolder>& Held() REQUIRES(g_heldMutex) {
  static auto* held = new std::vector<HeldFolder>;
  return *held;
}

// Removes one held folder, if its lock's file is still the one `hold` is
// open on, and closes the lock.
bool RemoveHeld(const HeldFolder& folder) REQUIRES(g_heldMutex) {
  struct stat mine {}, there {};
  bool gone = true;
  // The path may name something else by now, so device and inode must match the open lock file. If
  // they do not, nothing is removed and the result stays true, but the descriptor is closed all
  // the same.
  if (::fstat(folder.hold, &mine) == 0 && ::lstat(JoinPath(folder.path, kHoldFile).c_str(), &there) == 0 &&
      mine.st_dev == there.st_dev && mine.st_ino == there.st_ino)
    gone = RemoveTree(folder.path);
  ::close(folder.hold);
  return gone;
}

}  // namespace

std::u16string ShownPath(std::string_view path) {
  if (std::optional<std::u16string> text = LocaleToWide(path)) return *text;
  return Utf8ToWide(std::string(path));
}

std::optional<std::string> PathOfShown(std::u16string_view text) { return WideToLocale(text); }

std::string ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return exe.parent_path().string();
}

std::string TempFolder() {
  const char* env = getenv("TMPDIR");
  // An empty TMPDIR counts as unset. "/var/tmp//" becomes "/var/tmp", while a lone "/" stays.
  std::string dir = (env && *env) ? env : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string PrivateFolderFault(const std::string& path) {
  // Making it first and accepting EEXIST leaves one path for new and old folders: both are then
  // judged by lstat, which does not follow a link.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "a link is there, not a folder";
  if (!S_ISDIR(st.st_mode)) return S_ISREG(st.st_mode) ? "a file is there, not a folder" : "no folder is there";
  if (st.st_uid != ::geteuid()) return "another user's folder is there";
  // The mask covers the group's and the others' bits: 0700 passes, 0750 leaves 050 and is refused.
  if ((st.st_mode & 077) != 0) return "other users may enter the folder";
  return {};
}

bool MakeOrCheckPrivateFolder(const std::string& path) { return PrivateFolderFault(path).empty(); }

std::string PrivateFallbackFolder() { return JoinPath(TempFolder(), "vistell-" + std::to_string(::geteuid())); }

std::string AppDataFolder() {
  const char* xdg = getenv("XDG_CONFIG_HOME");
  // A relative value is passed over, and HOME is tried next.
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = getenv("HOME");
  if (home && *home) return JoinPath(home, ".config");
  passwd entry {};
  passwd* user = nullptr;
  // The strings of the entry, pw_dir among them, lie in this buffer, so it must outlive their use.
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &user) == 0 && user != nullptr &&
      user->pw_dir != nullptr && user->pw_dir[0] == '/') {
    struct stat st {};
    if (::stat(user->pw_dir, &st) == 0 && S_ISDIR(st.st_mode) && ::access(user->pw_dir, W_OK | X_OK) == 0)
      return JoinPath(user->pw_dir, ".config");
  }
  const std::string fallback = PrivateFallbackFolder();
  return MakeOrCheckPrivateFolder(fallback) ? fallback : std::string();
}

std::string MakePrivateTempFolder(const std::string& prefix) {
  std::string pattern = JoinPath(TempFolder(), prefix + "XXXXXX");
  // mkdtemp writes the final name over the X's, so it needs a writable, terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) return {};
  return std::string(buffer.data());
}

bool RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  return !std::filesystem::exists(path, ec);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  std::string result = folder;
  if (result.back() != '/') result += '/';
  size_t start = 0;
  while (start < name.size() && name[start] == '/') ++start;
  result.append(name, start, std::string::npos);
  return result;
}

bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Starting at pos + 1 passes over a leading '/': "/a/b" makes "/a", then "/a/b", where npos
    // takes the whole path.
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also what mkdir gives for a plain file, so the end result is checked; a link to a
  // folder counts.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ProcessFolderPrefix(const std::string& prefix) {
  return prefix + std::to_string(::getpid()) + "-";
}

bool IsHeldFolder(const std::string& path) {
  const int fd = ::open(JoinPath(path, kHoldFile).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // A shared request is refused by the holder's exclusive lock, while two processes asking this
  // way do not refuse each other.
  const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) != 0 &&
                    errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

std::string MakeHeldTempFolder(const std::string& prefix, int* hold) {
  if (hold != nullptr) *hold = -1;
  const std::string folder = MakePrivateTempFolder(prefix);
  if (folder.empty()) return folder;
  // Locked under another name first: the lock's file shows already held.
  const std::string made = JoinPath(folder, kHoldFileMade);
  const int fd = ::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // A rename keeps the inode, so the lock taken under the first name still holds under the second.
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(made.c_str(), JoinPath(folder, kHoldFile).c_str()) != 0) {
    // Closing and removing may change errno, which tells the caller the cause.
    const int why = errno;
    if (fd >= 0) ::close(fd);
    RemoveTree(folder);
    errno = why;
    return {};
  }
  try {
    const MutexLock lock(g_heldMutex);
    // Without its entry RemoveHeldFolder could not find the folder, so a failed push undoes
    // everything.
    Held().push_back({folder, fd});
  } catch (const std::bad_alloc&) {
    ::close(fd);
    RemoveTree(folder);
    errno = ENOMEM;
    return {};
  }
  if (hold != nullptr) *hold = fd;
  return folder;
}

bool RemoveHeldFolder(const std::string& folder) {
  const MutexLock lock(g_heldMutex);
  std::vector<HeldFolder>& held = Held();
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (it->path != folder) continue;
    const bool gone = RemoveHeld(*it);
    // The descriptor is closed even when files remain, so the entry must go: closing that number
    // again could hit an unrelated file.
    held.erase(it);
    return gone;
  }
  return true;
}

int RemoveHeldFolders() {
  const MutexLock lock(g_heldMutex);
  int removed = 0;
  for (const HeldFolder& folder : Held()) removed += RemoveHeld(folder) ? 1 : 0;
  Held().clear();
  return removed;
}

int RemoveUnheldFolders(const std::string& tempFolder, const std::string& prefix) {
  DIR* dir = ::opendir(tempFolder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // "<prefix><number>-XXXXXX": a name of ours. The number decides nothing.
    const size_t digits = name.find_first_not_of("0123456789", prefix.size());
    // With prefix "up-", "up-12-aaaaaa" passes with its '-' at 5; "up-x-ffffff" has no digit and
    // "up-12" no '-'.
    if (digits == prefix.size() || digits == std::string::npos || name[digits] != '-') continue;
    const std::string path = JoinPath(tempFolder, name);
    struct stat st {};
    // Only a real folder of this user: never a link, never another's.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    if (Unheld(path) && RemoveTree(path)) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace platform
