#include "reflasher/gui/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/folders.h"

// The copy that ends removes the lock file while it still holds the lock. A
// copy that opened the file just before has locked a name that is gone, so
// it looks again: the lock counts only on the file the name still leads to.
bool SingleInstance::Acquire(const std::string& lockPath, std::string& why) {
  Release();
  why.clear();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      why = std::strerror(errno);
      return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Only a lock that another holder has says that another copy runs.
      if (errno != EWOULDBLOCK) why = std::strerror(errno);
      close(fd);
      return false;
    }
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) == 0 && stat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      path_ = lockPath;
      return true;
    }
    close(fd);
  }
  return false;
}

void SingleInstance::Release() {
  if (fd_ < 0) return;
  unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
  path_.clear();
}

std::string DefaultInstanceLockPath() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return platform::JoinPath(runtime, "Korva_Reflasher.lock");
  return platform::JoinPath(platform::TempFolder(), "Korva_Reflasher-" + std::to_string(getuid()) + ".lock");
}
