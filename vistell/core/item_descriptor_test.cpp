/*
 * Checks the descriptor's byte image, the width and buffer helpers, and the parsing of address
 * text. Output arrays are filled with a marker byte first, so that a byte left alone can be told
 * from one that was written. The buffer test leans on a memory checker to notice an allocation
 * that is too small.
 */
#include "vistell/core/item_descriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ItemDescriptor, WireImageHasZerosWhereThePointerStood) {
  uint8_t buffer[8];
  ItemDescriptor item;
  for (size_t i = 0; i < kItemAddressBytes; ++i) item.address[i] = static_cast<uint8_t>(0xA0 + i);
  item.memLen = 3;
  // The two bytes differ so that the order shows: 0x02 must come first.
  item.count = 0x0102;
  item.value = buffer;
  item.valueCapacity = sizeof buffer;

  uint8_t image[kItemDescriptorWireSize];
  memset(image, 0xEE, sizeof image);
  SerializeItemDescriptor(item, image);
  for (size_t i = 0; i < kItemAddressBytes; ++i) EXPECT_EQ(image[i], 0xA0 + i);
  EXPECT_EQ(image[20], 3);
  EXPECT_EQ(image[21], 0);
  EXPECT_EQ(image[22], 0);
  EXPECT_EQ(image[23], 0x02);
  EXPECT_EQ(image[24], 0x01);
  for (size_t i = 25; i < 29; ++i) EXPECT_EQ(image[i], 0) << i;
}

TEST(ItemDescriptor, ItemSizesAndBuffers) {
  // 0x103 and 0x100 show that bits above the low 8 are ignored: they act as 3 and 0.
  const std::pair<uint32_t, size_t> sizes[] = {{1, 1}, {5, 1}, {255, 1}, {2, 2}, {4, 2}, {6, 2},
                                               {3, 4}, {0, 0}, {7, 0}, {0x103, 4}, {0x100, 0}};
  for (auto [code, size] : sizes) EXPECT_EQ(ItemSizeOfMemLen(code), size) << code;

  uint8_t* six = AllocItemBuffer(6, 3);
  ASSERT_NE(six, nullptr);
  memset(six, 0x5A, 6);  // ASan catches a buffer smaller than 6 bytes
  FreeItemBuffer(six);
  EXPECT_EQ(AllocItemBuffer(7, 3), nullptr);
  FreeItemBuffer(nullptr);
}

TEST(ItemDescriptor, AddressTextRule) {
  struct Case {
    std::string text;
    std::vector<uint8_t> bytes;  // the first bytes after parsing over 0x77 fill
  };
  // The 0x77 at the end of each list is the fill, so it checks that parsing stopped there.
  const Case cases[] = {
      {"ABC", {0xAB, 0x0C, 0x77}},
      {"0102", {0x01, 0x02, 0x77}},
      {"a1", {0xA1, 0x77}},
      {"G1", {0x00, 0x77}},
      {"1G22", {0x01, 0x22, 0x77}},
      {"", {0x77}},
  };
  for (const auto& c : cases) {
    uint8_t address[kItemAddressBytes];
    memset(address, 0x77, sizeof address);
    ParseItemAddressText(c.text.c_str(), address);
    for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(address[i], c.bytes[i]) << c.text << " byte " << i;
  }

  // 41 digits and more fill only the 20 bytes.
  std::string longText(50, '1');
  // Four spare bytes behind the address catch a write past the twentieth.
  uint8_t address[kItemAddressBytes + 4];
  memset(address, 0x77, sizeof address);
  EXPECT_EQ(ParseItemAddressText(longText.c_str(), address), kItemAddressBytes);
  for (size_t i = 0; i < kItemAddressBytes; ++i) EXPECT_EQ(address[i], 0x11);
  for (size_t i = kItemAddressBytes; i < sizeof address; ++i) EXPECT_EQ(address[i], 0x77);
}

}  // namespace
