/*
 * Every write goes through Append, which opens the file called name_, adds the bytes and closes
 * it. That name is the only state kept between calls.
 */
#include "vistell/core/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/clock.h"
#include "platform/folders.h"

COutput::COutput() {
  struct tm local {};
  platform::LocalTime(local);
  char stamp[64];
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
  SetName(platform::JoinPath(platform::TempFolder(), std::string(stamp) + ".log").c_str());
}

COutput::COutput(const char* name) { SetName(name); }

void COutput::SetName(const char* name) {
  // strnlen stops at 259, so the terminator lands at name_[259] at the latest; null becomes an
  // empty name, which Append ignores.
  size_t n = name == nullptr ? 0 : strnlen(name, kMaxNameChars);
  memcpy(name_, name == nullptr ? "" : name, n);
  name_[n] = '\0';
}

void COutput::Write(const char* text) const {
  if (text != nullptr) Append(text, strlen(text));
}

void COutput::WriteLine() const { Append("\r\n", 2); }

void COutput::Append(const char* bytes, size_t count) const {
  if (name_[0] == '\0') return;
  int fd = open(name_, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // A short write continues with the rest: if 4 of 10 bytes went, the next call gets 6.
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  close(fd);
}
