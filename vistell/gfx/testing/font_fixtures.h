// Small hand-made font blobs and font files for the font tests and the fuzz
// seeds. Glyph pixels follow a fixed pattern per character so a test can
// compare what was drawn with what was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "vistell/gfx/font_blob.h"
#include "vistell/gfx/system_font.h"

// Builds font data in memory for tests: a blob from a FixtureFont description, and a font file
// that strings such blobs together behind an offset table. Glyph widths and ink are pure functions
// of the character, so a test can call FixtureWidth and FixtureInk for the pixels it expects
// instead of storing them. BuildFixtureBlob writes header, table and glyphs in one of three
// layouts, and its result can go into BuildFixtureFontFile as a slot.
struct FixtureFont {
  std::string tag = "4B";
  GfxBlobLayout layout = GfxBlobLayout::kByte;
  int height = 7;
  int valueA = 6;
  int valueB = 5;
  char byte7 = '0';     // wide layout only
  int lastChar = 0x7F;  // the table covers 0x20..lastChar
};

inline int FixtureWidth(int c) { return c == 0x20 ? 4 : 2 + c % 7; }
// Column 0 is inked in every row of every character but the space, so the left edge of a drawn
// glyph can be found.
inline bool FixtureInk(int c, int k, int r) { return c != 0x20 && (k == 0 || (k * 7 + r * 3 + c) % 4 == 0); }

// The tag must have at least two characters, since tableStart counts on a header of exactly 8 or
// 20 bytes.
inline std::vector<std::uint8_t> BuildFixtureBlob(const FixtureFont& f) {
  platform::ByteWriter w;
  w.Bytes(f.tag.substr(0, 2));
  const bool wide = f.layout == GfxBlobLayout::kWide;
  const bool words = f.tag == "4B" || f.tag == "5C" || f.tag == "5E";
  int tableStart;
  if (wide) {
    w.Bytes("99 00");  // bytes 2..6
    w.U8(static_cast<std::uint8_t>(f.byte7));
    w.U32LE(static_cast<std::uint32_t>(f.height));
    w.U32LE(static_cast<std::uint32_t>(f.valueA));
    w.U32LE(static_cast<std::uint32_t>(f.valueB));
    tableStart = 20;
  } else {
    w.Bytes("99 ");
    w.U8(static_cast<std::uint8_t>(f.height));
    w.U8(static_cast<std::uint8_t>(f.valueA));
    w.U8(static_cast<std::uint8_t>(f.valueB));
    tableStart = 8;
  }
  const int entry = f.layout == GfxBlobLayout::kOld ? 2 : 4;
  // The table is reserved as zeros and filled in the loop, because a glyph's offset is known only
  // once the glyphs before it are written. With the defaults it takes 96 * 4 = 384 bytes, so the
  // first glyph starts at 8 + 384 = 392.
  w.Zeros(static_cast<std::size_t>((f.lastChar - 0x20 + 1) * entry));
  std::vector<std::uint8_t> out = w.Release();
  for (int c = 0x20; c <= f.lastChar; ++c) {
    const std::size_t pos = static_cast<std::size_t>(tableStart + (c - 0x20) * entry);
    const auto offset = static_cast<std::uint32_t>(out.size());
    if (entry == 2) {
      // The old layout has 16-bit offsets, so its glyphs must start below 65536.
      platform::StoreU16LE(&out[pos], static_cast<std::uint16_t>(offset));
    } else {
      platform::StoreU32LE(&out[pos], offset);
    }
    const int width = FixtureWidth(c);
    if (wide) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(width >> (8 * i)));
    } else {
      out.push_back(static_cast<std::uint8_t>(width));
    }
    if (words) {
      const int perRow = (width + 31) / 32;
      for (int r = 0; r < f.height; ++r) {
        // The leftmost pixel is the top bit of a word whose bytes go out low first, so pixel 0
        // ends up in the fourth byte.
        for (int wd = 0; wd < perRow; ++wd) {
          std::uint32_t v = 0;
          for (int b = 0; b < 32; ++b) {
            const int k = wd * 32 + b;
            if (k < width && FixtureInk(c, k, r)) v |= 1u << (31 - b);
          }
          for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
      }
    } else {
      // Rows follow each other with no padding: 'A' is 2 + 65 % 7 = 4 pixels wide, so 7 rows need
      // 28 bits, or 4 bytes.
      std::vector<std::uint8_t> bits(static_cast<std::size_t>((width * f.height + 7) / 8), 0);
      for (int r = 0; r < f.height; ++r)
        for (int k = 0; k < width; ++k)
          if (FixtureInk(c, k, r)) {
            const int i = r * width + k;
            bits[static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
          }
      out.insert(out.end(), bits.begin(), bits.end());
    }
  }
  return out;
}

// A system font file: header, the slot blobs after the double-byte areas
// (when withAreas) or right after the header, and `count` in the header.
inline std::vector<std::uint8_t> BuildFixtureFontFile(const std::vector<std::vector<std::uint8_t>>& slots,
                                                      bool withAreas, int count = -1) {
  std::vector<std::uint8_t> file(withAreas ? kGfxGbArea15 + 94 * 94 * 29 : 4 + 4 * kGfxFontSlots, 0);
  file[0] = 'D';
  file[1] = 'F';
  file[2] = 'H';
  file[3] = static_cast<std::uint8_t>(count < 0 ? static_cast<int>(slots.size()) : count);
  // Stops at the slot limit because the offset table has no more entries; unused entries stay 0.
  for (std::size_t i = 0; i < slots.size() && i < kGfxFontSlots; ++i) {
    // The offset is the file size before the blob is appended, so this store has to come before
    // the insert.
    platform::StoreU32LE(&file[4 + 4 * i], static_cast<std::uint32_t>(file.size()));
    file.insert(file.end(), slots[i].begin(), slots[i].end());
  }
  return file;
}
