// Replies of a stated size and zlib data (pictures, the CE account table):
// any bytes, into a buffer with a guard behind it and into a new buffer of a
// small limit. What is inflated never passes the stated size or the room,
// and a refused reply hands out no buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vistell/core/stated_inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kRoom = 4096, kGuard = 64;
  static std::vector<uint8_t> buffer(kRoom + kGuard);
  std::fill(buffer.begin() + kRoom, buffer.end(), 0xAB);
  size_t produced = 0;
  if (InflateStated(data, size, 1, buffer.data(), kRoom, &produced)) {
    if (produced > kRoom) std::abort();
  } else if (produced != 0) {
    std::abort();
  }
  for (size_t i = kRoom; i < buffer.size(); ++i)
    if (buffer[i] != 0xAB) std::abort();

  ReplyBuffer out;
  if (InflateStatedToNew(data, size, 0, 1 << 16, &out, &produced)) {
    if (!out || produced > (1u << 16)) std::abort();
  } else if (out || produced != 0) {
    std::abort();
  }
  return 0;
}
