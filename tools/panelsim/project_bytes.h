// A minimal screen project as stored (gzip of the 34-byte header and the
// section text), for tests, benchmarks and demos that need one on the wire.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/panelsim/sim_codec.h"

namespace panelsim {

// Written by the viewer's code unless another codec is asked for.
std::vector<uint8_t> MakeProjectFile(uint32_t modelCode, const std::string& text, Codec codec = Codec::kViewer);
// gzip of bytes (one member).
std::vector<uint8_t> Gzip(const std::vector<uint8_t>& bytes);

}  // namespace panelsim
