/*
 * Assembles the header and the stored image in one buffer. PrepareFirmwareImage picks the header
 * length from the model kind, reads the image in behind that space, checks its CRC and only then
 * fills the header in. Both header builders take the version apart with SplitVersion and write
 * fixed layouts whose lengths must equal kShortImageHeaderSize and kLongImageHeaderSize. No state
 * is kept between calls.
 */
#include "reflasher/firmware_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/byte_io.h"
#include "reflasher/crc32.h"

namespace {

constexpr size_t kVersionTextMax = 20;

// The version text cut to 20 characters, and the up to four characters behind
// its first "."; false when it has no ".".
bool SplitVersion(const std::string& version, std::string& major, std::string& minor) {
  // The cut comes before the search, so a "." behind the 20th character counts as missing.
  const std::string text = version.substr(0, kVersionTextMax);
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return false;
  major = text.substr(0, dot);
  minor = text.substr(dot + 1, 4);
  return true;
}

char DigitOr(const std::string& minor, size_t i, char missing) { return i < minor.size() ? minor[i] : missing; }

}  // namespace

// Padding to eight digits makes text[0] the top four bits: 0x0A000000 prints as "0A000000" and
// gives 0, not 1. Eight digits and the closing zero fill the nine bytes.
uint8_t ModelKindOf(uint32_t modelCode) {
  char text[9];
  snprintf(text, sizeof text, "%08X", modelCode);
  if (text[0] == 'A') return 1;
  if (text[0] == 'B') return 2;
  return 0;
}

int CheckImageCrc(const uint8_t* image, size_t size) {
  // size - 4 is unsigned and would wrap around for smaller sizes.
  if (size < 4) return 0;
  platform::ByteReader stored(image + size - 4, 4);
  return CCrc32().Compute(image, size - 4) == stored.U32BE() ? 1 : 0;
}

std::vector<uint8_t> BuildShortImageHeader(const std::string& version, uint32_t modelCode, uint32_t imageSize) {
  std::string major, minor;
  if (!SplitVersion(version, major, minor)) return {};
  platform::ByteWriter w;
  w.Bytes("FW");
  // The 16-byte header less the four bytes up to here. The minor characters are stored out of
  // order: "1.2345" puts '3' and '4' before the model code, '2' and '5' behind it.
  w.U16LE(12);
  w.U8(static_cast<uint8_t>(DigitOr(minor, 1, '0')));
  w.U8(static_cast<uint8_t>(DigitOr(minor, 2, '0')));
  w.U32LE(modelCode);
  w.U8(static_cast<uint8_t>(DigitOr(minor, 0, '0')));
  w.U8(static_cast<uint8_t>(DigitOr(minor, 3, '0')));
  w.U32LE(imageSize);
  return w.Release();
}

std::vector<uint8_t> BuildLongImageHeader(const std::string& version, uint32_t modelCode, uint32_t imageSize) {
  std::string major, minor;
  if (!SplitVersion(version, major, minor)) return {};
  platform::ByteWriter w;
  w.Bytes("FW");
  w.U16LE(20);
  w.U8(static_cast<uint8_t>(DigitOr(minor, 1, 0)));
  w.U8(static_cast<uint8_t>(DigitOr(minor, 2, 0)));
  w.U32LE(modelCode);
  w.U8(static_cast<uint8_t>(DigitOr(minor, 0, 0)));
  w.U8(static_cast<uint8_t>(DigitOr(minor, 3, 0)));
  if (major.empty()) {
    w.U8(0);
    w.U8('0');
  } else {
    w.U8(static_cast<uint8_t>(major[0]));
    w.U8(major.size() >= 2 ? static_cast<uint8_t>(major[1]) : 0);
  }
  const size_t crcAt = w.size();
  w.U32LE(0);
  w.U16LE(0);
  w.U32LE(imageSize);
  std::vector<uint8_t> header = w.Release();
  // The CRC covers all 24 bytes while its own field, at offset 14, is still zero; it is then
  // stored there low byte first.
  const uint32_t crc = CCrc32().Compute(header.data(), header.size());
  for (int i = 0; i < 4; ++i) header[crcAt + i] = static_cast<uint8_t>(crc >> (8 * i));
  return header;
}

ImagePrepResult PrepareFirmwareImage(const ImagePrepRequest& request, std::vector<uint8_t>& out) {
  out.clear();
  int fd = open(request.packagePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ImagePrepResult::kNoPackage : ImagePrepResult::kFailed;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  const FirmwareTypeRecord* record = request.record;
  // Tested after the open, so a missing file gives kNoPackage even without a record.
  if (!record) return ImagePrepResult::kFailed;

  const uint32_t size = record->imageSize;
  const uint8_t kind = request.commandProtocol ? 0 : ModelKindOf(request.modelCode);
  size_t headerLength;
  if (kind == 1) {
    headerLength = request.imageHeaderFlag ? kShortImageHeaderSize : 0;
  } else if (kind == 2) {
    headerLength = kLongImageHeaderSize;
  } else if (request.commandProtocol) {
    headerLength = 0;
  } else {
    return ImagePrepResult::kFailed;
  }

  // The record comes from outside: its image must lie inside the file before
  // anything is reserved for it.
  struct stat info {};
  // The sum is made in 64 bits, since two 32-bit values could wrap and pass as a small end
  // position.
  if (fstat(fd, &info) != 0 || size < 4 ||
      static_cast<uint64_t>(record->imageOffset) + size > static_cast<uint64_t>(info.st_size)) {
    return ImagePrepResult::kFailed;
  }
  std::vector<uint8_t> image(headerLength + size);
  if (pread(fd, image.data() + headerLength, size, record->imageOffset) != static_cast<ssize_t>(size)) {
    return ImagePrepResult::kFailed;
  }
  if (!CheckImageCrc(image.data() + headerLength, size)) return ImagePrepResult::kFailed;
  if (headerLength > 0) {
    std::vector<uint8_t> header = kind == 2 ? BuildLongImageHeader(record->version, request.modelCode, size)
                                            : BuildShortImageHeader(record->version, request.modelCode, size);
    // A version without a "." gives an empty header, which would otherwise leave zeros in front of
    // the image.
    if (header.size() != headerLength) return ImagePrepResult::kFailed;
    std::copy(header.begin(), header.end(), image.begin());
  }
  // Assigned only here, so out stays empty on every failure.
  out = std::move(image);
  return ImagePrepResult::kOk;
}
