// Which code panelsim writes and reads the wire with: the viewer's own
// (the default), or the independent codec of independent/, so that tests can
// run the viewer against a panel that did not learn the protocol from it.
// Covers the packet heads, the scrambler and the project file's header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vistell/link/rpc_packet.h"

namespace panelsim {

enum class Codec { kViewer, kIndependent };

// "viewer" or "independent": the option's value and the tests' names.
const char* CodecName(Codec codec);

void EncodeAnswerHeader(Codec codec, const RpcPacketHeader& header, uint8_t out[kRpcHeaderSize]);
// False when the head lacks the magic.
bool DecodeRequestHeader(Codec codec, const uint8_t in[kRpcHeaderSize], RpcPacketHeader* header);
void Scramble(Codec codec, uint8_t* buffer, size_t length, int mode);
void Unscramble(Codec codec, uint8_t* buffer, size_t length, int mode);

// The model code in the header of a stored (gzip) project; 0 when unreadable.
uint32_t ProjectModelCode(Codec codec, const std::vector<uint8_t>& project);
// A stored project of that model whose section text starts right behind the
// header, or at textOffset + 4 when one is given.
std::vector<uint8_t> ProjectFile(Codec codec, uint32_t model, const std::vector<uint8_t>& text,
                                 uint16_t textOffset = 30);

}  // namespace panelsim
