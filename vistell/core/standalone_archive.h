// The stand-alone launcher: the stub program followed by an archive of the
// program folder's files, read from the end of the file.
//
// Layout after the stub (all numbers unsigned 32-bit little-endian): one zlib
// stream (level 6) per entry, back to back; one directory record per entry
// (offset in the whole file, unpacked size, packed size, the file name as
// UTF-16LE with its NUL, the name's byte length); the entry count; the
// parameter text as UTF-16LE with its NUL, every byte XOR'd with
// kArchiveParameterMask, followed by its byte length (just a 0 length when
// there are none); "1.00"; "!TULP_KZD!".
//
// The reader trusts nothing in the file: every count, length and offset is
// checked against the file, names cannot leave the extraction folder, and an
// entry inflates to exactly its stated size from within its stated bytes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Results, also the progress callback's event codes (1000 an entry begins,
// 1001 it is done, 1002 progress).
constexpr int32_t kArchiveCannotOpen = 1000;
constexpr int32_t kArchiveBadTrailer = 1001;  // also any damaged directory
constexpr int32_t kArchiveDone = 1002;
constexpr int32_t kArchiveNoEntries = 1004;
constexpr int32_t kArchiveFileError = 1005;
constexpr int32_t kArchiveWritten = 1008;

constexpr int32_t kArchiveEventBegin = 1000;
constexpr int32_t kArchiveEventEnd = 1001;
constexpr int32_t kArchiveEventProgress = 1002;

constexpr uint32_t kArchiveMaxEntries = 256;
// Of our own choosing; the maker and the stub share it through this header.
constexpr uint8_t kArchiveParameterMask = 0x5A;
constexpr char kArchiveVersion[] = "1.00";
constexpr char kArchiveMagic[] = "!TULP_KZD!";
// Longest name record accepted: 255 characters of name and 255 of extension,
// the dot and the NUL, as UTF-16.
constexpr uint32_t kArchiveMaxNameBytes = 2 * (255 + 1 + 255 + 1);
constexpr uint32_t kArchiveMaxParameterBytes = 64 * 1024;

struct ArchiveEntry {
  std::string path;  // writer: the source file; reader: the stored name (UTF-8)
  uint32_t unpackedSize = 0;
  uint32_t offset = 0;
  uint32_t packedSize = 0;
};

// event, the entry (events 1000, 1001) or a uint32_t percentage (1002), and
// the caller's value.
using ExtractProgressCallback = void (*)(int32_t event, const void* data, uint32_t value);

// Random access to the bytes of an archive.
class ArchiveSource {
 public:
  virtual ~ArchiveSource() = default;
  virtual uint64_t Size() const = 0;
  // Exactly n bytes at pos, or false.
  virtual bool ReadAt(uint64_t pos, void* out, size_t n) const = 0;
};

class MemoryArchiveSource : public ArchiveSource {
 public:
  MemoryArchiveSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t pos, void* out, size_t n) const override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// True for a name that stays inside the folder it is extracted to: not
// empty, not "." or "..", no '/', '\\', "..", control character or ':'.
bool IsSafeArchiveName(const std::string& name);

// Splits a command line into arguments: blanks separate them, double quotes
// group blanks into one.
std::vector<std::string> SplitArchiveCommandLine(const std::string& line);
// The arguments the stored parameters (UTF-8) start the program with, in the
// locale's encoding, which the program reads them in; none when a character has
// no form there: a stand-in would start it with another password.
std::optional<std::vector<std::string>> ArchiveArguments(const std::string& parameters);

class CExtractor {
 public:
  // Reader of the running program's own file.
  CExtractor();
  // Writer of the given output file. The parameters are UTF-8 text.
  explicit CExtractor(std::string archivePath);
  virtual ~CExtractor();
  CExtractor(const CExtractor&) = delete;
  CExtractor& operator=(const CExtractor&) = delete;

  // ---- Writing ----
  void SetStubFile(const std::string& path) { stubPath_ = path; }
  // 0 when the list is full; else appends the path (not looked at yet), 1.
  int AddFile(const std::string& path);
  // Moves the entry of exactly this path to the end (the program the stub
  // starts) and keeps the parameters: 1, or 0 when no entry has the path.
  int SetMainFile(const std::string& path, const std::string& parameters);
  // Writes stub and archive to a temporary file beside the output and
  // renames it over the output only when everything was written, so a
  // failed making leaves an earlier output as it was. The output is its
  // owner's alone (0700). kArchiveDone, kArchiveNoEntries or kArchiveFileError.
  int32_t CreateArchive(ExtractProgressCallback callback, uint32_t value);
  // The file to pack that could not be read when that failed the making
  // (errno then told why); empty when the output was at fault.
  const std::string& UnreadableFile() const { return unreadable_; }

