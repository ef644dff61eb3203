// The PC keys the mirror's windows react to, as the key-down message of a view
// carries them. The values are the Windows virtual-key codes of a US layout,
// the numbers the panel's keypads were designed around: the shell translates
// whatever its toolkit reports into this set, and the windows see nothing
// else. A key stands for the unshifted character of its place on the
// keyboard ("1" also for "!"), because the keypads ignore the shift state.
#pragma once

#include <cstdint>

namespace panel_key {

inline constexpr uint32_t kBackspace = 0x08;
inline constexpr uint32_t kEnter = 0x0D;
inline constexpr uint32_t kSpace = 0x20;
inline constexpr uint32_t kDelete = 0x2E;
// "0" to "9" are 0x30 to 0x39, "A" to "Z" 0x41 to 0x5A.
inline constexpr uint32_t kDigit0 = 0x30;
inline constexpr uint32_t kLetterA = 0x41;
inline constexpr uint32_t kSemicolon = 186;
inline constexpr uint32_t kEquals = 187;
inline constexpr uint32_t kComma = 188;
inline constexpr uint32_t kMinus = 189;
inline constexpr uint32_t kPeriod = 190;
inline constexpr uint32_t kSlash = 191;
inline constexpr uint32_t kGrave = 192;
inline constexpr uint32_t kOpenBracket = 219;
inline constexpr uint32_t kBackslash = 220;
inline constexpr uint32_t kCloseBracket = 221;
inline constexpr uint32_t kQuote = 222;

// The key that types `c` on a US keyboard, shifted or not (letters, digits and
// their shifted signs, punctuation, blank); 0 for any other.
uint32_t ForCharacter(char c);

}  // namespace panel_key
