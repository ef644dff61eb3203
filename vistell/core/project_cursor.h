// The read position in a project's unpacked text, handed to every parser that
// may move it past a binary block. A move never goes past the data: a block
// that claims more bytes than remain leaves the cursor at the end and marked
// truncated, so the reader stops with an error instead of reading beyond.
#pragma once

#include <cstddef>
#include <cstdint>

struct ProjectCursor {
  ProjectCursor() = default;
  ProjectCursor(const uint8_t* bytes, size_t length, size_t position = 0)
      : data(bytes), size(length), pos(position <= length ? position : length) {}

  size_t Remaining() const { return size - pos; }
  const uint8_t* Current() const { return data + pos; }
  // Moves by n bytes; false (cursor at the end, truncated set) when fewer remain.
  bool Skip(size_t n) {
    if (n > Remaining()) {
      pos = size;
      truncated = true;
      return false;
    }
    pos += n;
    return true;
  }
  // A block length as the project writes it (a signed decimal): negative is as
  // bad as too long.
  bool SkipBlock(long long n) { return n < 0 ? (truncated = true, pos = size, false) : Skip(static_cast<size_t>(n)); }

  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool truncated = false;
};

// A decimal number of the project text read as atoi reads it: leading blanks,
// an optional sign, digits, the rest ignored; beyond the 32-bit range it stops
// at the limit instead of overflowing.
inline int32_t ProjectNumber(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\v' || *text == '\f' || *text == '\r') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long value = 0;
  while (*text >= '0' && *text <= '9') {
    value = value * 10 + (*text++ - '0');
    if (value > 2147483648LL) break;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return 2147483647;
  if (value < -2147483647LL - 1) return -2147483647 - 1;
  return static_cast<int32_t>(value);
}
