// The read position in a project's unpacked text, handed to every parser that
// may move it past a binary block. A move never goes past the data: a block
// that claims more bytes than remain leaves the cursor at the end and marked
// truncated, so the reader stops with an error instead of reading beyond.
//
// A project file is unpacked as it is read, so the cursor may see only a
// view of the text: positions count from the start of the text, the view
// holds [base, size), and a feed brings more into view on demand. A parser
// that reads a block asks Has(n) first; pointers from Current() stay good
// until the next Has or Skip.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vistell/core/debug.h"

struct ProjectCursor;

// Where the rest of a text comes from when it arrives in pieces.
class ProjectCursorFeed {
 public:
  // Brings at least n bytes from cursor.pos on into view, fewer only where
  // the text ends; the bytes before cursor.pos may leave it.
  virtual void Fill(ProjectCursor& cursor, size_t n) = 0;

 protected:
  ~ProjectCursorFeed() = default;
};

struct ProjectCursor {
  ProjectCursor() = default;
  ProjectCursor(const uint8_t* bytes, size_t length, size_t position = 0)
      : data(bytes), size(length), pos(position <= length ? position : length) {}

  // The bytes in view from the position on.
  size_t Remaining() const { return size - pos; }
  const uint8_t* Current() const { return data + (pos - base); }
  // True when n bytes from the position on are in view (brought in when the
  // text arrives in pieces).
  bool Has(size_t n) {
    if (n > Remaining() && feed) feed->Fill(*this, n);
    return n <= Remaining();
  }
  // Moves by n bytes; false (cursor at the end, truncated set) when fewer remain.
  bool Skip(size_t n) {
    while (n > Remaining()) {
      n -= Remaining();
      pos = size;
      if (feed) feed->Fill(*this, 1);
      if (Remaining() == 0) {
        truncated = true;
        return false;
      }
    }
    pos += n;
    return true;
  }
  // A block length as the project writes it: negative is as bad as too long.
  bool SkipBlock(long long n) { return n < 0 ? (truncated = true, pos = size, false) : Skip(static_cast<size_t>(n)); }

  // data[0] is the byte at position base.
  const uint8_t* data = nullptr;
  size_t base = 0;
  size_t size = 0;
  size_t pos = 0;
  bool truncated = false;
  ProjectCursorFeed* feed = nullptr;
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

// A value the project gives outside what the panel can hold is brought to its
// nearest end (and noted), so that sums of positions and sizes stay exact
// instead of overflowing and drawing somewhere else.
inline int32_t ClampProjectValue(const char* key, int32_t value, int32_t lowest, int32_t highest) {
  const int32_t clamped = value < lowest ? lowest : value > highest ? highest : value;
  if (clamped != value && (g_DebugLevel.load() & kDebugProject)) {
    DebugPrint("%s=%d is outside %d..%d, %d is used\n", key, value, lowest, highest, clamped);
  }
  return clamped;
}

// A position on the panel: its coordinates are 16-bit.
inline int32_t ProjectCoordinate(const char* key, const char* text) {
  return ClampProjectValue(key, ProjectNumber(text), INT16_MIN, INT16_MAX);
}

// A width or a height. A panel is at most 1,024 pixels wide: anything larger
// than four of them cannot be shown, and would only cost gigabytes of drawing
// memory in every frame.
constexpr int32_t kMaxProjectSize = 4096;
inline int32_t ProjectSize(const char* key, const char* text) {
  return ClampProjectValue(key, ProjectNumber(text), 0, kMaxProjectSize);
}
