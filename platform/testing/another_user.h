// A folder of another user for tests of what must never be taken for the
// user's own.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace platform {

// A folder of another user that nobody else may enter: made at `madeAt`
// when given and this run may give a folder away (root outside a user
// namespace), else one of the system's; empty when there is none. A found
// one is only to be looked at, never changed.
inline std::string AnotherUsersPrivateFolder(const std::string& madeAt = "") {
  if (!madeAt.empty() && ::mkdir(madeAt.c_str(), 0700) == 0 && ::chown(madeAt.c_str(), 4321, 4321) == 0)
    return madeAt;
  for (const char* parent : {"/", "/var/lib", "/var/cache", "/var/spool", "/home", "/run", "/etc"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
      struct stat st {};
      if (::lstat(entry.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid != ::geteuid() &&
          (st.st_mode & 077) == 0)
        return entry.path().string();
    }
  }
  return {};
}

}  // namespace platform
