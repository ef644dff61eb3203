// How an element, the alarm table and the driver name one panel data item:
// where it lies in the panel, how wide each item is, how many follow, and
// the buffer that receives the value when it is read.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kItemAddressBytes = 20;
// Size of the packed record as it travels to and from the panel's driver.
constexpr size_t kItemDescriptorWireSize = 29;

struct ItemDescriptor {
  uint8_t address[kItemAddressBytes] = {};
  // Item size code: 1, 5, 255 one byte; 2, 4, 6 two bytes; 3 four bytes.
  uint8_t memLen = 0;
  uint16_t reserved = 0;
  uint16_t count = 0;
  // Receives count x item size bytes when the value is read. The capacity is
  // what the buffer really holds, so a reader never copies more than that.
  uint8_t* value = nullptr;
  size_t valueCapacity = 0;
};

// Bytes of one item for a size code (only its low 8 bits count); 0 for a code
// without value bytes.
size_t ItemSizeOfMemLen(uint32_t memLen);

// The 29-byte image: address, size code, reserved, count (little-endian), and
// four zero bytes where the value buffer's address stood, since a pointer of
// this process means nothing to anyone reading the image.
void SerializeItemDescriptor(const ItemDescriptor& item, uint8_t out[kItemDescriptorWireSize]);

// A new, uninitialised buffer of count x item size bytes, or null for a code
// without value bytes. Free it with FreeItemBuffer.
uint8_t* AllocItemBuffer(uint32_t memLen, uint16_t count);
void FreeItemBuffer(uint8_t* buffer);

// Fills address bytes from the project's hexadecimal address text: byte i is
// characters 2i and 2i+1 read as one hexadecimal number (the value of the
// pair's leading hexadecimal digits, 0 when there are none). A final single
// digit makes a byte of its own ("ABC" gives 0xAB, 0x0C). At most 20 bytes;
// bytes the text does not reach keep their value, so an empty text changes
// nothing. A null text changes nothing. Returns the number of bytes written.
size_t ParseItemAddressText(const char* text, uint8_t address[kItemAddressBytes]);
