#include "tools/panelsim/project_bytes.h"

#include <zlib.h>

#include "platform/byte_io.h"

namespace panelsim {

std::vector<uint8_t> Gzip(const std::vector<uint8_t>& bytes) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32);
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::vector<uint8_t> MakeProjectFile(uint32_t modelCode, const std::string& text) {
  platform::ByteWriter w;
  w.U16LE(0x5A47);
  w.U16LE(30);  // the text starts at offset 34
  w.U16LE(0);
  w.U32LE(modelCode);
  w.Zeros(24);
  w.Bytes(text);
  return Gzip(w.Release());
}

}  // namespace panelsim
