// The panel's picture record and the readers of its header.
//
//   0  width, 16-bit big-endian
//   2  height, 16-bit big-endian
//   4  format: 1, 2, 4, 8, 16 (RGB565) or 32 (24 bits) bits a pixel;
//      0 = old header (width at 2-3, height at 6-7, byte 11 colour count:
//      2 = one bit, 4 = two bits a pixel)
//   5  key flag: nonzero when the key colour is transparent; in a 1-bit
//      picture bit 1 also says its rows are 32-bit words stored with their
//      bytes reversed (rows rounded up to 32 pixels)
//   6  four bytes the library does not read
//  10  key colour: 16-bit little-endian for format 16, else byte 11 alone
//  12  pixel rows, top row first
#pragma once

#include <cstddef>
#include <cstdint>

#include "vistell/gfx/gfx_types.h"

int GfxGetPictureWidth(const GfxPicture* picture);
int GfxGetPictureHeight(const GfxPicture* picture);
// The format byte; an old header gives 1 or 2 by its colour count (0 when
// the count is neither 2 nor 4).
int GfxGetPictureFormat(const GfxPicture* picture);
// Bytes of the pixel rows; 0 for a format that is not listed.
std::int64_t GfxGetPictureDataBytes(const GfxPicture* picture);

inline constexpr std::uint8_t kGfxPictureReversedWords = 0x02;
// Bytes of the rows the drawing operations read: GfxGetPictureDataBytes, but
// whole 32-bit words a row for a 1-bit picture with reversed words.
std::int64_t GfxGetPictureStoredBytes(const GfxPicture* picture);

// Key flag and key colour as the drawing operations read them.
bool GfxPictureIsKeyed(const GfxPicture* picture);
GfxColour GfxGetPictureKey(const GfxPicture* picture);

// True when a record of `available` bytes holds its whole header and every
// row the drawing operations read (GfxGetPictureStoredBytes): what a reader
// of outside data checks before it hands a picture on.
bool GfxPictureFits(const GfxPicture* picture, std::size_t available);

// Header writers used by the library's own picture operations.
void GfxSetPictureSize(GfxPicture* picture, int width, int height);
// Pointer to the pixel rows.
inline GfxPicture* GfxPictureRows(GfxPicture* picture) { return picture + kGfxPictureHeaderBytes; }
inline const GfxPicture* GfxPictureRows(const GfxPicture* picture) { return picture + kGfxPictureHeaderBytes; }
