#include "vistell/link/rpc_packet.h"

#include <gtest/gtest.h>

namespace {

TEST(RpcPacketHeader, WireImageIsEightLittleEndianWordsStartingWithQMXN) {
  RpcPacketHeader h = MakeRpcHeader(22, 1, 0x01020304, 7, 3000);
  h.sequence = 9;
  uint8_t wire[kRpcHeaderSize];
  EncodeRpcHeader(h, wire);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(wire), 4), "QMXN");
  EXPECT_EQ(wire[4], 9);
  EXPECT_EQ(wire[12], 22);
  EXPECT_EQ(wire[20], 0x04);
  EXPECT_EQ(wire[23], 0x01);
  EXPECT_EQ(wire[28], 3000 & 0xFF);
  RpcPacketHeader back = DecodeRpcHeader(wire);
  EXPECT_EQ(back.magic, kRpcMagic);
  EXPECT_EQ(back.sequence, 9u);
  EXPECT_EQ(back.arg1, 0x01020304u);
  EXPECT_EQ(back.length, 3000u);
}

}  // namespace
