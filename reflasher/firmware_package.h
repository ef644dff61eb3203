// The firmware package "Firmware.bin": firmware images followed by a scrambled
// text tail that lists them, with the tail's size record and CRC-32 at the very
// end. The reader checks the tail and turns its type records into
// FirmwareTypeRecords; the images themselves are read later by offset and size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct FirmwareTypeRecord {
  std::string modelCode;  // eight upper-case hexadecimal digits
  std::string modelName;  // without the family prefix "QMX-"
  std::string version;
  uint32_t imageSize = 0;
  uint32_t imageOffset = 0;  // from the start of the file
  std::string romTypes;      // separated by "|"
};

using CFirmwareTypeArray = std::vector<std::unique_ptr<FirmwareTypeRecord>>;

constexpr char kPackageFileName[] = "Firmware.bin";
// The only package format version this program reads.
constexpr char kPackageFormatVersion[] = "1.4";
// Every value of the tail (size, version, each field) is at most this long.
constexpr size_t kPackageValueMax = 31;
// The size record is 20 bytes, so the tail's size has at most 7 digits.
constexpr size_t kPackageSizeRecordLength = 20;

constexpr char kPackageTooOldText[] = "Please use the new version of the firmware package!";
constexpr char kProgramTooOldText[] = "Please use the new version of the Reflasher!";

// Reads `count` bytes that lie `fromEnd` bytes before the end of the package;
// false when they are not all there.
using PackageTailSource = std::function<bool(uint64_t fromEnd, size_t count, uint8_t* out)>;

// Checks the tail and appends one record per type record, in tail order.
// False on any failure; a version mismatch also sets *message to the text to
// show (empty otherwise). Records appended before a failure stay in types.
bool ParsePackageTail(const PackageTailSource& source, CFirmwareTypeArray& types, std::string* message);
bool ParsePackageTail(const std::string& path, CFirmwareTypeArray& types, std::string* message);

// Removes the mask from the bytes before the first zero byte.
void UnscrambleText(uint8_t* text, size_t length);
// The first position p with start <= p < limit where key begins within the
// first `length` bytes of text, or -1. A text character matches a key
// character when it equals it or its upper-case form.
int FindTextNoCase(const char* text, size_t length, const char* key, int start, int limit);

// Writes the text tail for records (the package tool, and tests): the
// scrambled block, its size record and its CRC, ready to append to images.
std::vector<uint8_t> BuildPackageTail(const std::string& versionText, const std::vector<FirmwareTypeRecord>& records);
