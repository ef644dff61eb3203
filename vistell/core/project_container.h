// The stored form of a screen project (.cin): a gzip stream of the 34-byte
// header and the section text. One module writes and reads it for the
// project reader, cinmake and panelsim; reading checks that the stream
// really ends, so a file cut short is refused rather than read in part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kProjectHeaderBytes = 34;
constexpr uint16_t kProjectMagic = 0x5A47;

struct ProjectHeader {
  uint16_t magic = 0;
  // The text starts at textOffset + 4.
  uint16_t textOffset = 0;
  uint32_t model = 0;
  uint8_t bytes[kProjectHeaderBytes] = {};
};
// False when fewer than 34 bytes or the magic is wrong.
bool ParseProjectHeader(const uint8_t* content, size_t size, ProjectHeader& header);
// The 34-byte header: the magic, the text offset and the model; the rest zero.
std::vector<uint8_t> WriteProjectHeader(uint16_t textOffset, uint32_t model);

// One gzip member of the content at the zlib compression level (1 to 9).
std::vector<uint8_t> GzipProjectContent(const std::vector<uint8_t>& content, int level);
// Unpacks a gzip stream (members one after another, as the gzip tools write
// them). False, with the reason and the content empty, when the bytes are no
// gzip stream, are damaged, end before the stream does, or unpack to more
// than `limit` bytes.
bool GunzipProjectContent(const uint8_t* stored, size_t size, size_t limit, std::vector<uint8_t>& content,
                          std::string* error);
// The header from the start of a gzip stream, without unpacking the rest;
// false when it does not unpack to a header with the magic.
bool PeekProjectHeader(const uint8_t* stored, size_t size, ProjectHeader& header);
// The stored file as the panel's project requests report it: its byte count
// and the zlib crc32 of its bytes.
struct StoredProjectFile {
  uint32_t size = 0;
  uint32_t crc = 0;
};
// A project file's content: a gzip file unpacked whole; a file that is no
// gzip file is read as it stands, as the gzip library reads it. False with
// the reason when the file cannot be read, the stream is cut or damaged, the
// content is empty or larger than `limit`. `stored`, when given, gets the
// size and CRC of the file's bytes.
bool ReadProjectContainer(const std::string& path, size_t limit, std::vector<uint8_t>& content, std::string* error,
                          StoredProjectFile* stored = nullptr);
