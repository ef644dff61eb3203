/*
 * Turns the eight header fields into 32 wire bytes and back with shifts, so that neither the
 * host's byte order nor struct padding matters; both directions list the fields in the same order,
 * and the two lists must stay in step.
 */
#include "packet_header.h"

namespace independent {

namespace {

void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* at) {
  uint32_t value = 0;
  // Starts at the top byte: 2C 01 00 00 gives 0x012C, 300.
  for (int i = 3; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

}  // namespace

void EncodeAnswerHeader(const PacketHeader& header, uint8_t out[kPacketHeaderBytes]) {
  const uint32_t fields[8] = {header.magic, header.sequence, header.reserved, header.command,
                              header.arg0,  header.arg1,     header.arg2,     header.length};
  for (int i = 0; i < 8; ++i) PutU32(out + 4 * i, fields[i]);
}

bool DecodeRequestHeader(const uint8_t in[kPacketHeaderBytes], PacketHeader* header) {
  uint32_t* fields[8] = {&header->magic, &header->sequence, &header->reserved, &header->command,
                         &header->arg0,  &header->arg1,     &header->arg2,     &header->length};
  for (int i = 0; i < 8; ++i) *fields[i] = GetU32(in + 4 * i);
  return in[0] == 'Q' && in[1] == 'M' && in[2] == 'X' && in[3] == 'N';
}

}  // namespace independent
