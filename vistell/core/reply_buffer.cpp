/*
 * Allocates reply buffers, null on failure, and frees them for their owner.
 */
#include "vistell/core/reply_buffer.h"

#include <new>

uint8_t* AllocRpcBuffer(size_t size) { return new (std::nothrow) uint8_t[size == 0 ? 1 : size]; }

ReplyBuffer::~ReplyBuffer() { delete[] buffer_; }

void ReplyBuffer::Reset(uint8_t* buffer) {
  // Resetting to the buffer already held must not free it.
  if (buffer_ != buffer) delete[] buffer_;
  buffer_ = buffer;
}
