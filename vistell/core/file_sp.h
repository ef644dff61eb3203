// A file object driven by a flag word, over POSIX descriptors.
//
// Flag word: bits 0-1 access (0 read, 1 write, 2 read and write, 3 neither:
// the file can only be queried); 0x1000 create (emptying an existing file);
// 0x2000 together with 0x1000 keeps an existing file's content. The sharing
// bits (0x70) are accepted and ignored: Linux has no share modes, so other
// openers are never locked out. The temporary-file attribute has no
// counterpart either; created files get the usual 0666 less the umask.
//
// Paths are the system's own bytes and reach the file system as they are:
// no text conversion, neither the program's code page nor UTF-8, can name
// every file of every locale (platform/folders.h shows one to the user).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

constexpr uint32_t kFileAccessRead = 0;
constexpr uint32_t kFileAccessWrite = 1;
constexpr uint32_t kFileAccessReadWrite = 2;
constexpr uint32_t kFileAccessNone = 3;
constexpr uint32_t kFileCreate = 0x1000;
constexpr uint32_t kFileKeepExisting = 0x2000;
constexpr uint32_t kFileSeekFailed = 0xFFFFFFFFu;

class CFileSP {
 public:
  CFileSP() = default;
  virtual ~CFileSP();
  CFileSP(const CFileSP&) = delete;
  CFileSP& operator=(const CFileSP&) = delete;

  // 1 on success; 0 for a null path or a file that cannot open (then closed).
  virtual int Open(const char* path, uint32_t flags);
  int Open(const std::string& path, uint32_t flags) { return Open(path.c_str(), flags); }
  virtual void Close();
  // Low 32 bits of the size; 0 when closed.
  virtual uint32_t GetSize();
  // Bytes read at the current position: 0 when closed, at the end or on an error.
  virtual uint32_t Read(void* buffer, uint32_t count);
  // Writes the bytes, then CR LF when lineEnd is non-zero. An error is not
  // returned but kept: WriteFailed tells.
  virtual void Write(const void* bytes, uint32_t count, int lineEnd);
  // Formats printf-style and writes the whole text with a line end, however
  // long it is. A format error writes nothing.
  virtual void WriteLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Origin 0 start, 1 current position, 2 end. The new position (low 32
  // bits), or kFileSeekFailed when closed or the move fails.
  uint32_t Seek(int32_t distance, int origin);
  // One line: CR LF, a lone CR or the end of the file ends it; a lone LF is
  // stored. At most capacity - 1 characters are stored; a longer line goes on
  // in the next call. Returns the number stored (0 for an empty line and at
  // the end alike).
  size_t ReadLine(char* buffer, size_t capacity);
  // Copies the bytes from offset to the end into a new file (emptied when it
  // exists). An offset at or past the end gives an empty file. Nothing
  // happens when this object is closed or the target cannot be created.
  void CopyTail(const char* target, uint32_t offset);
  // The bytes after the last folder separator of the name, at most 255
  // (the longest file name Linux has).
  std::string GetFileName() const;
  const std::string& GetName() const { return name_; }
  bool IsOpen() const { return fd_ >= 0; }
  // A write since Open failed (a full disk, a lost device).
  bool WriteFailed() const { return writeFailed_; }
  // Puts what was written on the disk; false when that fails (a full disk
  // may only show here) or the file is closed.
  bool Flush();

 protected:
  void CloseFile();

 private:
  // Lends the object a descriptor of the file it writes.
  friend bool ReplaceFile(const std::string& path, const std::function<void(CFileSP&)>& write);

  int fd_ = -1;
  bool writeFailed_ = false;
  std::string name_;
};

// Writes the file at path anew through `write` without ever leaving a cut
// or empty file in its place: the bytes go to a temporary file in the same
// folder, which replaces the file only once all of them are on the disk
// (platform::ReplaceWholeFile). The file is its owner's alone (0600), as a
// file that keeps settings or passwords must be, whatever the umask or the
// old file's mode. False, with the old file untouched and no temporary file
// left, when anything fails, a write included.
bool ReplaceFile(const std::string& path, const std::function<void(CFileSP&)>& write);

// A file that stays open until the object is destroyed: Close does nothing.
class CCINFile : public CFileSP {
 public:
  void Close() override {}
  // Does nothing; 1.
  virtual int Control(uint32_t, uint32_t) { return 1; }
};
