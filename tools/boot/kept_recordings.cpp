#include "tools/boot/kept_recordings.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/replace_file.h"
#include "vistell/core/video_recorder.h"

namespace {

// The file's own name first, then the names the recorder gives a taken one.
std::string NameToTry(const std::string& name, uint32_t attempt) {
  return attempt == 0 ? name : RecordingCounterName("", attempt - 1);
}

// Copies the open file into the new file `to` of the folder: 0, or the cause
// (EEXIST when that name is taken), with nothing of it left there.
int CopyInto(int from, mode_t mode, int toFolder, const std::string& to) {
  const int out = ::openat(toFolder, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (out < 0) return errno;
  int why = ::lseek(from, 0, SEEK_SET) == 0 ? 0 : errno;
  char block[65536];
  while (why == 0) {
    const ssize_t n = ::read(from, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = n < 0 ? errno : 0;
      break;
    }
    errno = 0;
    if (!platform::WriteWhole(out, block, static_cast<size_t>(n))) why = errno != 0 ? errno : ENOSPC;
  }
  // A full disk may show only when the data reach it.
  if (why == 0 && ::fsync(out) != 0) why = errno;
  if (::close(out) != 0 && why == 0) why = errno;
  if (why != 0) ::unlinkat(toFolder, to.c_str(), 0);
  return why;
}

int MoveOne(int fromFolder, const std::string& name, int toFolder) {
  int why = EEXIST;
  for (uint32_t attempt = 0; why == EEXIST && attempt <= VideoRecorder::kMaxCounterNames; ++attempt)
    why = ::renameat2(fromFolder, name.c_str(), toFolder, NameToTry(name, attempt).c_str(), RENAME_NOREPLACE) == 0
              ? 0
              : errno;
  // Another file system, or one that cannot rename without replacing.
  if (why != EXDEV && why != EINVAL) return why;
  const int from = ::openat(fromFolder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (from < 0) return errno;
  struct stat st {};
  why = ::fstat(from, &st) == 0 ? EEXIST : errno;
  for (uint32_t attempt = 0; why == EEXIST && attempt <= VideoRecorder::kMaxCounterNames; ++attempt)
    why = CopyInto(from, st.st_mode & 0777, toFolder, NameToTry(name, attempt));
  ::close(from);
  // Whole at its new place: one left behind as well is a copy, not a loss.
  if (why == 0) ::unlinkat(fromFolder, name.c_str(), 0);
  return why;
}

}  // namespace

int MoveRecordings(const std::string& recordFolder, const std::string& destination) {
  const int fromFolder = ::open(recordFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fromFolder < 0) return errno == ENOENT ? 0 : errno;
  // Listed before any goes: a folder changed while it is read may skip a name.
  std::vector<std::string> names;
  const int listed = ::dup(fromFolder);
  DIR* list = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (list == nullptr) {
    const int why = errno;
    if (listed >= 0) ::close(listed);
    ::close(fromFolder);
    return why;
  }
  while (const dirent* entry = ::readdir(list)) {
    struct stat st {};
    if (::fstatat(fromFolder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      names.emplace_back(entry->d_name);
  }
  ::closedir(list);
  int first = 0;
  if (!names.empty()) {
    const int toFolder = ::mkdir(destination.c_str(), 0777) == 0 || errno == EEXIST
                             ? ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
    if (toFolder < 0) first = errno;
    for (size_t i = 0; toFolder >= 0 && i < names.size(); ++i) {
      const int why = MoveOne(fromFolder, names[i], toFolder);
      if (first == 0) first = why;
    }
    if (toFolder >= 0) ::close(toFolder);
  }
  ::close(fromFolder);
  return first;
}
