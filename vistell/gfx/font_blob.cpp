/*
 * Finds a character's glyph in a font blob and works out how many bytes its rows take.
 * GfxReadBlobGlyph goes from the header to the offset table, from there to the glyph's width, and
 * then checks the size from GfxGlyphRowBytes against what is left of the blob. The glyph points
 * into the blob instead of copying it, so the blob's bytes must outlive it.
 */
#include "vistell/gfx/font_blob.h"

#include <algorithm>

#include "platform/byte_io.h"

namespace {

struct LayoutInfo {
  int tableStart;        // offset of the glyph-offset entry of character 0
  int entryBytes;        // 2 or 4
  bool wideGlyph;        // 32-bit width before the rows, else a width byte
};

// The starts are negative because the tables do not begin at character 0. Character 65 has its
// entry at -56 + 130 = 74 in the old layout, 152 in the wide one and 140 in the byte one.
LayoutInfo InfoOf(GfxBlobLayout layout) {
  switch (layout) {
    case GfxBlobLayout::kOld: return {-56, 2, false};
    case GfxBlobLayout::kWide: return {-108, 4, true};
    case GfxBlobLayout::kByte: return {-120, 4, false};
  }
  return {0, 4, false};
}

}  // namespace

bool GfxBlobHasWordRows(const GfxFontBlob& blob) {
  return blob.HasTag("4B") || blob.HasTag("5C") || blob.HasTag("5E");
}

std::int64_t GfxGlyphRowBytes(std::int32_t width, std::int32_t height, GfxRowKind kind) {
  if (width < 0 || height < 0 || width > kGfxMaxGlyphSide || height > kGfxMaxGlyphSide) return 0;
  const std::int64_t w = width, h = height;
  switch (kind) {
    // A 12 x 10 glyph takes 40 bytes as words, 20 as bytes and 15 as a bit stream, where only the
    // end of the whole glyph is rounded up.
    case GfxRowKind::kWords: return (w + 31) / 32 * 4 * h;
    case GfxRowKind::kBytes: return (w + 7) / 8 * h;
    case GfxRowKind::kBitStream: return (w * h + 7) / 8;
  }
  return 0;
}

std::int32_t GfxBlobHeight(const GfxFontBlob& blob, GfxBlobLayout layout) {
  if (blob.empty()) return 0;
  if (layout == GfxBlobLayout::kWide) {
    if (blob.size < 12) return 0;
    // A 32-bit field of the project: held to what a glyph can be, so line
    // arithmetic on it cannot overflow (no glyph taller is ever read).
    const std::int64_t height = static_cast<std::int32_t>(platform::LoadU32LE(blob.data + 8));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(height, 0, kGfxMaxGlyphSide));
  }
  // ByteAt gives -1 for a cut header, which becomes height 0.
  const int h = blob.ByteAt(5);
  return h < 0 ? 0 : h;
}

bool GfxReadBlobGlyph(const GfxFontBlob& blob, GfxBlobLayout layout, int c, GfxGlyph* glyph) {
  if (!glyph) return false;
  const std::uint8_t wordRows = GfxBlobHasWordRows(blob) ? 1 : 0;
  *glyph = GfxGlyph{};
  glyph->wordRows = wordRows;
  if (blob.empty()) return false;
  const LayoutInfo info = InfoOf(layout);
  platform::ByteReader header(blob.data, blob.size);
  std::int64_t height, a, b;
  if (info.wideGlyph) {
    header.Seek(8);
    // Kept unsigned in 64 bits, so a value with the top bit set fails the size limit below instead
    // of turning negative.
    height = header.U32LE();
    a = static_cast<std::int32_t>(header.U32LE());
    b = static_cast<std::int32_t>(header.U32LE());
  } else {
    header.Seek(5);
    height = header.U8();
    a = header.U8();
    b = header.U8();
  }
  const std::int64_t entry = info.tableStart + static_cast<std::int64_t>(info.entryBytes) * c;
  // A negative entry must be refused before the cast, which would make it a huge offset.
  if (entry < 0 || !header.Seek(static_cast<std::size_t>(entry))) return false;
  const std::uint32_t offset = info.entryBytes == 2 ? header.U16LE() : header.U32LE();
  if (!header.ok()) return false;
  platform::ByteReader reader(blob.data, blob.size);
  if (!reader.Seek(offset)) return false;
  const std::int64_t width = info.wideGlyph ? reader.U32LE() : reader.U8();
  if (!reader.ok() || width > kGfxMaxGlyphSide || height > kGfxMaxGlyphSide) return false;
  const std::int64_t rowBytes = GfxGlyphRowBytes(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                                 wordRows ? GfxRowKind::kWords : GfxRowKind::kBitStream);
  const std::uint8_t* bits = reader.current();
  if (!reader.Has(static_cast<std::size_t>(rowBytes))) return false;
  // The fields are stored only after the last check, so a failure leaves nothing but the rows flag
  // set.
  glyph->width = static_cast<std::int32_t>(width);
  glyph->height = static_cast<std::int32_t>(height);
  glyph->valueA = static_cast<std::int32_t>(a);
  glyph->valueB = static_cast<std::int32_t>(b);
  glyph->bits = bits;
  // Counts to the end of the blob, not of this glyph's rows; GfxGlyphFits compares against it.
  glyph->bitsBytes = reader.remaining();
  return true;
}
