// Picture files and picture blocks come from the panel: every walk over them
// must stay inside the bytes it was given.
#include <cstddef>
#include <cstdint>

#include "vistell/core/globals.h"
#include "vistell/core/picture_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the series and firmware that decide untagged records.
  g_ModelId = (data[0] & 1) ? 0xCE000001u : 0xB0000001u;
  g_ProjectFirmware = (data[0] & 2) ? 0x30079u : 0x3007Au;
  const uint8_t* bytes = data + 1;
  const size_t length = size - 1;
  for (uint8_t type : {kImgText, kImgBackground, kImgPicture, kImgFont}) {
    CPrivateAVISBitmap bank;
    // taken() counts the pictures the bank now holds, cut file or not.
    if (bank.LoadImgBytes(bytes, length, type).taken() != bank.Count()) __builtin_trap();
  }
  CPrivateAVISBitmap selected;
  if (selected.LoadImgBytesSelected(bytes, length, kImgPicture, {0, 1, 2, 46}).taken() != selected.Count())
    __builtin_trap();
  CPrivateAVISBitmap block;
  ProjectCursor cursor(bytes, length);
  block.ReadPictureBlocks(cursor, static_cast<long long>(length) - (data[0] >> 4));
  std::vector<uint8_t> record;
  ConvertBmpPicture(bytes, length, record);
  return 0;
}
