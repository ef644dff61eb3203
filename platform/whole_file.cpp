#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr size_t kChunkBytes = 64 << 10;

std::string TooLargeText(size_t maxBytes) { return "is larger than " + ByteCountText(maxBytes); }

template <typename Bytes>
bool ReadBounded(const std::string& path, size_t maxBytes, Bytes& out, std::string* why, WholeFileFault* fault) {
  out.clear();
  const auto fail = [&](WholeFileFault kind, const std::string& reason) {
    out.clear();
    out.shrink_to_fit();
    if (why) *why = reason;
    if (fault) *fault = kind;
    return false;
  };
  struct stat info {};
  const int fd = OpenRegularFile(path, maxBytes, why, fault);
  if (fd < 0) return false;
  if (fstat(fd, &info) == 0) out.reserve(static_cast<size_t>(info.st_size));
  // Read to the end whatever the size said: a file may grow while it is
  // read, and some (those of /proc) say 0 and hold more. One byte past the
  // bound is asked for, to tell a file of exactly the bound from a longer one.
  for (;;) {
    const size_t have = out.size();
    const size_t room = maxBytes - have;
    const size_t want = room >= kChunkBytes ? kChunkBytes : room + 1;
    out.resize(have + want);
    const ssize_t n = read(fd, out.data() + have, want);
    if (n < 0 && errno == EINTR) {
      out.resize(have);
      continue;
    }
    if (n < 0) {
      const int error = errno;
      close(fd);
      return fail(WholeFileFault::kReadFailed, std::strerror(error));
    }
    out.resize(have + static_cast<size_t>(n));
    if (n == 0) break;
    if (out.size() > maxBytes) {
      close(fd);
      return fail(WholeFileFault::kTooLarge, TooLargeText(maxBytes));
    }
  }
  close(fd);
  if (fault) *fault = WholeFileFault::kNone;
  return true;
}

}  // namespace

int OpenRegularFile(const std::string& path, size_t maxBytes, std::string* why, WholeFileFault* fault) {
  const auto fail = [&](int fd, WholeFileFault kind, const std::string& reason) {
    if (fd >= 0) close(fd);
    if (why) *why = reason;
    if (fault) *fault = kind;
    return -1;
  };
  // Without O_NONBLOCK the open of a pipe waits for a writer, perhaps for
  // ever; so the open does not wait, and what it opened is looked at before
  // a byte is read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(-1, WholeFileFault::kCannotOpen, std::strerror(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0) return fail(fd, WholeFileFault::kCannotOpen, std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return fail(fd, WholeFileFault::kCannotOpen, "is a folder");
  if (!S_ISREG(info.st_mode)) return fail(fd, WholeFileFault::kCannotOpen, "is not a regular file");
  if (static_cast<uint64_t>(info.st_size) > maxBytes) return fail(fd, WholeFileFault::kTooLarge, TooLargeText(maxBytes));
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return fail(fd, WholeFileFault::kCannotOpen, std::strerror(errno));
  if (fault) *fault = WholeFileFault::kNone;
  return fd;
}

bool ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out, std::string* why,
                   WholeFileFault* fault) {
  return ReadBounded(path, maxBytes, out, why, fault);
}

bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string& out, std::string* why,
                   WholeFileFault* fault) {
  return ReadBounded(path, maxBytes, out, why, fault);
}

std::string ByteCountText(size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace platform
