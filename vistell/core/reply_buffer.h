// The buffers in which the panel driver hands reply payloads to its callers,
// and their owner. Driver operations keep their uint8_t** signatures; a
// caller passes ReplyBuffer::Out() at that edge and the buffer is freed when
// the owner goes, on every path.
#pragma once

#include <cstddef>
#include <cstdint>

// Reply payloads reach callers in buffers of this; only ReplyBuffer frees them.
uint8_t* AllocRpcBuffer(size_t size);

class ReplyBuffer {
 public:
  ReplyBuffer() = default;
  explicit ReplyBuffer(uint8_t* buffer) : buffer_(buffer) {}
  ~ReplyBuffer();
  ReplyBuffer(const ReplyBuffer&) = delete;
  ReplyBuffer& operator=(const ReplyBuffer&) = delete;
  ReplyBuffer(ReplyBuffer&& other) noexcept : buffer_(other.Release()) {}
  ReplyBuffer& operator=(ReplyBuffer&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  // Where a driver operation writes the new buffer; an earlier one is freed.
  uint8_t** Out() {
    Reset();
    return &buffer_;
  }
  uint8_t* get() const { return buffer_; }
  explicit operator bool() const { return buffer_ != nullptr; }
  // Hands the buffer on to a new owner (a ReplyBuffer made from it).
  uint8_t* Release() {
    uint8_t* b = buffer_;
    buffer_ = nullptr;
    return b;
  }
  void Reset(uint8_t* buffer = nullptr);

 private:
  uint8_t* buffer_ = nullptr;
};
