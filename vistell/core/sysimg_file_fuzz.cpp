// SYSIMG.IMG and the project's .IMG files as the project loader reads them,
// by their path: the bounded reader and the walk over the records, whole or
// by the indexes of the system pictures. Every picture stored must lie in
// the file's bytes; a cut file keeps the pictures before the cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/testing/memory_file_fuzz_util.h"
#include "vistell/core/globals.h"
#include "vistell/core/picture_bank.h"

namespace {

// The pictures the project loader takes from SYSIMG.IMG.
const std::vector<int32_t> kSystemPictures = {46, 47, 52, 53, 55, 60, 61, 62, 64, 66, 198, 199, 200, 201};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the series and firmware that decide untagged records.
  g_ModelId = (data[0] & 1) ? 0xCE000001u : 0xB0000001u;
  g_ProjectFirmware = (data[0] & 2) ? 0x30079u : 0x3007Au;
  platform::MemoryFile file(data + 1, size - 1);
  if (!file.ok()) return 0;
  CPrivateAVISBitmap system;
  system.LoadImgFileSelected(file.path(), kImgPicture, kSystemPictures);
  if (system.Count() > kSystemPictures.size()) std::abort();
  CPrivateAVISBitmap bank;
  bank.LoadImgFile(file.path(), (data[0] & 4) ? kImgBackground : kImgPicture);
  // Neither holds more than the bytes carry: a record is at least 10 bytes.
  if (bank.Count() > size / 10 + 1) std::abort();
  return 0;
}