  // ---- Reading ----
  // Fills the entries (the last written first: the program) and the
  // parameters. kArchiveDone, kArchiveCannotOpen, kArchiveBadTrailer or
  // kArchiveNoEntries; on failure the list is empty.
  [[nodiscard]] int32_t ReadDirectory(const std::string& archivePath);
  [[nodiscard]] int32_t ReadDirectory(const ArchiveSource& source);
  // Inflates entry `index` and hands its bytes to sink in pieces. kArchiveDone,
  // or kArchiveBadTrailer when damaged or the sink refuses.
  int32_t InflateEntry(const ArchiveSource& source, size_t index,
                       const std::function<bool(const uint8_t*, size_t)>& sink);
  // Inflates entry `index` into a new file of its name in the folder (a
  // language file into its "Language" subfolder). kArchiveDone or
  // kArchiveFileError; a damaged entry leaves no file.
  int32_t ExtractEntry(const ArchiveSource& source, size_t index, const std::string& folder);
  // Reads the directory and extracts every entry in written order into the
  // existing folder. kArchiveDone when all succeeded, the directory's
  // failure, or kArchiveFileError.
  int32_t ExtractAll(const std::string& archivePath, const std::string& folder, ExtractProgressCallback callback,
                     uint32_t value);
  // Extracts the archive of this object's path into the folder, starts the
  // program (the list's first entry) with the stored parameters, without a
  // shell and handed over as handed_arguments.h says (never on its command
  // line), and waits for it; the caller removes the folder. The program is
  // not started when the extraction failed. started (may be empty) receives
  // the process id while it runs. Returns kRunDone when the program ran (its
  // wait status in *status), else why not (FileError() the system's cause
  // where there is one).
  int ExtractAndRun(const std::string& folder, ExtractProgressCallback callback, uint32_t value,
                    const std::function<void(pid_t)>& started, int* status);
  static constexpr int kRunDone = 1;
  static constexpr int kRunDamaged = 0;         // the archive itself is damaged
  static constexpr int kRunBadParameters = -1;  // not in the locale's encoding (ArchiveArguments)
  static constexpr int kRunCannotWrite = -2;    // a file could not be written into the folder
  static constexpr int kRunCannotStart = -3;    // the program could not be started
  // The errno of the first file or start failure of the last extraction or
  // run; 0 when the archive's bytes were at fault.
  int FileError() const { return fileError_; }

  // Percentage of the current entry's input consumed.
  uint32_t GetProgress() const;

  const std::vector<ArchiveEntry>& entries() const { return entries_; }
  const std::string& parameters() const { return parameters_; }
  const std::string& archivePath() const { return archivePath_; }

 private:
  int32_t CopyStub(int out);
  int32_t WriteArchive(int out, ExtractProgressCallback callback, uint32_t value);
  bool DeflateFile(int in, int out, ArchiveEntry* entry, uint64_t* written, ExtractProgressCallback callback,
                   uint32_t value);
  void ClearEntries();
  // Keeps the first file to pack that failed; kArchiveFileError, errno as it was.
  int32_t Unreadable(const std::string& path);
  // Keeps the first cause of a failed file call; kArchiveFileError.
  int32_t NoteFileError(int error) {
    if (fileError_ == 0) fileError_ = error;
    return kArchiveFileError;
  }

  std::vector<ArchiveEntry> entries_;
  std::string stubPath_;
  std::string archivePath_;
  std::string parameters_;
  ExtractProgressCallback callback_ = nullptr;
  uint32_t callbackValue_ = 0;
  uint64_t progressSize_ = 0;
  uint64_t progressDone_ = 0;
  int fileError_ = 0;
  std::string unreadable_;
};

// The program files a stand-alone executable carries, in order, besides the
// settings file, the language file and the program.
std::vector<std::string> StandaloneProgramFiles();

// Packs the program folder into a stand-alone executable at output: the
// stub "Boot.bin", StandaloneProgramFiles(), "Vistell.env", the language
// file "Language/<language>.lng" (none for the built-in language, named
// "TradChinese" or empty) and the program itself, started with parameters.
// 0 on success, -1 when there is no stub (nothing written) or any file
// could not be packed (an earlier output stays untouched). *unreadable
// (when given) names the file to pack that failed it, if one did, with
// errno its cause; it stays empty when the output was at fault.
int32_t MakeStandaloneExecutable(const std::string& programFolder, const std::string& programPath,
                                 const std::string& output, const std::string& parameters,
                                 const std::string& language, std::string* unreadable = nullptr);
// The same for the running program.
int32_t MakeStandaloneExecutable(const std::string& output, const std::string& parameters,
                                 const std::string& language, std::string* unreadable = nullptr);
