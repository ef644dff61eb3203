#include "vistell/shell/end_request.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/folders.h"

namespace {

constexpr const char* kUploadPrefix = "vistell-upload-";

}  // namespace

std::string UploadFolderPrefix() { return std::string(kUploadPrefix) + std::to_string(::getpid()) + "-"; }

namespace {

// Removes the upload folders under tempFolder that belong to this user and
// whose process id `remove` picks.
template <typename Pick>
int RemoveUploadFolders(const std::string& tempFolder, Pick remove) {
  DIR* dir = ::opendir(tempFolder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  const size_t prefixLength = std::strlen(kUploadPrefix);
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefixLength, kUploadPrefix) != 0) continue;
    // "vistell-upload-<pid>-XXXXXX"
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(name.c_str() + prefixLength, &end, 10);
    if (errno != 0 || pid <= 0 || end == nullptr || *end != '-') continue;
    const std::string path = platform::JoinPath(tempFolder, name);
    struct stat st {};
    // Only a real folder of this user: never a link, never another's.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    if (!remove(static_cast<pid_t>(pid))) continue;
    if (platform::RemoveTree(path)) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace

int RemoveStaleUploadFolders(const std::string& tempFolder) {
  return RemoveUploadFolders(tempFolder, [](pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; });
}

int RemoveOwnUploadFolders(const std::string& tempFolder) {
  return RemoveUploadFolders(tempFolder, [](pid_t pid) { return pid == ::getpid(); });
}
