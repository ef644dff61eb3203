// The stored form of a screen project (.cin): a gzip stream of the 34-byte
// header and the section text. One module writes and reads it for the
// project reader, cinmake and panelsim; reading checks that the stream
// really ends, so a file cut short is refused rather than read in part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "vistell/core/project_cursor.h"

constexpr size_t kProjectHeaderBytes = 34;
constexpr uint16_t kProjectMagic = 0x5A47;

struct ProjectHeader {
  uint16_t magic = 0;
  // The text starts at textOffset + 4.
  uint16_t textOffset = 0;
  uint32_t model = 0;
  uint8_t bytes[kProjectHeaderBytes] = {};
};
// False when fewer than 34 bytes or the magic is wrong.
bool ParseProjectHeader(const uint8_t* content, size_t size, ProjectHeader& header);
// The 34-byte header: the magic, the text offset and the model; the rest zero.
std::vector<uint8_t> WriteProjectHeader(uint16_t textOffset, uint32_t model);

// One gzip member of the content at the zlib compression level (1 to 9).
std::vector<uint8_t> GzipProjectContent(const std::vector<uint8_t>& content, int level);
// Unpacks a gzip stream (members one after another, as the gzip tools write
// them). False, with the reason and the content empty, when the bytes are no
// gzip stream, are damaged, end before the stream does, or unpack to more
// than `limit` bytes.
bool GunzipProjectContent(const uint8_t* stored, size_t size, size_t limit, std::vector<uint8_t>& content,
                          std::string* error);
// The zlib crc32 of the bytes continued from `crc` (0 to start), with the
// processor's carry-less multiply where it has one: the check of every
// unpacked byte costs as much as unpacking it otherwise.
uint32_t ProjectCrc32(uint32_t crc, const uint8_t* bytes, size_t size);

// The stored file as the panel's project requests report it: its byte count
// and the zlib crc32 of its bytes.
struct StoredProjectFile {
  uint32_t size = 0;
  uint32_t crc = 0;
};

// A project's content unpacked in pieces into a window that holds only the
// bytes from the reader's position on, so a load never holds the whole text.
// The stream's faults show once the reader gets there; Finish reads the rest
// to learn them. The window: a few hundred lines, so it moves seldom, yet
// small beside what the project's elements take.
constexpr size_t kProjectWindowBytes = 32 << 10;

class ProjectContentStream final : public ProjectCursorFeed {
 public:
  explicit ProjectContentStream(size_t windowBytes = kProjectWindowBytes);
  ~ProjectContentStream();
  ProjectContentStream(const ProjectContentStream&) = delete;
  ProjectContentStream& operator=(const ProjectContentStream&) = delete;

  // A file: a gzip file is unpacked, any other file read as it stands. False
  // with the reason in Error() when it cannot be read, or a file that is no
  // gzip file is larger than `limit`.
  bool OpenFile(const std::string& path, size_t limit);
  // Stored bytes in memory, which must stay while the stream reads them.
  bool OpenBytes(const uint8_t* stored, size_t size, size_t limit);
  // Points the cursor at the content's start; the stream then feeds it.
  void Attach(ProjectCursor& cursor);
  void Fill(ProjectCursor& cursor, size_t n) override;
  // Unpacks the rest without keeping it, to learn whether the stream is
  // sound; true when it is. The cursor then stands at the end.
  bool Finish(ProjectCursor& cursor);
  // Unpacks the whole content into one buffer; false (content empty) when
  // the stream proves unsound.
  bool ReadAll(std::vector<uint8_t>& content);

  bool Ended() const { return ended_; }
  // Empty while the stream is sound.
  const std::string& Error() const { return error_; }
  // Bytes unpacked so far.
  size_t Unpacked() const { return total_; }
  // The content's length as the stream states it (the gzip trailer), never
  // less than what was unpacked: a guide for progress, not to be trusted.
  size_t ExpectedSize() const;
  // The stored file's byte count and crc32 (OpenFile only).
  const StoredProjectFile& Stored() const { return stored_; }

 private:
  bool Start(size_t limit);
  bool Fault(const char* reason);
  bool Refill();
  size_t Unpack(uint8_t* out, size_t room);
  size_t UnpackGzip(uint8_t* out, size_t room);
  void BeginMember();
  void Consumed(const uint8_t* from, size_t n);
  bool MemberChecks() const;

  std::FILE* file_ = nullptr;
  std::vector<uint8_t> input_;
  const uint8_t* next_ = nullptr;
  size_t avail_ = 0;
  bool inputEnded_ = false;
  struct Inflater;
  std::unique_ptr<Inflater> z_;
  bool gzip_ = false;
  bool ended_ = false;
  size_t limit_ = 0;
  size_t total_ = 0;
  size_t stated_ = 0;
  size_t storedBytes_ = 0;
  std::string error_;
  StoredProjectFile stored_;
  size_t windowBytes_;
  std::vector<uint8_t> window_;
};

// The header from the start of a gzip stream, without unpacking the rest;
// false when it does not unpack to a header with the magic.
bool PeekProjectHeader(const uint8_t* stored, size_t size, ProjectHeader& header);
// A project file's content: a gzip file unpacked whole; a file that is no
// gzip file is read as it stands, as the gzip library reads it. False with
// the reason when the file cannot be read, the stream is cut or damaged, the
// content is empty or larger than `limit`. `stored`, when given, gets the
// size and CRC of the file's bytes.
bool ReadProjectContainer(const std::string& path, size_t limit, std::vector<uint8_t>& content, std::string* error,
                          StoredProjectFile* stored = nullptr);
