/*
 * Finds the first CR LF within the line limit and measures the text before it; with SSE2 only the
 * helper that loads a short tail is built here.
 */
#include "vistell/core/project_line.h"

#include <cstring>

#if defined(__SSE2__)

void project_line_detail::LoadTail(const char* at, size_t n, __m128i& bytes, __m128i& next) {
  // The zeros past n keep both loads inside the buffer; next is shifted one byte, pairing each
  // byte with its successor.
  alignas(16) char tail[32] = {};
  std::memcpy(tail, at, n);
  bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
  next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail + 1));
}

#else

ProjectLineShape ScanProjectLine(const char* at, size_t available) {
  if (available < 2) return {};
  // Holds back one byte for cr[1]: with 5 available, a CR at 3 can still check byte 4.
  const char* end = at + std::min(kBufferLineBytes, available - 1);
  const char* cr = at;
  for (;;) {
    cr = static_cast<const char*>(std::memchr(cr, '\r', static_cast<size_t>(end - cr)));
    if (!cr) return {};
    if (cr[1] == '\n') break;
    ++cr;
  }
  const auto length = static_cast<size_t>(cr - at);
  const void* nul = std::memchr(at, '\0', length);
  const void* equals = std::memchr(at, '=', length);
  const auto offset = [at](const void* p) {
    return p ? static_cast<size_t>(static_cast<const char*>(p) - at) : kNoProjectLineEnd;
  };
  size_t blank = 0;
  while (blank < length && at[blank] != ' ' && at[blank] != '\r' && at[blank] != '\n') ++blank;
  return project_line_detail::Shape(length, offset(nul), offset(equals),
                                    blank < length ? blank : kNoProjectLineEnd);
}

#endif
