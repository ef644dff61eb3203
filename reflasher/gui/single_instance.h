// One running copy of the updater per user: a lock on a file that only the
// user can reach, held for the program's lifetime and released by the system
// however the program ends. A copy that ends in order removes the file.
#pragma once

#include <string>

class SingleInstance {
 public:
  SingleInstance() = default;
  ~SingleInstance() { Release(); }
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False when another copy holds the lock (or the lock file cannot be opened).
  bool Acquire(const std::string& lockPath);
  void Release();

 private:
  int fd_ = -1;
  std::string path_;
};

// "Korva_Reflasher.lock" in $XDG_RUNTIME_DIR, or a per-user name in the
// temporary folder when there is none.
std::string DefaultInstanceLockPath();
