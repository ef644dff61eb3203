// Preparing a firmware image from an arbitrary package file: the records its
// tail lists (or, when it lists none, one whose offset, size and version
// come from the input) name where the image lies; whatever they say, the
// preparation must stay inside the file, refuse or build the header.
//
// Input: a flags byte (bit 0: the panel wants the image header, bit 1: the
// command protocol, bit 2: give the chosen image a correct check word so the
// header is built, bits 3-4: the panel's model kind), then the package file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/testing/memory_file_fuzz_util.h"
#include "reflasher/crc32.h"
#include "reflasher/firmware_image.h"
#include "reflasher/firmware_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  std::vector<uint8_t> file(data + 1, data + size);

  CFirmwareTypeArray types;
  std::string message;
  auto source = [&](uint64_t fromEnd, size_t count, uint8_t* out) {
    if (fromEnd > file.size() || count > fromEnd) return false;
    if (count > 0) std::memcpy(out, file.data() + (file.size() - fromEnd), count);
    return true;
  };
  ParsePackageTail(source, types, &message);
  if (types.empty() && file.size() >= 17) {
    auto record = std::make_unique<FirmwareTypeRecord>();
    record->imageOffset = platform::LoadU32LE(file.data());
    record->imageSize = platform::LoadU32LE(file.data() + 4);
    record->version.assign(reinterpret_cast<const char*>(file.data() + 8), file[8] % 8);
    types.push_back(std::move(record));
  }

  static const uint32_t kModels[4] = {0x10800480u, 0xAE320401u, 0xB0640480u, 0xCE214000u};
  const uint32_t model = kModels[(flags >> 3) & 3];
  for (size_t i = 0; i < types.size() && i < 4; ++i) {
    const FirmwareTypeRecord& record = *types[i];
    // A correct check word where the record puts the image's last four bytes.
    std::vector<uint8_t> bytes = file;
    const uint64_t end = uint64_t{record.imageOffset} + record.imageSize;
    if ((flags & 4) && record.imageSize >= 4 && end <= bytes.size()) {
      const uint32_t crc = CCrc32().Compute(bytes.data() + record.imageOffset, record.imageSize - 4);
      platform::StoreU32BE(bytes.data() + end - 4, crc);
    }
    const platform::MemoryFile package(bytes.data(), bytes.size());
    if (!package.ok()) return 0;
    ImagePrepRequest request;
    request.packagePath = package.path();
    request.record = &record;
    request.modelCode = model;
    request.imageHeaderFlag = flags & 1;
    request.commandProtocol = flags & 2;
    std::vector<uint8_t> out;
    if (PrepareFirmwareImage(request, out) == ImagePrepResult::kOk) {
      // What was prepared is the header and the image, nothing else.
      if (out.size() < record.imageSize) std::abort();
    }
  }
  return 0;
}
