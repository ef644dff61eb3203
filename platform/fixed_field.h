// The one way text goes into a fixed char field: each caller says whether a
// text too long for it is refused or cut.
#pragma once

#include <cstddef>

#include <string_view>

namespace platform {

// Whole or not at all, for what is stored or sent (a setting, a path, an
// address, a password): cut, it names another file, host or secret. False,
// with the field as it was, when the text does not fit the field's `size`
// bytes with its terminator, or holds a zero byte that would end it early.
[[nodiscard]] bool CopyToField(char* field, size_t size, std::string_view text);
template <size_t N>
[[nodiscard]] bool CopyToField(char (&field)[N], std::string_view text) {
  return CopyToField(field, N, text);
}
// Whether CopyToField takes the text into a field of `size` bytes.
bool FitsField(std::string_view text, size_t size);

// Cut to the field, only where a shown caption or a record the panel
// defines is cut: at most size - 1 bytes, as they are (zero bytes too), then
// the terminator. No field or no room: nothing is written.
struct CutToFit {};
inline constexpr CutToFit kCutToFit{};
void CopyToField(char* field, size_t size, std::string_view text, CutToFit);
template <size_t N>
void CopyToField(char (&field)[N], std::string_view text, CutToFit cut) {
  CopyToField(field, N, text, cut);
}

}  // namespace platform
