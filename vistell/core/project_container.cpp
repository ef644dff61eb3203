#include "vistell/core/project_container.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/byte_io.h"
#include "platform/whole_file.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

bool StartsGzip(const uint8_t* bytes, size_t size) { return size >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B; }

bool Fail(std::string* error, const char* reason, std::vector<uint8_t>& content) {
  content.clear();
  if (error) *error = reason;
  return false;
}

// ---- CRC-32 ----

using CrcFunction = uint32_t (*)(uint32_t, const uint8_t*, size_t);

uint32_t ZlibCrc(uint32_t crc, const uint8_t* bytes, size_t size) {
  return static_cast<uint32_t>(crc32_z(crc, bytes, size));
}

#if defined(__x86_64__) && defined(__GNUC__)

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// The 128 bits x carried over the distance k stands for (halves: x's powers mod
// P for the low and high 64 bits), added to the bytes there.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Folds 64 bytes at a time by carry-less multiplication by x^n mod P (the
// reflected CRC-32 polynomial), then 16 at a time, then reduces the last
// 128 bits to 32 (Barrett). `crc` and the result are the register, not
// inverted; `size` is at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldCrc(uint32_t crc, const uint8_t* bytes, size_t size) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

  __m128i x1 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(bytes + 16), x3 = Load(bytes + 32), x4 = Load(bytes + 48);
  bytes += 64;
  size -= 64;
  for (; size >= 64; bytes += 64, size -= 64) {
    x1 = Fold(x1, k1k2, Load(bytes));
    x2 = Fold(x2, k1k2, Load(bytes + 16));
    x3 = Fold(x3, k1k2, Load(bytes + 32));
    x4 = Fold(x4, k1k2, Load(bytes + 48));
  }
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  for (; size >= 16; bytes += 16, size -= 16) x1 = Fold(x1, k3k4, Load(bytes));

  // 128 bits to 64, then to 32.
  __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

uint32_t FoldedCrc(uint32_t crc, const uint8_t* bytes, size_t size) {
  if (size >= 64) {
    const size_t folded = size & ~size_t{15};
    crc = ~FoldCrc(~crc, bytes, folded);
    bytes += folded;
    size -= folded;
  }
  return ZlibCrc(crc, bytes, size);
}

#endif

// Chosen once: the folding needs the carry-less multiply.
CrcFunction ChooseCrc() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1")) return &FoldedCrc;
#endif
  return &ZlibCrc;
}

const CrcFunction g_crc = ChooseCrc();

}  // namespace

uint32_t ProjectCrc32(uint32_t crc, const uint8_t* bytes, size_t size) {
  return bytes && size ? g_crc(crc, bytes, size) : crc;
}

bool ParseProjectHeader(const uint8_t* content, size_t size, ProjectHeader& header) {
  if (!content || size < kProjectHeaderBytes) return false;
  platform::ByteReader in(content, size);
  header.magic = in.U16LE();
  header.textOffset = in.U16LE();
  in.Skip(2);
  header.model = in.U32LE();
  std::memcpy(header.bytes, content, kProjectHeaderBytes);
  return header.magic == kProjectMagic;
}

std::vector<uint8_t> WriteProjectHeader(uint16_t textOffset, uint32_t model) {
  platform::ByteWriter w;
  w.U16LE(kProjectMagic);
  w.U16LE(textOffset);
  w.U16LE(0);
  w.U32LE(model);
  w.Zeros(kProjectHeaderBytes - 10);
  return w.Release();
}

