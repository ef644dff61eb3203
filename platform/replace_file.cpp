#include "platform/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace platform {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside path that nobody else made: the process id keeps two
// programs apart, the counter two threads of one.
int CreateTemporary(const std::string& path, std::string& temp) {
  static std::atomic<unsigned> next{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(next.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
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
  if (path.empty()) return false;
  std::string temp;
  const int fd = CreateTemporary(path, temp);
  if (fd < 0) return false;
  bool good = write(fd) && ::fsync(fd) == 0;
  good = ::close(fd) == 0 && good;
  if (good) good = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!good) {
    ::unlink(temp.c_str());
    return false;
  }
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

bool ReplaceWholeFile(const std::string& path, std::string_view bytes) {
  return ReplaceWholeFile(path, [bytes](int fd) { return WriteWhole(fd, bytes.data(), bytes.size()); });
}

}  // namespace platform
