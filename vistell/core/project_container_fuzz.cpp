// The stored project comes from the panel: a damaged, cut or endless gzip
// stream must end the read with an error, never past the bytes or the limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vistell/core/project_container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> content;
  std::string error;
  GunzipProjectContent(data, size, 1 << 20, content, &error);
  ProjectHeader header;
  PeekProjectHeader(data, size, header);
  return 0;
}
