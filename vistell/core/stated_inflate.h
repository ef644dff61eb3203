// Panel replies that carry zlib data behind a 32-bit little-endian statement
// of the bytes it inflates to (pictures, the CE account table): the one
// reader of them, shared by the driver and its test double. The driver's
// calls keep answering with byte counts at their edge; this answers with a
// read result that tells a cut reply from a damaged or oversized one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/read_result.h"
#include "vistell/core/reply_buffer.h"

// Inflates the data that follows `skip` bytes and the stated size into
// buffer, never past the stated size. Short when the reply ends before the
// size; refused, with nothing written, when the size is 0 or above capacity,
// and refused when the data is not whole zlib data; past the end when it
// inflates to more than it states. `produced` takes the bytes inflated on
// success (fewer than stated when the data ends early) and 0 otherwise.
platform::ReadResult InflateStated(const uint8_t* reply, size_t length, size_t skip, uint8_t* buffer,
                                   size_t capacity, size_t* produced);

// The same into a new reply buffer of the stated size, which may be at most
// `limit`; out is set only on success.
platform::ReadResult InflateStatedToNew(const uint8_t* reply, size_t length, size_t skip, uint32_t limit,
                                        ReplyBuffer* out, size_t* produced);
