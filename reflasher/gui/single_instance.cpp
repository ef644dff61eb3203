#include "reflasher/gui/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/folders.h"

bool SingleInstance::Acquire(const std::string& lockPath) {
  Release();
  const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void SingleInstance::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::string DefaultInstanceLockPath() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return platform::JoinPath(runtime, "Korva_Reflasher.lock");
  return platform::JoinPath(platform::TempFolder(), "Korva_Reflasher-" + std::to_string(getuid()) + ".lock");
}
