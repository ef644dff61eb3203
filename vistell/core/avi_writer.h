// A RIFF AVI file with one Motion-JPEG video stream and an idx1 index, as the
// video recordings are stored.
//
// Sample numbers keep real time: a frame written as sample n after sample m
// (n > m + 1) leaves empty samples between them, which players show as the
// previous frame. The header counts and the index are written at Close; the
// file is kept below 1 GiB so every 32-bit field and every player copes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AviVideoFormat {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t rate = 2;   // frames per `scale` seconds
  uint32_t scale = 1;
};

class AviWriter {
 public:
  static constexpr uint64_t kMaxFileBytes = 1ull << 30;

  AviWriter() = default;
  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // Creates a new file (an existing one is never replaced) and writes the
  // headers. 0, or the errno of the failure (EEXIST when the name is taken,
  // EINVAL for a size of 0, beyond 32767 or a rate of 0).
  int Create(const std::string& path, const AviVideoFormat& format);
  // Writes one JPEG frame as sample `index`, which must lie after the last
  // one written (the first may be any). False on a write error, an index out
  // of order, an empty frame, when the size limit would be passed or when
  // the file is no longer at its path (see InPlace); the file stays open and
  // Close still makes it playable.
  bool WriteFrame(uint32_t index, const uint8_t* jpeg, size_t size);
  // Whether the path still names the file this writer made: removed (its
  // folder with it) or put in another's place, what it writes is lost to
  // the user, though every write still succeeds.
  bool InPlace() const;
  // Appends the index, fills in the counts and closes. True when everything
  // was written. When the disk has no room for the index, the file keeps
  // its whole frames and headers that say so, without an index. Closing a
  // closed writer does nothing and returns true.
  bool Close();

  bool IsOpen() const { return fd_ >= 0; }
  // Samples so far, empty ones included.
  uint32_t sampleCount() const { return static_cast<uint32_t>(index_.size()); }
  // Frames written so far (samples that hold a picture).
  uint32_t frameCount() const { return frames_; }
  const AviVideoFormat& format() const { return format_; }

 private:
  struct IndexEntry {
    uint32_t flags;
    uint32_t offset;  // from the "movi" type field to the chunk id
    uint32_t size;
  };

  bool Append(const void* data, size_t size);
  bool PatchU32(uint64_t pos, uint32_t value);
  // Drops what was written after pos (a chunk or index cut short).
  void CutBackTo(uint64_t pos);
  bool AppendChunk(const uint8_t* data, uint32_t size, uint32_t flags);

  int fd_ = -1;
  std::string path_;
  bool ok_ = true;
  uint64_t end_ = 0;
  AviVideoFormat format_;
  uint32_t largest_ = 0;
  uint32_t frames_ = 0;
  std::vector<IndexEntry> index_;
};
