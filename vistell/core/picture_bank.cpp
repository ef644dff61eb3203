#include "vistell/core/picture_bank.h"

#include <zlib.h>

#include <algorithm>

#include "platform/byte_io.h"
#include "platform/whole_file.h"
#include "vistell/core/debug.h"
#include "vistell/core/globals.h"
#include "vistell/core/project_file.h"
#include "vistell/core/read_trace.h"
#include "vistell/core/series.h"
#include "vistell/gfx/gfx_picture_format.h"

namespace {

// Firmware from which CE picture files tag every record.
constexpr uint32_t kTaggedImgFirmware = 0x3007A;
// No zlib stream unpacks to more than about 1032 times its size; a record that
// claims more is not believed, so a few bytes never reserve gigabytes.
constexpr uint64_t kMaxInflateRatio = 1032;

bool ValidBlockBits(uint32_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// Records of these types are drawn as pictures. One whose header promises more
// rows than it holds would send the drawing code past its end, so it is not
// stored. Font records (type 6) have a layout of their own and pass unchanged.
bool HoldsPictures(uint8_t type) {
  return type == kImgText || type == kImgBackground || type == kImgPicture || type == kImgPictureE;
}

size_t RoundUp4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

}  // namespace

size_t PictureBlockRowBytes(uint32_t width, uint32_t bitsPerPixel) {
  if (!ValidBlockBits(bitsPerPixel)) return 0;
  return (static_cast<size_t>(width) * bitsPerPixel + 7) / 8;
}

bool IsPictureRecordComplete(const uint8_t* record, size_t length) { return GfxPictureFits(record, length); }

uint8_t ImgRecordTypeOfTag(char a, char b) {
  if (a == 'Z') {
    switch (b) {
      case 'T':
      case 'S':
        return kImgText;
      case 'B':
        return kImgBackground;
      case 'A':
        return kImgPicture;
      case 'E':
        return kImgPictureE;
      case 'F':
        return kImgFont;
      case 'D':
        return kImgD;
      default:
        return kImgUnknown;
    }
  }
  return a == 'C' && b == 'M' ? kImgCM : kImgUnknown;
}

CPrivateAVISBitmap::~CPrivateAVISBitmap() { Clear(); }

void CPrivateAVISBitmap::Clear() {
  for (auto& [key, picture] : pictures_) delete picture;
  pictures_.clear();
}

bool CPrivateAVISBitmap::Store(int32_t key, std::vector<uint8_t> data) {
  if (pictures_.count(key)) return false;
  pictures_[key] = new CAVISBitmap(key, std::move(data));
  return true;
}

const CAVISBitmap* CPrivateAVISBitmap::Find(int32_t key) const {
  auto it = pictures_.find(key);
  return it == pictures_.end() ? nullptr : it->second;
}

const uint8_t* CPrivateAVISBitmap::GetPicture(int32_t key) const {
  const CAVISBitmap* picture = Find(key);
  return picture ? picture->GetData() : nullptr;
}

std::vector<int32_t> CPrivateAVISBitmap::Keys() const {
  std::vector<int32_t> keys;
  for (const auto& entry : pictures_) keys.push_back(entry.first);
  return keys;
}

int CPrivateAVISBitmap::ReadPictureBlocks(ProjectCursor& cursor, long long n) {
  if (n < 0 || !cursor.Has(static_cast<size_t>(n))) {
    cursor.SkipBlock(-1);
    return -1;
  }
  const size_t blockSize = static_cast<size_t>(n);
  const uint8_t* block = cursor.Current();
  size_t offset = 0;
  while (offset < blockSize) {
    platform::ByteReader header(block + offset, blockSize - offset);
    const uint16_t width = header.U16BE();
    const uint16_t height = header.U16BE();
    const uint8_t bits = header.U8();
    // A bad format byte, or a record that does not fit its block, ends the
    // block: the pictures before it stay.
    if (!header.ok() || !ValidBlockBits(bits)) break;
    const size_t size = RoundUp4(kPictureHeaderBytes + PictureBlockRowBytes(width, bits) * height);
    if (size > blockSize - offset) break;
    // A 1-bit picture of reversed words reads whole words a row, which its
    // block size does not count: when they are not all there it is not stored.
    if (IsPictureRecordComplete(block + offset, size)) {
      Store(static_cast<int32_t>(offset), std::vector<uint8_t>(block + offset, block + offset + size));
    }
    offset += size;
  }
  cursor.Skip(blockSize);
  return cursor.Skip(2) ? 0 : -1;
}

bool ReadImgRecord(const uint8_t* record, size_t available, size_t& recordSize, std::vector<uint8_t>& content,
                   uint8_t wantedType) {
  recordSize = 0;
  content.clear();
  platform::ByteReader in(record, available);
  uint8_t type = kImgUnknown;
  if (available >= 2) type = ImgRecordTypeOfTag(static_cast<char>(record[0]), static_cast<char>(record[1]));
  if (type == kImgUnknown && IsSeriesCE() && g_ProjectFirmware < kTaggedImgFirmware) {
    in.U32LE();  // unpacked size
    const uint32_t packed = in.U32LE();
    if (in.ok() && in.Has(packed)) recordSize = 8 + static_cast<size_t>(packed);
    return false;
  }
  in.Skip(2);
  const uint32_t unpacked = in.U32LE();
  const uint32_t packed = in.U32LE();
  if (!in.ok() || !in.Has(packed)) return false;
  recordSize = 10 + static_cast<size_t>(packed);
  if (type != wantedType) return false;
  const uint64_t room = std::min<uint64_t>(unpacked, kMaxInflateRatio * packed + 64);
  content.resize(static_cast<size_t>(room));
  uLongf length = static_cast<uLongf>(room);
  if (room == 0 || uncompress(content.data(), &length, in.current(), packed) != Z_OK) {
    content.clear();
    return false;
  }
  content.resize(length);
  return true;
}

bool ConvertBmpPicture(const uint8_t* bmp, size_t size, std::vector<uint8_t>& record) {
  if (size < 2 || bmp[0] != 'B' || bmp[1] != 'M') return false;
  platform::ByteReader in(bmp, size);
  in.Seek(18);
  const int32_t width = in.I32LE();
  const int32_t height = in.I32LE();
  in.Seek(28);
  const uint16_t bits = in.U16LE();
  const uint32_t compression = in.U32LE();
  if (!in.ok()) return false;
  // Top-down rows (negative height) and sizes beyond the 16-bit header fields
  // cannot be laid out by the conversion; such pictures are dropped.
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || bits == 0 || bits > 32) return false;
  const size_t rowsAt = compression == 3 ? 66 : 54;
  const size_t sourceRow = ((static_cast<size_t>(bits) * width + 31) >> 5) * 4;
  const size_t rows = sourceRow * static_cast<size_t>(height);
  if (rowsAt > size || rows > size - rowsAt) return false;
  const size_t targetRow = static_cast<size_t>(width) * (bits / 8);
  record.assign(rows + kPictureHeaderBytes, 0);
  platform::StoreU16BE(record.data(), static_cast<uint16_t>(width));
  platform::StoreU16BE(record.data() + 2, static_cast<uint16_t>(height));
  record[4] = static_cast<uint8_t>(bits);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* source = bmp + rowsAt + sourceRow * static_cast<size_t>(height - 1 - y);
    std::copy_n(source, targetRow, record.data() + kPictureHeaderBytes + targetRow * static_cast<size_t>(y));
  }
  return true;
}

