// Where a project line ends and how it splits. A project holds hundreds of
// thousands of lines of a dozen bytes each, so the loader finds a line's end,
// its text, its equals sign and whether its key needs cleaning in one pass
// over its bytes rather than one search for each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "vistell/core/text_utils.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr size_t kNoProjectLineEnd = static_cast<size_t>(-1);

struct ProjectLineShape {
  // Where the line's first CR LF starts, kNoProjectLineEnd when none starts
  // within kBufferLineBytes of the line's start (or before the data ends).
  size_t length = kNoProjectLineEnd;
  // The line as text: up to its first NUL byte, or the whole line.
  size_t text = 0;
  // The first equals sign within the text, or kNoProjectLineEnd.
  size_t equals = kNoProjectLineEnd;
  // With an equals sign: no blank, CR or LF stands before it, so the key is
  // the bytes before it as they are.
  bool plainKey = false;
};

// The shape of the line at `at`, of which `available` bytes may be read.
// Inline where the processor compares 16 bytes at once: it runs once a line.
#if defined(__SSE2__)
inline ProjectLineShape ScanProjectLine(const char* at, size_t available);
#else
ProjectLineShape ScanProjectLine(const char* at, size_t available);
#endif

namespace project_line_detail {

constexpr size_t kNone = kNoProjectLineEnd;

// The shape once the line's end is known, from the first NUL, equals sign
// and blank, CR or LF seen before it.
inline ProjectLineShape Shape(size_t length, size_t nul, size_t equals, size_t blank) {
  ProjectLineShape shape;
  shape.length = length;
  shape.text = std::min(nul, length);
  if (equals < shape.text) {
    shape.equals = equals;
    shape.plainKey = blank > equals;
  }
  return shape;
}

#if defined(__SSE2__)
// The 16 bytes from `at` and the 16 from at + 1, for the last n (at most 16)
// bytes of the data: never read past them.
void LoadTail(const char* at, size_t n, __m128i& bytes, __m128i& next);

inline size_t First(uint32_t mask, size_t base) {
  return mask ? base + static_cast<size_t>(__builtin_ctz(mask)) : kNone;
}
#endif

}  // namespace project_line_detail

#if defined(__SSE2__)
inline ProjectLineShape ScanProjectLine(const char* at, size_t available) {
  using namespace project_line_detail;
  if (available < 2) return {};
  // A CR counts only with its LF, which lies within the data.
  const size_t limit = std::min(kBufferLineBytes, available - 1);
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), eq = _mm_set1_epi8('=');
  const __m128i blank = _mm_set1_epi8(' '), zero = _mm_setzero_si128();
  // What earlier steps saw, for lines longer than one step.
  size_t nul = kNone, equals = kNone, unplain = kNone;
  for (size_t i = 0;; i += 16) {
    __m128i bytes, next;
    if (available - i >= 17) {
      bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
      next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i + 1));
    } else {
      LoadTail(at + i, available - i, bytes, next);
    }
    const __m128i isCr = _mm_cmpeq_epi8(bytes, cr), isLf = _mm_cmpeq_epi8(bytes, lf);
    auto ends = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(isCr, _mm_cmpeq_epi8(next, lf))));
    auto nuls = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
    auto equalses = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, eq)));
    auto blanks = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(isCr, isLf), _mm_cmpeq_epi8(bytes, blank))));
    if (limit - i < 16) ends &= (1u << (limit - i)) - 1;
    if (ends) {
      const uint32_t before = (1u << __builtin_ctz(ends)) - 1;
      if (nul == kNone) nul = First(nuls & before, i);
      if (equals == kNone) equals = First(equalses & before, i);
      if (unplain == kNone) unplain = First(blanks & before, i);
      return Shape(i + static_cast<size_t>(__builtin_ctz(ends)), nul, equals, unplain);
    }
    if (limit - i <= 16) return {};
    if (nul == kNone) nul = First(nuls, i);
    if (equals == kNone) equals = First(equalses, i);
    if (unplain == kNone) unplain = First(blanks, i);
  }
}
#endif
