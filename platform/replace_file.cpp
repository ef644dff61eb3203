#include "platform/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name beside path that nobody else took: the process id keeps two
// programs apart, the counter two threads of one. It fits the folder's
// name limit whatever the file's own name: the name is shortened before
// the ending (at a character's start), never the ending itself.
std::string TemporaryName(const std::string& path) {
  static std::atomic<unsigned> next{0};
  const std::string ending = ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(next.fetch_add(1));
  const size_t slash = path.find_last_of('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const long limit = ::pathconf(FolderOf(path).c_str(), _PC_NAME_MAX);
  const size_t most = limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
  size_t keep = path.size() - start;
  if (keep + ending.size() > most) {
    keep = most > ending.size() ? most - ending.size() : 0;
    while (keep > 0 && (static_cast<unsigned char>(path[start + keep]) & 0xC0) == 0x80) --keep;
  }
  return path.substr(0, start + keep) + ending;
}

// A new file in path's folder. Where the file system can, it has no name
// (`named` false) until NameTemporary gives it one just before the rename,
// so that a program killed while it writes leaves nothing behind; else it
// is made under a temporary name at once.
int CreateTemporary(const std::string& path, std::string& temp, bool& named) {
  named = false;
  if (::access("/proc/self/fd", X_OK) == 0) {
    const int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
  }
  named = true;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TemporaryName(path);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool NameTemporary(int fd, const std::string& path, std::string& temp) {
  const std::string open = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TemporaryName(path);
    if (::linkat(AT_FDCWD, open.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// The file that path names with every link followed, so that the link
// stays a link and the file it leads to is the one replaced; a link that
// leads nowhere names the file it would lead to. Empty for a loop of links.
std::string FollowLinks(const std::string& path) {
  std::string file = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return file;
    std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(file.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) return {};
    const std::string to(target.data(), static_cast<size_t>(n));
    file = to.front() == '/' ? to : FolderOf(file) + "/" + to;
  }
  return {};
}

// What may stand where the new file goes: nothing yet, or a regular file,
// whose owner and mode `info` then gets. A settings file linked to /dev/null
// (the usual way to keep no settings) must leave the device a device, even
// for root, who may rename over it. errno: EISDIR for a folder, EEXIST for
// anything else that is not a regular file.
bool RegularOrNone(const std::string& file, struct stat& info, bool& there) {
  there = ::lstat(file.c_str(), &info) == 0;
  if (!there) return errno == ENOENT;
  if (S_ISREG(info.st_mode)) return true;
  errno = S_ISDIR(info.st_mode) ? EISDIR : EEXIST;
  return false;
}

// A settings file the user keeps private stays private while it is written
// too. The owner goes first, since changing it clears the set-id bits; they
// come back once the bytes are in (SettleMode), since a write clears them.
bool KeepOwnerAndPermissions(int fd, const struct stat& info) {
  // An owner not ours to give leaves the new file ours, as any file we
  // write; the group may still be given.
  [[maybe_unused]] const bool given =
      ::fchown(fd, info.st_uid, info.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), info.st_gid) == 0;
  return ::fchmod(fd, info.st_mode & 0777) == 0;
}

// The whole mode once written, set-id bits included; unless `write` gave
// the file a mode of its own, which stays, but never opens the file to the
// group or to others where the old one was closed to them.
bool SettleMode(int fd, const struct stat& info) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if ((now.st_mode & 0777) == (info.st_mode & 0777)) return ::fchmod(fd, info.st_mode & 07777) == 0;
  const mode_t given = now.st_mode & 07777;
  const mode_t narrowed = given & ~(~info.st_mode & 077);
  return narrowed == given || ::fchmod(fd, narrowed) == 0;
}

}  // namespace

bool WriteWhole(int fd, const void* bytes, size_t count) {
  const char* p = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = ::write(fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool ReplaceWholeFile(const std::string& path, const std::function<bool(int fd)>& write) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  const std::string file = FollowLinks(path);
  if (file.empty()) {
    errno = ELOOP;
    return false;
  }
  struct stat info {};
  bool there = false;
  if (!RegularOrNone(file, info, there)) return false;
  std::string temp;
  bool named = false;
  const int fd = CreateTemporary(file, temp, named);
  if (fd < 0) return false;
  // The first failure is the one to tell; a step that fails without saying
  // why is an input or output error.
  errno = 0;
  bool good = (!there || KeepOwnerAndPermissions(fd, info)) && write(fd) && (!there || SettleMode(fd, info)) &&
              ::fsync(fd) == 0;
  int why = good ? 0 : errno;
  if (good && !named) {
    if (NameTemporary(fd, file, temp))
      named = true;
    else
      good = false, why = errno;
  }
  if (::close(fd) != 0 && good) good = false, why = errno;
  // Once more just before the rename: what stands there now is what goes.
  struct stat last {};
  bool lastThere = false;
  if (good && !RegularOrNone(file, last, lastThere)) good = false, why = errno;
  if (good && ::rename(temp.c_str(), file.c_str()) != 0) good = false, why = errno;
  if (!good) {
    if (named) ::unlink(temp.c_str());
    errno = why != 0 ? why : EIO;
    return false;
  }
  const int folder = ::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

std::string ReplaceFailureText(const std::string& path, int why) {
  struct stat info {};
  const std::string file = why == EEXIST ? FollowLinks(path) : std::string();
  if (!file.empty() && ::lstat(file.c_str(), &info) == 0) {
    if (S_ISFIFO(info.st_mode)) return "a named pipe is there, not a file";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device is there, not a file";
    if (S_ISSOCK(info.st_mode)) return "a socket is there, not a file";
  }
  return std::strerror(why);
}

bool ReplaceWholeFile(const std::string& path, std::string_view bytes) {
  return ReplaceWholeFile(path, [bytes](int fd) { return WriteWhole(fd, bytes.data(), bytes.size()); });
}

}  // namespace platform
