/*
 * Builds a project file from the inside out: ProjectText gathers the section text as raw bytes,
 * ProjectContent puts the header in front, and GzipMember compresses the whole and adds the
 * trailer. ProjectModelCode goes the other way, but unpacks no more than the header.
 */
#include "project_writer.h"

#include <zlib.h>

#include <algorithm>

namespace independent {

namespace {

// Overwrites bytes that must already exist; it never grows the vector.
void PutLE(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void AppendLE32(std::vector<uint8_t>& out, uint32_t value) {
  out.resize(out.size() + 4);
  PutLE(out, out.size() - 4, value, 4);
}

// Raw deflate data (no zlib or gzip wrapper) of bytes.
bool Deflate(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
  z_stream z{};
  // The negative window size makes zlib leave out its own wrapper, since GzipMember writes the
  // head and trailer itself.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  const size_t start = out.size();
  // With deflateBound's worst case as room, a single Z_FINISH call can take all the input. Output
  // goes behind what out already holds, here the ten bytes of the gzip head.
  out.resize(start + deflateBound(&z, static_cast<uLong>(bytes.size())));
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = out.data() + start;
  z.avail_out = static_cast<uInt>(out.size() - start);
  const int result = deflate(&z, Z_FINISH);
  out.resize(start + z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END;
}

}  // namespace

ProjectText& ProjectText::Line(const std::string& line) {
  bytes_.insert(bytes_.end(), line.begin(), line.end());
  bytes_.push_back('\r');
  bytes_.push_back('\n');
  return *this;
}

ProjectText& ProjectText::Block(const std::string& key, const std::vector<uint8_t>& bytes) {
  Key(key, std::to_string(bytes.size()));
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  bytes_.push_back('\r');
  bytes_.push_back('\n');
  return *this;
}

std::vector<uint8_t> ProjectContent(uint32_t model, const std::vector<uint8_t>& text, uint16_t textOffset) {
  textOffset = std::max(textOffset, kProjectTextRightBehindHeader);
  // The offset field counts from byte 4: 30 gives 34 bytes before the text, 33 gives 37, and 10 is
  // first raised to 30.
  std::vector<uint8_t> content(textOffset + 4u, 0);
  content[0] = 'G';
  content[1] = 'Z';
  PutLE(content, 2, textOffset, 2);
  PutLE(content, 6, model, 4);
  content.insert(content.end(), text.begin(), text.end());
  return content;
}

std::vector<uint8_t> GzipMember(const std::vector<uint8_t>& bytes) {
  // ID1 ID2, CM 8 (deflate), FLG 0, MTIME 0, XFL 0, OS 255 (unknown).
  std::vector<uint8_t> out = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0xFF};
  if (!Deflate(bytes, out)) return {};
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
  AppendLE32(out, static_cast<uint32_t>(crc));
  AppendLE32(out, static_cast<uint32_t>(bytes.size()));  // ISIZE: the size modulo 2^32
  return out;
}

std::vector<uint8_t> ProjectFile(uint32_t model, const std::vector<uint8_t>& text, uint16_t textOffset) {
  return GzipMember(ProjectContent(model, text, textOffset));
}

bool ProjectModelCode(const std::vector<uint8_t>& file, uint32_t* model) {
  uint8_t head[kProjectHeaderBytes];
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;  // gzip only
  z.next_in = const_cast<Bytef*>(file.data());
  z.avail_in = static_cast<uInt>(file.size());
  z.next_out = head;
  z.avail_out = sizeof head;
  int result = Z_OK;
  while (z.avail_out > 0 && result == Z_OK) result = inflate(&z, Z_NO_FLUSH);
  // The loop also ends when inflate reports bad data, the end of the stream or no progress, so a
  // cut-off file cannot hang it. Content of 33 bytes leaves one byte of head free and is refused.
  const bool whole = z.avail_out == 0;
  inflateEnd(&z);
  if (!whole || head[0] != 'G' || head[1] != 'Z') return false;
  *model = static_cast<uint32_t>(head[6]) | static_cast<uint32_t>(head[7]) << 8 |
           static_cast<uint32_t>(head[8]) << 16 | static_cast<uint32_t>(head[9]) << 24;
  return true;
}

}  // namespace independent
