/*
 * Puts two implementations of the panel's wire and project formats behind one set of functions,
 * chosen by a Codec argument on each call. One branch calls the viewer's own routines, the other
 * those of independent/, and nothing is kept between calls. Packet heads cross over as
 * RpcPacketHeader, so callers see one type whichever codec is in use.
 */
#include "tools/panelsim/sim_codec.h"

#include "tools/panelsim/independent/packet_header.h"
#include "tools/panelsim/independent/project_writer.h"
#include "tools/panelsim/independent/scrambler.h"
#include "tools/panelsim/project_bytes.h"
#include "vistell/core/project_container.h"
#include "vistell/link/scramble.h"

namespace panelsim {

namespace {

// The two heads have the same fields; they are copied by name, not by layout.
independent::PacketHeader ToIndependent(const RpcPacketHeader& h) {
  // The values are matched by position, so this order must follow the field order of
  // independent::PacketHeader.
  return {h.magic, h.sequence, h.reserved, h.command, h.arg0, h.arg1, h.arg2, h.length};
}

RpcPacketHeader FromIndependent(const independent::PacketHeader& h) {
  RpcPacketHeader out{};
  out.magic = h.magic;
  out.sequence = h.sequence;
  out.reserved = h.reserved;
  out.command = h.command;
  out.arg0 = h.arg0;
  out.arg1 = h.arg1;
  out.arg2 = h.arg2;
  out.length = h.length;
  return out;
}

}  // namespace

const char* CodecName(Codec codec) { return codec == Codec::kIndependent ? "independent" : "viewer"; }

void EncodeAnswerHeader(Codec codec, const RpcPacketHeader& header, uint8_t out[kRpcHeaderSize]) {
  if (codec == Codec::kIndependent) independent::EncodeAnswerHeader(ToIndependent(header), out);
  else EncodeRpcHeader(header, out);
}

bool DecodeRequestHeader(Codec codec, const uint8_t in[kRpcHeaderSize], RpcPacketHeader* header) {
  if (codec == Codec::kViewer) {
    *header = DecodeRpcHeader(in);
    // The caller's header is filled in even when the magic is wrong, so the result must be checked
    // before the fields are used.
    return header->magic == kRpcMagic;
  }
  independent::PacketHeader decoded;
  const bool ok = independent::DecodeRequestHeader(in, &decoded);
  *header = FromIndependent(decoded);
  return ok;
}

void Scramble(Codec codec, uint8_t* buffer, size_t length, int mode) {
  if (codec == Codec::kIndependent) independent::Scramble(buffer, length, mode);
  else ScrambleBuffer(buffer, length, mode);
}

void Unscramble(Codec codec, uint8_t* buffer, size_t length, int mode) {
  if (codec == Codec::kIndependent) independent::Unscramble(buffer, length, mode);
  else UnscrambleBuffer(buffer, length, mode);
}

uint32_t ProjectModelCode(Codec codec, const std::vector<uint8_t>& project) {
  if (codec == Codec::kIndependent) {
    uint32_t model = 0;
    // Failure and a stored model of 0 look the same to the caller.
    return independent::ProjectModelCode(project, &model) ? model : 0;
  }
  ProjectHeader header;
  return PeekProjectHeader(project.data(), project.size(), header) ? header.model : 0;
}

std::vector<uint8_t> ProjectFile(Codec codec, uint32_t model, const std::vector<uint8_t>& text, uint16_t textOffset) {
  if (codec == Codec::kIndependent) return independent::ProjectFile(model, text, textOffset);
  std::vector<uint8_t> content = WriteProjectHeader(textOffset, model);
  // The text has to begin at textOffset + 4: the default 30 puts it at byte 34, while 100 fills
  // the gap with zeros up to byte 104.
  content.resize(textOffset + 4u, 0);
  content.insert(content.end(), text.begin(), text.end());
  return Gzip(content);
}

}  // namespace panelsim
