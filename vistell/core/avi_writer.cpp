#include "vistell/core/avi_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/byte_io.h"

namespace {

// Positions of the fields filled in at Close.
constexpr uint64_t kRiffSize = 4;
constexpr uint64_t kAvihMaxBytesPerSec = 36;
constexpr uint64_t kAvihFlags = 44;
constexpr uint64_t kAvihTotalFrames = 48;
constexpr uint64_t kAvihSuggestedBuffer = 60;
constexpr uint64_t kStrhLength = 140;
constexpr uint64_t kStrhSuggestedBuffer = 144;
constexpr uint64_t kMoviSize = 216;
constexpr uint64_t kMoviType = 220;

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAviifKeyframe = 0x10;

void FourCC(platform::ByteWriter& w, const char* code) { w.Bytes(code, 4); }

std::vector<uint8_t> Headers(const AviVideoFormat& f) {
  platform::ByteWriter w;
  FourCC(w, "RIFF");
  w.U32LE(0);
  FourCC(w, "AVI ");
  FourCC(w, "LIST");
  w.U32LE(192);
  FourCC(w, "hdrl");
  FourCC(w, "avih");
  w.U32LE(56);
  w.U32LE(static_cast<uint32_t>(1000000ull * f.scale / f.rate));  // microseconds a frame
  w.U32LE(0);                                                      // max bytes a second
  w.U32LE(0);                                                      // padding granularity
  w.U32LE(kAvifHasIndex);
  w.U32LE(0);  // total frames
  w.U32LE(0);  // initial frames
  w.U32LE(1);  // streams
  w.U32LE(0);  // suggested buffer size
  w.U32LE(static_cast<uint32_t>(f.width));
  w.U32LE(static_cast<uint32_t>(f.height));
  w.Zeros(16);
  FourCC(w, "LIST");
  w.U32LE(116);
  FourCC(w, "strl");
  FourCC(w, "strh");
  w.U32LE(56);
  FourCC(w, "vids");
  FourCC(w, "MJPG");
  w.U32LE(0);           // flags
  w.U32LE(0);           // priority, language
  w.U32LE(0);           // initial frames
  w.U32LE(f.scale);
  w.U32LE(f.rate);
  w.U32LE(0);           // start
  w.U32LE(0);           // length
  w.U32LE(0);           // suggested buffer size
  w.U32LE(0xFFFFFFFFu); // quality: the codec's default
  w.U32LE(0);           // sample size: varies
  w.U16LE(0);
  w.U16LE(0);
  w.U16LE(static_cast<uint16_t>(f.width));
  w.U16LE(static_cast<uint16_t>(f.height));
  FourCC(w, "strf");
  w.U32LE(40);
  w.U32LE(40);
  w.U32LE(static_cast<uint32_t>(f.width));
  w.U32LE(static_cast<uint32_t>(f.height));
  w.U16LE(1);   // planes
  w.U16LE(24);  // bits a pixel once decoded
  FourCC(w, "MJPG");
  w.U32LE(static_cast<uint32_t>(f.width) * static_cast<uint32_t>(f.height) * 3);
  w.Zeros(16);
  FourCC(w, "LIST");
  w.U32LE(4);
  FourCC(w, "movi");
  return w.Release();
}

}  // namespace

AviWriter::~AviWriter() { Close(); }

int AviWriter::Create(const std::string& path, const AviVideoFormat& format) {
  Close();
  if (format.width <= 0 || format.height <= 0 || format.width > 32767 || format.height > 32767 ||
      format.rate == 0 || format.scale == 0) {
    return EINVAL;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  fd_ = fd;
  path_ = path;
  ok_ = true;
  end_ = 0;
  format_ = format;
  largest_ = 0;
  frames_ = 0;
  index_.clear();
  const std::vector<uint8_t> headers = Headers(format);
  if (!Append(headers.data(), headers.size())) {
    const int err = errno ? errno : EIO;
    close(fd_);
    fd_ = -1;
    unlink(path.c_str());
    return err;
  }
  return 0;
}

bool AviWriter::Append(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok_ = false;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
    end_ += static_cast<uint64_t>(n);
  }
  return true;
}

