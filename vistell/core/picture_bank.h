// Picture banks: the panel's pictures, ready to draw, under integer keys that
// screens and elements name. Filled from picture blocks of the screen project
// and from .IMG files; every record is checked against the bytes that are
// really there before it is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/read_result.h"
#include "vistell/core/project_cursor.h"

// Picture records as the banks hand them out: a 12-byte header (width and
// height big-endian, format byte, key flag, key colour) and the pixel rows.
// The drawing library owns the full picture type; the banks only need to know
// how many bytes a header promises, so no pixel is ever read past a record.
constexpr size_t kPictureHeaderBytes = 12;

// Row bytes of a .cin picture record for the given bits per pixel (1, 2, 4, 8
// or 16); 0 for any other value.
size_t PictureBlockRowBytes(uint32_t width, uint32_t bitsPerPixel);
// True when the record holds its header and every row its header promises.
bool IsPictureRecordComplete(const uint8_t* record, size_t length);

// Record types of .IMG files, by their two-character tag.
enum ImgRecordType : uint8_t {
  kImgText = 0,        // "ZT", "ZS"
  kImgBackground = 1,  // "ZB"
  kImgPicture = 2,     // "ZA"
  kImgPictureE = 5,    // "ZE"
  kImgFont = 6,        // "ZF"
  kImgD = 7,           // "ZD"
  kImgCM = 8,          // "CM"
  kImgUnknown = 255,
};
uint8_t ImgRecordTypeOfTag(char first, char second);

// One stored picture.
class CAVISBitmap {
 public:
  CAVISBitmap(int32_t key, std::vector<uint8_t> data) : key_(key), data_(std::move(data)) {}
  virtual ~CAVISBitmap() = default;
  void FreeData() { std::vector<uint8_t>().swap(data_); }
  int32_t GetKey() const { return key_; }
  uint32_t GetLength() const { return static_cast<uint32_t>(data_.size()); }
  const uint8_t* GetData() const { return data_.empty() ? nullptr : data_.data(); }

 private:
  int32_t key_;
  std::vector<uint8_t> data_;
};

class CPrivateAVISBitmap {
 public:
  CPrivateAVISBitmap() = default;
  ~CPrivateAVISBitmap();
  CPrivateAVISBitmap(const CPrivateAVISBitmap&) = delete;
  CPrivateAVISBitmap& operator=(const CPrivateAVISBitmap&) = delete;

  void Clear();
  // Reads the picture records of a project block of n bytes at the cursor and
  // moves the cursor past the block and the CR LF behind it. Returns 0; -1 when
  // the block or its CR LF runs past the data (cursor then at the end).
  int ReadPictureBlocks(ProjectCursor& cursor, long long n);
  // Stores every record of the type from an .IMG file under its file offset.
  int LoadImgFile(const std::string& path, uint8_t type);
  // Stores the records of the type whose index among them is listed, under the index.
  int LoadImgFileSelected(const std::string& path, uint8_t type, const std::vector<int32_t>& indexes);
  // The same walks over an .IMG image already in memory; taken() is the
  // pictures stored. Past the end when a record runs past the image: the
  // pictures before it are stored all the same.
  platform::ReadResult LoadImgBytes(const uint8_t* bytes, size_t size, uint8_t type);
  platform::ReadResult LoadImgBytesSelected(const uint8_t* bytes, size_t size, uint8_t type,
                                            const std::vector<int32_t>& indexes);

  const CAVISBitmap* Find(int32_t key) const;
  // The stored picture record, or null.
  const uint8_t* GetPicture(int32_t key) const;
  size_t Count() const { return pictures_.size(); }
  // Keys in ascending order.
  std::vector<int32_t> Keys() const;

 private:
  // A later picture under a key already present is dropped (false).
  bool Store(int32_t key, std::vector<uint8_t> data);
  // keep(offset, content) answers whether it stored the record.
  template <typename Keep>
  platform::ReadResult WalkImg(const uint8_t* bytes, size_t size, uint8_t type, Keep keep);

  std::map<int32_t, CAVISBitmap*> pictures_;
};

// Reads one .IMG record at `record` (with `available` bytes up to the end of
// the file). recordSize is the record's length in the file (0 when the record
// runs past the end: the walk must stop). Returns true and fills content with
// the unpacked bytes when the record has the wanted type and unpacks.
bool ReadImgRecord(const uint8_t* record, size_t available, size_t& recordSize, std::vector<uint8_t>& content,
                   uint8_t wantedType);
// Converts a Windows BMP file image into a picture record; false when it is not
// a BMP or its sizes do not fit what is there.
bool ConvertBmpPicture(const uint8_t* bmp, size_t size, std::vector<uint8_t>& record);
