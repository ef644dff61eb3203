#include "vistell/core/project_container.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "platform/byte_io.h"

namespace {

bool StartsGzip(const uint8_t* bytes, size_t size) { return size >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B; }

bool Fail(std::string* error, const char* reason, std::vector<uint8_t>& content) {
  content.clear();
  if (error) *error = reason;
  return false;
}

}  // namespace

bool ParseProjectHeader(const uint8_t* content, size_t size, ProjectHeader& header) {
  if (!content || size < kProjectHeaderBytes) return false;
  platform::ByteReader in(content, size);
  header.magic = in.U16LE();
  header.textOffset = in.U16LE();
  in.Skip(2);
  header.model = in.U32LE();
  std::memcpy(header.bytes, content, kProjectHeaderBytes);
  return header.magic == kProjectMagic;
}

std::vector<uint8_t> WriteProjectHeader(uint16_t textOffset, uint32_t model) {
  platform::ByteWriter w;
  w.U16LE(kProjectMagic);
  w.U16LE(textOffset);
  w.U16LE(0);
  w.U32LE(model);
  w.Zeros(kProjectHeaderBytes - 10);
  return w.Release();
}

std::vector<uint8_t> GzipProjectContent(const std::vector<uint8_t>& content, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(content.size())) + 32);
  z.next_in = const_cast<Bytef*>(content.data());
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(rc == Z_STREAM_END ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

bool GunzipProjectContent(const uint8_t* stored, size_t size, size_t limit, std::vector<uint8_t>& content,
                          std::string* error) {
  content.clear();
  if (!stored || !StartsGzip(stored, size)) return Fail(error, "not a gzip stream", content);
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return Fail(error, "out of memory", content);
  z.next_in = const_cast<Bytef*>(stored);
  z.avail_in = static_cast<uInt>(size);
  // Unpacked straight into the content, first as large as the stream's
  // trailer says (a hint from outside: never more than deflate can expand
  // the bytes to, nor past the limit), then doubled as needed.
  const size_t stated = size >= 4 ? platform::LoadU32LE(stored + size - 4) : 0;
  const size_t most = limit < SIZE_MAX ? limit + 1 : limit;
  content.resize(std::min({std::max<size_t>(stated, 1 << 16), size * 1032, most}));
  size_t used = 0;
  const char* fault = nullptr;
  for (;;) {
    if (used == content.size()) {
      if (used >= most) {
        fault = "the content is too large";
        break;
      }
      content.resize(std::min(most, used * 2));
    }
    z.next_out = content.data() + used;
    z.avail_out = static_cast<uInt>(std::min<size_t>(content.size() - used, UINT32_MAX));
    const uInt room = z.avail_out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    used += room - z.avail_out;
    if (used > limit) {
      fault = "the content is too large";
      break;
    }
    if (rc == Z_STREAM_END) {
      // Another member may follow; anything else after a member is ignored,
      // as the gzip tools do.
      if (!StartsGzip(z.next_in, z.avail_in)) break;
      inflateReset(&z);
      continue;
    }
    if (rc == Z_OK) continue;
    // Z_BUF_ERROR: no progress is possible, every byte was taken and the
    // stream has not ended.
    fault = rc == Z_BUF_ERROR && z.avail_in == 0 ? "the gzip stream ends before its end (file cut short)"
                                                 : "the gzip stream is damaged";
    break;
  }
  inflateEnd(&z);
  if (fault) return Fail(error, fault, content);
  content.resize(used);
  return true;
}

bool PeekProjectHeader(const uint8_t* stored, size_t size, ProjectHeader& header) {
  if (!stored || !StartsGzip(stored, size)) return false;
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  uint8_t head[kProjectHeaderBytes] = {};
  z.next_in = const_cast<Bytef*>(stored);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = head;
  z.avail_out = sizeof(head);
  int rc = Z_OK;
  while (z.avail_out > 0 && rc == Z_OK) rc = inflate(&z, Z_NO_FLUSH);
  inflateEnd(&z);
  return z.avail_out == 0 && ParseProjectHeader(head, sizeof(head), header);
}

bool ReadProjectContainer(const std::string& path, size_t limit, std::vector<uint8_t>& content, std::string* error,
                          StoredProjectFile* file) {
  content.clear();
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return Fail(error, "cannot open the file", content);
  const std::streamoff end = in.tellg();
  if (end < 0) return Fail(error, "cannot read the file", content);
  std::vector<uint8_t> stored(static_cast<size_t>(end));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(stored.data()), end)) return Fail(error, "cannot read the file", content);
  if (file) {
    file->size = static_cast<uint32_t>(stored.size());
    file->crc = static_cast<uint32_t>(crc32_z(0L, stored.data(), stored.size()));
  }
  if (StartsGzip(stored.data(), stored.size())) {
    if (!GunzipProjectContent(stored.data(), stored.size(), limit, content, error)) return false;
  } else {
    if (stored.size() > limit) return Fail(error, "the content is too large", content);
    content = std::move(stored);
  }
  if (content.empty()) return Fail(error, "the file holds no content", content);
  return true;
}
