// A whole file read into memory, never more than the caller's bound: a folder,
// a device that never ends (/dev/zero), a pipe that may never be written to or
// a file far larger than any real input is refused with a reason, before a byte
// of it is read, instead of filling the memory or waiting for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Why a whole file could not be had, for callers whose answer depends on it.
enum class WholeFileFault {
  kNone,
  kCannotOpen,  // missing, not allowed, or no regular file (a folder, a device, a pipe)
  kTooLarge,    // more than the bound, by its size or by what was read
  kReadFailed,  // the system's read failed part way
};

// Opens path for reading when it is a regular file of at most maxBytes as
// it stands; -1, with the reason in `why` ("is a folder", "is not a regular
// file", "is larger than 16 MiB", the system's word) and the kind in
// `fault`, otherwise. The open itself does not wait (a pipe nobody writes
// to is refused, not waited on); the descriptor returned blocks as usual.
int OpenRegularFile(const std::string& path, size_t maxBytes, std::string* why, WholeFileFault* fault = nullptr);

// The file's bytes into `out` (replaced); false, with `out` empty and the
// reason as OpenRegularFile gives it, when it cannot be read whole within
// maxBytes. A file that grows past the bound while it is read is refused too.
bool ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out, std::string* why,
                   WholeFileFault* fault = nullptr);
bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string& out, std::string* why,
                   WholeFileFault* fault = nullptr);

// "16 MiB", "512 KiB" or "100 bytes": a bound as the messages give it.
std::string ByteCountText(size_t bytes);

}  // namespace platform
