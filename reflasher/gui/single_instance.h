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

  // True when this copy now holds the lock. False when another copy holds
  // it, with `why` empty, or when the lock cannot be made at all (a
  // read-only or full folder), with `why` the system's reason.
  bool Acquire(const std::string& lockPath, std::string& why);
  void Release();

 private:
  int fd_ = -1;
  std::string path_;
};

// "Korva_Reflasher.lock" in $XDG_RUNTIME_DIR, or a per-user name in the
// temporary folder when there is none.
std::string DefaultInstanceLockPath();
