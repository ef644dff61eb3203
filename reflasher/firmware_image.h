// Preparing a firmware image for the panel: the image is read from the
// package by its record's offset and size, its own CRC-32 (the last four
// bytes, big-endian) is checked, and a small header that tells the panel the
// version and model code goes in front of it, by the panel's model kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reflasher/firmware_package.h"

// 1 for model codes whose "%08X" text begins with "A", 2 for "B", else 0.
uint8_t ModelKindOf(uint32_t modelCode);

// 1 when the CRC-32 of the first size - 4 bytes is the last four (big-endian).
int CheckImageCrc(const uint8_t* image, size_t size);

constexpr size_t kShortImageHeaderSize = 16;  // model kind 1 with the header flag
constexpr size_t kLongImageHeaderSize = 24;   // model kind 2

// An image's headers; empty when the version text has no ".".
std::vector<uint8_t> BuildShortImageHeader(const std::string& version, uint32_t modelCode, uint32_t imageSize);
std::vector<uint8_t> BuildLongImageHeader(const std::string& version, uint32_t modelCode, uint32_t imageSize);

enum class ImagePrepResult { kOk, kNoPackage, kFailed };

struct ImagePrepRequest {
  std::string packagePath;
  const FirmwareTypeRecord* record = nullptr;  // null: no record chosen
  uint32_t modelCode = 0;
  bool imageHeaderFlag = false;
  // Older panels give no model code (kind 0); they get the image as stored.
  bool commandProtocol = false;
};

// The prepared image (header and image) in out; kNoPackage when no package
// file exists at the path, kFailed for every other failure.
ImagePrepResult PrepareFirmwareImage(const ImagePrepRequest& request, std::vector<uint8_t>& out);
