/*
 * Puts text into fixed char fields, whole or cut, and ends what it writes with a terminator.
 */
#include "platform/fixed_field.h"

#include <algorithm>
#include <cstring>

namespace platform {

bool FitsField(std::string_view text, size_t size) {
  // Strictly less leaves the terminator its byte: with size 8, 7 bytes fit and 8 do not; size 0
  // takes nothing.
  return text.size() < size && text.find('\0') == std::string_view::npos;
}

bool CopyToField(char* field, size_t size, std::string_view text) {
  if (!FitsField(text, size)) return false;
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
  return true;
}

void CopyToField(char* field, size_t size, std::string_view text, CutToFit) {
  if (field == nullptr || size == 0) return;
  const size_t n = std::min(text.size(), size - 1);
  if (n > 0) std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace platform
