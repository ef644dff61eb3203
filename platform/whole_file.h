// A whole file read into memory, never more than the caller's bound: a
// folder, a device that never ends (/dev/zero) or a file far larger than
// any real input is refused with a reason instead of filling the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The file's bytes into `out` (replaced); false, with `out` empty and the
// reason in `why` ("is a folder", "is larger than 16 MiB", the system's
// word), when it cannot be read whole within maxBytes. A pipe or device is
// read up to the bound, so /dev/null is an empty file and /dev/zero too large.
bool ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out, std::string* why);
bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string& out, std::string* why);

// "16 MiB", "512 KiB" or "100 bytes": a bound as the messages give it.
std::string ByteCountText(size_t bytes);

}  // namespace platform
