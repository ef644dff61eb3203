/*
 * Turns size codes into item widths and buffers, packs a descriptor into its fixed 29-byte image,
 * and reads an address from hexadecimal text, each on its own but for the width table that
 * allocation shares.
 */
#include "vistell/core/item_descriptor.h"

#include <new>

#include "platform/byte_io.h"

size_t ItemSizeOfMemLen(uint32_t memLen) {
  // Codes count modulo 256: 0x103 is read as 3, four bytes.
  switch (memLen & 0xFF) {
    case 1:
    case 5:
    case 255:
      return 1;
    case 2:
    case 4:
    case 6:
      return 2;
    case 3:
      return 4;
    default:
      return 0;
  }
}

void SerializeItemDescriptor(const ItemDescriptor& item, uint8_t out[kItemDescriptorWireSize]) {
  for (size_t i = 0; i < kItemAddressBytes; ++i) out[i] = item.address[i];
  out[20] = item.memLen;
  platform::StoreU16LE(out + 21, item.reserved);
  platform::StoreU16LE(out + 23, item.count);
  platform::StoreU32LE(out + 25, 0);
}

uint8_t* AllocItemBuffer(uint32_t memLen, uint16_t count) {
  size_t size = ItemSizeOfMemLen(memLen);
  if (size == 0) return nullptr;
  // A count of 0 gives a non-null empty array that still has to be freed.
  return new (std::nothrow) uint8_t[size * count];
}

void FreeItemBuffer(uint8_t* buffer) { delete[] buffer; }

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

size_t ParseItemAddressText(const char* text, uint8_t address[kItemAddressBytes]) {
  if (text == nullptr || text[0] == '\0') return 0;
  size_t i = 0;
  while (i < kItemAddressBytes) {
    const char* pair = text + 2 * i;
    bool single = pair[1] == '\0';
    int high = HexValue(pair[0]);
    int value = 0;
    if (high >= 0) {
      int low = single ? -1 : HexValue(pair[1]);
      value = low >= 0 ? high * 16 + low : high;
    }
    address[i++] = static_cast<uint8_t>(value);
    // single is tested first because pair[2] would then lie past the terminator.
    if (single || pair[2] == '\0') break;
  }
  return i;
}
