/*
 * Converts packet headers between struct and wire form, and sorts commands by what their failure
 * means for the link, from the command number alone.
 */
#include "vistell/link/rpc_packet.h"

#include <new>

#include "platform/byte_io.h"

void EncodeRpcHeader(const RpcPacketHeader& h, uint8_t out[kRpcHeaderSize]) {
  // The array order is the wire order: field i lands at byte 4 * i, so command (i = 3) starts at
  // byte 12 and length at 28.
  const uint32_t fields[8] = {h.magic, h.sequence, h.reserved, h.command, h.arg0, h.arg1, h.arg2, h.length};
  for (int i = 0; i < 8; ++i) platform::StoreU32LE(out + 4 * i, fields[i]);
}

RpcPacketHeader DecodeRpcHeader(const uint8_t in[kRpcHeaderSize]) {
  platform::ByteReader bytes(in, kRpcHeaderSize);
  RpcPacketHeader h;
  // Each read moves on four bytes, so these lines must keep the encoder's order.
  h.magic = bytes.U32LE();
  h.sequence = bytes.U32LE();
  h.reserved = bytes.U32LE();
  h.command = bytes.U32LE();
  h.arg0 = bytes.U32LE();
  h.arg1 = bytes.U32LE();
  h.arg2 = bytes.U32LE();
  h.length = bytes.U32LE();
  return h;
}

RpcPacketHeader MakeRpcHeader(uint32_t command, uint32_t arg0, uint32_t arg1, uint32_t arg2, uint32_t length) {
  RpcPacketHeader h;
  h.command = command;
  h.arg0 = arg0;
  h.arg1 = arg1;
  h.arg2 = arg2;
  h.length = length;
  return h;
}

bool RequestMayLoseLink(uint32_t command) {
  switch (command) {
    case kCmdClock:
    case kCmdElementVisibility:
    case kCmdDateTime:
    case kCmdLcdSettings:
    case kCmdAudioSettings:
    case kCmdCalibrationStep:
    case kCmdElementImage:
    case kCmdHistoryCurveEnable:
    case kCmdHistoryCurveLimits:
    case kCmdListPage:
      return false;
    // A number not listed above, even one the enum lacks, may cost the link.
    default:
      return true;
  }
}

bool RequestActs(uint32_t command) {
  return command == kCmdAuxKey || command == kCmdWindowPosition || command == kCmdLoginWindowPosition;
}

LinkRequest LinkRequestOf(uint32_t command) {
  // Tested first because RequestMayLoseLink is also true for 22, which would otherwise become
  // kNeeded; 30 gives kOptional, 20 kNeeded.
  if (command == kCmdScreenData) return LinkRequest::kPoll;
  return RequestMayLoseLink(command) ? LinkRequest::kNeeded : LinkRequest::kOptional;
}
