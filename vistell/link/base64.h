// Base64 with the standard alphabet and "=" fill; optional MIME line breaks
// (CR LF after every 76 characters).
#pragma once

#include <cstdint>

// An upper bound of the encoded length: 4 * ((n + 2) / 3), and with line
// breaks that plus (2 * L) / 76 + 3. Callers size buffers with it (plus the NUL).
int32_t Base64EncodedLength(int32_t count, bool lineBreaks);

// Encodes `count` bytes into `output` and terminates it with a NUL; the text
// length (CR LF included, NUL not) goes to *length. Returns 1, or 0 when the
// text and its NUL do not fit in `capacity` (then nothing but an empty text
// is written, and *length is 0).
int Base64Encode(const void* bytes, int32_t count, char* output, int32_t capacity, int32_t* length,
                 bool lineBreaks);

// Decodes `length` characters of `text` (0: up to its NUL) into `output`,
// skipping the CR LF of line breaks, and writes a NUL after the bytes. At most
// capacity - 1 bytes are written (the NUL counts in the capacity). Returns the
// number of bytes written without the NUL. Invalid characters are not
// rejected: they spoil the bytes of their group, which then fail any compare.
int32_t Base64Decode(void* output, int32_t capacity, const char* text, int32_t length);

// A-Z 0-25, a-z 26-51, 0-9 52-61, '+' 62, '/' 63; -1 for anything else.
int Base64CharValue(char c);
