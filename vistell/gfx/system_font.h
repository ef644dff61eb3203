// The panel's system bitmap fonts: the system font file (STD_Fonts_A.bin or
// STD_Fonts_B.bin from the program's folder), its 22 slot fonts, the four
// double-byte glyph areas and the font numbers 0..43 that contexts and
// elements use, with the glyph readers and text measuring.
//
// File layout (little-endian): "DFH", a font count (at most 22, a signed
// byte), 22 32-bit slot offsets from the start of the file. The double-byte
// areas sit at fixed offsets and the first one begins at the start of the
// file, under the header:
//   Big5 13 px at 0, Big5 15 px at 307408, GB2312 13 px at 712628,
//   GB2312 15 px at 892544.
// A double-byte glyph of s pixels is s rows of s bits as one stream.
//
// Font numbers: 0-3 slots 0-3 with Big5 13; 4-21 slots 4-21 with Big5 15;
// 22-25 slots 0-3 with GB2312 13; 26-43 slots 4-21 with GB2312 15.
//
// Every read is checked against the loaded data: a slot offset, a glyph or a
// double-byte glyph past the end reads as an empty (or blank) glyph, and font
// numbers outside 0..43 measure 0 and draw nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vistell/gfx/font_blob.h"

constexpr int kGfxFontSlots = 22;
constexpr int kGfxFontCount = 44;
constexpr int kGfxGlyphReaders = 26;

// Fixed offsets and sizes of the double-byte areas.
constexpr std::size_t kGfxBig5Area13 = 0;
constexpr std::size_t kGfxBig5Area15 = 307408;
constexpr std::size_t kGfxGbArea13 = 712628;
constexpr std::size_t kGfxGbArea15 = 892544;
constexpr std::size_t kGfxBig5FixedOffset = 307406;  // the pair 0xA3 0xE1
constexpr std::size_t kGfxGbFixedOffset = 179916;    // the pair 0xFF 0x80

// Glyph reader: fills the glyph of the character at the text pointer.
using GfxGlyphReader = int (*)(const std::uint8_t* text, GfxGlyph* glyph);

// ---- file and slots ----
// 0 when a file is already loaded, -1 when it cannot be opened (missing, or
// no regular file: a folder, a device, a pipe), -2 when the memory cannot be
// had (a file larger than 16 MiB is no font file and is not read), -3 when
// the read fails part way (the memory is freed); 1 when loaded.
int GfxLoadSystemFontFile(const char* path);
// The same from bytes in memory (copied): 0 when a file is already loaded,
// -2 when the memory cannot be had, 1 when loaded.
int GfxLoadSystemFontBytes(const std::uint8_t* bytes, std::size_t size);
// Converts the slot table of a loaded "DFH" file and keeps a copy of the 22
// slots; stores the font-file format flag in every case (1 for the B and CE
// series: slot blobs are read in the wide or byte layout).
void GfxInitSystemFonts(int formatFlag);
void GfxUnloadSystemFonts();
bool GfxSystemFontsLoaded();
// Points slot n at a blob of `size` bytes (the caller keeps it alive).
// -1 for a null blob or a slot outside 0..21, 0 without a loaded file.
int GfxRegisterFont(int slot, const std::uint8_t* blob, std::size_t size);
// Puts the saved slots back (undoing GfxRegisterFont).
void GfxRestoreSystemFonts();
GfxFontBlob GfxGetSlotFont(int slot);

// ---- glyphs ----
// Byte offset of a double-byte glyph inside its area.
std::size_t GfxBig5GlyphOffset(std::uint8_t lead, std::uint8_t trail, int glyphBytes);
std::size_t GfxGbGlyphOffset(std::uint8_t lead, std::uint8_t trail, int glyphBytes);
// Reads the glyph at the text pointer in font 0..43: a lead byte (0x80 or
// above) by the font's double-byte reader, any other byte by its slot
// reader. 1 on success; 0 and an empty glyph for a font outside 0..43.
int GfxReadGlyph(const std::uint8_t* text, GfxGlyph* glyph, int font);
// Slot and double-byte reader identifiers of a font number (-1 out of range).
int GfxFontSlot(int font);
int GfxFontDoubleByteReader(int font);
void GfxSetGlyphReader(int n, int identifier, GfxGlyphReader reader);
void GfxGetGlyphReader(int n, int* identifier, GfxGlyphReader* reader);

// ---- measuring ----
int GfxGetCharWidth(const char* text, int font);
// Width of the first `length` bytes (the whole text for 0, never past the
// terminating zero); a lead byte and the next byte count as one character.
int GfxGetTextWidth(const char* text, int length, int font);
// Height of the slot glyph of the text's first byte; 0 for fonts above 43.
int GfxGetTextHeight(const char* text, int font);

// Puts the font state back to the start: unloads the file, forgets slots,
// readers and the selected font.
void ResetGfxFontState();

// ---- the selected font of the screen text operations ----
void GfxSelectFont(int font);
int GfxGetSelectedFont();
// Keeps the current number and selects another; pop puts the kept number
// back (one level, as the panel does).
void GfxPushFont(int font);
void GfxPopFont();

// Puts every slot that points at the blob back to its saved font (used when
// a registered blob is freed, so no slot keeps pointing at freed memory).
void GfxForgetFontBlob(const std::uint8_t* blob);
