/*
 * Wraps one POSIX descriptor in an object that opens by flag word, reads, writes and seeks. The
 * descriptor, the name and the write-error mark are the shared state: Open sets them, CloseFile
 * drops the first two, and the other methods test the descriptor before using it. ReadLine and
 * CopyTail are built on Read and Seek, so they move the same file position. ReplaceFile lends such
 * an object to a callback and lets the write-error mark decide whether the new file is kept.
 */
#include "vistell/core/file_sp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/replace_file.h"
#include "vistell/core/text_utils.h"

namespace {

int OpenPath(const std::string& path, uint32_t flags) {
  int create = 0;
  // 0x1001 gives O_CREAT and O_TRUNC, 0x3001 gives O_CREAT alone; 0x2000 without 0x1000 leaves
  // create at 0.
  if (flags & kFileCreate) create = (flags & kFileKeepExisting) ? O_CREAT : (O_CREAT | O_TRUNC);
  switch (flags & 3) {
    case kFileAccessRead:
      return open(path.c_str(), O_RDONLY | O_CLOEXEC | create, 0666);
    case kFileAccessWrite:
      return open(path.c_str(), O_WRONLY | O_CLOEXEC | create, 0666);
    case kFileAccessReadWrite:
      return open(path.c_str(), O_RDWR | O_CLOEXEC | create, 0666);
    default: {
      // Neither reading nor writing: a path descriptor can only be queried.
      // Creating needs a real open first.
      if (create != 0) {
        int made = open(path.c_str(), O_WRONLY | O_CLOEXEC | create, 0666);
        if (made < 0) return -1;
        close(made);
      }
      return open(path.c_str(), O_PATH | O_CLOEXEC);
    }
  }
}

// A write may take fewer bytes than asked, so the loop goes on from where it stopped; a signal
// before any byte is written just repeats the call. On false, part of the data may already be in
// the file.
bool WriteAll(int fd, const void* data, size_t count) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t n = write(fd, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// CloseFile is not virtual, so the descriptor is released even for a derived class whose Close
// does nothing.
CFileSP::~CFileSP() { CloseFile(); }

int CFileSP::Open(const char* path, uint32_t flags) {
  // The old file goes first, so a failed Open leaves the object closed, not on the former file.
  CloseFile();
  if (path == nullptr) return 0;
  std::string name(path);
  int fd = OpenPath(name, flags);
  if (fd < 0) return 0;
  fd_ = fd;
  writeFailed_ = false;
  name_ = std::move(name);
  return 1;
}

void CFileSP::Close() { CloseFile(); }

void CFileSP::CloseFile() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  name_.clear();
}

uint32_t CFileSP::GetSize() {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  return static_cast<uint32_t>(st.st_size);
}

uint32_t CFileSP::Read(void* buffer, uint32_t count) {
  if (fd_ < 0 || buffer == nullptr) return 0;
  size_t done = 0;
  char* p = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = read(fd_, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // The end of the file or an error ends the loop, and the bytes gathered so far still count.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<uint32_t>(done);
}

void CFileSP::Write(const void* bytes, uint32_t count, int lineEnd) {
  if (fd_ < 0) return;
  if (count > 0 && bytes != nullptr && !WriteAll(fd_, bytes, count)) {
    writeFailed_ = true;
    // After a failed write the line end is left out too.
    return;
  }
  if (lineEnd && !WriteAll(fd_, "\r\n", 2)) writeFailed_ = true;
}

bool CFileSP::Flush() { return fd_ >= 0 && fsync(fd_) == 0; }

void CFileSP::WriteLine(const char* format, ...) {
  if (fd_ < 0) return;
  va_list args;
  va_start(args, format);
  std::string text;
  bool ok = FormatTextV(text, format, args);
  va_end(args);
  if (ok) Write(text.data(), static_cast<uint32_t>(text.size()), 1);
}

uint32_t CFileSP::Seek(int32_t distance, int origin) {
  if (fd_ < 0) return kFileSeekFailed;
  // An origin other than 1 or 2 counts from the start.
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t at = lseek(fd_, distance, whence);
  if (at < 0) return kFileSeekFailed;
  return static_cast<uint32_t>(at);
}

size_t CFileSP::ReadLine(char* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  size_t stored = 0;
  char c;
  // Room is tested before the read, so a character that does not fit stays in the file for the
  // next call.
  while (stored + 1 < capacity && Read(&c, 1) == 1) {
    if (c == '\r') {
      char next;
      // The byte after a CR is read to see whether it is the LF of a pair. In "ab\rcd" it is 'c',
      // so the position steps back one and the next line starts with 'c'.
      if (Read(&next, 1) == 1 && next != '\n') Seek(-1, 1);
      break;
    }
    buffer[stored++] = c;
  }
  buffer[stored] = '\0';
  return stored;
}

void CFileSP::CopyTail(const char* target, uint32_t offset) {
  if (fd_ < 0 || target == nullptr) return;
  CFileSP out;
  // The target is opened before the offset is checked, which is what empties it when there is no
  // tail.
  if (!out.Open(target, kFileAccessWrite | kFileCreate)) return;
  uint32_t size = GetSize();
  if (offset >= size) return;  // the tail is empty: an empty file
  if (Seek(static_cast<int32_t>(offset), 0) == kFileSeekFailed) return;
  std::vector<char> chunk(64 * 1024);
  uint32_t left = size - offset;
  while (left > 0) {
    uint32_t want = left < chunk.size() ? left : static_cast<uint32_t>(chunk.size());
    uint32_t got = Read(chunk.data(), want);
    // Without this stop, a file that got shorter after its size was taken would keep the loop
    // running for ever.
    if (got == 0) break;
    out.Write(chunk.data(), got, 0);
    left -= got;
  }
}

std::string CFileSP::GetFileName() const {
  size_t slash = name_.find_last_of("/\\");
  std::string base = slash == std::string::npos ? name_ : name_.substr(slash + 1);
  if (base.size() > 255) base.resize(255);
  return base;
}

bool ReplaceFile(const std::string& path, const std::function<void(CFileSP&)>& write) {
  if (path.empty()) return false;
  return platform::ReplaceWholeFile(path, [&](int fd) {
    // The mode is set before the callback writes, so the content is at no time under wider rights.
    if (::fchmod(fd, 0600) != 0) return false;
    // A descriptor of its own, which the object closes; the temporary file's
    // stays open for its flush.
    CFileSP file;
    file.fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (file.fd_ < 0) return false;
    file.name_ = path;
    write(file);
    // The callback must not call Open on this object: a successful one clears the mark this result
    // rests on.
    return !file.WriteFailed();
  });
}