template <typename Keep>
platform::ReadResult CPrivateAVISBitmap::WalkImg(const uint8_t* bytes, size_t size, uint8_t type, Keep keep) {
  size_t offset = 0;
  uint32_t stored = 0;
  std::vector<uint8_t> content;
  while (offset < size) {
    size_t recordSize = 0;
    const bool got = ReadImgRecord(bytes + offset, size - offset, recordSize, content, type);
    // A record running past the file's end ends the walk; those before it stay.
    if (recordSize == 0) return platform::ReadResult::PastEnd(stored);
    if (got) {
      std::vector<uint8_t> converted;
      if (ConvertBmpPicture(content.data(), content.size(), converted)) content.swap(converted);
      if (keep(static_cast<int32_t>(offset), std::move(content))) ++stored;
      content = {};
    }
    offset += recordSize;
  }
  return platform::ReadResult::Valid(stored);
}

platform::ReadResult CPrivateAVISBitmap::LoadImgBytes(const uint8_t* bytes, size_t size, uint8_t type) {
  return WalkImg(bytes, size, type, [this, type](int32_t offset, std::vector<uint8_t> data) {
    if (HoldsPictures(type) && !IsPictureRecordComplete(data.data(), data.size())) return false;
    return Store(offset, std::move(data));
  });
}

platform::ReadResult CPrivateAVISBitmap::LoadImgBytesSelected(const uint8_t* bytes, size_t size, uint8_t type,
                                                              const std::vector<int32_t>& indexes) {
  if (indexes.empty()) return platform::ReadResult::Valid();
  int32_t counter = 0;
  return WalkImg(bytes, size, type, [&](int32_t, std::vector<uint8_t> data) {
    const int32_t index = counter++;
    if (std::find(indexes.begin(), indexes.end(), index) == indexes.end()) return false;
    if (HoldsPictures(type) && !IsPictureRecordComplete(data.data(), data.size())) return false;
    return Store(index, std::move(data));
  });
}

namespace {

// A picture file the upload fetched is no larger than the project it came
// with; one that is no regular file of that size is not read at all.
bool ReadImgFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::string why;
  if (platform::ReadWholeFile(path, kMaxProjectContentBytes, bytes, &why)) return true;
  if (g_DebugLevel.load() & kDebugProject) DebugPrint("cannot read %s: %s\n", path.c_str(), why.c_str());
  return false;
}

}  // namespace

// A cut file loads the pictures before the cut; the trace names the file.
int CPrivateAVISBitmap::LoadImgFile(const std::string& path, uint8_t type) {
  std::vector<uint8_t> bytes;
  if (ReadImgFile(path, bytes))
    TraceUnreadReply(kDebugProject, path.c_str(), LoadImgBytes(bytes.data(), bytes.size(), type));
  return 0;
}

int CPrivateAVISBitmap::LoadImgFileSelected(const std::string& path, uint8_t type,
                                            const std::vector<int32_t>& indexes) {
  std::vector<uint8_t> bytes;
  if (!indexes.empty() && ReadImgFile(path, bytes))
    TraceUnreadReply(kDebugProject, path.c_str(), LoadImgBytesSelected(bytes.data(), bytes.size(), type, indexes));
  return 0;
}
