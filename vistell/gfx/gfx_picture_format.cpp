/*
 * Reads the header bytes of a picture record and works out how many bytes its rows take. A zero
 * format byte sends the readers to the old header's places, and the fit check builds on the row
 * sizes found that way. The readers accept a null picture, while the size writer needs a real
 * record and fills in the newer layout.
 */
#include "vistell/gfx/gfx_picture_format.h"

#include "platform/byte_io.h"
#include "vistell/gfx/gfx_surface.h"

int GfxGetPictureWidth(const GfxPicture* p) {
  if (!p) return 0;
  return p[4] == 0 ? platform::LoadU16BE(p + 2) : platform::LoadU16BE(p);
}

int GfxGetPictureHeight(const GfxPicture* p) {
  if (!p) return 0;
  return p[4] == 0 ? platform::LoadU16BE(p + 6) : platform::LoadU16BE(p + 2);
}

int GfxGetPictureFormat(const GfxPicture* p) {
  if (!p) return 0;
  if (p[4] != 0) return p[4];
  if (p[11] == 2) return 1;
  if (p[11] == 4) return 2;
  return 0;
}

std::int64_t GfxGetPictureDataBytes(const GfxPicture* p) {
  if (!p) return 0;
  const int w = GfxGetPictureWidth(p), h = GfxGetPictureHeight(p);
  // Rows of an old header are sized at two bits a pixel for both colour counts: width 258 gives
  // (258 + 3) / 4 = 65 bytes.
  if (p[4] == 0) return GfxGetPictureFormat(p) ? static_cast<std::int64_t>((w + 3) / 4) * h : 0;
  switch (p[4]) {
    case 1: case 2: case 4: case 8: case 16: return GfxPictureRowBytes(p[4], w) * h;
    case 32: return GfxPictureRowBytes(24, w) * h;
    default: return 0;
  }
}

std::int64_t GfxGetPictureStoredBytes(const GfxPicture* p) {
  if (p && p[4] == 1 && (p[5] & kGfxPictureReversedWords) != 0) {
    return static_cast<std::int64_t>((GfxGetPictureWidth(p) + 31) / 32) * 4 * GfxGetPictureHeight(p);
  }
  return GfxGetPictureDataBytes(p);
}

bool GfxPictureIsKeyed(const GfxPicture* p) { return p && p[5] != 0; }

GfxColour GfxGetPictureKey(const GfxPicture* p) {
  if (!p) return -1;
  return GfxGetPictureFormat(p) == 16 ? static_cast<GfxColour>(platform::LoadU16LE(p + 10)) : p[11];
}

bool GfxPictureFits(const GfxPicture* p, std::size_t available) {
  if (!p || available < static_cast<std::size_t>(kGfxPictureHeaderBytes)) return false;
  const std::int64_t data = GfxGetPictureStoredBytes(p);
  // The check above keeps this unsigned subtraction from wrapping round.
  return static_cast<std::uint64_t>(data) <= available - kGfxPictureHeaderBytes;
}

void GfxSetPictureSize(GfxPicture* p, int width, int height) {
  platform::StoreU16BE(p, static_cast<std::uint16_t>(width));
  platform::StoreU16BE(p + 2, static_cast<std::uint16_t>(height));
}
