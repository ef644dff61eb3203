#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr size_t kChunkBytes = 64 << 10;

template <typename Bytes>
bool ReadBounded(const std::string& path, size_t maxBytes, Bytes& out, std::string* why) {
  out.clear();
  const auto fail = [&](const std::string& reason) {
    out.clear();
    out.shrink_to_fit();
    if (why) *why = reason;
    return false;
  };
  const auto tooLarge = [&] { return fail("is larger than " + ByteCountText(maxBytes)); };
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return fail(std::strerror(error));
  }
  if (S_ISDIR(info.st_mode)) {
    close(fd);
    return fail("is a folder");
  }
  if (S_ISREG(info.st_mode)) {
    if (static_cast<uint64_t>(info.st_size) > maxBytes) {
      close(fd);
      return tooLarge();
    }
    out.reserve(static_cast<size_t>(info.st_size));
  }
  // Read to the end whatever the size said: a file may grow while it is
  // read, and a device has no size at all.
  for (;;) {
    const size_t have = out.size();
    const size_t want = std::min(kChunkBytes, maxBytes - have + 1);
    out.resize(have + want);
    const ssize_t n = read(fd, out.data() + have, want);
    if (n < 0 && errno == EINTR) {
      out.resize(have);
      continue;
    }
    if (n < 0) {
      const int error = errno;
      close(fd);
      return fail(error == EISDIR ? "is a folder" : std::strerror(error));
    }
    out.resize(have + static_cast<size_t>(n));
    if (n == 0) break;
    if (out.size() > maxBytes) {
      close(fd);
      return tooLarge();
    }
  }
  close(fd);
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out, std::string* why) {
  return ReadBounded(path, maxBytes, out, why);
}

bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string& out, std::string* why) {
  return ReadBounded(path, maxBytes, out, why);
}

std::string ByteCountText(size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace platform
