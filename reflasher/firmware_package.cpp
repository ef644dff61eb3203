/*
 * Reads a package from its end: the fixed-length size record in front of the last four bytes gives
 * the tail's length, then the whole tail is fetched and unscrambled, and its version, CRC and type
 * records are handled in that order. The path overload only wraps an open file in a
 * PackageTailSource and hands it to the other one. TailText carries the unscrambled text through
 * the searches. BuildPackageTail writes the same layout, so a change on one side needs the same
 * change on the other.
 */
#include "reflasher/firmware_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "platform/byte_io.h"
#include "reflasher/crc32.h"
#include "reflasher/updater_constants.h"

namespace {

constexpr char kSizeKey[] = "[TailSize]=";
constexpr char kVersionKey[] = "[VER]=";
constexpr char kTypeKey[] = "[Type]";

// The block as text: its length excludes the zero byte kept behind it.
struct TailText {
  const char* text;
  int length;

  int Find(const char* key, int start) const { return FindTextNoCase(text, length, key, start, length); }
  int FindExact(const char* key, int start) const {
    const size_t keyLength = strlen(key);
    for (int p = start < 0 ? 0 : start; p + static_cast<int>(keyLength) <= length; ++p) {
      if (memcmp(text + p, key, keyLength) == 0) return p;
    }
    return -1;
  }
};

// The value between the next "=" at or after start and the next terminator;
// false when a separator is missing or the value is too long.
bool TakeValue(const TailText& tail, int start, const char* terminator, std::string& value, int& end) {
  // The name in front of "=" is skipped unchecked, so fields are known by their order alone. On
  // success end is the terminator's position, from which the caller goes on.
  int equals = tail.FindExact("=", start);
  if (equals < 0) return false;
  end = tail.FindExact(terminator, equals + 1);
  if (end < 0) return false;
  const int length = end - equals - 1;
  if (length > static_cast<int>(kPackageValueMax)) return false;
  value.assign(tail.text + equals + 1, static_cast<size_t>(length));
  return true;
}

// Unsigned decimal up to the first non-digit, as the tail stores sizes and
// offsets ("0x10" reads as 0); false when it does not fit 32 bits.
bool DecimalPrefix(const std::string& text, uint32_t& value) {
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so v never exceeds 32 bits before the next multiplication and
    // cannot overflow its 64. "4294967295" passes, "4294967296" does not.
    if (v > 0xFFFFFFFFu) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

bool ParseTypeRecords(const TailText& tail, CFirmwareTypeArray& types) {
  int at = tail.Find(kTypeKey, 0);
  while (at >= 0) {
    // The record is added before its fields are read, so a failure below leaves it in types as
    // well, with its strings still empty if a field could not be taken.
    types.push_back(std::make_unique<FirmwareTypeRecord>());
    FirmwareTypeRecord& record = *types.back();
    std::string fields[6];
    int end = at;
    for (int i = 0; i < 6; ++i) {
      // The first search starts at the "[Type]" key, later ones one past the last "|". The sixth
      // value runs to the line end instead, because the ROM types may contain "|" themselves.
      if (!TakeValue(tail, i == 0 ? end : end + 1, i == 5 ? "\r\n" : "|", fields[i], end)) return false;
    }
    record.modelCode = fields[0];
    record.modelName = fields[1];
    record.version = fields[2];
    if (!DecimalPrefix(fields[3], record.imageSize) || !DecimalPrefix(fields[4], record.imageOffset)) return false;
    record.romTypes = fields[5];
    at = tail.Find(kTypeKey, end + 2);
  }
  return true;
}

}  // namespace

void UnscrambleText(uint8_t* text, size_t length) {
  // The zero test sees the byte while it is still scrambled, so zero padding ends the loop and
  // stays zero.
  for (size_t i = 0; i < length && text[i] != 0; ++i) text[i] ^= kPackageTailMask;
}

int FindTextNoCase(const char* text, size_t length, const char* key, int start, int limit) {
  if (limit < 1 || start < 0) return -1;
  const size_t keyLength = strlen(key);
  for (int p = start; p < limit; ++p) {
    if (static_cast<size_t>(p) + keyLength > length) break;
    bool match = true;
    for (size_t k = 0; k < keyLength && match; ++k) {
      const char t = text[p + k];
      // The match works one way: a lower-case key letter also accepts upper case in the text, but
      // an upper-case key letter accepts only itself.
      match = t == key[k] || t == static_cast<char>(toupper(static_cast<unsigned char>(key[k])));
    }
    if (match) return p;
  }
  return -1;
}

bool ParsePackageTail(const PackageTailSource& source, CFirmwareTypeArray& types, std::string* message) {
  if (message) message->clear();
  uint8_t sizeRecord[kPackageSizeRecordLength + 1] = {};
  // Counted from the end, the last 4 bytes are the CRC and the 20 before them the size record. The
  // buffer has one byte more, which stays zero.
  if (!source(4 + kPackageSizeRecordLength, kPackageSizeRecordLength, sizeRecord)) return false;
  UnscrambleText(sizeRecord, kPackageSizeRecordLength);
  const TailText sizeText{reinterpret_cast<const char*>(sizeRecord), static_cast<int>(strnlen(
                              reinterpret_cast<const char*>(sizeRecord), kPackageSizeRecordLength))};
  if (sizeText.Find(kSizeKey, 0) < 0) return false;
  std::string sizeValue;
  int end = 0;
  if (!TakeValue(sizeText, sizeText.Find(kSizeKey, 0), "\r\n", sizeValue, end)) return false;
  uint32_t tailSize = 0;
  if (sizeValue.empty() || sizeValue[0] < '1' || sizeValue[0] > '9' || !DecimalPrefix(sizeValue, tailSize)) {
    return false;  // zero, negative or not a number
  }

  // The size is bounded before this allocation: the key takes 11 of the record's 20 bytes and the
  // line end 2, which leaves seven digits, at most 9999999. It counts the size record but not the
  // CRC.
  std::vector<uint8_t> block(static_cast<size_t>(tailSize) + 1, 0);
  if (!source(4 + static_cast<uint64_t>(tailSize), tailSize, block.data())) return false;
  UnscrambleText(block.data(), tailSize);
  // Zero padding behind the size record's line end is cut off here, so the CRC below covers just
  // the text, as in BuildPackageTail.
  const TailText tail{reinterpret_cast<const char*>(block.data()),
                      static_cast<int>(strnlen(reinterpret_cast<const char*>(block.data()), tailSize))};

  // The version is looked at before the CRC, so a package of another format gets its message
  // whether or not its CRC matches.
  int versionAt = tail.Find(kVersionKey, 0);
  std::string version;
  if (versionAt < 0 || !TakeValue(tail, versionAt, "|", version, end)) {
    if (message) *message = kPackageTooOldText;
    return false;
  }
  // A text comparison: "1.3" makes order positive and the package too old, "1.5" makes it negative
  // and the program too old.
  const int order = strcmp(kPackageFormatVersion, version.c_str());
  if (order != 0) {
    if (message) *message = order > 0 ? kPackageTooOldText : kProgramTooOldText;
    return false;
  }

  uint8_t storedCrc[4];
  if (!source(4, 4, storedCrc)) return false;
  platform::ByteReader crcReader(storedCrc, 4);
  // Computed over the unscrambled text; this CRC is stored low byte first, unlike the one at the
  // end of an image.
  if (CCrc32().Compute(tail.text, static_cast<size_t>(tail.length)) != crcReader.U32LE()) return false;
  return ParseTypeRecords(tail, types);
}

bool ParsePackageTail(const std::string& path, CFirmwareTypeArray& types, std::string* message) {
  if (message) message->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const uint64_t fileSize = ok ? static_cast<uint64_t>(info.st_size) : 0;
  auto source = [&](uint64_t fromEnd, size_t count, uint8_t* out) {
    // Keeps the read inside the file and the subtraction below from wrapping. In a 1000-byte file
    // the size record's request, 24 from the end, reads from offset 976.
    if (fromEnd > fileSize || count > fromEnd) return false;
    return pread(fd, out, count, static_cast<off_t>(fileSize - fromEnd)) == static_cast<ssize_t>(count);
  };
  ok = ok && ParsePackageTail(source, types, message);
  close(fd);
  return ok;
}

std::vector<uint8_t> BuildPackageTail(const std::string& versionText, const std::vector<FirmwareTypeRecord>& records) {
  std::string text = std::string(kVersionKey) + versionText + "|\r\n";
  for (const auto& r : records) {
    text += std::string(kTypeKey) + "Code=" + r.modelCode + "|Name=" + r.modelName + "|Version=" + r.version +
            "|Size=" + std::to_string(r.imageSize) + "|Offset=" + std::to_string(r.imageOffset) +
            "|RomType=" + r.romTypes + "\r\n";
  }
  // The block is the text and the 20-byte size record; the record's text
  // must fit those 20 bytes, which bounds a tail to seven digits of size.
  const size_t total = text.size() + kPackageSizeRecordLength;
  const std::string sizeRecord = std::string(kSizeKey) + std::to_string(total) + "\r\n";
  if (sizeRecord.size() > kPackageSizeRecordLength) return {};
  std::string plain = text + sizeRecord;
  const uint32_t crc = CCrc32().Compute(plain.data(), plain.size());
  std::vector<uint8_t> out(plain.begin(), plain.end());
  out.resize(text.size() + kPackageSizeRecordLength, 0);
  // Stops at the end of the text: the padding must stay zero, since the reader finds the end of
  // the text by it.
  for (size_t i = 0; i < plain.size(); ++i) out[i] ^= kPackageTailMask;
  platform::ByteWriter w;
  w.U32LE(crc);
  out.insert(out.end(), w.bytes().begin(), w.bytes().end());
  return out;
}
