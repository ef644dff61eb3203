#include "vistell/core/handed_arguments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/replace_file.h"
#include "vistell/core/text_utils.h"

namespace {

// Far above the longest stored command line a launcher carries.
constexpr size_t kMostHandedBytes = 1 << 20;

}  // namespace

int HandArgumentsOver(const std::vector<std::string>& words) {
  std::string bytes;
  for (const std::string& word : words) {
    bytes += word;
    bytes += '\0';
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  // A launcher started with its standard streams closed gets a pipe among them,
  // which the program refuses as a stream in a line nobody sees.
  if (ends[0] <= STDERR_FILENO) {
    const int above = ::fcntl(ends[0], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(ends[0]);
    if (above < 0) {
      ::close(ends[1]);
      return -1;
    }
    ends[0] = above;
  }
  // Written whole before the program starts: the pipe must hold them all,
  // and a write that would wait fails instead.
  const int capacity = ::fcntl(ends[1], F_GETPIPE_SZ);
  if (capacity >= 0 && bytes.size() > static_cast<size_t>(capacity))
    ::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(bytes.size()));
  const bool written = ::fcntl(ends[1], F_SETFL, O_NONBLOCK) == 0 &&
                       platform::WriteWhole(ends[1], bytes.data(), bytes.size());
  ::close(ends[1]);
  if (!written) {
    ::close(ends[0]);
    return -1;
  }
  return ends[0];
}

std::optional<std::vector<std::string>> TakeHandedArguments(std::string& failure) {
  failure.clear();
  const char* value = std::getenv(kHandedArgumentsVariable);
  if (value == nullptr) return std::nullopt;
  const std::string given = value;
  // Named in lines as a terminal shows it, whatever it holds.
  const std::string named = EscapedControls(given);
  ::unsetenv(kHandedArgumentsVariable);
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(given.c_str(), &end, 10);
  struct stat info {};
  // Only a pipe past the standard streams: never a terminal read for ever.
  if (given.empty() || *end != '\0' || errno != 0 || number <= STDERR_FILENO || number > 1 << 20 ||
      ::fstat(static_cast<int>(number), &info) != 0 || !S_ISFIFO(info.st_mode)) {
    failure = std::string(kHandedArgumentsVariable) + "=" + named + " names no pipe the arguments were handed on";
    return std::nullopt;
  }
  const int fd = static_cast<int>(number);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = std::string("the arguments handed on ") + kHandedArgumentsVariable + "=" + named +
                " cannot be read: " + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > kMostHandedBytes) {
      failure = std::string("the arguments handed on ") + kHandedArgumentsVariable + "=" + named + " are too long";
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  // Every word ends with its NUL: bytes after the last one are no word.
  std::vector<std::string> words;
  for (size_t at = 0; at < bytes.size();) {
    const size_t nul = bytes.find('\0', at);
    if (nul == std::string::npos) {
      failure = std::string("the arguments handed on ") + kHandedArgumentsVariable + "=" + named + " end cut";
      return std::nullopt;
    }
    words.push_back(bytes.substr(at, nul - at));
    at = nul + 1;
  }
  return words;
}
