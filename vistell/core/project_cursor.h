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
