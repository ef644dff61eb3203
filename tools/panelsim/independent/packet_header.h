// The 32-byte head of every panel-protocol packet, as the panel writes the
// head of its answers and reads the head of the PC's requests. Written apart
// from the viewer's own code (this folder includes only the standard library
// and zlib), so that a misreading of the wire shared by both ends cannot hide.
#pragma once

#include <cstddef>
#include <cstdint>

namespace independent {

constexpr size_t kPacketHeaderBytes = 32;
// "QMXN" read as a little-endian number.
constexpr uint32_t kPacketMagic = 0x4E584D51;

// Eight unsigned 32-bit fields in wire order. In an answer argument 0 is the
// status; sequence and command repeat the request's.
struct PacketHeader {
  uint32_t magic = kPacketMagic;
  uint32_t sequence = 0;
  uint32_t reserved = 0;
  uint32_t command = 0;
  uint32_t arg0 = 0;
  uint32_t arg1 = 0;
  uint32_t arg2 = 0;
  uint32_t length = 0;  // payload bytes after the header
};

// The answer's head as it goes on the wire: each field little-endian, in order.
void EncodeAnswerHeader(const PacketHeader& header, uint8_t out[kPacketHeaderBytes]);

// A request's head from the wire. False when its first four bytes are not
// "QMXN"; every field is filled either way, so the caller can say what came.
bool DecodeRequestHeader(const uint8_t in[kPacketHeaderBytes], PacketHeader* header);

}  // namespace independent
