// The stored project comes from the panel: a damaged, cut or endless gzip
// stream must end the read with an error, never past the bytes or the limit,
// and a stream is sound exactly when zlib, checking everything itself, says so.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "vistell/core/project_container.h"

namespace {

// The stream as zlib reads it with all its own checks on, members one after
// another: what the reader's own check of the trailers must agree with.
bool ZlibReads(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out) {
  if (size < 2 || data[0] != 0x1F || data[1] != 0x8B) return false;
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  uint8_t piece[4096];
  bool sound = false;
  for (;;) {
    z.next_out = piece;
    z.avail_out = sizeof piece;
    const int rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), piece, piece + (sizeof piece - z.avail_out));
    if (out.size() > limit) break;
    if (rc == Z_STREAM_END) {
      if (z.avail_in >= 2 && z.next_in[0] == 0x1F && z.next_in[1] == 0x8B) {
        inflateReset(&z);
        continue;
      }
      sound = true;
      break;
    }
    if (rc != Z_OK) break;
  }
  inflateEnd(&z);
  return sound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> content;
  std::string error;
  const bool read = GunzipProjectContent(data, size, 1 << 20, content, &error);
  std::vector<uint8_t> zlibContent;
  if (read != ZlibReads(data, size, 1 << 20, zlibContent) || (read && content != zlibContent)) std::abort();
  ProjectHeader header;
  PeekProjectHeader(data, size, header);
  return 0;
}
