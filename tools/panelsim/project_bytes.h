// A minimal screen project as stored (gzip of the 34-byte header and the
// section text), for tests, benchmarks and demos that need one on the wire.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace panelsim {

std::vector<uint8_t> MakeProjectFile(uint32_t modelCode, const std::string& text);
// gzip of bytes (one member).
std::vector<uint8_t> Gzip(const std::vector<uint8_t>& bytes);

}  // namespace panelsim
