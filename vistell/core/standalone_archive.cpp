/*
 * Packs files behind a copy of a stub program into one executable file, and unpacks such a file
 * and runs the program in it. CreateArchive writes the stub, the deflated entries, a directory and
 * a trailer; ReadDirectory finds its way back from the end of the file, and ExtractAll and
 * ExtractAndRun build on it. Both directions share entries_, filled by AddFile before writing and
 * by ReadDirectory before extracting. Since the directory is read backwards, the entry written
 * last comes out first, which is how the main program is recognised.
 */
#include "vistell/core/standalone_archive.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/byte_io.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/replace_file.h"
#include "vistell/core/bezel_keys.h"
#include "vistell/core/handed_arguments.h"

extern char** environ;

namespace {

constexpr size_t kChunk = 4096;
// The NUL that ends the string constants is not stored in the archive, hence the minus one here
// and below.
constexpr size_t kMagicLen = sizeof(kArchiveMagic) - 1;
constexpr size_t kVersionLen = sizeof(kArchiveVersion) - 1;
constexpr char kLanguageFolder[] = "Language";

// Owns one descriptor and closes it at the end of the scope. It cannot be copied, as two owners
// would close the same number twice; release hands the descriptor over without closing it.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Reads an archive through a borrowed descriptor, which must stay open as long as this object is
// used. For something other than a regular file the size stays 0, so a read of one byte or more
// fails.
class FileArchiveSource : public ArchiveSource {
 public:
  explicit FileArchiveSource(int fd) : fd_(fd) {
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
  }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t pos, void* out, size_t n) const override {
    // Compares by subtraction because pos + n could wrap. With size 100 and pos 90, a read of 20
    // fails since only 10 are left.
    if (pos > size_ || n > size_ - pos) return false;
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
      const ssize_t got = pread(fd_, p, n, static_cast<off_t>(pos));
      if (got < 0 && errno == EINTR) continue;
      // Zero here means that the file ended earlier than its size said, so the read as a whole
      // fails.
      if (got <= 0) return false;
      p += got;
      pos += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

// Goes on after short writes until the last byte is out. When write reports an error, errno is
// still set on return, and ExtractEntry picks it up there.
bool WriteAll(int fd, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t put = write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

ssize_t ReadSome(int fd, void* out, size_t n) {
  for (;;) {
    const ssize_t got = read(fd, out, n);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Lowers A to Z by hand, so the locale plays no part: "X.LNG" counts as a language file.
bool IsLanguageFile(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".lng";
}

// UTF-16LE bytes of the text and its NUL.
std::vector<uint8_t> WideBytes(const std::string& utf8) {
  const std::u16string wide = Utf8ToWide(utf8);
  // The zero fill already supplies the final NUL: "A" becomes the four bytes 41 00 00 00.
  std::vector<uint8_t> bytes((wide.size() + 1) * 2, 0);
  for (size_t i = 0; i < wide.size(); ++i) platform::StoreU16LE(&bytes[2 * i], wide[i]);
  return bytes;
}

// The UTF-8 form of UTF-16LE text up to its first NUL; false when it is not
// exact UTF-16 (the conversion must come back to the same units).
bool TextFromWide(const uint8_t* bytes, size_t size, bool needNulAtEnd, std::string* out) {
  std::u16string wide;
  bool terminated = false;
  platform::ByteReader in(bytes, bytes ? size : 0);
  while (in.Has(2)) {
    const char16_t c = in.U16LE();
    if (c == 0) {
      terminated = true;
      // In a name the NUL must be the very last unit, so no bytes can hide behind it.
      if (needNulAtEnd && in.position() != size) return false;
      break;
    }
    wide.push_back(c);
  }
  if (needNulAtEnd && !terminated) return false;
  *out = WideToUtf8(wide);
  return Utf8ToWide(*out) == wide && (wide.empty() || !out->empty());
}

void Notify(ExtractProgressCallback callback, int32_t event, const void* data, uint32_t value) {
  if (callback) callback(event, data, value);
}

}  // namespace

bool MemoryArchiveSource::ReadAt(uint64_t pos, void* out, size_t n) const {
  if (pos > size_ || n > size_ - pos) return false;
  // memcpy must not be given a null pointer even for zero bytes, so an empty read skips it.
  if (n > 0) memcpy(out, data_ + pos, n);
  return true;
}

// Applied to names both when writing and when extracting, so that a name stays a single file
// inside the target folder. Any ".." is refused, even within "a..b"; bytes from 0x80 up pass,
// which lets UTF-8 names through.
bool IsSafeArchiveName(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos || name == ".") return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

// Quotes only switch the splitting off and on and are dropped; there is no escape for a quote
// character, and an unclosed one runs to the end of the line.
std::vector<std::string> SplitArchiveCommandLine(const std::string& line) {
  std::vector<std::string> args;
  std::string current;
  bool inQuotes = false, any = false;
  for (char c : line) {
    if (c == '"') {
      inQuotes = !inQuotes;
      // A quote alone starts a word, so a pair with nothing between gives an empty argument: a "b
      // c" "" yields three words, the last one empty.
      any = true;
    } else if (!inQuotes && (c == ' ' || c == '\t')) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current.push_back(c);
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

// Turns the stored UTF-8 words into the locale's encoding. One word that cannot be expressed there
// voids the whole list, so the program never starts with altered arguments.
std::optional<std::vector<std::string>> ArchiveArguments(const std::string& parameters) {
  std::vector<std::string> args;
  for (const std::string& word : SplitArchiveCommandLine(parameters)) {
    std::optional<std::string> local = WideToLocale(Utf8ToWide(word));
    if (!local) return std::nullopt;
    args.push_back(std::move(*local));
  }
  return args;
}

// The running program's own file, reachable even when it was renamed or
// replaced since it started.
CExtractor::CExtractor() : archivePath_("/proc/self/exe") {}

CExtractor::CExtractor(std::string archivePath) : archivePath_(std::move(archivePath)) {}

CExtractor::~CExtractor() { ClearEntries(); }

void CExtractor::ClearEntries() { entries_.clear(); }

// Only notes the path; the file is opened when WriteArchive gets to it. Returns 0 once the entry
// limit is reached.
int CExtractor::AddFile(const std::string& path) {
  if (entries_.size() >= kArchiveMaxEntries) return 0;
  ArchiveEntry e;
  e.path = path;
  entries_.push_back(std::move(e));
  return 1;
}

// The path must have been added before. Its entry moves to the end: a, b, c with main file a is
// written as b, c, a and read back as a, c, b, so ExtractAndRun finds it at the front. An unknown
// path returns 0 and leaves the parameters as they were.
int CExtractor::SetMainFile(const std::string& path, const std::string& parameters) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].path != path) continue;
    ArchiveEntry main = std::move(entries_[i]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    entries_.push_back(std::move(main));
    parameters_ = parameters;
    return 1;
  }
  return 0;
}

uint32_t CExtractor::GetProgress() const {
  const uint64_t s = progressSize_, t = progressDone_;
  if (s == 0) return 100;
  if (s <= 10000000) return static_cast<uint32_t>(t * 100 / s);
  // For large sizes the division comes first: 5000000 of 20000000 gives 5000000 / 200000 = 25. The
  // divisor cannot be 0 here, as sizes up to 10000000 have returned above.
  return static_cast<uint32_t>(t / (s / 100));
}

int32_t CExtractor::CreateArchive(ExtractProgressCallback callback, uint32_t value) {
  unreadable_.clear();
  if (entries_.empty()) return kArchiveNoEntries;
  const bool good = platform::ReplaceWholeFile(archivePath_, [&](int out) {
    // Its stored line holds the passwords: its maker's alone, whatever the umask.
    if (fchmod(out, 0700) != 0) return false;
    // The stub goes first so that the file begins as the stub program does; WriteArchive appends
    // after it.
    int32_t result = CopyStub(out);
    if (result != kArchiveFileError) result = WriteArchive(out, callback, value);
    return result == kArchiveWritten;
  });
  return good ? kArchiveDone : kArchiveFileError;
}

// Keeps only the first path that failed. errno is saved around the string copy, which may change
// it, so the caller still sees the original cause.
int32_t CExtractor::Unreadable(const std::string& path) {
  const int why = errno;
  if (unreadable_.empty()) unreadable_ = path;
  errno = why;
  return kArchiveFileError;
}

int32_t CExtractor::CopyStub(int out) {
  Fd in(open(stubPath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return Unreadable(stubPath_);
  uint8_t buffer[kChunk];
  for (;;) {
    const ssize_t got = ReadSome(in.get(), buffer, sizeof buffer);
    if (got < 0) return Unreadable(stubPath_);
    if (got == 0) break;
    if (!WriteAll(out, buffer, static_cast<size_t>(got))) return kArchiveFileError;
  }
  return kArchiveWritten;
}

// Compresses one file and adds the packed length to *written, which WriteArchive uses as the
// offset of the next entry. A file of 10000 bytes is read as 4096, 4096 and 1808; the next read
// returns 0 and turns the flush mode to Z_FINISH, after which deflate is called until it reports
// the stream's end.
bool CExtractor::DeflateFile(int in, int out, ArchiveEntry* entry, uint64_t* written,
                             ExtractProgressCallback callback, uint32_t value) {
  z_stream z{};
  if (deflateInit(&z, 6) != Z_OK) return false;
  uint8_t input[kChunk], output[kChunk];
  bool good = true;
  int flush = Z_NO_FLUSH;
  while (good) {
    if (z.avail_in == 0 && flush == Z_NO_FLUSH) {
      const ssize_t got = ReadSome(in, input, sizeof input);
      if (got < 0) {
        Unreadable(entry->path);
        good = false;
      }
      if (got <= 0) {
        flush = Z_FINISH;
      } else {
        z.next_in = input;
        z.avail_in = static_cast<uInt>(got);
      }
    }
    z.next_out = output;
    z.avail_out = sizeof output;
    const int rc = deflate(&z, flush);
    const size_t produced = sizeof output - z.avail_out;
    if (produced > 0 && !WriteAll(out, output, produced)) good = false;
    progressDone_ = z.total_in;
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR only says that this call could make no progress, so the loop goes on.
    if (rc != Z_OK && rc != Z_BUF_ERROR) good = false;
    if (flush == Z_NO_FLUSH) {
      uint32_t percent = GetProgress();
      Notify(callback, kArchiveEventProgress, &percent, value);
    }
  }
  // total_in differs from the size noted beforehand when the file grew or shrank while it was
  // read. The packed length must also fit its 32-bit field.
  if (good && (z.total_in != entry->unpackedSize || z.total_out > UINT32_MAX)) good = false;
  entry->packedSize = static_cast<uint32_t>(z.total_out);
  *written += z.total_out;
  deflateEnd(&z);
  return good;
}

int32_t CExtractor::WriteArchive(int out, ExtractProgressCallback callback, uint32_t value) {
  // Offsets count from the start of the whole file, stub included: behind a stub of 1000 bytes, a
  // first entry packed to 300 bytes gets offset 1000 and the next one 1300.
  const off_t start = lseek(out, 0, SEEK_END);
  if (start < 0) return kArchiveFileError;
  uint64_t position = static_cast<uint64_t>(start);
  for (ArchiveEntry& e : entries_) {
    if (!IsSafeArchiveName(BaseName(e.path))) return kArchiveFileError;
    // A pipe among them must not hold the making for good.
    Fd in(open(e.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st{};
    if (in.get() < 0 || fstat(in.get(), &st) != 0) return Unreadable(e.path);
    if (!S_ISREG(st.st_mode)) {
      // open and fstat succeeded, so errno is set by hand to give the caller a cause.
      errno = S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
      return Unreadable(e.path);
    }
    // Every offset and size must fit the 32-bit fields.
    if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
      errno = EFBIG;
      return Unreadable(e.path);
    }
    if (position > UINT32_MAX) return kArchiveFileError;
    // The callback sees the entry before its offset and sizes are set for this run; they are
    // filled in by the end event.
    Notify(callback, kArchiveEventBegin, &e, value);
    e.offset = static_cast<uint32_t>(position);
    e.unpackedSize = static_cast<uint32_t>(st.st_size);
    progressSize_ = e.unpackedSize;
    progressDone_ = 0;
    if (!DeflateFile(in.get(), out, &e, &position, callback, value)) return kArchiveFileError;
    Notify(callback, kArchiveEventEnd, &e, value);
  }
  platform::ByteWriter w;
  for (const ArchiveEntry& e : entries_) {
    const std::vector<uint8_t> name = WideBytes(BaseName(e.path));
    w.U32LE(e.offset);
    w.U32LE(e.unpackedSize);
    w.U32LE(e.packedSize);
    w.Bytes(name.data(), name.size());
    // The length follows the name because the reader comes from the end and must know the length
    // before it can take the name. The entry count and the parameter length stand behind their
    // data for the same reason.
    w.U32LE(static_cast<uint32_t>(name.size()));
  }
  w.U32LE(static_cast<uint32_t>(entries_.size()));
  if (!parameters_.empty()) {
    std::vector<uint8_t> text = WideBytes(parameters_);
    // A plain XOR, so ReadDirectory restores the text with the same mask.
    for (uint8_t& b : text) b ^= kArchiveParameterMask;
    w.Bytes(text.data(), text.size());
    w.U32LE(static_cast<uint32_t>(text.size()));
  } else {
    w.U32LE(0);
  }
  w.Bytes(kArchiveVersion, kVersionLen);
  w.Bytes(kArchiveMagic, kMagicLen);
  // Holds the finished file within 32-bit positions, directory and trailer included.
  if (position + w.size() > UINT32_MAX) return kArchiveFileError;
  return WriteAll(out, w.bytes().data(), w.size()) ? kArchiveWritten : kArchiveFileError;
}

int32_t CExtractor::ReadDirectory(const std::string& archivePath) {
  ClearEntries();
  Fd in(open(archivePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return kArchiveCannotOpen;
  return ReadDirectory(FileArchiveSource(in.get()));
}

// Clears entries_ and parameters_ first and fills them only after the last check, so a rejected
// source leaves both empty. The fields are taken in the reverse of the order in which WriteArchive
// puts them down.
int32_t CExtractor::ReadDirectory(const ArchiveSource& source) {
  ClearEntries();
  parameters_.clear();
  const uint64_t size = source.Size();
  // Walks from the end towards the start; every field is checked to lie
  // after the position of the one before it.
  uint64_t pos = size;
  // Steps pos back by n and reads there, failing when fewer than n bytes are left. After the last
  // field pos marks the start of the directory, which the check of the entries below relies on.
  auto take = [&](void* out, size_t n) {
    if (pos < n) return false;
    pos -= n;
    return source.ReadAt(pos, out, n);
  };
  auto takeU32 = [&](uint32_t* v) {
    uint8_t b[4];
    if (!take(b, 4)) return false;
    platform::ByteReader in(b, sizeof b);
    *v = in.U32LE();
    return in.ok();
  };
  char magic[kMagicLen], version[kVersionLen];
  if (!take(magic, kMagicLen) || memcmp(magic, kArchiveMagic, kMagicLen) != 0) return kArchiveBadTrailer;
  if (!take(version, kVersionLen) || memcmp(version, kArchiveVersion, kVersionLen) != 0) return kArchiveBadTrailer;
  uint32_t paramLen = 0;
  if (!takeU32(&paramLen)) return kArchiveBadTrailer;
  std::string parameters;
  if (paramLen != 0) {
    // The limit is tested before the buffer is allocated, and UTF-16 text has an even number of
    // bytes.
    if (paramLen % 2 != 0 || paramLen > kArchiveMaxParameterBytes) return kArchiveBadTrailer;
    std::vector<uint8_t> text(paramLen);
    if (!take(text.data(), text.size())) return kArchiveBadTrailer;
    for (uint8_t& b : text) b ^= kArchiveParameterMask;
    if (!TextFromWide(text.data(), text.size(), false, &parameters)) return kArchiveBadTrailer;
  }
  uint32_t count = 0;
  if (!takeU32(&count)) return kArchiveBadTrailer;
  if (count == 0) return kArchiveNoEntries;
  if (count > kArchiveMaxEntries) return kArchiveBadTrailer;
  std::vector<ArchiveEntry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t nameLen = 0;
    // Four bytes are the least a name can have, one unit and its NUL. The upper limit is also the
    // size of the local buffer that take fills.
    if (!takeU32(&nameLen) || nameLen < 4 || nameLen % 2 != 0 || nameLen > kArchiveMaxNameBytes) {
      return kArchiveBadTrailer;
    }
    uint8_t name[kArchiveMaxNameBytes];
    ArchiveEntry e;
    if (!take(name, nameLen) || !TextFromWide(name, nameLen, true, &e.path) || !IsSafeArchiveName(e.path) ||
        !takeU32(&e.packedSize) || !takeU32(&e.unpackedSize) || !takeU32(&e.offset)) {
      return kArchiveBadTrailer;
    }
    entries.push_back(std::move(e));
  }
  // The entry data lie before the directory.
  for (const ArchiveEntry& e : entries) {
    // The sum is made in 64 bits, so it cannot wrap: offset 900 with 200 packed bytes is refused
    // when the directory starts at 1000. A packed size of 0 is impossible, as even an empty file
    // deflates to a few bytes.
    if (static_cast<uint64_t>(e.offset) + e.packedSize > pos || e.packedSize == 0) return kArchiveBadTrailer;
  }
  entries_ = std::move(entries);
  parameters_ = std::move(parameters);
  return kArchiveDone;
}

// Passes the unpacked bytes to the sink in pieces of up to 4096. Pieces may have gone out before
// an error shows, so the caller must discard them when the result is not kArchiveDone. The source
// must be the one whose directory was read.
int32_t CExtractor::InflateEntry(const ArchiveSource& source, size_t index,
                                 const std::function<bool(const uint8_t*, size_t)>& sink) {
  if (index >= entries_.size()) return kArchiveBadTrailer;
  const ArchiveEntry& e = entries_[index];
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return kArchiveBadTrailer;
  uint8_t input[kChunk], output[kChunk];
  uint64_t readPos = e.offset;
  const uint64_t end = static_cast<uint64_t>(e.offset) + e.packedSize;
  // Progress counts packed bytes here, but unpacked bytes in DeflateFile; both compare zlib's
  // total_in with the size of the input.
  progressSize_ = e.packedSize;
  progressDone_ = 0;
  uint64_t produced = 0;
  bool good = true, finished = false, outputFull = false;
  while (good && !finished) {
    // A full output buffer may mean that inflate holds more output, so it is called again before
    // new input is read.
    if (z.avail_in == 0 && !outputFull) {
      if (readPos >= end) break;  // the stream did not end within its bytes
      const size_t n = static_cast<size_t>(end - readPos < kChunk ? end - readPos : kChunk);
      if (!source.ReadAt(readPos, input, n)) break;
      readPos += n;
      z.next_in = input;
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = output;
    z.avail_out = sizeof output;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t got = sizeof output - z.avail_out;
    outputFull = z.avail_out == 0;
    produced += got;
    // Tested before the sink is called, so it never gets more than the stated size. With 5000
    // stated, a second full piece makes 8192 and is not passed on.
    if (produced > e.unpackedSize) good = false;
    if (good && got > 0 && !sink(output, got)) good = false;
    if (rc == Z_STREAM_END) finished = true;
    else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_in == 0)) good = false;
    progressDone_ = z.total_in;
    if (good && !finished && callback_) {
      uint32_t percent = GetProgress();
      callback_(kArchiveEventProgress, &percent, callbackValue_);
    }
  }
  inflateEnd(&z);
  // Exactly the stated size, from exactly the stated bytes.
  if (!good || !finished || produced != e.unpackedSize || z.total_in != e.packedSize) return kArchiveBadTrailer;
  return kArchiveDone;
}

int32_t CExtractor::ExtractEntry(const ArchiveSource& source, size_t index, const std::string& folder) {
  if (index >= entries_.size()) return kArchiveFileError;
  const std::string& name = entries_[index].path;
  if (!IsSafeArchiveName(name)) return kArchiveFileError;
  std::string dir = folder;
  if (IsLanguageFile(name)) {
    // Language files go into a subfolder, made when the first one comes; a folder that already
    // exists is no error.
    dir = platform::JoinPath(folder, kLanguageFolder);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return NoteFileError(errno);
  }
  const std::string target = platform::JoinPath(dir, name);
  // A fresh file only: a name stored twice or planted beforehand fails.
  Fd out(open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return NoteFileError(errno);
  int writeError = 0;
  const int32_t rc = InflateEntry(source, index, [&](const uint8_t* p, size_t n) {
    if (WriteAll(out.get(), p, n)) return true;
    // Saved at once, because the zlib clean-up and the close that follow may change errno.
    writeError = errno;
    return false;
  });
  // A full disk may show only at the close.
  if (close(out.release()) != 0 && writeError == 0) writeError = errno;
  if (rc != kArchiveDone || writeError != 0) {
    // Removes the partial file, so a failed entry leaves nothing that looks complete.
    unlink(target.c_str());
    if (writeError != 0) NoteFileError(writeError);
    return kArchiveFileError;
  }
  return kArchiveDone;
}

int32_t CExtractor::ExtractAll(const std::string& archivePath, const std::string& folder,
                               ExtractProgressCallback callback, uint32_t value) {
  fileError_ = 0;
  Fd in(open(archivePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) {
    ClearEntries();
    return kArchiveCannotOpen;
  }
  const FileArchiveSource source(in.get());
  const int32_t rc = ReadDirectory(source);
  if (rc != kArchiveDone) return rc;
  callback_ = callback;
  callbackValue_ = value;
  int failures = 0;
  // Runs from the last index to 0, which is the order in which the entries were written. A failed
  // entry is counted but does not stop the others, and it gets no end event.
  for (size_t i = entries_.size(); i-- > 0;) {
    Notify(callback, kArchiveEventBegin, &entries_[i], value);
    if (ExtractEntry(source, i, folder) == kArchiveDone) {
      Notify(callback, kArchiveEventEnd, &entries_[i], value);
    } else {
      ++failures;
    }
  }
  // Cleared so that a later InflateEntry outside this call does not report to a callback that may
  // be gone.
  callback_ = nullptr;
  return failures ? kArchiveFileError : kArchiveDone;
}

namespace {

// Starts the program as a child that ends with this process: a launcher that
// is killed leaves no program running on from the folder the next launcher
// removes. The program gets the usual signal dispositions and mask,
// whatever the caller ignores or blocks. -1 when it could not be started
// (its exec failure comes back through a pipe that the exec closes), with
// the cause in *why. `handed`, a descriptor, is the one the program inherits.
pid_t StartWithParent(const std::string& program, char* const* argv, char* const* env, int handed, int* why) {
  int report[2];
  // Close-on-exec on both ends makes a successful execve close the child's write end; the parent
  // then reads 0 bytes, which means started.
  if (pipe2(report, O_CLOEXEC) != 0) {
    *why = errno;
    return -1;
  }
  // Taken before the fork, so the child can compare it with its present parent.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here: the caller may have threads.
    close(report[0]);
    int failure = 0;
    // Linux sends this signal when the thread that forked ends, not just the process, so that
    // thread has to stay until the program is done.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) failure = errno;
    // The parent ended before the request took hold.
    if (failure == 0 && getppid() != parent) failure = ESRCH;
    if (failure == 0) {
      for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      // Takes close-on-exec off in the child only, so other programs the caller starts do not
      // inherit the descriptor.
      if (fcntl(handed, F_SETFD, 0) != 0) failure = errno;
    }
    if (failure == 0) {
      execve(program.c_str(), argv, env);
      failure = errno;
    }
    [[maybe_unused]] const ssize_t n = write(report[1], &failure, sizeof failure);
    // Not exit, which would run the exit handlers and flush the stdio buffers copied from the
    // parent.
    _exit(127);
  }
  // With its own write end open, the parent would wait for good in the read below.
  close(report[1]);
  if (pid < 0) {
    *why = errno;
    close(report[0]);
    return -1;
  }
  int failure = 0;
  ssize_t got;
  while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got == 0) return pid;
  // Collects the child that failed to start, so no zombie stays behind.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  *why = failure;
  return -1;
}

}  // namespace

// Blocks until the program has ended. started gets the pid once it runs and -1 after it has been
// collected, from when on the number may belong to another process. status receives the raw
// waitpid value.
int CExtractor::ExtractAndRun(const std::string& folder, ExtractProgressCallback callback, uint32_t value,
                              const std::function<void(pid_t)>& started, int* status) {
  const int32_t rc = ExtractAll(archivePath_, folder, callback, value);
  // A recorded file error tells a failure to write the files from a damaged archive.
  if (rc != kArchiveDone || entries_.empty()) return fileError_ != 0 ? kRunCannotWrite : kRunDamaged;
  const std::string program = platform::JoinPath(folder, entries_.front().path);
  std::optional<std::vector<std::string>> words = ArchiveArguments(parameters_);
  if (!words) return kRunBadParameters;
  // The words go over a pipe, not on the command line, which every local
  // user can read: the passwords among them stay the user's own.
  const int handed = HandArgumentsOver(*words);
  if (handed < 0) {
    fileError_ = errno;
    return kRunCannotStart;
  }
  std::string name = program;
  char* const argv[] = {name.data(), nullptr};
  std::string handedOn = std::string(kHandedArgumentsVariable) + "=" + std::to_string(handed);
  // Holds pointers into environ and handedOn, so neither may change until the child has started.
  std::vector<char*> env;
  // An inherited setting of the same variable is left out, so the program finds only the new
  // descriptor number.
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, handedOn.c_str(), sizeof kHandedArgumentsVariable) != 0) env.push_back(*e);
  env.push_back(handedOn.data());
  env.push_back(nullptr);

  // ExtractEntry creates files with 0600, so the execute right has to be added before the start.
  if (chmod(program.c_str(), 0700) != 0) {
    fileError_ = errno;
    close(handed);
    return kRunCannotStart;
  }
  const pid_t pid = StartWithParent(program, argv, env.data(), handed, &fileError_);
  // The child has its own copy by now, and a failed start needs the descriptor no longer.
  close(handed);
  if (pid < 0) return kRunCannotStart;
  if (started) started(pid);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (started) started(-1);
  if (status) *status = wstatus;
  return kRunDone;
}

std::vector<std::string> StandaloneProgramFiles() {
  std::vector<std::string> names{"Boot.bin"};
  for (const BezelPicture& p : BezelPictures()) names.push_back(p.fileName);
  for (const char* n : {"Panel.dat", "STD_Fonts_A.bin", "STD_Fonts_B.bin", "SYSIMG.IMG", "SysMsgCE.bin", "SysMsg.bin"})
    names.push_back(n);
  return names;
}

// Collects the program files, the settings, the language file and the program itself, then writes
// them to output. Returns 0 on success and -1 otherwise.
int32_t MakeStandaloneExecutable(const std::string& programFolder, const std::string& programPath,
                                 const std::string& output, const std::string& parameters,
                                 const std::string& language, std::string* unreadable) {
  const std::string stub = platform::JoinPath(programFolder, "Boot.bin");
  // Looked for first, so a missing stub is reported by name before anything is written.
  if (access(stub.c_str(), F_OK) != 0) {
    if (unreadable != nullptr) *unreadable = stub;
    return -1;
  }
  CExtractor maker(output);
  maker.SetStubFile(stub);
  for (const std::string& name : StandaloneProgramFiles()) maker.AddFile(platform::JoinPath(programFolder, name));
  maker.AddFile(platform::JoinPath(programFolder, "Vistell.env"));
  // The built-in language has no file to carry.
  if (!language.empty() && language != "TradChinese") {
    maker.AddFile(platform::JoinPath(platform::JoinPath(programFolder, "Language"), language + ".lng"));
  }
  maker.AddFile(programPath);
  // Must follow the AddFile above, since SetMainFile looks the entry up by its path.
  maker.SetMainFile(programPath, parameters);
  if (maker.CreateArchive(nullptr, 0) == kArchiveDone) return 0;
  if (unreadable != nullptr) *unreadable = maker.UnreadableFile();
  return -1;
}

int32_t MakeStandaloneExecutable(const std::string& output, const std::string& parameters,
                                 const std::string& language, std::string* unreadable) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  // readlink writes no NUL, so the string is built from the returned length.
  return MakeStandaloneExecutable(platform::ProgramFolder(), std::string(self, static_cast<size_t>(n)), output,
                                  parameters, language, unreadable);
}
