/*
 * Turns section text into project bytes through the chosen codec.
 */
#include "tools/panelsim/project_bytes.h"

#include <zlib.h>

#include "vistell/core/project_container.h"

namespace panelsim {

std::vector<uint8_t> Gzip(const std::vector<uint8_t>& bytes) { return GzipProjectContent(bytes, Z_BEST_SPEED); }

std::vector<uint8_t> MakeProjectFile(uint32_t modelCode, const std::string& text, Codec codec) {
  // The range copy takes size() bytes, so embedded zeros stay and no closing 0 is added.
  return ProjectFile(codec, modelCode, std::vector<uint8_t>(text.begin(), text.end()));  // the text starts at offset 34
}

}  // namespace panelsim