std::vector<uint8_t> GzipProjectContent(const std::vector<uint8_t>& content, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(content.size())) + 32);
  z.next_in = const_cast<Bytef*>(content.data());
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(rc == Z_STREAM_END ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

bool GunzipProjectContent(const uint8_t* stored, size_t size, size_t limit, std::vector<uint8_t>& content,
                          std::string* error) {
  content.clear();
  if (!stored || !StartsGzip(stored, size)) return Fail(error, "not a gzip stream", content);
  ProjectContentStream stream;
  if (stream.OpenBytes(stored, size, limit) && stream.ReadAll(content)) return true;
  return Fail(error, stream.Error().c_str(), content);
}

// ---- The stream ----

namespace {

// What is read from a file at a time.
constexpr size_t kInputBytes = 16 << 10;

}  // namespace

struct ProjectContentStream::Inflater {
  z_stream z{};
  bool ready = false;
  // zlib checks a member whose header carries its own CRC; the others are
  // checked here, where the check is fast: the CRC and length of what the
  // member unpacked against its trailer, the last eight bytes taken in.
  bool checkHere = false;
  uint32_t crc = 0;
  uint32_t size = 0;
  uint8_t last[8] = {};
  ~Inflater() {
    if (ready) inflateEnd(&z);
  }
};

ProjectContentStream::ProjectContentStream(size_t windowBytes) : windowBytes_(std::max<size_t>(windowBytes, 1)) {}

ProjectContentStream::~ProjectContentStream() {
  if (file_) std::fclose(file_);
}

bool ProjectContentStream::Fault(const char* reason) {
  if (error_.empty()) error_ = reason;
  ended_ = true;
  return false;
}

bool ProjectContentStream::OpenFile(const std::string& path, size_t limit) {
  // What is no regular file (an endless device, a pipe, a folder) is refused
  // before a byte is read, and so is a file larger than any stored form of
  // content within the limit: deflate adds a few bytes in a thousand at most.
  const size_t storedLimit = limit >= SIZE_MAX / 2 ? SIZE_MAX : limit + limit / 1024 + 1024;
  std::string why;
  platform::WholeFileFault fault = platform::WholeFileFault::kNone;
  const int fd = platform::OpenRegularFile(path, storedLimit, &why, &fault);
  if (fd < 0) return Fault(fault == platform::WholeFileFault::kTooLarge ? "the content is too large" : why.c_str());
  file_ = ::fdopen(fd, "rb");
  if (!file_) {
    ::close(fd);
    return Fault("cannot open the file");
  }
  // The size and CRC of the stored bytes come first (the session compares
  // them with the panel's); the file is then read again as it is unpacked.
  input_.resize(kInputBytes);
  uint32_t crc = 0;
  size_t size = 0;
  uint8_t tail[4] = {};
  for (;;) {
    const size_t n = std::fread(input_.data(), 1, input_.size(), file_);
    if (n == 0) break;
    crc = ProjectCrc32(crc, input_.data(), n);
    // The last four bytes, across the pieces: a gzip stream's stated length.
    for (size_t i = n >= 4 ? n - 4 : 0; i < n; ++i) {
      std::memmove(tail, tail + 1, 3);
      tail[3] = input_[i];
    }
    size += n;
  }
  if (std::ferror(file_) || std::fseek(file_, 0, SEEK_SET) != 0) return Fault("cannot read the file");
  stored_.size = static_cast<uint32_t>(size);
  stored_.crc = crc;
  storedBytes_ = size;
  if (size >= 4) stated_ = platform::ByteReader(tail, sizeof tail).U32LE();
  if (!Refill()) return false;
  gzip_ = StartsGzip(next_, avail_);
  if (!gzip_) {
    if (size > limit) return Fault("the content is too large");
    stated_ = size;
  }
  return Start(limit);
}

bool ProjectContentStream::OpenBytes(const uint8_t* stored, size_t size, size_t limit) {
  next_ = stored;
  avail_ = stored ? size : 0;
  inputEnded_ = true;
  storedBytes_ = avail_;
  gzip_ = StartsGzip(next_, avail_);
  if (!gzip_ && avail_ > limit) return Fault("the content is too large");
  stated_ = avail_;
  if (gzip_ && avail_ >= 4) {
    platform::ByteReader trailer(next_, avail_);
    trailer.Seek(avail_ - 4);
    stated_ = trailer.U32LE();
  }
  return Start(limit);
}

bool ProjectContentStream::Start(size_t limit) {
  limit_ = limit;
  if (!gzip_) return true;
  z_ = std::make_unique<Inflater>();
  if (inflateInit2(&z_->z, 16 + MAX_WBITS) != Z_OK) return Fault("out of memory");
  z_->ready = true;
  BeginMember();
  return true;
}

void ProjectContentStream::BeginMember() {
  Inflater& in = *z_;
  // The flags byte: bit 1 says the header has a CRC of its own, which only
  // zlib's own checking verifies.
  in.checkHere = avail_ >= 4 && (next_[3] & 0x02) == 0;
  inflateValidate(&in.z, in.checkHere ? 0 : 1);
  in.crc = 0;
  in.size = 0;
}

void ProjectContentStream::Consumed(const uint8_t* from, size_t n) {
  uint8_t* last = z_->last;
  const size_t kept = sizeof z_->last;
  if (n >= kept) {
    std::memcpy(last, from + n - kept, kept);
  } else if (n) {
    std::memmove(last, last + n, kept - n);
    std::memcpy(last + kept - n, from, n);
  }
}

bool ProjectContentStream::MemberChecks() const {
  if (!z_->checkHere) return true;
  platform::ByteReader trailer(z_->last, sizeof z_->last);
  const uint32_t crc = trailer.U32LE();
  return crc == z_->crc && trailer.U32LE() == z_->size;
}

size_t ProjectContentStream::ExpectedSize() const {
  // The trailer counts modulo 4 GiB and may be damaged: never more than
  // deflate can expand the stored bytes to, never less than what came.
  const size_t most = gzip_ ? storedBytes_ * 1032 : storedBytes_;
  return std::max(total_, std::min(stated_, most));
}

// Brings more stored bytes in, keeping those not yet taken (a gzip member's
// end needs two bytes at once to see whether another member follows).
bool ProjectContentStream::Refill() {
  if (inputEnded_) return true;
  if (avail_ && next_ != input_.data()) std::memmove(input_.data(), next_, avail_);
  const size_t n = std::fread(input_.data() + avail_, 1, input_.size() - avail_, file_);
  if (std::ferror(file_)) return Fault("cannot read the file");
  if (n == 0) inputEnded_ = true;
  next_ = input_.data();
  avail_ += n;
  return true;
}

size_t ProjectContentStream::Unpack(uint8_t* out, size_t room) {
  if (ended_ || room == 0) return 0;
  if (gzip_) return UnpackGzip(out, room);
  size_t made = 0;
  while (made < room && !ended_) {
    if (avail_ == 0 && (!Refill() || avail_ == 0)) {
      ended_ = true;
      break;
    }
    const size_t n = std::min(room - made, avail_);
    std::memcpy(out + made, next_, n);
    next_ += n;
    avail_ -= n;
    made += n;
  }
  total_ += made;
  // The whole file came: no read more is needed to learn that it ended.
  if (total_ >= storedBytes_ && avail_ == 0) ended_ = true;
  return made;
}

size_t ProjectContentStream::UnpackGzip(uint8_t* out, size_t room) {
  z_stream& z = z_->z;
  size_t made = 0;
  while (made < room && !ended_) {
    if (avail_ == 0 && !Refill()) break;
    z.next_in = const_cast<Bytef*>(next_);
    z.avail_in = static_cast<uInt>(std::min<size_t>(avail_, UINT32_MAX));
    z.next_out = out + made;
    z.avail_out = static_cast<uInt>(std::min<size_t>(room - made, UINT32_MAX));
    const uInt inBefore = z.avail_in, outBefore = z.avail_out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t taken = inBefore - z.avail_in, produced = outBefore - z.avail_out;
    if (z_->checkHere) {
      Consumed(next_, taken);
      z_->crc = ProjectCrc32(z_->crc, out + made, produced);
      z_->size += static_cast<uint32_t>(produced);
    }
    next_ += taken;
    avail_ -= taken;
    made += produced;
    if (total_ + made > limit_) {
      Fault("the content is too large");
      break;
    }
    if (rc == Z_STREAM_END) {
      if (!MemberChecks()) {
        Fault("the gzip stream is damaged");
        break;
      }
      // Another member may follow; anything else after a member is ignored,
      // as the gzip tools do. Its flags byte tells how it is checked.
      while (avail_ < 4 && !inputEnded_ && Refill()) {
      }
      if (!error_.empty()) break;
      if (StartsGzip(next_, avail_)) {
        inflateReset(&z);
        BeginMember();
      } else {
        ended_ = true;
      }
      continue;
    }
    if (rc == Z_OK) continue;
    // Z_BUF_ERROR with every stored byte taken: the stream has not ended.
    if (rc == Z_BUF_ERROR && avail_ == 0 && inputEnded_) {
      Fault("the gzip stream ends before its end (file cut short)");
    } else if (rc != Z_BUF_ERROR || avail_ != 0) {
      Fault("the gzip stream is damaged");
    }
  }
  total_ += made;
  return made;
}

void ProjectContentStream::Attach(ProjectCursor& cursor) {
  window_.clear();
  cursor = ProjectCursor(window_.data(), 0);
  cursor.feed = this;
}

void ProjectContentStream::Fill(ProjectCursor& cursor, size_t n) {
  // The bytes the reader has passed leave the window; a window grown for a
  // large block shrinks again once the reader is past it.
  const size_t keep = cursor.size - cursor.pos;
  if (n <= keep) return;
  const size_t from = cursor.pos - cursor.base;
  if (window_.size() > 4 * windowBytes_ && std::max(n, keep) <= windowBytes_) {
    std::vector<uint8_t> smaller(windowBytes_);
    std::memcpy(smaller.data(), window_.data() + from, keep);
    window_.swap(smaller);
  } else if (keep && from) {
    std::memmove(window_.data(), window_.data() + from, keep);
  }
  if (window_.size() < windowBytes_) window_.resize(windowBytes_);
  size_t filled = keep;
  // Filled to the window's end, so the next call comes late; grown while a
  // block asks for more than it holds (never ahead of the stream: a block
  // that claims more than the content holds grows it no further).
  for (;;) {
    if (filled == window_.size()) {
      if (filled >= n) break;
      // Doubled, but never beyond what the block asks nor past what the
      // limit lets the stream still bring (one byte more shows it too large).
      const size_t rest = limit_ - std::min(limit_, total_);
      const size_t reach = rest < SIZE_MAX - filled - 1 ? filled + rest + 1 : SIZE_MAX;
      window_.resize(std::max(filled + 1, std::min({window_.size() * 2, n, reach})));
    }
    const size_t made = Unpack(window_.data() + filled, window_.size() - filled);
    filled += made;
    if (made == 0) break;
  }
  cursor.data = window_.data();
  cursor.base = cursor.pos;
  cursor.size = cursor.pos + filled;
}

bool ProjectContentStream::Finish(ProjectCursor& cursor) {
  cursor.pos = cursor.size;
  while (!ended_) {
    cursor.pos = cursor.size;
    Fill(cursor, 1);
  }
  cursor.pos = cursor.size;
  return error_.empty();
}

bool ProjectContentStream::ReadAll(std::vector<uint8_t>& content) {
  // Unpacked straight into the content, first as large as the stream says
  // (a hint from outside: never past the limit), then doubled as needed.
  const size_t most = limit_ < SIZE_MAX ? limit_ + 1 : limit_;
  content.resize(std::min(gzip_ ? std::max<size_t>(ExpectedSize(), 1 << 16) : ExpectedSize(), most));
  size_t used = 0;
  while (!ended_) {
    if (used == content.size()) {
      if (used >= most) {
        Fault("the content is too large");
        break;
      }
      content.resize(std::min(most, std::max<size_t>(used * 2, 1 << 16)));
    }
    used += Unpack(content.data() + used, content.size() - used);
  }
  if (!error_.empty()) {
    content.clear();
    return false;
  }
  content.resize(used);
  return true;
}

bool PeekProjectHeader(const uint8_t* stored, size_t size, ProjectHeader& header) {
  if (!stored || !StartsGzip(stored, size)) return false;
  ProjectContentStream stream(kProjectHeaderBytes);
  ProjectCursor cursor;
  if (!stream.OpenBytes(stored, size, SIZE_MAX)) return false;
  stream.Attach(cursor);
  return cursor.Has(kProjectHeaderBytes) && ParseProjectHeader(cursor.Current(), cursor.Remaining(), header);
}

bool ReadProjectContainer(const std::string& path, size_t limit, std::vector<uint8_t>& content, std::string* error,
                          StoredProjectFile* file) {
  content.clear();
  ProjectContentStream stream;
  const bool opened = stream.OpenFile(path, limit);
  if (file) *file = stream.Stored();
  if (!opened || !stream.ReadAll(content)) return Fail(error, stream.Error().c_str(), content);
  if (content.empty()) return Fail(error, "the file holds no content", content);
  return true;
}