bool AviWriter::PatchU32(uint64_t pos, uint32_t value) {
  uint8_t b[4];
  platform::StoreU32LE(b, value);
  return pwrite(fd_, b, 4, static_cast<off_t>(pos)) == 4;
}

void AviWriter::CutBackTo(uint64_t pos) {
  // Whole chunks only: a player that walks the movi list (the index may not
  // fit any more) must not meet a chunk that claims bytes it lacks. The next
  // write goes where the file now ends, not after a hole.
  if (ftruncate(fd_, static_cast<off_t>(pos)) == 0 && lseek(fd_, static_cast<off_t>(pos), SEEK_SET) >= 0) end_ = pos;
}

bool AviWriter::AppendChunk(const uint8_t* data, uint32_t size, uint32_t flags) {
  const uint64_t chunkPos = end_;
  uint8_t head[8] = {'0', '0', 'd', 'c'};
  platform::StoreU32LE(head + 4, size);
  static const uint8_t kPad = 0;
  if (!Append(head, 8) || (size > 0 && !Append(data, size)) || ((size & 1) && !Append(&kPad, 1))) {
    CutBackTo(chunkPos);
    return false;
  }
  index_.push_back({flags, static_cast<uint32_t>(chunkPos - kMoviType), size});
  if (size > largest_) largest_ = size;
  if (size > 0) ++frames_;
  return true;
}

bool AviWriter::InPlace() const {
  struct stat opened {}, named {};
  return IsOpen() && fstat(fd_, &opened) == 0 && opened.st_nlink > 0 && stat(path_.c_str(), &named) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

bool AviWriter::WriteFrame(uint32_t index, const uint8_t* jpeg, size_t size) {
  if (!IsOpen() || !ok_ || jpeg == nullptr || size == 0) return false;
  // Once a frame, two a second: cheap beside the frame's own write.
  if (!InPlace()) {
    ok_ = false;
    return false;
  }
  if (index < index_.size()) return false;
  const uint64_t gaps = index - index_.size();
  // Everything this frame adds, its index entries and the 8-byte idx1 head.
  const uint64_t growth = (gaps + 1) * (8 + 16) + size + (size & 1) + 8;
  if (end_ + index_.size() * 16 + growth > kMaxFileBytes) return false;
  for (uint64_t i = 0; i < gaps; ++i) {
    if (!AppendChunk(nullptr, 0, 0)) return false;
  }
  return AppendChunk(jpeg, static_cast<uint32_t>(size), kAviifKeyframe);
}

bool AviWriter::Close() {
  if (!IsOpen()) return true;
  bool good = ok_;
  const uint64_t idx1Pos = end_;
  platform::ByteWriter w;
  w.Bytes("idx1", 4);
  w.U32LE(static_cast<uint32_t>(index_.size() * 16));
  for (const IndexEntry& e : index_) {
    w.Bytes("00dc", 4);
    w.U32LE(e.flags);
    w.U32LE(e.offset);
    w.U32LE(e.size);
  }
  if (!Append(w.bytes().data(), w.size())) {
    // No room for the index: the file ends with its last whole frame and
    // says it has no index, so players read the movi list itself.
    good = false;
    CutBackTo(idx1Pos);
    PatchU32(kAvihFlags, 0);
  }
  const uint32_t samples = static_cast<uint32_t>(index_.size());
  const uint64_t perSecond = static_cast<uint64_t>(largest_) * format_.rate / format_.scale;
  good = PatchU32(kRiffSize, static_cast<uint32_t>(end_ - 8)) && good;
  good = PatchU32(kMoviSize, static_cast<uint32_t>(idx1Pos - kMoviType)) && good;
  good = PatchU32(kAvihMaxBytesPerSec, static_cast<uint32_t>(perSecond > UINT32_MAX ? UINT32_MAX : perSecond)) && good;
  good = PatchU32(kAvihTotalFrames, samples) && good;
  good = PatchU32(kAvihSuggestedBuffer, largest_ + 8) && good;
  good = PatchU32(kStrhLength, samples) && good;
  good = PatchU32(kStrhSuggestedBuffer, largest_) && good;
  if (close(fd_) != 0) good = false;
  fd_ = -1;
  return good;
}
