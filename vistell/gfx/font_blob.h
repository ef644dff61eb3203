// Bitmap font blobs and glyph records shared by the system fonts, the
// element fonts and the text images.
//
// A blob begins with a two-character tag. Three layouts exist, all
// little-endian, offsets from the start of the blob:
//   old  - 16-bit glyph offsets from byte 8 (character c at 2 * (c - 28));
//          glyph = width byte + rows; height byte 5; values A, B bytes 6, 7
//   wide - 32-bit offsets from byte 20 (4 * (c - 27)); glyph = 32-bit width
//          + rows; height, A, B 32-bit at 8, 12, 16
//   byte - 32-bit offsets from byte 8 (4 * (c - 30)); glyph = width byte +
//          rows; height byte 5; values A, B bytes 6, 7
// Rows are 32-bit little-endian words per row (leftmost pixel in bit 31)
// for the tags "4B", "5C" and "5E", else one most-significant-bit-first
// stream without padding between rows.
//
// Blobs come from files and projects, so every read is checked against the
// blob's size: a glyph whose offset, header or rows lie past the end reads
// as the empty glyph.
#pragma once

#include <cstddef>
#include <cstdint>

struct GfxFontBlob {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool empty() const { return data == nullptr; }
  // True when the blob is at least two bytes long and begins with the tag.
  bool HasTag(const char* tag) const {
    return data && size >= 2 && data[0] == static_cast<std::uint8_t>(tag[0]) &&
           data[1] == static_cast<std::uint8_t>(tag[1]);
  }
  // Byte at an offset, or -1 past the end.
  int ByteAt(std::size_t offset) const { return data && offset < size ? data[offset] : -1; }
};

// How the rows of a glyph are packed.
enum class GfxRowKind : std::uint8_t {
  kBitStream,  // continuous bits, no row padding
  kWords,      // each row a whole number of 32-bit little-endian words
  kBytes,      // each row a whole number of bytes
};

// One glyph as every reader fills it.
struct GfxGlyph {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t valueA = 0;  // A - B is the vertical offset of screen drawing
  std::int32_t valueB = 0;
  std::int32_t doubleByteSpan = 0;  // 2 x size for double-byte glyphs, else 0
  const std::uint8_t* bits = nullptr;
  std::uint8_t wordRows = 0;  // 1 when the rows are 32-bit words
  std::size_t bitsBytes = 0;  // bytes readable from bits (the rest of the blob)
};

enum class GfxBlobLayout : std::uint8_t { kOld, kWide, kByte };

// Largest glyph side the readers accept; larger values are damaged data.
constexpr std::int32_t kGfxMaxGlyphSide = 4096;

// True for the tags whose rows are 32-bit words.
bool GfxBlobHasWordRows(const GfxFontBlob& blob);
// Bytes that rows of width x height take in a row kind (0 for bad sizes).
std::int64_t GfxGlyphRowBytes(std::int32_t width, std::int32_t height, GfxRowKind kind);
// Reads the glyph of character c in a layout. On any bounds failure the
// glyph is left empty (all zero) and false is returned; the rows flag is
// set from the blob's tag either way.
bool GfxReadBlobGlyph(const GfxFontBlob& blob, GfxBlobLayout layout, int c, GfxGlyph* glyph);
// A blob's height in a layout, 0 when the header is cut; 0..kGfxMaxGlyphSide.
std::int32_t GfxBlobHeight(const GfxFontBlob& blob, GfxBlobLayout layout);

// Calls plot(column, row) for every set pixel of width x height rows.
template <typename Plot>
void GfxForEachGlyphBit(const std::uint8_t* bits, std::int32_t width, std::int32_t height, GfxRowKind kind,
                        Plot plot) {
  if (!bits || width <= 0 || height <= 0) return;
  const std::int64_t wordsPerRow = (static_cast<std::int64_t>(width) + 31) / 32;
  const std::int64_t bytesPerRow = (static_cast<std::int64_t>(width) + 7) / 8;
  for (std::int32_t r = 0; r < height; ++r) {
    for (std::int32_t k = 0; k < width; ++k) {
      bool set;
      if (kind == GfxRowKind::kWords) {
        const std::uint8_t* word = bits + 4 * (r * wordsPerRow + k / 32);
        const int bit = 31 - (k % 32);
        set = (word[bit / 8] >> (bit % 8)) & 1;
      } else {
        const std::int64_t index =
            kind == GfxRowKind::kBytes ? r * bytesPerRow * 8 + k : static_cast<std::int64_t>(r) * width + k;
        set = (bits[index / 8] >> (7 - index % 8)) & 1;
      }
      if (set) plot(k, r);
    }
  }
}

inline GfxRowKind GfxGlyphRowKind(const GfxGlyph& glyph) {
  return glyph.wordRows ? GfxRowKind::kWords : GfxRowKind::kBitStream;
}

// True when the glyph's rows, read as `kind`, lie inside its readable bytes.
inline bool GfxGlyphFits(const GfxGlyph& glyph, GfxRowKind kind) {
  if (!glyph.bits || glyph.width <= 0 || glyph.height <= 0) return false;
  const std::int64_t need = GfxGlyphRowBytes(glyph.width, glyph.height, kind);
  return need > 0 && static_cast<std::uint64_t>(need) <= glyph.bitsBytes;
}
