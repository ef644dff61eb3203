#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// What is read past the size a file said, a piece at a time.
constexpr size_t kChunkBytes = 16 << 10;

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
  const int fd = OpenRegularFile(path, maxBytes, why, fault);
  if (fd < 0) return false;
  const auto readSome = [fd](void* into, size_t want) {
    for (;;) {
      const ssize_t n = read(fd, into, want);
      if (n >= 0 || errno != EINTR) return n;
    }
  };
  const auto failRead = [&]() {
    const int error = errno;
    close(fd);
    return fail(WholeFileFault::kReadFailed, std::strerror(error));
  };
  // Most files hold what their size says: that much goes straight into
  // place (the open refused a size past the bound).
  struct stat info {};
  const size_t said =
      fstat(fd, &info) == 0 ? std::min(static_cast<size_t>(info.st_size), maxBytes) : 0;
  out.resize(said);
  size_t have = 0;
  while (have < said) {
    const ssize_t n = readSome(out.data() + have, said - have);
    if (n < 0) return failRead();
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  out.resize(have);
  // Then on to the end whatever the size said: a file may grow while it is
  // read, and some (those of /proc) say 0 and hold more. One byte past the
  // bound is asked for, to tell a file of exactly the bound from a longer one.
  using Byte = typename Bytes::value_type;
  Byte chunk[kChunkBytes];
  for (;;) {
    const size_t room = maxBytes - out.size();
    const ssize_t n = readSome(chunk, room >= kChunkBytes ? kChunkBytes : room + 1);
    if (n < 0) return failRead();
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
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
  // Without O_NONBLOCK the open of a pipe waits for a writer, perhaps for ever;
  // so the open does not wait, and what it opened is looked at first.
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
