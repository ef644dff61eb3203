/*
 * Unpacks zlib data that a reply carries behind a 32-bit size. Both entry points zero the produced
 * count, split the reply with ReadStated, hold the stated size against their bound and only then
 * pass it to Inflate, which turns zlib's outcome into a read result. They differ in where the
 * bytes go: the caller's buffer, or a new one handed over on success alone.
 */
#include "vistell/core/stated_inflate.h"

#include <zlib.h>

#include "platform/byte_io.h"

namespace {

struct Stated {
  uint32_t size = 0;
  // Points into the reply, which must outlive this.
  const uint8_t* data = nullptr;
  size_t length = 0;
};

platform::ReadResult ReadStated(const uint8_t* reply, size_t length, size_t skip, Stated* out) {
  // A null reply counts as empty, so it ends as short.
  platform::ByteReader in(reply, reply ? length : 0);
  in.Skip(skip);
  out->size = in.U32LE();
  if (!in.ok()) return platform::ReadResult::Short();
  out->data = in.current();
  out->length = in.remaining();
  return platform::ReadResult::Valid();
}

platform::ReadResult Inflate(const Stated& stated, uint8_t* buffer, size_t* produced) {
  // Goes in as the room and comes back as the bytes made, so zlib stops at the stated size even in
  // a larger buffer.
  uLongf made = stated.size;
  uLong used = static_cast<uLong>(stated.length);
  switch (uncompress2(buffer, &made, stated.data, &used)) {
    case Z_OK: *produced = made; return platform::ReadResult::Valid();
    // The room filled up before the stream ended: with data left over, it
    // inflates to more than it states; with none, the stream was cut.
    case Z_BUF_ERROR:
      return used < stated.length ? platform::ReadResult::PastEnd() : platform::ReadResult::Refused();
    // Damaged, cut, or not zlib data at all; or no memory for it.
    default: return platform::ReadResult::Refused();
  }
}

}  // namespace

platform::ReadResult InflateStated(const uint8_t* reply, size_t length, size_t skip, uint8_t* buffer,
                                   size_t capacity, size_t* produced) {
  *produced = 0;
  Stated stated;
  const platform::ReadResult head = ReadStated(reply, length, skip, &stated);
  if (!head) return head;
  if (!buffer || stated.size == 0 || stated.size > capacity) return platform::ReadResult::Refused();
  return Inflate(stated, buffer, produced);
}

platform::ReadResult InflateStatedToNew(const uint8_t* reply, size_t length, size_t skip, uint32_t limit,
                                        ReplyBuffer* out, size_t* produced) {
  *produced = 0;
  Stated stated;
  const platform::ReadResult head = ReadStated(reply, length, skip, &stated);
  if (!head) return head;
  // Checked before allocating: the field alone could ask for nearly 4 GiB.
  if (stated.size == 0 || stated.size > limit) return platform::ReadResult::Refused();
  ReplyBuffer buffer(AllocRpcBuffer(stated.size));
  if (!buffer) return platform::ReadResult::Refused();
  const platform::ReadResult read = Inflate(stated, buffer.get(), produced);
  if (read) *out = std::move(buffer);
  return read;
}
