// One-bit text pictures for descriptions: a text drawn in the drawing
// library's built-in bold font, so projects of the tests and the demo carry
// readable captions, messages and weekday names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cinmake {

struct TextPicture {
  uint16_t width = 0;
  uint16_t height = 0;
  // Rows of ceil(width / 8) bytes, the leftmost pixel in the top bit.
  std::vector<uint8_t> rows;
};

// False when the text draws nothing (empty, or no glyph is wider than 0).
bool RenderTextPicture(const std::string& text, TextPicture& out);

}  // namespace cinmake
