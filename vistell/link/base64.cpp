#include "vistell/link/base64.h"

#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int32_t kGroupsPerLine = 19;  // 76 characters

// The exact length Base64Encode produces, without the NUL.
int64_t ExactEncodedLength(int64_t count, bool lineBreaks) {
  int64_t text = 4 * ((count + 2) / 3);
  if (lineBreaks) text += 2 * ((count / 3) / kGroupsPerLine);
  return text;
}

// Invalid characters (value -1) take all six bits, so their group decodes
// to bytes that cannot match what was encoded.
uint32_t Sextet(char c) { return static_cast<uint32_t>(Base64CharValue(c)) & 0x3F; }

}  // namespace

int Base64CharValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int32_t Base64EncodedLength(int32_t count, bool lineBreaks) {
  int32_t text = 4 * ((count + 2) / 3);
  if (lineBreaks) text += (2 * text) / 76 + 3;
  return text;
}

int Base64Encode(const void* bytes, int32_t count, char* output, int32_t capacity, int32_t* length,
                 bool lineBreaks) {
  if (length) *length = 0;
  if (count < 0 || capacity <= 0 || ExactEncodedLength(count, lineBreaks) + 1 > capacity) {
    if (capacity > 0) output[0] = '\0';
    return 0;
  }
  const auto* in = static_cast<const uint8_t*>(bytes);
  char* out = output;
  int32_t i = 0;
  int32_t groups = 0;
  for (; count - i >= 3; i += 3) {
    uint32_t v = static_cast<uint32_t>(in[i]) << 16 | static_cast<uint32_t>(in[i + 1]) << 8 | in[i + 2];
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 0x3F];
    *out++ = kAlphabet[(v >> 6) & 0x3F];
    *out++ = kAlphabet[v & 0x3F];
    if (lineBreaks && ++groups == kGroupsPerLine) {
      *out++ = '\r';
      *out++ = '\n';
      groups = 0;
    }
  }
  const int32_t left = count - i;
  if (left > 0) {
    uint32_t v = static_cast<uint32_t>(in[i]) << 16;
    if (left == 2) v |= static_cast<uint32_t>(in[i + 1]) << 8;
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 0x3F];
    *out++ = left == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    *out++ = '=';
  }
  *out = '\0';
  if (length) *length = static_cast<int32_t>(out - output);
  return 1;
}

int32_t Base64Decode(void* output, int32_t capacity, const char* text, int32_t length) {
  if (capacity <= 0) return 0;
  auto* out = static_cast<uint8_t*>(output);
  if (!text) length = -1;
  else if (length == 0) length = static_cast<int32_t>(std::strlen(text));
  if (length < 0) length = 0;
  // Characters past the given length count as NUL, so nothing is read beyond it.
  auto at = [&](int32_t pos) -> char { return pos < length ? text[pos] : '\0'; };
  int32_t written = 0;
  auto put = [&](uint32_t byte) {
    if (written < capacity - 1) out[written++] = static_cast<uint8_t>(byte);
  };
  int32_t pos = 0;
  while (pos < length - 4) {
    if (at(pos) == '\r' && at(pos + 1) == '\n') {
      pos += 2;
      // The last group after a line break may be padded: it is the tail.
      if (pos >= length - 4) break;
    }
    uint32_t v = Sextet(at(pos)) << 18 | Sextet(at(pos + 1)) << 12 | Sextet(at(pos + 2)) << 6 | Sextet(at(pos + 3));
    put(v >> 16);
    put(v >> 8);
    put(v);
    pos += 4;
  }
  // A text that ends with its line break has no tail left to decode.
  if (at(pos) == '\r' && at(pos + 1) == '\n') pos += 2;
  if (pos < length) {
    const char c1 = at(pos + 1), c2 = at(pos + 2), c3 = at(pos + 3);
    uint32_t v = Sextet(at(pos)) << 18 | Sextet(c1) << 12 | Sextet(c2) << 6 | Sextet(c3);
    put(v >> 16);
    if (c1 != '=' && c2 != '=') put(v >> 8);
    if (c2 != '=' && c3 != '=') put(v);
  }
  out[written] = '\0';
  return written;
}
