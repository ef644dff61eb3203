#include "tools/panelsim/project_bytes.h"

#include <zlib.h>

#include "vistell/core/project_container.h"

namespace panelsim {

std::vector<uint8_t> Gzip(const std::vector<uint8_t>& bytes) { return GzipProjectContent(bytes, Z_BEST_SPEED); }

std::vector<uint8_t> MakeProjectFile(uint32_t modelCode, const std::string& text) {
  std::vector<uint8_t> content = WriteProjectHeader(30, modelCode);  // the text starts at offset 34
  content.insert(content.end(), text.begin(), text.end());
  return Gzip(content);
}

}  // namespace panelsim
